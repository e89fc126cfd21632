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

}  // namespace

Status track_data_version(Database& db) {
    QM_TRY(db.execute_batch(
        "CREATE TABLE IF NOT EXISTS data_version (id INTEGER PRIMARY KEY CHECK (id = 1), version INTEGER NOT NULL);"
        "INSERT OR IGNORE INTO data_version (id, version) VALUES (1, 0);"));
    // `began`: the version at which this journal was put in place (0 for one that was never replaced).
    QM_TRY_ASSIGN(has_began, db.query_int("SELECT 1 FROM pragma_table_info('data_version') WHERE name = 'began'"));
    if (!has_began) QM_TRY(db.execute("ALTER TABLE data_version ADD COLUMN began INTEGER NOT NULL DEFAULT 0"));
    std::vector<std::string> tables;
    {
        QM_TRY_ASSIGN(list, db.prepare_uncached(
                                "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                                "ESCAPE '\\' AND name != 'data_version' ORDER BY name"));
        for (;;) {
            QM_TRY_ASSIGN(more, list.step());
            if (!more) break;
            tables.push_back(list.get_text(0));
        }
    }
    // Temporary triggers belong to this connection alone, so the stored schema (and every backup made
    // from it) stays free of them; each connection of ours adds its own.
    std::string script;
    for (const std::string& table : tables) {
        for (const char* change : {"INSERT", "UPDATE", "DELETE"}) {
            script += "CREATE TEMP TRIGGER IF NOT EXISTS " + quoted_name("data_version " + table + " " + change) +
                      " AFTER " + change + " ON main." + quoted_name(table) +
                      " BEGIN UPDATE data_version SET version = version + 1 WHERE id = 1; END;";
        }
    }
    return db.execute_batch(script);
}

Result<std::int64_t> read_data_version(Database& db) {
    // Inside a transaction the count is left for the next look outside one: advancing it there could
    // turn a transaction that only read into a write.
    if (!db.in_transaction()) {
        QM_TRY_ASSIGN(elsewhere, db.committed_elsewhere());
        // A connection of ours advanced the version itself; one more step costs only a read again. The
        // commit is noted only once the step is taken: when another program holds the write lock the
        // step fails, and the next look tries it again rather than losing the commit.
        if (elsewhere) {
            QM_TRY(db.execute("UPDATE data_version SET version = version + 1 WHERE id = 1"));
            db.note_commits_elsewhere();
        }
    }
    QM_TRY_ASSIGN(version, db.query_int("SELECT version FROM data_version WHERE id = 1"));
    return version.value_or(0);
}

Result<Transaction> begin_reading_one_state(Database& db) {
    QM_TRY(read_data_version(db));
    return Transaction::begin(db);
}

Status continue_data_version(Database& db, std::int64_t previous) {
    QM_TRY_ASSIGN(current, read_data_version(db));
    const std::int64_t began = std::max(current, previous + 1);
    QM_TRY(db.execute("UPDATE data_version SET version = ?1, began = ?1 WHERE id = 1", {began}));
    return {};
}

Result<bool> read_in_this_journal(Database& db, std::int64_t version) {
    QM_TRY_ASSIGN(current, read_data_version(db));
    QM_TRY_ASSIGN(began, db.query_int("SELECT began FROM data_version WHERE id = 1"));
    return version >= began.value_or(0) && version <= current;
}

}  // namespace quillmark
