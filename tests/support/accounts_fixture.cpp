/*
 * Opens a journal database inside a temporary folder and lets a test add trade rows to it,
 * throwing when the database cannot be opened and reporting a refused insert as a test failure.
 */
#include "accounts_fixture.h"

#include <gtest/gtest.h>

#include "quillmark/storage.h"

namespace quillmark::testing {

namespace {

std::filesystem::path with_screenshots(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "screenshots");
    return folder;
}

Database open_in(const std::filesystem::path& folder) {
    auto db = open_database((folder / "quillmark.sqlite3").string());
    if (!db) throw std::runtime_error(db.error().display());
    return std::move(*db);
}

}  // namespace

// Members are initialised in declared order, temp, folder, db: the database file needs its folder
// to exist first.
TempDatabase::TempDatabase() : folder(with_screenshots(temp.path())), db(open_in(folder)) {}

TempDatabase::~TempDatabase() = default;

std::int64_t TempDatabase::add_trade(const std::string& account, const std::string& date,
                                     const std::string& entry_time, const std::string& exit_time) {
    auto done = db.execute("INSERT INTO trades(account_id,date_time,entry_time,exit_time,symbol) VALUES (?1,?2,?3,?4,'ES')",
                           {account, date, entry_time, exit_time});
    EXPECT_TRUE(done) << done.error().display();
    return db.last_insert_rowid();
}

}  // namespace quillmark::testing
