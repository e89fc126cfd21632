#pragma once
// A strict reader of strftime-style date and time layouts: the whole text must match and the date
// must exist ("2024-02-30" is not a date). Locale-free, unlike std::get_time.
#include <optional>
#include <string>
#include <string_view>

namespace quillmark::dates_in_cells {

struct CivilTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Reads `text` against `pattern`. Fields: %Y (4 digits), %m %d %H %I %M %S (1-2 digits), %p (AM or
// PM in any case). A space in the pattern takes one or more white-space characters; any other
// character must be equal.
std::optional<CivilTime> match(std::string_view text, std::string_view pattern);

std::string format_date(const CivilTime& t);                // %Y-%m-%d
std::string format_minutes(const CivilTime& t);             // %Y-%m-%d %H:%M
std::string format_seconds(const CivilTime& t);             // %Y-%m-%d %H:%M:%S

// The civil time moved by a number of minutes, the calendar carried as needed.
CivilTime shift(const CivilTime& t, long long minutes);

}  // namespace quillmark::dates_in_cells
