#pragma once
// The start-up open: a safety copy of the database before a schema upgrade, restored when the upgrade fails.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quillmark/db.h"

namespace quillmark {

inline constexpr const char* APP_VERSION = QUILLMARK_VERSION;
// The maker's contact address: named in the failed-upgrade sentence and linked from its page.
inline constexpr const char* SUPPORT_EMAIL = "support@quillmark.app";

// The only way the running system opens its database.
Result<Database> open_and_migrate_database(const std::filesystem::path& db_path);

struct BackupEntry {
    std::string name;
    std::optional<std::filesystem::file_time_type> modified;
    std::filesystem::path path;
};
// Safety copies ("backup-*.db") in a backups folder, unordered.
Result<std::vector<BackupEntry>> list_backup_files(const std::filesystem::path& backups_dir);

// An exclusive lock on a data folder, held for the life of the process so two instances
// never open, upgrade or restore the same database at once.
class DataFolderLock {
public:
    static Result<DataFolderLock> acquire(const std::filesystem::path& data_dir);
    DataFolderLock(DataFolderLock&&) noexcept;
    DataFolderLock& operator=(DataFolderLock&&) = delete;
    ~DataFolderLock();

private:
    explicit DataFolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace quillmark
