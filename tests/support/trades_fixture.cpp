/*
 * Sets up a journal database in a temporary folder, fills it, and counts how many statements read
 * a table while a piece of work runs. Database errors in the setup calls are thrown, so a test
 * stops there instead of going on with partial data. The counters share one routine that listens
 * to SQLite's statement trace on the store's own connection, so reads through another connection
 * are not seen.
 */
#include "trades_fixture.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "quillmark/storage.h"
#include "quillmark/trades.h"

namespace quillmark::testing {

namespace {
Database open_in(const std::filesystem::path& dir) {
    auto db = open_database((dir / "quillmark.sqlite3").string());
    if (!db) throw std::runtime_error(db.error().display());
    return std::move(*db);
}
}  // namespace

// Members are built in declaration order, temp_, dir_, db_, and destroyed in reverse, so the
// database goes before its folder is removed.
TradeDb::TradeDb() : dir_(temp_.path()), db_(open_in(dir_)) {}

TradeDb::~TradeDb() = default;

std::int64_t TradeDb::add(const Trade& trade) {
    auto inserted = insert_trade(db_, trade);
    if (!inserted) throw std::runtime_error(inserted.error().display());
    return db_.last_insert_rowid();
}

namespace {

int count_reads(TradeDb& store, const std::string& table, bool whole_only, const std::function<void()>& work) {
    struct Count {
        std::string from;
        bool whole_only;
        int reads = 0;
    } count{" FROM " + table, whole_only, 0};
    // The trace fires when a statement starts to run, not when it is prepared, so running one
    // twice counts twice.
    sqlite3_trace_v2(
        store.db().raw(), SQLITE_TRACE_STMT,
        [](unsigned, void* counter, void* stmt, void*) {
            auto& c = *static_cast<Count*>(counter);
            std::string sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
            for (auto at = sql.find(c.from); at != std::string::npos; at = sql.find(c.from, at + 1)) {
                const std::size_t end = at + c.from.size();
                // The name must end here: " FROM trades" is also found in " FROM trades_old", but
                // the underscore rejects it and the search goes on.
                if (end == sql.size() || !(std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_')) {
                    const bool whole = sql.find(" WHERE ") == std::string::npos;
                    if (!sql.starts_with("SELECT COUNT") && (whole || !c.whole_only)) ++c.reads;
                    // A statement counts at most once, even if it names the table again.
                    break;
                }
            }
            return 0;
        },
        &count);
    work();
    // The counter is a local variable, so the trace must be off before it goes out of scope.
    sqlite3_trace_v2(store.db().raw(), 0, nullptr, nullptr);
    return count.reads;
}

}  // namespace

int count_table_reads(TradeDb& store, const std::string& table, const std::function<void()>& work) {
    return count_reads(store, table, false, work);
}

int count_whole_table_reads(TradeDb& store, const std::string& table, const std::function<void()>& work) {
    return count_reads(store, table, true, work);
}

int count_trade_reads(TradeDb& store, const std::function<void()>& work) {
    return count_table_reads(store, "trades", work);
}

void TradeDb::set_setting(const std::string& key, const std::string& json_text) {
    auto done = db_.execute("INSERT OR REPLACE INTO settings VALUES (?1,?2)", {key, json_text});
    if (!done) throw std::runtime_error(done.error().display());
}

Trade sample_trade() {
    Trade t;
    t.date = "2024-03-04 09:30:00";
    t.entry_time = "2024-03-04 09:30:00";
    t.exit_time = "2024-03-04 09:45:00";
    t.symbol = "NQ";
    t.side = "Long";
    t.qty = 2;
    t.entry = 100;
    t.exit = 101;
    t.multiplier = 20;
    // One point times 2 contracts times 20, with no costs taken off.
    t.net_pnl = 40;
    t.account = "acc";
    t.currency = "USD";
    return t;
}

}  // namespace quillmark::testing
