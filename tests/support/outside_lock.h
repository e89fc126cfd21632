#pragma once
// Another program's connection to the journal file that commits `first` and then takes the write lock
// and keeps it, as the sqlite3 shell does after `BEGIN IMMEDIATE`, until released.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "quillmark/db.h"

namespace quillmark::testing {

class OutsideLock {
public:
    OutsideLock(const std::filesystem::path& file, const std::string& first) {
        auto opened = Database::open(file.string());
        EXPECT_TRUE(opened) << opened.error().display();
        if (!opened) return;
        other_.emplace(std::move(*opened));
        EXPECT_TRUE(other_->set_busy_timeout(5000));
        if (!first.empty()) EXPECT_TRUE(other_->execute_batch(first)) << first;
        EXPECT_TRUE(other_->execute_batch("BEGIN IMMEDIATE"));
    }
    ~OutsideLock() { release(); }
    void release() {
        if (other_ && other_->in_transaction()) EXPECT_TRUE(other_->execute_batch("ROLLBACK"));
    }

private:
    std::optional<Database> other_;
};

}  // namespace quillmark::testing
