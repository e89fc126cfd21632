/*
 * Reads and writes dates, date-times and period keys (day, ISO week, month), and decides which
 * trading day a moment belongs to. The text readers share one forward-only cursor, PatternReader,
 * and the whole-text readers built on it also demand that nothing is left over. Text that does not
 * fit gives an empty optional, not an exception. A period key is turned into its first and last
 * day by period_range, and period_label starts from that range; period_key goes the other way. The
 * clock is read in local_now alone, so "today" and the current trading date both follow its test
 * shift.
 */
#include "quillmark/dates.h"

#include <charconv>
#include <cstdint>
#include <ctime>

#include <fmt/format.h>

#include "quillmark/test_hooks.h"

namespace quillmark {

using namespace std::chrono;

namespace {

// Indexed by weekday::c_encoding(), where Sunday is 0, so Sunday has to stay first.
constexpr const char* DAY_ABBREVIATIONS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Indexed by the month number minus 1, like MONTH_NAMES below.
constexpr const char* MONTH_ABBREVIATIONS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* MONTH_NAMES[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

// A small reader of fixed patterns over a text; every step either consumes or fails.
struct PatternReader {
    // Only a view: the caller's text must outlive the reader. A failed step does not rewind `pos`,
    // so trying another pattern takes a fresh reader.
    std::string_view text;
    std::size_t pos = 0;

    bool done() const { return pos == text.size(); }
    bool literal(char c) {
        if (pos >= text.size() || text[pos] != c) return false;
        ++pos;
        return true;
    }
    // min..max ASCII digits as a number.
    bool number(int min_digits, int max_digits, int& out) {
        int value = 0, digits = 0;
        // Stops at the maximum width even if more digits follow, which leaves the extra digit for
        // the next step to refuse: in "12024-01-01" the year reads as 1202 and literal('-') then
        // fails on the 4.
        while (digits < max_digits && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + (text[pos] - '0');
            ++pos;
            ++digits;
        }
        out = value;
        return digits >= min_digits;
    }
    // "%Y-%m-%d" with the widths a tolerant reader allows: year 1 to 4 digits, month and day 1 or 2.
    bool date(std::optional<NaiveDate>& out) {
        int y = 0, m = 0, d = 0;
        if (!(number(1, 4, y) && literal('-') && number(1, 2, m) && literal('-') && number(1, 2, d))) return false;
        // The widths alone would let month 13 or 30 February through; ok() refuses them before the
        // conversion to a day count.
        year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
        if (!ymd.ok()) return false;
        out = sys_days{ymd};
        return true;
    }
    // "%H:%M", hours 0-23 and minutes 0-59, one or two digits each.
    bool hours_minutes(seconds& out) {
        int h = 0, m = 0;
        if (!(number(1, 2, h) && literal(':') && number(1, 2, m)) || h > 23 || m > 59) return false;
        out = hours{h} + minutes{m};
        return true;
    }
    // ":%S%.f": seconds 0-59, then an optional point and one or more digits (kept to the microsecond).
    bool seconds_fraction(microseconds& out) {
        int s = 0;
        if (!(literal(':') && number(1, 2, s)) || s > 59) return false;
        out = duration_cast<microseconds>(std::chrono::seconds{s});
        if (!literal('.')) return true;
        std::size_t start = pos;
        std::int64_t micros = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Digits past the sixth are consumed but not counted, so the fraction is cut, not
            // rounded: ".1234567" gives 123456 microseconds.
            if (pos - start < 6) micros = micros * 10 + (text[pos] - '0');
            ++pos;
        }
        if (pos == start) return false;
        // Scales a short fraction up to microseconds: ".5" has one digit, so 5 is multiplied by
        // ten five times and becomes 500000.
        for (std::size_t n = pos - start; n < 6; ++n) micros *= 10;
        out += microseconds{micros};
        return true;
    }
};

// Accepts unpadded text such as "2024-1-5"; parse_date adds the strict layout on top. Anything
// after the day makes it fail.
std::optional<NaiveDate> read_whole_date(std::string_view text) {
    PatternReader reader{text};
    std::optional<NaiveDate> date;
    if (!reader.date(date) || !reader.done()) return std::nullopt;
    return date;
}

// One of the four date-time readings: date, separator, HH:MM, and seconds with a fraction when asked.
std::optional<NaiveDateTime> read_date_time(std::string_view text, char separator, bool with_seconds) {
    PatternReader reader{text};
    std::optional<NaiveDate> date;
    seconds time_of_day{};
    microseconds second_part{};
    if (!reader.date(date) || !reader.literal(separator) || !reader.hours_minutes(time_of_day)) return std::nullopt;
    if (with_seconds && !reader.seconds_fraction(second_part)) return std::nullopt;
    if (!reader.done()) return std::nullopt;
    return NaiveDateTime{*date} + time_of_day + second_part;
}

// A 32-bit decimal: an optional sign ("-" only when allowed), then one or more digits and nothing else.
template <class Int>
std::optional<Int> read_int32(std::string_view text, bool allow_minus) {
    std::string_view digits = text;
    bool negative = false;
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    } else if (allow_minus && digits.starts_with('-')) {
        digits.remove_prefix(1);
        negative = true;
    }
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // from_chars takes no plus sign, so that one stays stripped; a minus is handed over with the
    // digits so that the lowest 32-bit value still fits. Values out of range come back as an error
    // and end as an empty optional.
    std::string_view number = negative ? text : digits;
    Int value{};
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc{} || end != number.data() + number.size()) return std::nullopt;
    return value;
}

