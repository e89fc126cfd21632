#pragma once
// Realistic generated trades for benchmarks: several accounts, futures and forex symbols, fills,
// tickets, journal answers and a few probable duplicates.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "quillmark/db.h"

namespace quillmark::bench {

// Number of accounts the generated trades are spread over ("acc-0" ... ).
inline constexpr int GENERATED_ACCOUNTS = 50;

// Creates a journal database at `path` holding `count` generated trades; answers the open connection.
Database generate_trade_database(const std::filesystem::path& path, int count, std::uint32_t seed = 7);

// Spreads generated trades over five accounts and about three years, with journal answers, mistakes,
// mindsets and strategies; adds stored strategies with checklists and a journal note per day.
void shape_for_the_dashboard(Database& db);

// Stores a daily loss limit, a maximum of trades per day and a maximum loss per trade, for the whole
// history, on each of the accounts.
void add_account_rules(Database& db, const std::vector<std::string>& accounts);
// Adds `count` journalled trades of `account` on `date` ("YYYY-MM-DD"), two minutes apart from 09:30,
// alternating losses and wins; answers the row index of the first.
std::int64_t add_trading_day(Database& db, const std::string& account, const std::string& date, int count);

}  // namespace quillmark::bench
