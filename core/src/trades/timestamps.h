#pragma once
// Strict readers of the date and time texts stored on trades: the whole text must match.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark::trades {

struct Timestamp {
    std::chrono::year_month_day date;
    int seconds = 0;  // after midnight
};

// "Y-M-D" from `pos` (a real calendar date); advances `pos`.
std::optional<std::chrono::year_month_day> parse_calendar_date(std::string_view text, std::size_t& pos);
// "H:M:S" or "H:M", the whole text; seconds after midnight.
std::optional<int> parse_time_of_day(std::string_view text);
// "Y-M-D H:M:S", "Y-M-D H:M", and the same with "T", the whole text.
std::optional<Timestamp> parse_timestamp(std::string_view text);
std::string format_calendar_date(std::chrono::year_month_day date);

}  // namespace quillmark::trades
