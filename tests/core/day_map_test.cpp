/*
 * Checks how trades are grouped by day and what is worked out from the groups: ranges of trades,
 * the previous period, the most frequent mistake, the journal streak, the average grade and the
 * now-and-before comparison. Lists of trades are passed as pointers, so the vector that holds the
 * trades has to stay alive and unmoved while they are in use.
 */
#include <gtest/gtest.h>

#include "quillmark/day_map.h"

using namespace quillmark;

namespace {

// Dereferences without a check, so the text must be a real date in the strict form.
NaiveDate d(const char* text) { return *parse_date(text); }

Trade trade(std::int64_t row, std::string day, std::string entry_time = "", std::vector<std::string> mistakes = {}) {
    Trade t;
    t.row_index = row;
    t.day = std::move(day);
    t.entry_time = std::move(entry_time);
    t.mistakes = std::move(mistakes);
    return t;
}

std::vector<std::int64_t> rows(const std::vector<const Trade*>& trades) {
    std::vector<std::int64_t> out;
    for (const Trade* t : trades) out.push_back(t->row_index);
    return out;
}

}  // namespace

TEST(DayMap, groups_by_day_in_time_then_row_order) {
    std::vector<Trade> trades{trade(5, "2025-03-07", "2025-03-07T10:00:00"), trade(2, "2025-03-07", "2025-03-07T09:00:00"),
                              trade(1, "2025-03-07", "2025-03-07T10:00:00"), trade(3, "", "2025-03-06T15:00:00"),
                              trade(4, "2025-3-8"), trade(6, "2025-03-10")};
    // Row 3 has no day and is filed under the date of its entry time, 2025-03-06. Row 4 has
    // "2025-3-8", which is not a strict date, and is dropped.
    auto days = trades_by_day(trades);
    ASSERT_EQ(days.size(), 3u) << "a day that is not a date is left out";
    // Row 2 entered at 09:00 and leads; rows 1 and 5 both entered at 10:00, so the lower row
    // number goes first.
    EXPECT_EQ(rows(days.at(d("2025-03-07"))), (std::vector<std::int64_t>{2, 1, 5}));
    EXPECT_EQ(rows(trades_between(days, d("2025-03-06"), d("2025-03-09"))), (std::vector<std::int64_t>{3, 2, 1, 5}));
    EXPECT_TRUE(trades_between(days, d("2025-03-09"), d("2025-03-06")).empty());
}

TEST(DayMap, previous_periods) {
    struct Case {
        const char* period;
        const char* start;
        const char* end;
        const char* expected_start;
        const char* expected_end;
    };
    // The month before is the whole calendar month, not a span of equal length: the 31 days of
    // March 2024 give the 29 of February.
    const Case cases[] = {
        {"weekly", "2025-03-03", "2025-03-09", "2025-02-24", "2025-03-02"},
        {"monthly", "2024-03-01", "2024-03-31", "2024-02-01", "2024-02-29"},
        {"monthly", "2025-01-01", "2025-01-31", "2024-12-01", "2024-12-31"},
    };
    for (const auto& c : cases) {
        auto range = previous_period_range(c.period, d(c.start), d(c.end));
        EXPECT_EQ(format_date(range.start), c.expected_start) << c.period << " " << c.start;
        EXPECT_EQ(format_date(range.end), c.expected_end) << c.period << " " << c.start;
    }
}

TEST(DayMap, top_mistake_and_streak_and_grades) {
    std::vector<Trade> trades{trade(1, "2025-03-03", "", {"fomo", "fomo"}), trade(2, "2025-03-04", "", {"late", "fomo"}),
                              trade(3, "2025-03-05", "", {"late"}), trade(4, "2025-03-07")};
    std::vector<const Trade*> all;
    for (const auto& t : trades) all.push_back(&t);
    // "fomo" counts once for trade 1 despite being listed twice there, so both tags stand at two
    // trades: "fomo" in 1 and 2, "late" in 2 and 3.
    EXPECT_EQ(top_mistake_tag(all), (std::pair<std::string, std::int64_t>{"fomo", 2})) << "ties go to the first tag";
    EXPECT_FALSE(top_mistake_tag({&trades[3]}));

    trades[0].plan_followed = "yes";
    trades[2].plan_followed = "no";
    trades[3].plan_followed = "partly";
    trades[1].notes = "";
    auto days = trades_by_day(trades);
    struct Case {
        const char* from;
        std::int64_t streak;
    };
    // Days without trades do not break the streak, but a day whose trade has no journal entry
    // does. From 03-09 it counts 03-07 and 03-05, passes over 03-06, and stops at 03-04, where the
    // notes are empty.
    const Case cases[] = {{"2025-03-09", 2}, {"2025-03-06", 1}, {"2025-03-04", 0}, {"2025-03-03", 1}, {"2025-03-01", 0}};
    for (const auto& c : cases) EXPECT_EQ(journal_streak_days(days, d(c.from)), c.streak) << c.from;

    EXPECT_FALSE(average_grade_level({&trades[1]}));
    auto level = average_grade_level(all);
    ASSERT_TRUE(level);
    EXPECT_GT(*level, 0);

    // The change is now minus previous, 70 - 62 = 8, and is null when there is nothing to compare
    // with.
    EXPECT_EQ(comparison_json(70, 62).dump(), R"({"now":70,"previous":62,"change":8})");
    EXPECT_EQ(comparison_json(70, std::nullopt).dump(), R"({"now":70,"previous":null,"change":null})");
}
