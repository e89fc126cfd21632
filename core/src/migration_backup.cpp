/*
 * Opens the database and protects the user's data while an older schema is upgraded.
 * open_and_migrate_database reads the schema version over a read-only connection, copies an
 * outdated database into "backups", prunes old copies and only then lets open_database run; if
 * that fails, the copy is put back. After a successful open the app version is recorded, and the
 * next upgrade uses it to name its backup. DataFolderLock keeps a second process that uses the
 * same lock out of the data folder; open_and_migrate_database does not take it itself.
 */
#include "quillmark/migration_backup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>

#include <fmt/format.h>

#include "quillmark/storage.h"
#include "quillmark/text.h"

namespace quillmark {

namespace fs = std::filesystem;

namespace {

void log_line(const std::string& line) { std::cerr << "[migration] " << line << std::endl; }

CoreError io_error(const std::error_code& ec) { return CoreError::io(ec.message()); }
CoreError io_error(const std::string& what, const std::error_code& ec) {
    return CoreError::io(fmt::format("{}: {}", what, ec.message()));
}

// The version in `app-version`, when it is a plain version text; "unknown" otherwise.
std::string previous_app_version(const fs::path& data_dir) {
    std::ifstream file(data_dir / "app-version", std::ios::binary);
    if (!file) return "unknown";
    std::stringstream content;
    content << file.rdbuf();
    std::string text = content.str();
    // Checked before trimming, since the content is an arbitrary file's bytes and the trimming
    // works on Unicode text.
    if (!is_valid_utf8(text)) return "unknown";
    std::string version = trim_unicode(text);
    if (version.empty()) return "unknown";
    // The version becomes part of a file name, so a slash, a space or any other character outside
    // this set makes the whole text "unknown".
    for (char c : version) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::strchr(".-_+", c) != nullptr;
        // strchr also finds the zero that ends its set, so without the second test a zero byte in
        // the file would pass as plain.
        if (!plain || c == '\0') return "unknown";
    }
    return version;
}

// Resolves to whole seconds, so two calls can give the same text; choose_backup_path deals with
// that. The format yields 17 characters for a four-digit year, well within the buffer.
std::string local_timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &tm);
    return text;
}

// "backup-{version}-{schema}-{time}.db", or with "-2", "-3", ... when that name is taken.
fs::path choose_backup_path(const fs::path& backups_dir, const std::string& app_version, std::int64_t schema) {
    // Taken once, so the numbered names tried below share one time and differ only in their
    // counter.
    std::string stamp = local_timestamp();
    fs::path path = backups_dir / fmt::format("backup-{}-{}-{}.db", app_version, schema, stamp);
    for (int counter = 2;; ++counter) {
        std::error_code ec;
        // Looks at the link itself rather than its target, so a dangling symbolic link also counts
        // as a taken name.
        if (!fs::exists(fs::symlink_status(path, ec))) return path;
        path = backups_dir / fmt::format("backup-{}-{}-{}-{}.db", app_version, schema, stamp, counter);
    }
}

Result<std::int64_t> read_version_read_only(const fs::path& db_path) {
    // The same refusal as the read-write open: a path SQLite cannot take as UTF-8 text is never
    // copied, upgraded or restored.
    if (!is_valid_utf8(db_path.string())) return fail(CoreError::database("the path is not valid UTF-8"));
    QM_TRY_ASSIGN(db, Database::open(db_path.string(), Database::READ_ONLY_FLAGS));
    return read_user_version(db);
}

Status make_safety_copy(const fs::path& db_path, const fs::path& backup_path) {
    QM_TRY_ASSIGN(db, Database::open(db_path.string(), Database::READ_ONLY_FLAGS));
    // VACUUM INTO writes a consistent copy that includes changes still in the write-ahead log,
    // which copying the main file alone would miss. The path is bound as a parameter, so quotes in
    // it need no escaping.
    auto copied = db.execute("VACUUM INTO ?1", {backup_path.string()});
    if (!copied) {
        // A half-written copy would count as one of the three kept copies.
        std::error_code ignored;
        fs::remove(backup_path, ignored);
        return fail(copied.error());
    }
    return {};
}

// Newest first: entries with a time before those without, later times first, then greater names first.
bool newer_first(const BackupEntry& a, const BackupEntry& b) {
    if (a.modified.has_value() != b.modified.has_value()) return a.modified.has_value();
    if (a.modified && *a.modified != *b.modified) return *a.modified > *b.modified;
    return a.name > b.name;
}

// Runs after the new copy is made, so that copy is counted among the three. An entry whose time
// could not be read sorts last and is the first to go.
Status prune_backups(const fs::path& backups_dir) {
    QM_TRY_ASSIGN(entries, list_backup_files(backups_dir));
    std::stable_sort(entries.begin(), entries.end(), newer_first);
    // The list is sorted newest first, so indexes 0 to 2 stay: of five backups, those at 3 and 4
    // are removed.
    for (std::size_t i = 3; i < entries.size(); ++i) {
        std::error_code ec;
        fs::remove_all(entries[i].path, ec);
        if (ec) return fail(io_error(entries[i].path.string(), ec));
        log_line(fmt::format("removed old backup {}", entries[i].path.string()));
    }
    return {};
}

