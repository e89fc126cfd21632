/*
 * Checks the date helpers against tables of input and expected output: reading dates and
 * timestamps, moving a moment to its trading day, and turning period keys into ranges and labels.
 * Many results are compared as formatted text, so a failure shows readable dates. Several tables
 * are replayed under each zone in ZONES with an InZone guard, which changes TZ for the whole
 * process and puts it back at the end of the pass. The last test reads the real clock and so
 * allows for midnight passing between two calls.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

#include "quillmark/dates.h"

using namespace quillmark;
using namespace std::chrono;

namespace {

// A text that does not parse marks the test as failed and yields a default date, so the rest of
// the table still runs instead of reading an empty optional.
NaiveDate date_of(const char* text) {
    auto d = parse_date(text);
    EXPECT_TRUE(d) << text;
    return d.value_or(NaiveDate{});
}

NaiveDateTime at(const char* date, int h, int m, int s = 0, int micros = 0) {
    return NaiveDateTime{date_of(date)} + hours{h} + minutes{m} + seconds{s} + microseconds{micros};
}

std::string datetime_text(std::optional<NaiveDateTime> t) {
    if (!t) return "none";
    // What is left after flooring to whole seconds is the fraction: 14:05:07.250 leaves 250000,
    // written as ".250000", while a zero remainder adds nothing to the text.
    auto micros = (*t - floor<seconds>(*t)).count();
    return format_datetime(*t) + (micros ? "." + std::to_string(micros) : "");
}

// The zone-less helpers must not depend on the computer's zone: every table runs under each of these.
const char* const ZONES[] = {"UTC", "America/New_York", "Pacific/Kiritimati", "Pacific/Pago_Pago"};

// Sets TZ for one scope and restores it on destruction. The variable belongs to the process, so
// guards must end in the reverse order of their creation, as block scopes ensure.
class InZone {
public:
    explicit InZone(const char* zone) {
        const char* old = getenv("TZ");
        // Copied before setenv, because the pointer from getenv may no longer hold the old value
        // once the variable is changed.
        if (old) saved_ = old;
        setenv("TZ", zone, 1);
        // The C library keeps its own zone data, and tzset makes it read the new TZ.
        tzset();
    }
    ~InZone() {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set at all. The destructor then removes the variable, since a TZ set
    // to "" is not the same as no TZ.
    std::optional<std::string> saved_;
};

}  // namespace

TEST(Dates, trading_day_follows_the_start) {
    struct Case {
        NaiveDateTime moment;
        std::optional<TimeOfDay> start;
        const char* expected;
    };
    // A start at noon or later opens the next date's trading day: with 18:00, the moment
    // 2025-03-03 18:00 belongs to 03-04 and 17:59:59 still to 03-03. A start before noon lets the
    // early hours belong to the day before: with 06:00, 2025-03-04 05:59 counts as 03-03. No
    // start, or a start of 00:00, leaves the date alone. The later rows carry the shift over the
    // end of a month, a year and a leap February.
    const Case cases[] = {
        {at("2025-03-03", 23, 59), std::nullopt, "2025-03-03"},
        {at("2025-03-03", 0, 0), TimeOfDay{0}, "2025-03-03"},
        {at("2025-03-03", 18, 0), hours{18}, "2025-03-04"},
        {at("2025-03-03", 17, 59, 59), hours{18}, "2025-03-03"},
        {at("2025-03-03", 12, 0), hours{12}, "2025-03-04"},
        {at("2025-03-03", 11, 59, 59, 999000), hours{12}, "2025-03-03"},
        {at("2025-03-04", 5, 59), hours{6}, "2025-03-03"},
        {at("2025-03-04", 6, 0), hours{6}, "2025-03-04"},
        {at("2025-03-01", 5, 59, 59), hours{6}, "2025-02-28"},
        {at("2025-01-01", 5, 0), hours{6}, "2024-12-31"},
        {at("2024-12-31", 22, 0), hours{17}, "2025-01-01"},
        {at("2024-02-28", 20, 0), hours{17} + minutes{30}, "2024-02-29"},
    };
    for (const char* zone : ZONES) {
        InZone in(zone);
        for (const auto& c : cases)
            EXPECT_EQ(format_date(trading_date(c.moment, c.start)), c.expected)
                << zone << " " << format_datetime(c.moment);
    }
}

TEST(Dates, trading_day_start_is_read_from_hh_mm_text_only) {
    struct Case {
        const char* settings;
        std::optional<TimeOfDay> expected;
    };
    // One-digit parts are accepted, so "6:5" is 06:05. Midnight reads as no start, which gives the
    // same trading days. Hours or minutes out of range, a suffix, seconds, a value that is not
    // text and a root that is not an object also give none.
    const Case cases[] = {
        {R"({"tradingDayStart":"18:00"})", hours{18}},
        {R"({"tradingDayStart":"6:5"})", hours{6} + minutes{5}},
        {R"({"tradingDayStart":"23:59"})", hours{23} + minutes{59}},
        {R"({"tradingDayStart":"00:00"})", std::nullopt},
        {R"({"tradingDayStart":"25:00"})", std::nullopt},
        {R"({"tradingDayStart":"12:60"})", std::nullopt},
        {R"({"tradingDayStart":"6:00pm"})", std::nullopt},
        {R"({"tradingDayStart":"06:00:00"})", std::nullopt},
        {R"({"tradingDayStart":600})", std::nullopt},
        {R"({"tradingDayStart":null})", std::nullopt},
        {R"({})", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(read_trading_day_start(*parse_json(c.settings)), c.expected) << c.settings;
}

TEST(Dates, stored_timestamps_are_read_tolerantly) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Fractions are cut after six digits, not rounded: .1234567 becomes .123456. When the date is
    // real but the time part is not accepted (a zone suffix, a bare dot, hour 24), the result is
    // midnight of that date; without a real date there is none. In the last row the tenth byte is
    // the first half of a two-byte character, so taking ten bytes as the date would split it.
    const Case cases[] = {
        {"2025-03-01 14:05", "2025-03-01 14:05:00"},
        {"2025-03-01T14:05", "2025-03-01 14:05:00"},
        {"2025-03-01 14:05:07", "2025-03-01 14:05:07"},
        {"2025-03-01T14:05:07.250", "2025-03-01 14:05:07.250000"},
        {"2025-03-01 14:05:07.1234567", "2025-03-01 14:05:07.123456"},
        {"2025-03-01", "2025-03-01 00:00:00"},
        {"2025-03-01T14:05:07Z", "2025-03-01 00:00:00"},
        {"2025-03-01T14:05:07+02:00", "2025-03-01 00:00:00"},
        {"2025-03-01 14:05:07.", "2025-03-01 00:00:00"},
        {"2025-3-1 9:5", "2025-03-01 09:05:00"},
        {"03/01/2025", "none"},
        {"2025-03", "none"},
        {"2025-02-30 10:00", "none"},
        {"2025-03-01 24:00", "2025-03-01 00:00:00"},
        {"", "none"},
        {"2025-03-0\xC3\xA9", "none"},
    };
    for (const char* zone : ZONES) {
        InZone in(zone);
        for (const auto& c : cases) EXPECT_EQ(datetime_text(parse_datetime_any(c.text)), c.expected) << zone << " " << c.text;
    }
}

TEST(Dates, period_ranges_keys_and_labels) {
    struct Case {
        const char* period;
        const char* key;
        const char* range;  // "first..last" or "none"
        const char* label;
    };
    // Weeks follow ISO 8601, so 2025-W01 begins on 2024-12-30, and W53 exists in 2020 and 2026 but
    // not in 2021. A week's label takes its year from the last day and names the month once when
    // both ends share it. A key or period that cannot be read has no range, and its label is the
    // key unchanged.
    const Case cases[] = {
        {"daily", "2025-03-03", "2025-03-03..2025-03-03", "Mon 3 Mar 2025"},
        {"daily", "2024-02-29", "2024-02-29..2024-02-29", "Thu 29 Feb 2024"},
        {"daily", "2024-02-30", "none", "2024-02-30"},
        {"weekly", "2025-W10", "2025-03-03..2025-03-09", "Week 10 \u00b7 3\u20139 Mar 2025"},
        {"weekly", "2025-W18", "2025-04-28..2025-05-04", "Week 18 \u00b7 28 Apr \u2013 4 May 2025"},
        {"weekly", "2025-W01", "2024-12-30..2025-01-05", "Week 1 \u00b7 30 Dec \u2013 5 Jan 2025"},
        {"weekly", "2020-W53", "2020-12-28..2021-01-03", "Week 53 \u00b7 28 Dec \u2013 3 Jan 2021"},
        {"weekly", "2026-W53", "2026-12-28..2027-01-03", "Week 53 \u00b7 28 Dec \u2013 3 Jan 2027"},
        {"weekly", "2021-W53", "none", "2021-W53"},
        {"weekly", "2024-W5", "none", "2024-W5"},
        {"weekly", "2024-W005", "none", "2024-W005"},
        {"weekly", "2024-W00", "none", "2024-W00"},
        {"weekly", "2024W05", "none", "2024W05"},
        {"monthly", "2025-03", "2025-03-01..2025-03-31", "March 2025"},
        {"monthly", "2024-02", "2024-02-01..2024-02-29", "February 2024"},
        {"monthly", "2023-02", "2023-02-01..2023-02-28", "February 2023"},
        {"monthly", "2024-12", "2024-12-01..2024-12-31", "December 2024"},
        {"monthly", "2024-13", "none", "2024-13"},
        {"monthly", "2024-2", "none", "2024-2"},
        {"Daily", "2025-03-03", "none", "2025-03-03"},
        {"yearly", "2025", "none", "2025"},
    };
    for (const char* zone : ZONES) {
        InZone in(zone);
        for (const auto& c : cases) {
            auto range = period_range(c.period, c.key);
            std::string range_text = range ? format_date(range->first) + ".." + format_date(range->second) : "none";
            EXPECT_EQ(range_text, c.range) << zone << " " << c.period << " " << c.key;
            EXPECT_EQ(period_label(c.period, c.key), c.label) << zone << " " << c.period << " " << c.key;
            // A readable key is the key of its own first and last day.
            if (range && std::string(c.key).size() >= 7) {
                // For 2025-W01 the first day is 2024-12-30, so the key must take the year the week
                // belongs to, not the year of the day.
                EXPECT_EQ(period_key(c.period, range->first), c.key) << c.period << " " << c.key;
                EXPECT_EQ(period_key(c.period, range->second), c.key) << c.period << " " << c.key;
            }
        }
    }
}

TEST(Dates, period_keys_of_dates) {
    struct Case {
        const char* period;
        const char* date;
        const char* key;
    };
    // An unknown period such as "yearly" falls back to the full date as its key, although
    // period_range gives no range for it.
    const Case cases[] = {
        {"weekly", "2024-12-30", "2025-W01"}, {"weekly", "2021-01-03", "2020-W53"}, {"weekly", "2025-03-09", "2025-W10"},
        {"monthly", "2025-03-31", "2025-03"}, {"daily", "2025-03-31", "2025-03-31"}, {"yearly", "2025-03-31", "2025-03-31"},
    };
    for (const auto& c : cases) EXPECT_EQ(period_key(c.period, date_of(c.date)), c.key) << c.period << " " << c.date;
}

TEST(Dates, strict_dates_are_the_whole_text_and_a_real_day) {
    // Unlike parse_datetime_any, which takes "2025-3-1 9:5", parse_date wants two-digit months and
    // days and nothing after them, not even a space.
    for (const char* bad : {"2025-3-01", "2025-03-1", "2025-02-29", "2025-03-01 ", "25-03-01", "2025/03/01", ""})
        EXPECT_FALSE(parse_date(bad)) << bad;
    EXPECT_EQ(format_date(date_of("2024-02-29")), "2024-02-29");
}

TEST(Dates, today_follows_the_computer_zone) {
    // Kiritimati is 25 hours ahead of Pago Pago: its date is always one or two days later.
    NaiveDate ahead, behind;
    {
        InZone in("Pacific/Kiritimati");
        ahead = local_today();
    }
    {
        InZone in("Pacific/Pago_Pago");
        behind = local_today();
    }
    // The difference is 1 until 23:00 in Pago Pago and 2 in its last hour, when 25 hours more
    // passes two midnights.
    auto difference = (ahead - behind).count();
    EXPECT_TRUE(difference == 1 || difference == 2) << difference;

    for (const char* zone : ZONES) {
        InZone in(zone);
        Json settings = Json::object();
        NaiveDate before = local_today();
        NaiveDate today = current_trading_date(settings);
        // The settings hold no start, so the trading day is the calendar day. The second
        // alternative covers midnight falling between the two reads.
        EXPECT_TRUE(today == before || today == before + days{1}) << zone;
        // With a start of 00:01 the trading day is today, or yesterday in the first minute after midnight.
        settings["tradingDayStart"] = "00:01";
        NaiveDate shifted = current_trading_date(settings);
        // The clock is read again after shifted was taken, so a midnight in between can only raise
        // the difference from 0 to 1, never make it negative.
        EXPECT_LE((local_today() - shifted).count(), 1) << zone;
        EXPECT_GE((local_today() - shifted).count(), 0) << zone;
    }
}
