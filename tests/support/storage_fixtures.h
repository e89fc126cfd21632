#pragma once
// Temporary data folders, file bytes, and journal databases of any older schema version.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "quillmark/db.h"
#include "quillmark/storage.h"
#include "storage/migrations.h"
#include "temp_folder.h"

namespace quillmark::testing {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

// A database at schema `version` (1 to 23), as an install of that release left it: created new,
// then brought up step by step. `extra_sql` runs afterwards, before the connection closes.
inline void make_version_fixture(const std::filesystem::path& file, std::int64_t version,
                                 const std::string& extra_sql = "") {
    auto db = Database::open(file.string());
    ASSERT_TRUE(db) << db.error().display();
    ASSERT_TRUE(db->execute_batch("PRAGMA foreign_keys=ON; PRAGMA journal_mode=WAL;"));
    auto created = storage::create_version_1(*db);
    ASSERT_TRUE(created) << created.error().display();
    auto migrated = storage::run_migrations_to(*db, true, version);
    ASSERT_TRUE(migrated) << migrated.error().display();
    if (!extra_sql.empty()) {
        auto extra = db->execute_batch(extra_sql);
        ASSERT_TRUE(extra) << extra.error().display();
    }
    ASSERT_EQ(read_user_version(*db).value(), version);
}

inline std::int64_t user_version_of(const std::filesystem::path& file) {
    auto db = Database::open(file.string(), Database::READ_ONLY_FLAGS);
    if (!db) return -1;
    return read_user_version(*db).value_or(-1);
}

}  // namespace quillmark::testing
