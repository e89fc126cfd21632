#include <cmath>

#include <gtest/gtest.h>

#include "brokers/date_pattern.h"
#include "quillmark/broker_values.h"

namespace quillmark {
namespace {

TEST(BrokerNumbers, read_local_styles_of_writing_numbers) {
    struct Case {
        const char* cell;
        std::optional<double> expected;
    };
    // Fractions finer than the smallest double read as zero; a whole part that large is unreadable.
    const std::string tiny = "0." + std::string(400, '0') + "1";
    const Case cases[] = {
        {tiny.c_str(), 0.0},
        {"(1,234.50)", -1234.5}, {"1.234,56", 1234.56}, {"1,234", 1234},       {"1,5", 1.5},
        {"1,234,5", std::nullopt}, {"1.234", 1.234},      {"1.234.567", 1234567}, {"1.2.3", std::nullopt},
        {"12.5-", -12.5},        {"$ -12.5", -12.5},    {"USD 1e3", 1000},     {"N/A", std::nullopt},
        {"-", std::nullopt},     {"", std::nullopt},    {"1 234,56", 1234.56}, {"  42  ", 42},
        {"\xC2\xA0" "7.5\xC2\xA0", 7.5}, {"€1.000.000,25", 1000000.25}, {"1'234.5", 1234.5},
        // No price, quantity or P&L of a real trade reaches ten trillion either way.
        {"9,999,999,999,999.99", 9999999999999.99}, {"10,000,000,000,000", std::nullopt}, {"(10000000000000)", std::nullopt},
        {"99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
         "99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
         "99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999",
         std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_broker_number(c.cell), c.expected) << c.cell;
}

// Spreadsheets write small crypto prices and large figures with an exponent; only that exact shape
// reads as one, so other cells holding an e keep the reading they had.
TEST(BrokerNumbers, numbers_written_with_an_exponent_read_as_written) {
    struct Case {
        const char* cell;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"1.5E+05", 150000},      {"1E-05", 0.00001},       {"2.5E-07", 2.5e-7},        {"1.234E-05", 1.234e-5},
        {"USD 1e3", 1000},        {"$1.5e2", 150},          {"-1.5E+05", -150000},      {"(2.5E-07)", -2.5e-7},
        {"1.5E+05-", -150000},    {"1,5E+05", 150000},      {".5e3", 500},              {"1e0", 1},
        {"9.99E+12", 9.99e12},    {"1E-400", 0.0},          {"0.0001e-400", 0.0},
        // Past the amount bound, or past the largest double, reads as no number.
        {"1e300", std::nullopt},  {"1E+13", std::nullopt},  {"-1e13", std::nullopt},   {"1e99999999999", std::nullopt},
        // Words beside the figure are dropped; an e alone beside it is an exponent without its number.
        {"2 each", 2},            {"3E-mini", 3},           {"Fee 2.50", 2.5},          {"12 EUR", 12},
        {"1e", std::nullopt},     {"e5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_broker_number(c.cell), c.expected) << c.cell;
}

// Statement cells near the number shapes: a typeset minus is a minus and a currency after an exponent
// is no part of it; a cell that would read only by dropping a letter, a second sign or a second mark
// between its digits, or a digit of another script, reads as no number.
TEST(BrokerNumbers, cells_near_the_number_shapes_read_or_are_refused) {
    struct Case {
        const char* cell;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"\u22125.00", -5},               {"(\u22125.00)", -5},        {"5.00\u2212", -5},
        {"\u20135", -5},                  {"\u20125", -5},             {"\uFF0D5", -5},
        {"\uFE635", -5},                  {"$\u22121,234.50", -1234.5}, {"+5", 5},
        {"1.5E+05 USD", 150000},          {"1.2E\u221205", 1.2e-5},    {"\u22121.2E\u221205", -1.2e-5},
        {"1\u202F234\u202F567,89", 1234567.89}, {"1\u2019234.5", 1234.5}, {"\u20AC 12", 12},
        {"1e--5", std::nullopt},          {"1E5.5", std::nullopt},     {"1e5e5", std::nullopt},
        {"2.5 E-07", std::nullopt},       {"e5", std::nullopt},        {"1e", std::nullopt},
        {"\uFF11e5", std::nullopt},       {"\uFF15", std::nullopt},    {"1.2.3e4", std::nullopt},
        {"--5", std::nullopt},            {"-\u22125", std::nullopt},  {"-5-", std::nullopt},
        {"+-5", std::nullopt},            {"1.,5", std::nullopt},      {"1,,5", std::nullopt},
        {"1/2", std::nullopt},            {"2024-01-05", std::nullopt}, {"1\u00B75", std::nullopt},
        {"1 5x", std::nullopt},                     {"12 x 5", std::nullopt},    {"1e-", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_broker_number(c.cell), c.expected) << c.cell;
    EXPECT_TRUE(holds_digit("\uFF11"));
    EXPECT_TRUE(holds_digit("x1"));
    EXPECT_FALSE(holds_digit("N/A \u2014"));
}

TEST(BrokerNumbers, minus_zero_keeps_its_sign) {
    auto value = parse_broker_number("-0");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 0.0);
    EXPECT_TRUE(std::signbit(*value));
}

TEST(BrokerNumbers, thousands_grouping_needs_groups_of_three) {
    struct Case {
        const char* digits;
        char separator;
        bool expected;
    };
    const Case cases[] = {{"1,234", ',', true}, {"1234,567", ',', false}, {"1,23", ',', false},
                          {"12,345,678", ',', true}, {"1234", ',', false}, {",123", ',', false}};
    for (const auto& c : cases) EXPECT_EQ(is_thousands_grouping(c.digits, c.separator), c.expected) << c.digits;
}

TEST(BrokerDates, normalise_known_layouts) {
    struct Case {
        const char* cell;
        bool day_first;
        const char* expected;
    };
    const Case cases[] = {
        {"05/01/2024 10:00", false, "2024-05-01 10:00"},
        {"05/01/2024 10:00", true, "2024-01-05 10:00"},
        {"13/01/2024 10:00", false, "2024-01-13 10:00"},
        {"13/01/2024 10:00", true, "2024-01-13 10:00"},
        {"1/5/2024 9:30:00 PM", false, "2024-01-05 21:30:00"},
        {"1/5/2024 12:15 am", false, "2024-01-05 00:15"},
        {"2024-01-05T09:30", false, "2024-01-05 09:30"},
        {"2024.01.05 09:30:15", false, "2024-01-05 09:30:15"},
        {"05.01.2024 09:30", false, "2024-01-05 09:30"},
        {"2024.01.05", false, "2024-01-05"},
        {"05/01/2024", true, "2024-01-05"},
        {"  2024-01-05 09:30:00 ", false, "2024-01-05 09:30:00"},
        {"yesterday", false, "yesterday"},
        {"2024-01-05 09:30:00.250", false, "2024-01-05 09:30:00.250"},
        {"2024-02-30 10:00", false, "2024-02-30 10:00"},
        {"2024-01-05 24:00", false, "2024-01-05 24:00"},
        {"", false, ""},
        {"1/5/24 10:00", false, "1/5/24 10:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_broker_date(c.cell, c.day_first), c.expected) << c.cell;
}

TEST(BracketOrders, stop_and_limit_orders_from_order_rows) {
    struct Case {
        const char* name;
        const char* type;
        const char* limit;
        const char* stop;
        const char* placed;
        const char* symbol;
        std::optional<BracketOrder> expected;
    };
    const Case cases[] = {
        {"stop limit is a stop", "Stop Limit", "101", "99", "2024-01-05 09:30", "MNQ",
         BracketOrder{"MNQ", "2024-01-05 09:30", 99, true, true}},
        {"stp lmt is a stop", "STP LMT", "101", "98.5", "01/05/2024 09:30:00", "MNQ",
         BracketOrder{"MNQ", "2024-01-05 09:30:00", 98.5, true, true}},
        {"limit", "Limit", "101", "", "2024-01-05 09:30", "MNQ", BracketOrder{"MNQ", "2024-01-05 09:30", 101, true, false}},
        {"lmt", "LMT", "101", "", "2024-01-05 09:30", "MNQ", BracketOrder{"MNQ", "2024-01-05 09:30", 101, true, false}},
        {"bare l", "l", "101", "", "2024-01-05 09:30", "MNQ", BracketOrder{"MNQ", "2024-01-05 09:30", 101, true, false}},
        {"market", "Market", "101", "99", "2024-01-05 09:30", "MNQ", std::nullopt},
        {"empty type", "", "101", "99", "2024-01-05 09:30", "MNQ", std::nullopt},
        {"stop without price", "Stop", "101", "", "2024-01-05 09:30", "MNQ", std::nullopt},
        {"placed on a date only", "Stop", "", "99", "2024-01-05", "MNQ", std::nullopt},
        {"no symbol", "Stop", "", "99", "2024-01-05 09:30", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bracket_order_from_row(c.symbol, true, c.type, c.limit, c.stop, c.placed), c.expected) << c.name;
}

TEST(BrokerDates, shift_carries_the_calendar) {
    EXPECT_EQ(shift_date_time("2024-12-31 23:30:00", 60), "2025-01-01 00:30:00");
    EXPECT_EQ(shift_date_time("2024-03-01 00:10", -20), "2024-02-29 23:50");
    EXPECT_EQ(shift_date_time("2024-03-01", 5), std::nullopt);
}

TEST(BrokerDates, writes_civil_times_as_seconds_text) {
    struct Case {
        dates_in_cells::CivilTime time;
        const char* expected;
    };
    const Case cases[] = {
        {{2024, 3, 7, 9, 5, 1}, "2024-03-07 09:05:01"},
        {{999, 12, 31, 23, 59, 59}, "0999-12-31 23:59:59"},
        {{0, 1, 1, 0, 0, 0}, "0000-01-01 00:00:00"},
        {{12345, 1, 2, 3, 4, 5}, "12345-01-02 03:04:05"},
        {{-5, 1, 2, 3, 4, 5}, "-005-01-02 03:04:05"},
    };
    for (const auto& c : cases) EXPECT_EQ(dates_in_cells::format_seconds(c.time), c.expected) << c.expected;
}

}  // namespace
}  // namespace quillmark
