/*
 * Turns file system failures into Status values that carry the system's error text, so callers can
 * pass them on. The rename and removal helpers change the disk, and the sync helpers make such
 * changes last before a caller builds on them. The database opener adds stricter SQLite settings
 * before handing the connection over.
 */
#include "backup/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "quillmark/test_hooks.h"

namespace quillmark::backup {

CoreError errno_error() { return CoreError::io(std::error_code(errno, std::generic_category()).message()); }

void crash_point(std::string_view name) {
    if (test_hooks::chosen("QUILLMARK_CRASH_AT", name)) ::kill(::getpid(), SIGKILL);
}

Status sync_folder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(errno_error());
    int rc = ::fsync(fd);
    // Keeps the errno of fsync, since close may overwrite it before the error is built.
    int saved = errno;
    ::close(fd);
    if (rc != 0) return fail(CoreError::io(std::error_code(saved, std::generic_category()).message()));
    return {};
}

Status sync_file_system(const fs::path& any_path) {
    int fd = ::open(any_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno_error());
    int rc = ::syncfs(fd);
    int saved = errno;
    ::close(fd);
    if (rc != 0) return fail(CoreError::io(std::error_code(saved, std::generic_category()).message()));
    return {};
}

Status remove_database_files(const fs::path& database) {
    constexpr std::array SUFFIXES{"", "-wal", "-shm", "-journal"};
    // The first failed removal ends the loop and leaves the later files in place.
    for (const char* suffix : SUFFIXES) {
        std::error_code ec;
        fs::remove(fs::path(database.string() + suffix), ec);
        if (ec) return fail(io_error(ec));
    }
    return {};
}

Status remove_tree(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) return fail(io_error(ec));
    return {};
}

Status durable_rename(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) return fail(io_error(ec));
    // The rename changes an entry in the target folder, so that folder must be flushed before the
    // new name is sure to survive a power loss.
    return sync_folder(to.parent_path());
}

bool exists_no_follow(const fs::path& path) {
    std::error_code ec;
    // A symbolic link whose target is gone still counts as existing; a lookup that fails gives
    // false.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

bool wal_holds_data(const fs::path& database) {
    std::error_code ec;
    // A missing or unreadable file gives false, the same as an empty one.
    auto size = fs::file_size(fs::path(database.string() + "-wal"), ec);
    return !ec && size > 0;
}

Result<Database> open_untrusted(const fs::path& path, int flags) {
    QM_TRY_ASSIGN(db, Database::open(path.string(), flags));
    sqlite3_db_config(db.raw(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.raw(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    QM_TRY(db.set_busy_timeout(5000));
    return db;
}

}  // namespace quillmark::backup
