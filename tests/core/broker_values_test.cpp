#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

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
        // A currency beside the figure is its own; any other word, an e alone beside it (an exponent
        // without its number) and a contract name ("3E-mini") leave the cell no figure.
        {"2 each", std::nullopt}, {"3E-mini", std::nullopt}, {"Fee 2.50", std::nullopt}, {"12 EUR", 12},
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

// What a statement writes is read whole or not at all: every dash and minus sign is a minus, at the
// start or the end; a second sign, a mark that groups nothing, a fraction, a superscript or a Roman
// numeral, an exponent letter without its number, or a word that scales the figure refuses the cell.
TEST(BrokerNumbers, cells_are_read_whole_by_the_grammar_or_refused) {
    struct Case {
        const char* cell;
        std::optional<double> expected;
    };
    const Case cases[] = {
        // Dashes and minus signs before or after the figure.
        {"\u20525.00", -5},  {"\u20145.00", -5},  {"5.00\u2014", -5}, {"\u27965.00", -5}, {"\u02D75.00", -5},
        {"\u207B5.00", -5},  {"\u208B5.00", -5},  {"\u20155.00", -5}, {"\u2E3A5.00", -5}, {"\u058A5.00", -5},
        {"\u30A05", -5},     {"\u20115", -5},     {"5\u2013", -5},    {"\uFE585", -5},    {"(\u20145)", -5},
        {"USD \u22125", -5}, {"\u2212$5", -5},    {"$5-", -5},        {"5 USD-", -5},     {"USD-5", -5},
        // A second sign, or a sign that is not last.
        {"-5+", std::nullopt}, {"\u22121.000.000+", std::nullopt}, {"5-USD", std::nullopt}, {"5- USD", std::nullopt},
        {"+(5)", std::nullopt}, {"(5", std::nullopt}, {"5)", std::nullopt}, {")5(", std::nullopt},
        // Exponent letters without their number, beside or inside the figure.
        {"5 e-", std::nullopt}, {"5 E", std::nullopt}, {"E 5", std::nullopt}, {"1.5 e", std::nullopt},
        {"5e+", std::nullopt}, {"5 E5", std::nullopt},
        // Marks: one grouping mark, groups of three after a first group of one to three digits, one
        // decimal mark after them.
        {"1,2.5", std::nullopt}, {"1.2,5", std::nullopt}, {"1.2.3,4", std::nullopt}, {"12,34.5", std::nullopt},
        {"1234'567", std::nullopt}, {"1234 567", std::nullopt}, {"1,234.567,8", std::nullopt},
        {"1 234.567,8", std::nullopt}, {"1,234 567", std::nullopt}, {"1.234,5.6", std::nullopt},
        {"1'234'567.25", 1234567.25}, {"1 234 567", 1234567}, {"12\u00A0345,5", 12345.5}, {"1,234,567.5", 1234567.5},
        {"1.234.567,5", 1234567.5}, {"0,500", 0.5}, {"12,34", 12.34}, {"1234,567", 1234.567}, {".5", 0.5},
        {",5", 0.5}, {"5.", 5}, {"1,234.", 1234},
        // Figures of other kinds beside the digits.
        {"5\u00BD", std::nullopt}, {"\u00B35", std::nullopt}, {"123,456.54 \u00BC", std::nullopt},
        {"\u2160999 999 999.04", std::nullopt}, {"5%", std::nullopt}, {"5\u2082", std::nullopt},
        // Currencies before or after; a lone letter or a word that scales or signs the figure is none.
        {"US$ 12.50", 12.5}, {"12.50 \u20AC", 12.5}, {"CHF 1'234.50", 1234.5}, {"1 234,50 z\u0142", 1234.5},
        {"Fr. 5.00", 5}, {"0.01 Lots", 0.01}, {"5USDT", 5}, {"\u00A312", 12}, {"(\u00A312)", -12}, {"$(12)", -12}, {"(12) USD", -12},
        {"5K", std::nullopt}, {"5 M", std::nullopt}, {"1,5 Mio", std::nullopt}, {"2 bn", std::nullopt},
        {"12.50 DR", std::nullopt}, {"5 bps", std::nullopt}, {"USD 5 EUR", std::nullopt}, {"$$5", std::nullopt},
        // Marks without width around the figure separate it; inside it they are no grouping mark.
        {"\u200E-5.00\u200E", -5}, {"1\u200E234", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_broker_number(c.cell), c.expected) << c.cell;
    EXPECT_TRUE(holds_digit("\u00BD"));
    EXPECT_TRUE(holds_digit("\u2160"));
}

// A small model of the grammar: a cell is put together from pieces (sign, parentheses, currency,
// digits, grouping mark, decimal mark, exponent, something left over), and the pieces alone say what
// the cell reads as. The reader must agree on every cell.
struct ModelCell {
    std::string cell;
    std::optional<double> expected;
};

ModelCell model_cell(std::mt19937& rng) {
    auto pick = [&](const auto& list) { return list[rng() % std::size(list)]; };
    auto chance = [&](unsigned in) { return rng() % in == 0; };
    auto digits = [&](std::size_t n, bool lead_nonzero) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('0' + (i == 0 && lead_nonzero ? 1 + rng() % 9 : rng() % 10)));
        return text;
    };
    bool refused = false;

    // The figure: whole digits, grouped or not, a decimal mark and fraction, an exponent.
    const std::string whole = chance(8) ? "0" : digits(1 + rng() % 9, true);
    const char* const GROUP_MARKS[] = {"", "", ",", ".", " ", "'", "\u00A0", "\u202F", "\u2019"};
    const std::string group = whole.size() >= 4 ? pick(GROUP_MARKS) : "";
    std::vector<std::string> groups;
    if (!group.empty()) {
        std::size_t head = whole.size() % 3 == 0 ? 3 : whole.size() % 3;
        groups.push_back(whole.substr(0, head));
        for (std::size_t at = head; at < whole.size(); at += 3) groups.push_back(whole.substr(at, 3));
    }
    const bool long_first_group = groups.size() >= 3 && chance(4);  // "1234,567": a group of four first
    if (long_first_group) {
        groups[0] += groups[1];
        groups.erase(groups.begin() + 1);
    }
    std::string written_whole = whole;
    if (!group.empty()) {
        written_whole = groups[0];
        for (std::size_t g = 1; g < groups.size(); ++g) written_whole += group + groups[g];
    }
    const char* const DECIMAL_MARKS[] = {"", "", ".", ","};
    const std::string decimal = pick(DECIMAL_MARKS);
    const std::string fraction = decimal.empty() ? "" : digits(1 + rng() % 4, false);
    const char* const EXPONENTS[] = {"", "", "", "", "e5", "E-3", "e+2", "E\u22124", "e0", "E12"};
    const char* const BROKEN_EXPONENTS[] = {"e", "E-", "e+", " E5", "e\u2212", "E 5"};
    std::string exponent = pick(EXPONENTS);
    if (chance(12)) {
        exponent = pick(BROKEN_EXPONENTS);
        refused = true;
    }

    // How the figure reads (its plain decimal text), or that it does not.
    std::string value_text;
    const bool one_mark_of_a_kind = groups.size() == 2 && (group == "," || group == ".") && decimal.empty();
    if (!exponent.empty() && !group.empty()) {
        // No grouping before an exponent: a single comma or full stop there is the decimal mark.
        if (groups.size() == 2 && (group == "," || group == ".") && decimal.empty()) value_text = groups[0] + "." + groups[1];
        else refused = true;
    } else if (one_mark_of_a_kind) {
        // One comma before three digits groups them unless the first group is too long; one full stop
        // is always a decimal mark.
        value_text = group == "," && !long_first_group ? whole : groups[0] + "." + groups[1];
    } else if (!group.empty() && long_first_group) {
        refused = true;
    } else if (!group.empty() && group == decimal) {
        // A last "mark and three digits" of the grouping kind is one more group; anything else is a
        // mark that groups nothing.
        if (fraction.size() == 3) value_text = whole + fraction;
        else refused = true;
    } else if (group.empty() && decimal == "," && fraction.size() == 3 && exponent.empty() && whole.size() <= 3 &&
               whole != "0") {
        value_text = whole + fraction;  // "1,234": one comma before three digits groups them
    } else {
        value_text = whole + (fraction.empty() ? "" : "." + fraction);
    }
    if (!refused && !exponent.empty()) {
        std::string power = exponent.substr(1);
        if (power.starts_with("\u2212")) power = "-" + power.substr(3);
        value_text += "e" + power;
    }

    // Beside the figure: a sign or parentheses, a currency before or after, in either order.
    const char* const MINUS[] = {"-", "\u2212", "\u2013", "\u2014", "\u2052", "\u2796", "\u02D7", "\u207B",
                                 "\u208B", "\uFE63", "\uFF0D", "\u2010", "\u2011", "\u2012", "\u2015", "\u2E3A"};
    const char* const PLUS[] = {"+", "\uFF0B"};
    const char* const CURRENCY_BEFORE[] = {"$", "USD ", "\u20AC ", "US$", "EUR"};
    const char* const CURRENCY_AFTER[] = {" USD", "\u20AC", " EUR", "USDT", " z\u0142"};
    const char* const NO_CURRENCY[] = {"E ", "K", " M", " e", " bn"};
    std::string before, after, open, close, sign_before, sign_after;
    bool negative = false;
    switch (rng() % 9) {
        case 0: case 1: break;
        case 2: sign_before = pick(MINUS); negative = true; break;
        case 3: sign_before = pick(PLUS); break;
        case 4: sign_after = pick(MINUS); negative = true; break;
        case 5: open = "("; close = ")"; negative = true; break;
        case 6: open = "("; close = ")"; sign_before = pick(MINUS); negative = true; break;
        case 7: sign_before = pick(MINUS); sign_after = chance(2) ? pick(PLUS) : pick(MINUS); refused = true; break;
        case 8: if (chance(2)) open = "("; else close = ")"; refused = true; break;
    }
    switch (rng() % 6) {
        case 0: case 1: break;
        case 2: before = pick(CURRENCY_BEFORE); break;
        case 3: after = pick(CURRENCY_AFTER); break;
        case 4: before = pick(CURRENCY_BEFORE); after = pick(CURRENCY_AFTER); refused = true; break;
        case 5: (chance(2) ? before : after) = pick(NO_CURRENCY); refused = true; break;
    }
    // Letters straight after a broken exponent letter would make one word with it ("5eUSDT").
    if (refused && !exponent.empty() && !after.empty() && after[0] != ' ') after = " " + after;
    // Something left over: a fraction, a superscript, a Roman numeral, a word between figures.
    const char* const LEFT_OVER[] = {"\u00BD", "\u00B3", "\u2160", " x 2", "/2", "%"};
    std::string left_over;
    if (chance(14)) {
        left_over = pick(LEFT_OVER);
        refused = true;
    }

    std::string lead = chance(2) ? sign_before + before : before + sign_before;
    std::string trail = after + sign_after;
    if (!sign_after.empty() && !after.empty() && chance(3)) {
        trail = sign_after + after;  // "5-USD": the sign is not last
        refused = true;
    }
    const std::string figure = written_whole + decimal + fraction + exponent;
    std::string cell = open + lead + figure + trail + close;
    if (!left_over.empty()) cell = left_over.starts_with("\u00B3") || left_over.starts_with("\u2160") ? left_over + cell : cell + left_over;

    if (refused) return {cell, std::nullopt};
    const double magnitude = std::strtod(value_text.c_str(), nullptr);
    if (!(std::fabs(magnitude) < 1e13)) return {cell, std::nullopt};
    return {cell, negative ? -magnitude : magnitude};
}

TEST(BrokerNumbers, the_reader_agrees_with_a_model_of_the_grammar) {
    std::mt19937 rng(20261217);
    std::size_t read = 0;
    for (int n = 0; n < 20000; ++n) {
        const ModelCell c = model_cell(rng);
        const auto got = parse_broker_number(c.cell);
        ASSERT_EQ(got, c.expected) << "cell: " << c.cell;
        if (got) ++read;
    }
    // Both outcomes are well represented.
    EXPECT_GT(read, 5000u);
    EXPECT_LT(read, 15000u);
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