// Monday of ISO week 1 of an ISO week-numbering year.
NaiveDate iso_week_one_monday(int iso_year) {
    // By the ISO rule 4 January lies in week 1 whatever its weekday. For 2024 it is a Thursday
    // (4), and three days back give Monday 1 January.
    NaiveDate jan4 = sys_days{year{iso_year} / January / 4};
    unsigned iso_day = weekday{jan4}.iso_encoding();  // 1 = Monday
    return jan4 - days{iso_day - 1};
}

struct IsoWeek {
    int year;
    unsigned week;
};

IsoWeek iso_week_of(NaiveDate date) {
    unsigned iso_day = weekday{date}.iso_encoding();
    // The Thursday of a week decides its ISO year. Friday 1 January 2021 moves to 31 December
    // 2020, which is 367 days after the first Monday of ISO year 2020 (30 December 2019); 367 / 7
    // + 1 gives week 53 of 2020.
    NaiveDate thursday = date + days{4} - days{iso_day};
    int iso_year = static_cast<int>(year_month_day{thursday}.year());
    unsigned week = static_cast<unsigned>((thursday - iso_week_one_monday(iso_year)).count() / 7 + 1);
    return {iso_year, week};
}

NaiveDate first_of_next_month(NaiveDate date) {
    year_month_day ymd{date};
    // Adding a month to a year_month carries December over into January of the next year.
    year_month next = year_month{ymd.year(), ymd.month()} + months{1};
    return sys_days{next / 1};
}

std::string day_month_year(NaiveDate date) {
    year_month_day ymd{date};
    return fmt::format("{} {} {:04}", static_cast<unsigned>(ymd.day()),
                       MONTH_ABBREVIATIONS[static_cast<unsigned>(ymd.month()) - 1], static_cast<int>(ymd.year()));
}

std::string day_month(NaiveDate date) {
    year_month_day ymd{date};
    return fmt::format("{} {}", static_cast<unsigned>(ymd.day()), MONTH_ABBREVIATIONS[static_cast<unsigned>(ymd.month()) - 1]);
}

}  // namespace

std::optional<NaiveDate> parse_date(std::string_view text) {
    // Together with the length, the fixed dashes force four, two and two digits, so "2024-1-5" is
    // refused here.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    return read_whole_date(text);
}

std::string format_date(NaiveDate date) {
    year_month_day ymd{date};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()));
}

std::string format_datetime(NaiveDateTime moment) {
    // floor, not a cast toward zero, so a moment before 1970 still falls on its own day with a
    // time of day that is not negative. The fraction of a second is left out of the text.
    NaiveDate date = floor<days>(moment);
    hh_mm_ss<microseconds> time{moment - date};
    return fmt::format("{} {:02}:{:02}:{:02}", format_date(date), time.hours().count(), time.minutes().count(),
                       time.seconds().count());
}

NaiveDateTime local_now() {
    std::timespec now{};
    std::timespec_get(&now, TIME_UTC);
    // Shifted before the conversion to local time, so the zone offset used is the one in force at
    // the shifted moment.
    now.tv_sec += test_hooks::clock_shift_seconds();
    std::tm tm{};
    localtime_r(&now.tv_sec, &tm);
    NaiveDate date = sys_days{year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                              day{static_cast<unsigned>(tm.tm_mday)}};
    // The result is the local wall clock without a zone, cut to the microsecond.
    return NaiveDateTime{date} + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec} +
           microseconds{now.tv_nsec / 1000};
}

// The calendar date; a configured trading day start plays no part here, unlike in
// current_trading_date.
NaiveDate local_today() { return floor<days>(local_now()); }

NaiveDate trading_date(NaiveDateTime moment, std::optional<TimeOfDay> start) {
    NaiveDate date = floor<days>(moment);
    if (!start || *start == TimeOfDay::zero()) return date;
    auto time_of_day = moment - date;
    // A start before noon extends the previous day past midnight: with 04:00, 02:30 on 5 March
    // counts as 4 March. A start from noon on opens the next day early: with 17:00, 18:00 on 5
    // March counts as 6 March. The start moment itself belongs to the new day in both cases.
    if (*start < hours{12}) return time_of_day < *start ? date - days{1} : date;
    return time_of_day >= *start ? date + days{1} : date;
}

std::optional<TimeOfDay> read_trading_day_start(const Json& settings) {
    if (!settings.is_object()) return std::nullopt;
    auto member = settings.find("tradingDayStart");
    if (member == settings.end() || !member->is_string()) return std::nullopt;
    const auto& text = member->get_ref<const std::string&>();
    PatternReader reader{text};
    seconds start{};
    // Midnight is answered like a missing or unreadable setting, since trading_date then gives the
    // plain calendar date either way.
    if (!reader.hours_minutes(start) || !reader.done() || start == seconds::zero()) return std::nullopt;
    return start;
}

