/*
 * Turns fixed-width date and time text into a count of seconds by reading digit pairs at known
 * offsets. No time zone is applied: the wall time is counted as if it were UTC, so 1970-01-02
 * 01:00 gives 90000 and dates before 1970 give negative numbers.
 */
#include "fills/time_text.h"

#include <chrono>
#include <cctype>

namespace quillmark {
namespace {

// Returns 0 to 99, or -1 when either character is missing or not a digit; callers must test for
// the negative.
int two_digits(std::string_view t, std::size_t at) {
    if (at + 2 > t.size() || !std::isdigit(static_cast<unsigned char>(t[at])) ||
        !std::isdigit(static_cast<unsigned char>(t[at + 1])))
        return -1;
    return (t[at] - '0') * 10 + (t[at + 1] - '0');
}

}  // namespace

std::optional<std::int64_t> wall_time_seconds(std::string_view t, bool date_alone) {
    const bool date_only = t.size() == 10;
    // The length test comes first because the fixed indexes below rely on it.
    if (!(t.size() == 16 || t.size() == 19 || (date_alone && date_only))) return std::nullopt;
    if (t[4] != '-' || t[7] != '-') return std::nullopt;
    if (!date_only && (t[10] != ' ' || t[13] != ':')) return std::nullopt;
    if (t.size() == 19 && t[16] != ':') return std::nullopt;
    int century = two_digits(t, 0), year_low = two_digits(t, 2), month = two_digits(t, 5), day = two_digits(t, 8);
    int hour = date_only ? 0 : two_digits(t, 11), minute = date_only ? 0 : two_digits(t, 14),
        second = t.size() == 19 ? two_digits(t, 17) : 0;
    if (century < 0 || year_low < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year{century * 100 + year_low},
                                    std::chrono::month(static_cast<unsigned>(month)),
                                    std::chrono::day(static_cast<unsigned>(day))};
    // The checks above set no upper limit for the day; this one refuses dates such as 2023-02-29.
    if (!ymd.ok()) return std::nullopt;
    std::int64_t days = std::chrono::sys_days(ymd).time_since_epoch().count();
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace quillmark
