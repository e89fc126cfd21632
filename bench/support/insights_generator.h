#pragma once
// A generated workspace for the insights benchmark: trades over about three years with journal
// answers, half of them carrying mistake tags, and twenty strategies with confluence checklists.
#include <cstdint>
#include <filesystem>

#include "quillmark/db.h"

namespace quillmark::bench {

// Number of stored strategies; trades also carry a few setups that no strategy defines.
inline constexpr int INSIGHT_STRATEGIES = 20;

// Creates the workspace at `path` holding `count` trades; answers the open connection.
Database generate_insights_database(const std::filesystem::path& path, int count, std::uint32_t seed = 13);

}  // namespace quillmark::bench
