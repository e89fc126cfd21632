#pragma once
// File steps shared by export, staging and the swaps: durable renames, removals and the named
// points at which a test can kill the process.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "quillmark/db.h"
#include "quillmark/error.h"

namespace quillmark::backup {

namespace fs = std::filesystem;

inline CoreError io_error(const std::error_code& ec) { return CoreError::io(ec.message()); }
CoreError errno_error();

// Ends the process at once with SIGKILL when the test build's QUILLMARK_CRASH_AT names this point; the
// crash test uses it to prove that every step can be interrupted safely.
void crash_point(std::string_view name);

// Flushes a folder's entries (renames, creations, removals) to disk.
Status sync_folder(const fs::path& folder);
// Flushes every file system write; used once before a commit that refers to copied files.
Status sync_file_system(const fs::path& any_path);
// A database file with its "-wal", "-shm" and "-journal" files; a missing file is fine.
Status remove_database_files(const fs::path& database);
// A file or folder and everything in it; a missing one is fine.
Status remove_tree(const fs::path& path);
// Renames `from` to `to` (replacing a file) and syncs the folder.
Status durable_rename(const fs::path& from, const fs::path& to);
bool exists_no_follow(const fs::path& path);
// Opens a database that came in a backup: defensive mode, and no trust in functions its schema names.
Result<Database> open_untrusted(const fs::path& path, int flags);
// The `-wal` file of a database holds pages not yet in the file itself.
bool wal_holds_data(const fs::path& database);

}  // namespace quillmark::backup