NaiveDate current_trading_date(const Json& settings) {
    NaiveDateTime now = local_now();
    if (auto start = read_trading_day_start(settings)) return trading_date(now, start);
    return floor<days>(now);
}

std::optional<NaiveDateTime> parse_datetime_any(std::string_view text) {
    // The exact readings come first and the date prefix last, because the prefix would drop a
    // readable time. "2024-01-05 09:30:15Z" fails every exact reading on its last letter and ends
    // as midnight of 5 January.
    if (auto t = read_date_time(text, ' ', true)) return t;
    if (auto t = read_date_time(text, 'T', true)) return t;
    if (auto t = read_date_time(text, ' ', false)) return t;
    if (auto t = read_date_time(text, 'T', false)) return t;
    if (auto d = read_whole_date(text)) return NaiveDateTime{*d};
    // A date prefix: any bytes past the tenth are ignored (a first ten bytes that cut a character hold
    // a non-ASCII byte and so never read as a date).
    if (text.size() >= 10) {
        if (auto d = read_whole_date(text.substr(0, 10))) return NaiveDateTime{*d};
    }
    return std::nullopt;
}

// Both ends of the range are inclusive. An unknown period or a key that does not fit it gives an
// empty optional.
std::optional<std::pair<NaiveDate, NaiveDate>> period_range(std::string_view period, std::string_view key) {
    if (period == "daily") {
        auto date = read_whole_date(key);
        if (!date) return std::nullopt;
        return std::pair{*date, *date};
    }
    if (period == "weekly") {
        auto split = key.find("-W");
        if (split == std::string_view::npos) return std::nullopt;
        auto iso_year = read_int32<std::int32_t>(key.substr(0, split), true);
        auto week = read_int32<std::uint32_t>(key.substr(split + 2), false);
        if (!iso_year || !week || key.size() != 8) return std::nullopt;
        // Beyond the calendar type's years no week can be named.
        if (*iso_year < -32000 || *iso_year > 32000) return std::nullopt;
        NaiveDate monday = iso_week_one_monday(*iso_year);
        // Two neighbouring first Mondays lie 364 or 371 days apart, so a year has 52 or 53 weeks:
        // "2020-W53" is read, "2021-W53" is refused.
        auto weeks_in_year = (iso_week_one_monday(*iso_year + 1) - monday).count() / 7;
        if (*week < 1 || *week > weeks_in_year) return std::nullopt;
        // For "2024-W05" this is 1 January plus 28 days, so the range runs from 29 January to 4
        // February.
        NaiveDate start = monday + days{7 * (*week - 1)};
        return std::pair{start, start + days{6}};
    }
    if (period == "monthly") {
        // Completing the key to the first of the month lets the date reader check it; the length
        // test then refuses unpadded keys such as "2024-1".
        auto first = read_whole_date(std::string(key) + "-01");
        if (!first || key.size() != 7) return std::nullopt;
        return std::pair{*first, first_of_next_month(*first) - days{1}};
    }
    return std::nullopt;
}

// Any period other than "monthly" and "weekly" gets the day key, whereas period_range refuses
// unknown ones.
std::string period_key(std::string_view period, NaiveDate date) {
    if (period == "monthly") {
        year_month_day ymd{date};
        return fmt::format("{:04}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()));
    }
    if (period == "weekly") {
        // The year in a week key is the ISO year, which can differ from the date's own: 1 January
        // 2021 gives "2020-W53".
        IsoWeek week = iso_week_of(date);
        return fmt::format("{}-W{:02}", week.year, week.week);
    }
    return format_date(date);
}

std::string period_label(std::string_view period, std::string_view key) {
    auto range = period_range(period, key);
    // A key that cannot be read is shown as it came.
    if (!range) return std::string(key);
    auto [first, last] = *range;
    if (period == "daily") {
        return fmt::format("{} {}", DAY_ABBREVIATIONS[weekday{first}.c_encoding()], day_month_year(first));
    }
    if (period == "weekly") {
        year_month_day a{first}, b{last};
        // The month is written once when the week stays inside it: "2024-W02" gives "8–14 Jan
        // 2024", while "2024-W05" gives "29 Jan – 4 Feb 2024". The year shown is that of the last
        // day.
        std::string span = a.month() == b.month() && a.year() == b.year()
                               ? fmt::format("{}\u2013{}", static_cast<unsigned>(a.day()), day_month_year(last))
                               : fmt::format("{} \u2013 {}", day_month(first), day_month_year(last));
        return fmt::format("Week {} \u00b7 {}", iso_week_of(first).week, span);
    }
    // Only "monthly" gets this far, since period_range gave no range for an unknown period.
    year_month_day ymd{first};
    return fmt::format("{} {:04}", MONTH_NAMES[static_cast<unsigned>(ymd.month()) - 1], static_cast<int>(ymd.year()));
}

}  // namespace quillmark
