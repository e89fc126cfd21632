#pragma once
// A journal of about three years for the recap benchmarks: generated trades spread over the weekdays,
// daily recaps (most with a focus and a focus answer), and weekly and monthly recaps.
#include <filesystem>
#include <string>
#include <vector>

#include "quillmark/db.h"

namespace quillmark::bench {

// The first trading day of the generated years: Monday 2022-01-03.
inline constexpr const char* RECAP_YEARS_START = "2022-01-03";
// Weekdays the trades are spread over (three years).
inline constexpr int RECAP_YEARS_WEEKDAYS = 780;
// Five years of weekdays from RECAP_YEARS_START, up to 2026-12-10.
inline constexpr int RECAP_FIVE_YEARS_WEEKDAYS = 1289;

// Creates the database at `path` with `trades` generated trades spread over the weekdays from
// RECAP_YEARS_START, `daily_recaps` daily recaps on consecutive days from that date, and a weekly and a
// monthly recap for every week and month they cover; answers the open connection.
Database generate_recap_database(const std::filesystem::path& path, int trades, int daily_recaps);

// Spreads the `trades` generated trades of `db` over `weekday_count` weekdays from RECAP_YEARS_START and
// adds the recaps of generate_recap_database.
void spread_recap_years(Database& db, int trades, int daily_recaps, int weekday_count);

// `count` weekdays ("YYYY-MM-DD") from `start` on.
std::vector<std::string> bench_weekdays(const char* start, int count);

// Adds five custom goals (two daily, two weekly, one monthly) beside the five default ones, gives every goal
// a few version rows over the generated years, and ticks or crosses the custom goals for most periods up to
// `last` ("YYYY-MM-DD").
void add_bench_goals(Database& db, const char* last);

}  // namespace quillmark::bench