// Puts the safety copy back in place of the database, its side files removed first.
Status restore_copy(const fs::path& db_path, const fs::path& backup_path) {
    // These files belong to the database being replaced. SQLite could apply a leftover log or
    // journal to the restored file and damage it, so they must be gone before the copy; if one
    // cannot be removed, the database file is left untouched.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        fs::path side = db_path;
        side += suffix;
        std::error_code ec;
        if (fs::exists(fs::symlink_status(side, ec))) {
            fs::remove(side, ec);
            if (ec) return fail(io_error(side.string(), ec));
        }
    }
    std::error_code ec;
    // Copies rather than moves, so the backup remains in its folder after a restore.
    fs::copy_file(backup_path, db_path, fs::copy_options::overwrite_existing, ec);
    if (ec) return fail(io_error(ec));
    return {};
}

void write_app_version(const fs::path& data_dir) {
    std::ofstream file(data_dir / "app-version", std::ios::binary | std::ios::trunc);
    file << APP_VERSION;  // a failure to record the version is not worth refusing the start
}

}  // namespace

Result<std::vector<BackupEntry>> list_backup_files(const fs::path& backups_dir) {
    std::error_code ec;
    fs::directory_iterator it(backups_dir, ec);
    if (ec) return fail(io_error(backups_dir.string(), ec));
    std::vector<BackupEntry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(io_error(backups_dir.string(), ec));
        const auto& entry = *it;
        std::string name = entry.path().filename().string();
        if (!name.starts_with("backup-") || !name.ends_with(".db")) continue;
        // Has its own error code, so an unreadable time only leaves that entry without one instead
        // of failing the listing.
        std::error_code time_ec;
        auto modified = entry.last_write_time(time_ec);
        entries.push_back({name, time_ec ? std::nullopt : std::optional(modified), entry.path()});
    }
    // A failed increment turns the iterator into the end iterator, which ends the loop before its
    // own check runs; without this test a partial list would pass as complete.
    if (ec) return fail(io_error(backups_dir.string(), ec));
    return entries;
}

Result<Database> open_and_migrate_database(const fs::path& db_path) {
    // A bare file name has no parent path; "." then places the backups and app-version in the
    // current directory.
    const fs::path data_dir = db_path.has_parent_path() ? db_path.parent_path() : fs::path(".");
    std::optional<fs::path> backup_path;

    std::error_code exists_ec;
    auto status = fs::status(db_path, exists_ec);
    if (!exists_ec && fs::exists(status)) {
        QM_TRY_ASSIGN(version, read_version_read_only(db_path));
        // Only an older, already versioned schema is copied: if SCHEMA_VERSION were 7, versions 1
        // to 6. Version 0, SQLite's default for a new file, and versions that are current or newer
        // go straight to open_database.
        if (version >= 1 && version < SCHEMA_VERSION) {
            std::string app_version = previous_app_version(data_dir);
            const fs::path backups_dir = data_dir / "backups";
            std::error_code ec;
            fs::create_directories(backups_dir, ec);
            if (ec) return fail(io_error(backups_dir.string(), ec));
            fs::path path = choose_backup_path(backups_dir, app_version, version);
            QM_TRY(make_safety_copy(db_path, path));
            // Set only once the copy is complete. From here on it also serves as the sign that a
            // failed open can be undone.
            backup_path = path;
            log_line(fmt::format("schema {} -> {}", version, SCHEMA_VERSION));
            log_line(fmt::format("backed up to {}", path.string()));
            // A failure here returns before open_database has run, so the schema has not been
            // changed yet.
            QM_TRY(prune_backups(backups_dir));
        }
    }

    auto opened = open_database(db_path.string());
    if (opened) {
        if (backup_path) log_line("migrations finished");
        // Written only after a successful open, so a failed upgrade leaves the earlier version on
        // record for naming the next backup.
        write_app_version(data_dir);
        return opened;
    }
    // Without a copy there is nothing to restore, so the caller gets the original error.
    if (!backup_path) return opened;

    log_line(fmt::format("failed: {}; restoring {}", opened.error().display(), backup_path->string()));
    auto restored = restore_copy(db_path, *backup_path);
    if (restored) {
        log_line("restored the database from the backup");
    } else {
        log_line(fmt::format("restore failed: {}; the backup is kept at {}", restored.error().display(),
                             backup_path->string()));
    }
    // The caller gets this general message; the underlying error is found only in the log lines.
    return validation_error(fmt::format(
        "Something went wrong updating your data. Nothing was lost. Please contact {}.", SUPPORT_EMAIL));
}

// ---- DataFolderLock ----

Result<DataFolderLock> DataFolderLock::acquire(const fs::path& data_dir) {
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    if (ec) return fail(io_error(data_dir.string(), ec));
    const fs::path lock_path = data_dir / "quillmark.lock";
    // The file's presence means nothing by itself, only the lock on it counts, so a file left from
    // an earlier run does not block a start. O_CLOEXEC keeps the descriptor out of programs
    // started later, which would otherwise hold the lock after this process ends.
    int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return fail(io_error(lock_path.string(), std::error_code(errno, std::generic_category())));
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for the other
    // process to finish.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may overwrite errno.
        int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return validation_error("Quillmark is already running with this data folder. Close the other window first.");
        return fail(io_error(lock_path.string(), std::error_code(error, std::generic_category())));
    }
    return DataFolderLock(fd);
}

// Leaves -1 in the source, so only the new owner closes the descriptor; otherwise destroying the
// moved-from object would release the lock early.
DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}

}  // namespace quillmark
