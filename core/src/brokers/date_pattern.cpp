/*
 * Turns date text into a CivilTime under a strict layout, writes it back as text and moves it by
 * minutes. match walks the pattern and the text side by side, fills the fields as it meets them,
 * turns a 12-hour clock into 24 hours and has valid check the finished result. The formatters and
 * shift take the fields as given and do not check them again. No state is kept between calls.
 */
#include "brokers/date_pattern.h"
#include "quillmark/text.h"

#include <chrono>

#include <date/date.h>
#include <fmt/format.h>

namespace quillmark::dates_in_cells {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }

// Reads 1 to max_digits digits greedily at `pos`.
bool read_number(std::string_view text, std::size_t& pos, int max_digits, int& out) {
    int value = 0, count = 0;
    while (pos < text.size() && count < max_digits && is_digit(text[pos])) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++count;
    }
    out = value;
    return count > 0;
}

bool valid(const CivilTime& t) {
    using namespace date;
    // The range test comes first because a negative month or day would wrap in the unsigned casts
    // below. Fields start at 0, so a pattern without %m or %d fails here too.
    if (t.month < 1 || t.month > 12 || t.day < 1) return false;
    auto ymd = year{t.year} / month{static_cast<unsigned>(t.month)} / day{static_cast<unsigned>(t.day)};
    // ok() knows month lengths and leap years: 2023-02-29 is refused, 2024-02-29 passes.
    return ymd.ok() && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

}  // namespace

std::optional<CivilTime> match(std::string_view text, std::string_view pattern) {
    CivilTime t;
    int hour12 = -1;
    int pm = -1;
    std::size_t pos = 0;
    for (std::size_t p = 0; p < pattern.size(); ++p) {
        char pc = pattern[p];
        // A lone '%' at the very end of the pattern has no field letter and is compared as an
        // ordinary character.
        if (pc == '%' && p + 1 < pattern.size()) {
            char field = pattern[++p];
            bool ok = true;
            switch (field) {
                case 'Y': {
                    // A four-digit year only: "24" read as the year 24 would store a wrong date silently.
                    std::size_t start = pos;
                    ok = read_number(text, pos, 4, t.year) && pos - start == 4;
                    break;
                }
                case 'm': ok = read_number(text, pos, 2, t.month); break;
                case 'd': ok = read_number(text, pos, 2, t.day); break;
                case 'H': ok = read_number(text, pos, 2, t.hour); break;
                case 'I': ok = read_number(text, pos, 2, hour12); break;
                case 'M': ok = read_number(text, pos, 2, t.minute); break;
                case 'S': ok = read_number(text, pos, 2, t.second); break;
                case 'p': {
                    if (pos + 2 > text.size()) return std::nullopt;
                    // Setting bit 0x20 turns an ASCII capital into its small letter, so AM, am and
                    // Pm all fit.
                    char a = static_cast<char>(text[pos] | 0x20), m = static_cast<char>(text[pos + 1] | 0x20);
                    if (m != 'm' || (a != 'a' && a != 'p')) return std::nullopt;
                    pm = a == 'p' ? 1 : 0;
                    pos += 2;
                    break;
                }
                default: return std::nullopt;
            }
            if (!ok) return std::nullopt;
        } else if (pc == ' ') {
            // The run of white space is swallowed whole, so a second space directly after this one
            // in the pattern would find nothing left and fail.
            if (pos >= text.size() || !is_space(text[pos])) return std::nullopt;
            while (pos < text.size() && is_space(text[pos])) ++pos;
        } else {
            if (pos >= text.size() || text[pos] != pc) return std::nullopt;
            ++pos;
        }
    }
    // Leftover text is a mismatch: "2024-03-05 14:30" does not fit "%Y-%m-%d".
    if (pos != text.size()) return std::nullopt;
    if (hour12 >= 0) {
        if (hour12 < 1 || hour12 > 12 || pm < 0) return std::nullopt;
        // 12 % 12 is 0, so 12 AM becomes 0 and 12 PM becomes 12, while 3 PM becomes 15.
        t.hour = hour12 % 12 + (pm == 1 ? 12 : 0);
    }
    if (!valid(t)) return std::nullopt;
    return t;
}

std::string format_date(const CivilTime& t) { return fmt::format("{:04}-{:02}-{:02}", t.year, t.month, t.day); }
std::string format_minutes(const CivilTime& t) {
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute);
}
std::string format_seconds(const CivilTime& t) {
    // Written digit by digit in the common case: this runs once per row of a large file.
    auto two = [](int v) { return v >= 0 && v <= 99; };
    if (t.year >= 0 && t.year <= 9999 && two(t.month) && two(t.day) && two(t.hour) && two(t.minute) && two(t.second)) {
        std::string text = "0000-00-00 00:00:00";
        auto put = [&](std::size_t at, int v, int digits) {
            // Fills the slot from its last digit backwards, which zero-pads short values: 7 in two
            // digits becomes "07". The range test above ensures that no digit is lost.
            for (int i = digits - 1; i >= 0; --i, v /= 10) text[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + v % 10);
        };
        put(0, t.year, 4);
        put(5, t.month, 2);
        put(8, t.day, 2);
        put(11, t.hour, 2);
        put(14, t.minute, 2);
        put(17, t.second, 2);
        return text;
    }
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

CivilTime shift(const CivilTime& t, long long minutes) {
    using namespace std::chrono;
    auto days = date::sys_days{date::year{t.year} / t.month / t.day};
    auto moment = days + hours{t.hour} + std::chrono::minutes{t.minute} + seconds{t.second} + std::chrono::minutes{minutes};
    // Rounding down rather than towards zero keeps the time of day non-negative before 1970:
    // 1970-01-01 00:00 moved by -30 minutes is 1969-12-31 23:30.
    auto day_point = date::floor<date::days>(moment);
    date::year_month_day ymd{day_point};
    date::hh_mm_ss<seconds> clock{moment - day_point};
    return CivilTime{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                     static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(clock.hours().count()),
                     static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count())};
}

}  // namespace quillmark::dates_in_cells
