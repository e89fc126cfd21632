#pragma once
// A generated workspace for the statistics benchmark: trades over about 1,000 trading days ending
// today on three accounts, with journal answers and mistake tags, strategies with checklists,
// journal days and account rules.
#include <cstdint>
#include <filesystem>

#include "quillmark/db.h"

namespace quillmark::bench {

// Creates the workspace at `path` holding `count` trades; answers the open connection.
Database generate_statistics_database(const std::filesystem::path& path, int count, std::uint32_t seed = 11);

}  // namespace quillmark::bench
