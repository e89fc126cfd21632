#include "accounts_fixture.h"

#include <random>

#include <gtest/gtest.h>

namespace quillmark::testing {

namespace {

constexpr const char* SCHEMA = R"sql(
CREATE TABLE trades (row_index INTEGER PRIMARY KEY AUTOINCREMENT, date_time TEXT, symbol TEXT, side TEXT,
  quantity REAL, entry_price REAL, exit_price REAL, fees REAL, net_pnl REAL, setup TEXT, notes TEXT,
  emotional_state TEXT, thesis TEXT, entry_thesis TEXT, exit_thesis TEXT, execution TEXT, entry_quality REAL,
  exit_quality REAL, risk_followed INTEGER, confluences TEXT, trade_id TEXT, import_batch TEXT, account_id TEXT,
  entry_time TEXT, exit_time TEXT, symbol_raw TEXT, multiplier REAL, currency TEXT, gross_pnl REAL, commission REAL,
  swap REAL, ticket TEXT, session TEXT, flags TEXT, pnl_source TEXT, fills TEXT, screenshot TEXT,
  plan_followed TEXT NOT NULL DEFAULT '', mistakes TEXT NOT NULL DEFAULT '[]', mindset TEXT NOT NULL DEFAULT '',
  initial_stop REAL, target REAL, exit_reason TEXT NOT NULL DEFAULT '', context TEXT NOT NULL DEFAULT '[]',
  outcome_override TEXT, setup_grade TEXT NOT NULL DEFAULT '');
INSERT INTO sqlite_sequence VALUES ('trades', 1);
CREATE TABLE accounts (account_id TEXT PRIMARY KEY, name TEXT, broker TEXT, file_timezone TEXT, date_kind TEXT,
  number_format TEXT, default_currency TEXT, commissions TEXT, symbol_mappings TEXT, column_mapping TEXT, created TEXT);
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE account_balances (account_id TEXT PRIMARY KEY, starting_balance REAL NOT NULL CHECK (starting_balance > 0),
  updated TEXT NOT NULL);
CREATE TABLE trade_screenshots (id TEXT PRIMARY KEY, row_index INTEGER NOT NULL REFERENCES trades(row_index)
  ON DELETE CASCADE, file_name TEXT NOT NULL, thumb_name TEXT NOT NULL, mime TEXT NOT NULL, bytes INTEGER NOT NULL,
  width INTEGER, height INTEGER, caption TEXT NOT NULL DEFAULT '', created TEXT NOT NULL,
  position INTEGER NOT NULL DEFAULT 0);
CREATE TABLE account_rule_versions (account_id TEXT NOT NULL, rule_type TEXT NOT NULL, effective_from TEXT NOT NULL,
  definition TEXT, PRIMARY KEY(account_id, rule_type, effective_from));
CREATE TABLE account_rule_settings (account_id TEXT PRIMARY KEY, trading_day_start TEXT NOT NULL DEFAULT '00:00',
  stage TEXT NOT NULL DEFAULT 'none', reset_from TEXT NOT NULL DEFAULT '');
CREATE TABLE pending_fills (account_id TEXT NOT NULL, symbol TEXT NOT NULL, fills TEXT NOT NULL, batch_id TEXT,
  previous TEXT, PRIMARY KEY (account_id, symbol));
CREATE TABLE import_fill_ids (account_id TEXT NOT NULL, fill_id TEXT NOT NULL, batch_id TEXT NOT NULL,
  PRIMARY KEY (account_id, fill_id));
PRAGMA foreign_keys=ON;
)sql";

std::filesystem::path make_folder() {
    std::random_device rd;
    auto folder = std::filesystem::temp_directory_path() / ("qm-accounts-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(folder / "screenshots");
    return folder;
}

Database open_in(const std::filesystem::path& folder) {
    auto db = Database::open((folder / "quillmark.sqlite3").string());
    if (!db) throw std::runtime_error(db.error().display());
    if (auto done = db->execute_batch(SCHEMA); !done) throw std::runtime_error(done.error().display());
    return std::move(*db);
}

}  // namespace

TempDatabase::TempDatabase() : folder(make_folder()), db(open_in(folder)) {}

TempDatabase::~TempDatabase() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

std::int64_t TempDatabase::add_trade(const std::string& account, const std::string& date,
                                     const std::string& entry_time, const std::string& exit_time) {
    auto done = db.execute("INSERT INTO trades(account_id,date_time,entry_time,exit_time,symbol) VALUES (?1,?2,?3,?4,'ES')",
                           {account, date, entry_time, exit_time});
    EXPECT_TRUE(done) << done.error().display();
    return db.last_insert_rowid();
}

}  // namespace quillmark::testing
