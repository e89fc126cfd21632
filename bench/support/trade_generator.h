#pragma once
// Realistic generated trades for benchmarks: several accounts, futures and forex symbols, fills,
// tickets, journal answers and a few probable duplicates.
#include <cstdint>
#include <filesystem>
#include <string>

#include "quillmark/db.h"

namespace quillmark::bench {

// Number of accounts the generated trades are spread over ("acc-0" ... ).
inline constexpr int GENERATED_ACCOUNTS = 50;

// Creates a journal database at `path` holding `count` generated trades; answers the open connection.
Database generate_trade_database(const std::filesystem::path& path, int count, std::uint32_t seed = 7);

}  // namespace quillmark::bench
