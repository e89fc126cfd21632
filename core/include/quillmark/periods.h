#pragma once
// Period names and keys as commands take them from the page: a day, an ISO week or a month.
#include <string_view>

#include "quillmark/dates.h"
#include "quillmark/error.h"

namespace quillmark {

// The first and last date of a period, both inclusive.
struct PeriodRange {
    NaiveDate start;
    NaiveDate end;
};

// The range of a "daily" ("YYYY-MM-DD", zero-padded), "weekly" ("2024-W05", ISO year and week) or
// "monthly" ("2024-02") key; "Period must be daily, weekly or monthly" or "Invalid {period} period: {key}".
Result<PeriodRange> parse_period_key(std::string_view period, std::string_view key);

}  // namespace quillmark
