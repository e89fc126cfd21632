#pragma once
// A journal database at the current schema in a temporary folder, with a screenshots folder.
#include <filesystem>
#include <string>

#include "quillmark/db.h"
#include "temp_folder.h"

namespace quillmark::testing {

struct TempDatabase {
    TempFolder temp;
    std::filesystem::path folder;
    Database db;
    TempDatabase();
    ~TempDatabase();
    // Inserts a trade row; answers its row index.
    std::int64_t add_trade(const std::string& account, const std::string& date, const std::string& entry_time = "",
                           const std::string& exit_time = "");
};

}  // namespace quillmark::testing
