#include "quillmark/data_version.h"

#include <algorithm>
#include <string>
#include <vector>

namespace quillmark {

namespace {

// A name from our own schema as an SQL identifier.
std::string quoted_name(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// What each version wrote of the trades: a row per trade added, changed or removed, stamped with the
// version its write made, and a row with no trade where every trade counts as written (the start of
// the record, a setting written).
constexpr const char* TRADES_WRITTEN_TABLE = "data_version_trades";

// Begins the record afresh at the current version: what was recorded before is let go, and a row that
// counts every trade as written stands for it, so only a page holding the current version or a later
// one is told which trades were written. Nothing is written when the record already begins there.
Status begin_record_now(Database& db) {
    QM_TRY_ASSIGN(version, read_data_version(db));
    QM_TRY_ASSIGN(begins, db.query_int("SELECT min(version) FROM data_version_trades"));
    if (begins && *begins >= version) return {};
    QM_TRY_ASSIGN(transaction, Transaction::begin(db, Transaction::Mode::Immediate));
    QM_TRY(db.execute("DELETE FROM data_version_trades"));
    QM_TRY(db.execute("INSERT INTO data_version_trades (version, row_index) VALUES (?1, NULL)", {version}));
    return transaction.commit();
}

}  // namespace

Status track_data_version(Database& db) {
    QM_TRY_ASSIGN(recorded, db.query_int("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?1",
                                         {TRADES_WRITTEN_TABLE}));
    QM_TRY(db.execute_batch(
        "CREATE TABLE IF NOT EXISTS data_version (id INTEGER PRIMARY KEY CHECK (id = 1), version INTEGER NOT NULL);"
        "INSERT OR IGNORE INTO data_version (id, version) VALUES (1, 0);"
        "CREATE TABLE IF NOT EXISTS data_version_trades (version INTEGER NOT NULL, row_index INTEGER);"
        "CREATE INDEX IF NOT EXISTS data_version_trades_version ON data_version_trades (version);"));
    // A record begun now knows nothing of earlier writes, and another session's writes are of no use to
    // this one: the pages that asked for them are gone, and a second window asking for an earlier
    // version is sent everything. Only housekeeping once the record is there: while another window
    // writes, it is let go at a later start.
    if (!recorded)
        QM_TRY(begin_record_now(db));
    else
        (void)begin_record_now(db);
    std::vector<std::string> tables;
    {
        QM_TRY_ASSIGN(list, db.prepare_uncached(
                                "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                                "ESCAPE '\\' AND name NOT IN ('data_version', 'data_version_trades') ORDER BY name"));
        for (;;) {
            QM_TRY_ASSIGN(more, list.step());
            if (!more) break;
            tables.push_back(list.get_text(0));
        }
    }
    // Temporary triggers belong to this connection alone, so the stored schema (and every backup made
    // from it) stays free of them; each connection of ours adds its own.
    std::string script;
    const std::string record = "INSERT INTO data_version_trades (version, row_index) SELECT version";
    const std::string from_version = " FROM data_version WHERE id = 1";
    for (const std::string& table : tables) {
        for (const std::string change : {"INSERT", "UPDATE", "DELETE"}) {
            // The trades written, and the settings, which the figures derived from every trade read, are
            // recorded in the same trigger, after the version moved on: each is stamped with the version
            // its write made.
            std::string written;
            if (table == "trades") {
                written = record + (change == "DELETE" ? ", OLD.row_index" : ", NEW.row_index") + from_version + ";";
                if (change == "UPDATE")
                    written += record + ", OLD.row_index" + from_version + " AND OLD.row_index IS NOT NEW.row_index;";
            } else if (table == "settings") {
                written = record + ", NULL" + from_version + ";";
            }
            script += "CREATE TEMP TRIGGER IF NOT EXISTS " + quoted_name("data_version " + table + " " + change) +
                      " AFTER " + change + " ON main." + quoted_name(table) +
                      " BEGIN UPDATE data_version SET version = version + 1 WHERE id = 1; " + written + " END;";
        }
    }
    return db.execute_batch(script);
}

Result<std::int64_t> read_data_version(Database& db) {
    QM_TRY_ASSIGN(version, db.query_int("SELECT version FROM data_version WHERE id = 1"));
    return version.value_or(0);
}

Status continue_data_version(Database& db, std::int64_t previous) {
    QM_TRY_ASSIGN(current, read_data_version(db));
    if (current <= previous) QM_TRY(db.execute("UPDATE data_version SET version = ?1 WHERE id = 1", {previous + 1}));
    QM_TRY(db.execute("DELETE FROM data_version_trades"));
    return begin_record_now(db);
}

Result<std::optional<std::vector<std::int64_t>>> trades_written_since(Database& db, std::int64_t since) {
    using Written = std::optional<std::vector<std::int64_t>>;
    // The record must reach back to `since`: it begins with a row that counts every trade as written.
    QM_TRY_ASSIGN(begins, db.query_int("SELECT min(version) FROM data_version_trades"));
    if (!begins || *begins > since) return Written();
    std::vector<std::int64_t> rows;
    bool every = false;
    QM_TRY(db.query("SELECT row_index FROM data_version_trades WHERE version > ?1", {since}, [&](const Row& row) -> Status {
        if (row.is_null(0)) every = true;
        else rows.push_back(row.get_int(0));
        return {};
    }));
    if (every) return Written();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return Written(std::move(rows));
}

}  // namespace quillmark
