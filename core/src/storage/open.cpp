#include "quillmark/storage.h"

#include "quillmark/data_version.h"

#include "quillmark/text.h"
#include "storage/migrations.h"

namespace quillmark {

Result<Database> open_database(const std::string& path) {
    // SQLite takes the path as UTF-8 text; anything else is refused before a file is touched.
    if (!is_valid_utf8(path)) return fail(CoreError::database("the path is not valid UTF-8"));
    QM_TRY_ASSIGN(db, Database::open(path, Database::DEFAULT_OPEN_FLAGS));
    return init_database(std::move(db));
}

Result<Database> init_database(Database db) {
    QM_TRY(db.set_busy_timeout(5000));
    // The version is read before any pragma: a newer, damaged or foreign file is refused untouched
    // (setting the journal mode would already rewrite its header).
    QM_TRY_ASSIGN(version, read_user_version(db));
    if (version > SCHEMA_VERSION) {
        return validation_error("Database is newer than this application. Please update Quillmark.");
    }
    // The journal is cut back to 64 MiB whenever it is emptied, rather than staying at the size of
    // the largest write it ever held.
    QM_TRY(db.execute_batch(
        "PRAGMA foreign_keys=ON; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA journal_size_limit=67108864;"));
    const bool fresh = version == 0;
    if (fresh) QM_TRY(storage::create_version_1(db));
    QM_TRY(run_migrations(db, fresh));
    QM_TRY(track_data_version(db));
    return db;
}

}  // namespace quillmark
