#pragma once
// A journal of five years for the showcase benchmark: trades on every weekday, most of them journalled and a
// tenth with mistake tags, screenshots, daily, weekly and monthly recaps, goals with checks and showcase cards.
#include <filesystem>

#include "quillmark/db.h"

namespace quillmark::bench {

// The first trading day of the generated years: Monday 2022-01-03; the last lies in December 2026.
inline constexpr const char* SHOWCASE_YEARS_START = "2022-01-03";
inline constexpr int SHOWCASE_YEARS_WEEKDAYS = 1300;
inline constexpr int SHOWCASE_SCREENSHOTS = 500;
inline constexpr int SHOWCASE_CARDS = 200;

// Creates the workspace at `path` with `trades` trades and the rest above; screenshot files go to `screenshots`.
Database generate_showcase_database(const std::filesystem::path& path, const std::filesystem::path& screenshots,
                                    int trades);

}  // namespace quillmark::bench
