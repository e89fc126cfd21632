/*
 * Checks the money arithmetic and the trade statistics built on it, from rounding a single double
 * up to the whole dashboard reply. The tests climb in layers: rounding and text, then MoneySum,
 * then accumulate_counted_trades, whose CountedTrades feeds day_outcomes, tally_rows,
 * write_analytics and journal_data, and last dashboard_statistics. Trade tests build a vector with
 * stat_trade and pass refs_of(...), a list of pointers, so the vector must stay in place while the
 * refs are in use. Reference days are passed in as arguments, so the period figures checked here
 * do not hang on the day of the run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "quillmark/dates.h"
#include "quillmark/metrics.h"
#include "quillmark/numbers.h"
#include "stats_trades.h"

namespace quillmark {
namespace {

using testing::refs_of;
using testing::stat_trade;

// Dereferences the parse result without checking it, so the text must be a date that parse_date
// accepts. Impossible dates such as 2024-02-30 belong in trades, not here.
NaiveDate day(const char* text) { return *parse_date(text); }

// 9.9 × 10^28 as its nearest double shows it, binary digits and all.
constexpr const char* NINETY_NINE_OCTILLION = "98,999,999,999,999,991,694,741,209,088.00";
constexpr const char* MINUS_NINETY_NINE_OCTILLION = "-98,999,999,999,999,991,694,741,209,088.00";

// Halves go away from zero and out-of-range values stop at the 64-bit limits, since converting
// such a double straight to an integer is undefined in C++. 0.49999999999999994 is the largest
// double below a half: adding 0.5 to it gives exactly 1.0 in binary, so rounding by "add a half
// and floor" would return 1. 9223372036854775808.0 is 2^63, one past the largest int64.
TEST(Rounding, WholeNumbersSaturateAndNanIsZero) {
    struct Case {
        double value;
        std::int64_t expected;
    } cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {0.49999999999999994, 0},
        {1e300, std::numeric_limits<std::int64_t>::max()},
        {-1e300, std::numeric_limits<std::int64_t>::min()},
        {9223372036854775808.0, std::numeric_limits<std::int64_t>::max()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::max()},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::min()},
        {std::nan(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(round_to_int(c.value), c.expected) << c.value;
    EXPECT_DOUBLE_EQ(round_to_decimals(-75.0025, 2), -75.0);
    EXPECT_DOUBLE_EQ(round_to_decimals(66.66666, 1), 66.7);
}

// The rows cover carries and signs as well as grouping: 999.999 carries into a new thousands
// group, 100 gets no comma, 0.375 is an exact binary tie that goes up, and -0.004 keeps its minus
// sign although its digits are all zero.
TEST(FormatAmount, GroupsTwoDecimalsAndNonFiniteSigns) {
    struct Case {
        double amount;
        const char* text;
    } cases[] = {
        {0, "0.00"},          {1234.5, "1,234.50"},  {-1234567.891, "-1,234,567.89"}, {999.999, "1,000.00"},
        {-0.004, "-0.00"},    {1000, "1,000.00"},    {100, "100.00"},                 {0.375, "0.38"},
        {-5, "-5.00"},        {12345678.9, "12,345,678.90"},
        {std::numeric_limits<double>::infinity(), "∞"},
        {-std::numeric_limits<double>::infinity(), "-∞"},
        {std::nan(""), "—"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_amount(c.amount), c.text) << c.amount;
}

// Every money text and every cent figure of a reply rounds a half cent away from zero, judged on the
// amount's decimal value: products and sums that land a hair under the half in binary count as the half.
TEST(MoneyRounding, HalfCentsGoAwayFromZeroOnTheDecimalValue) {
    // Added in plain binary on purpose of the case below: the decimal total is 9,323.345, a half
    // cent, and the expected 9,323.35 holds whatever tiny error the five additions leave.
    double week = 0;
    for (double day : {1864.67, 2011.2, 1750.455, 1900.0, 1797.02}) week += day;  // 9,323.345
    struct Case {
        double amount;
        double cents;
        const char* text;
    } cases[] = {
        {12.345, 12.35, "12.35"},
        {0.125, 0.13, "0.13"},
        {-0.125, -0.13, "-0.13"},
        {1.015, 1.02, "1.02"},
        {-1.005, -1.01, "-1.01"},
        {290.125, 290.13, "290.13"},
        {week, 9323.35, "9,323.35"},
        {19.99 + -0.125, 19.87, "19.87"},
        {13036.874999999993, 13036.88, "13,036.88"},
        {-62465.075, -62465.08, "-62,465.08"},
        {62465.075, 62465.08, "62,465.08"},
        {-50465.145, -50465.15, "-50,465.15"},
        {1234.625, 1234.63, "1,234.63"},
        {0.12499999, 0.12, "0.12"},
        {-0.004, -0.0, "-0.00"},
    };
    // Text and number must agree on each amount. EXPECT_EQ treats -0.0 and 0.0 as equal, so for
    // -0.004 it is the "-0.00" text that pins the sign, not the round_money check.
    for (const auto& c : cases) {
        EXPECT_EQ(format_amount(c.amount), c.text) << c.amount;
        EXPECT_EQ(round_money(c.amount), c.cents) << c.amount;
    }
    EXPECT_TRUE(std::isnan(round_money(std::nan(""))));
    // A double this large has no fractional part, so rounding to cents must hand it back unchanged
    // and must not overflow on the way.
    EXPECT_EQ(round_money(1e300), 1e300);
}

// A sum of trade P&Ls reads one cent value whatever order the trades come in and however far they
// cancel: amounts are added exactly and rounded once. Amounts no journal holds (written by another
// program) are added as exactly: a sum past the 128-bit units keeps its sign and its value in any
// order, and an amount past 2^53 counts as its shortest text, as the page counts it.
TEST(MoneySum, TradeSumsReadOneCentValueInEitherOrder) {
    const auto times = [](std::size_t count, double pnl) { return std::vector<double>(count, pnl); };
    // Takes the first list by value and appends to that copy, so calls can be nested to chain
    // three lists.
    const auto joined = [](std::vector<double> first, const std::vector<double>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    // Expected texts come from decimal arithmetic. For example, 12345.675 - 12342.64 + 12.34 is
    // 15.375, which reads 15.38. In the last row 1e17 + 16 has the shortest text
    // 1.0000000000000002e17, so taking 10^17 away leaves 20, not 16.
    struct Case {
        const char* name;
        std::vector<double> pnls;
        const char* text;
    } cases[] = {
        {"a day that cancels to 15.375", {12345.675, -12342.64, 12.34}, "15.38"},
        {"two trades that cancel to 12.345", {12345.675, -12333.33}, "12.35"},
        {"a half cent lost to binary error", {1234.625, -842.5, -102}, "290.13"},
        {"six days of a month", {394789.625, 195776.865, 420531.22, 78793.745, 381980.565, -1458835.145}, "13,036.88"},
        {"a loss that cancels to a half cent", {-12345.675, 12345.67}, "-0.01"},
        {"crypto decimals stay under the half", {0.12499999, 1e-9}, "0.12"},
        {"sums past the 64-bit range of units", {9e12, 9e12, 0.005, -0.001}, "18,000,000,000,000.00"},
        {"a hundred trades past the 128-bit range of units", times(100, 9.9e26), NINETY_NINE_OCTILLION},
        {"sums past the 128-bit range that cancel", joined(joined(times(200, 9.9e26), times(200, -9.9e26)), {5}), "5.00"},
        {"losses past the 128-bit range", joined(times(150, -9.9e26), times(50, 9.9e26)), MINUS_NINETY_NINE_OCTILLION},
        {"a day of 10^17 + 16 less 10^17", {1e17 + 16, -1e17}, "20.00"},
    };
    for (const Case& c : cases) {
        const std::vector<double> reversed(c.pnls.rbegin(), c.pnls.rend());
        // Iterates over pointers so that neither list is copied, and so that the address can tell
        // the two orders apart in the failure message.
        for (const auto* pnls : {&c.pnls, &reversed}) {
            MoneySum sum;
            for (double pnl : *pnls) sum += pnl;
            const char* order = pnls == &c.pnls ? "as listed" : "reversed";
            EXPECT_EQ(format_amount(sum.cents()), c.text) << c.name << ", " << order;
            EXPECT_EQ(format_amount(sum.value()), c.text) << c.name << ", " << order << ": the exact value";
            // Rounding the value once must give the same number as cents(), so a caller may use
            // either route to a cent figure.
            EXPECT_EQ(round_money(sum.value()), sum.cents()) << c.name << ", " << order;
        }
    }
    // Two equal sums are built separately so that one can be subtracted from the other further
    // down.
    MoneySum past_the_range, same;
    for (double pnl : times(100, 9.9e26)) past_the_range += pnl;
    for (double pnl : times(100, 9.9e26)) same += pnl;
    EXPECT_EQ(past_the_range.value(), 9.9e28);
    EXPECT_EQ(past_the_range.cents(), 9.9e28);
    EXPECT_EQ(past_the_range.mean_cents(100), 9.9e26);
    EXPECT_TRUE(past_the_range.is_positive());
    // 9.9e28 is 9.9e30 cents, far beyond an int64, so the count stops at the maximum instead of
    // wrapping.
    EXPECT_EQ(past_the_range.whole_cents(), std::numeric_limits<std::int64_t>::max());
    // Subtracting a whole sum has to be exact too: if anything were left over from the 9.9e28, the
    // cent added next would not read back as 0.01.
    past_the_range -= same;
    past_the_range += 0.01;
    EXPECT_EQ(past_the_range.cents(), 0.01);
    MoneySum two;
    two += 0.05;
    two += 0.1;
    // The mean is rounded after the division: 0.15 / 2 is 0.075, which goes to 0.08. The loss
    // below mirrors it, with -0.25 / 2 = -0.125 going to -0.13.
    EXPECT_EQ(two.mean_cents(2), 0.08);
    EXPECT_EQ(MoneySum(-0.25).mean_cents(2), -0.13);
    // 12345.675 is 1,234,567.5 cents, and the half goes up to 1,234,568.
    EXPECT_EQ(MoneySum(12345.675).whole_cents(), 1234568);
    EXPECT_TRUE(std::isnan(MoneySum().mean_cents(0)));
    // Negative zero equals zero under ==, so only signbit can tell the two apart. An ordinary
    // empty sum is positive zero, and the negative one has to be asked for.
    EXPECT_TRUE(std::signbit(MoneySum::from_negative_zero().value()));
    EXPECT_FALSE(std::signbit(MoneySum().value()));
    // Non-finite amounts follow the usual floating-point rules: infinity absorbs a finite amount,
    // and infinity plus its opposite is NaN.
    MoneySum special(std::numeric_limits<double>::infinity());
    special += 5.0;
    EXPECT_EQ(special.value(), std::numeric_limits<double>::infinity());
    special += -std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(special.cents()));
}

// A sum rounded to cents stays an exact sum at any size: the cent beside a huge amount survives, and
// whole cents have no sign at zero.
TEST(MoneySum, RoundedToCentsIsExactAtAnySize) {
    // added_after is applied once the sum has been rounded. It takes the huge part away and leaves
    // the cent that a double could not show beside it: 1e28 + 0.005 rounds to 1e28 + 0.01, and
    // less 1e28 that is 0.01. The last row is 9300 × 10^13 less 9300 cents, which is 93.00.
    struct Case {
        const char* name;
        std::vector<double> amounts, added_after;
        double value;
    } cases[] = {
        {"half a cent up", {1.005}, {}, 1.01},
        {"half a cent down", {-1.005}, {}, -1.01},
        {"under half a cent", {-0.004}, {}, 0.0},
        {"half a cent beside 10^28", {1e28, 0.005}, {-1e28}, 0.01},
        {"a cent and a half beside a loss past 10^27", {-2e27, -0.015}, {2e27}, -0.02},
        {"9,300 of the largest amount", std::vector<double>(9300, 9999999999999.99), {}, 92999999999999907.0},
    };
    for (const Case& c : cases) {
        MoneySum sum;
        for (double amount : c.amounts) sum += amount;
        // Yields a separate MoneySum rather than a double, so more amounts can be added to it
        // without losing digits.
        MoneySum rounded = sum.rounded_to_cents();
        for (double amount : c.added_after) rounded += amount;
        EXPECT_EQ(rounded.value(), c.value) << c.name;
        EXPECT_EQ(rounded.cents(), c.value) << c.name;
        // -0.004 rounds to zero, and the value checks above would accept -0.0 as well, so the sign
        // needs its own check.
        if (c.value == 0.0) EXPECT_FALSE(std::signbit(rounded.cents())) << c.name;
    }
}

// Amounts from 10^27 on (only another program writes them) are read by their shortest text and add
// exactly too: every order of the same amounts gives one sum, and only a sum past the largest double
// reads infinite.
TEST(MoneySum, AmountsFromTenToTheTwentySevenOnGiveOneSumInEveryOrder) {
    const double largest = std::numeric_limits<double>::max();
    // The second number is the exact sum and the third its cent value; they differ only where a
    // part cent is left, as in 0.01 + 0.125 = 0.135, which reads 0.14. In the third row the two
    // amounts differ by one unit in the sixteenth digit of 10^26, which is 10^11.
    struct Case {
        const char* name;
        std::vector<double> amounts;
        double value;
        double cents;
    } cases[] = {
        {"gains and a loss past 10^28", {1e28, 1e28, -1e28, 9.9e27, 2.5e28}, 4.49e28, 4.49e28},
        {"halves of 10^27 that cancel beside five cents", {5e26, 5e26, -1e27, 0.05}, 0.05, 0.05},
        {"10^27 less the amount just below it", {1e27, -9.999999999999999e26}, 1e11, 1e11},
        {"cents beside amounts past 10^40 that cancel", {-3.5e40, 0.01, 3.5e40, 0.125}, 0.135, 0.14},
        {"losses past the 64-bit count of 10^27", {-1e50, -1e50, 1e50, -7e49, 3.25}, -1.7e50, -1.7e50},
        {"a sum that passes the largest double on the way", {largest, largest, -largest}, largest, largest},
    };
    for (auto& c : cases) {
        // next_permutation steps upwards and stops after the last order, so the list must start
        // sorted or some orders would be skipped. Equal amounts are not swapped with each other:
        // five amounts with one pair give 60 orders, not 120. The loop variable is not const
        // because the list is rearranged in place.
        std::sort(c.amounts.begin(), c.amounts.end());
        do {
            MoneySum sum;
            for (double amount : c.amounts) sum += amount;
            EXPECT_EQ(sum.value(), c.value) << c.name;
            EXPECT_EQ(sum.cents(), c.cents) << c.name;
            EXPECT_EQ(sum.is_negative(), c.value < 0) << c.name;
        } while (std::next_permutation(c.amounts.begin(), c.amounts.end()));
    }
    // Twice the largest double reads as infinity, yet the mean of two is the largest double again.
    // The sum therefore keeps its real size inside, and only reading it as a double overflows.
    MoneySum past_the_largest;
    past_the_largest += largest;
    past_the_largest += largest;
    EXPECT_EQ(past_the_largest.value(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(past_the_largest.mean_cents(2), largest);
    EXPECT_EQ(past_the_largest.whole_cents(), std::numeric_limits<std::int64_t>::max());
    // Follows one sum through subtraction and addition of another: -2.5e28 - 2e28 = -4.5e28, then
    // twice +2e28 gives -5e27, and taking -5e27 away leaves exactly zero.
    MoneySum large_loss(-2.5e28), gains(1e28);
    gains += 1e28;
    large_loss -= gains;
    EXPECT_EQ(large_loss.value(), -4.5e28);
    large_loss += gains;
    large_loss += gains;
    EXPECT_TRUE(large_loss.is_negative());
    EXPECT_EQ(large_loss.value(), -5e27);
    large_loss -= MoneySum(-5e27);
    EXPECT_TRUE(large_loss.is_zero());
}

// The counted-trade pass adds a day exactly: its day P&L, totals and tallies read 15.38, not 15.37.
TEST(CountedTrades, ADayThatCancelsReadsItsExactSum) {
    std::vector<Trade> trades{stat_trade("2024-03-12", 12345.675), stat_trade("2024-03-12", -12342.64),
                              stat_trade("2024-03-12", 12.34)};
    CountedTrades counted = accumulate_counted_trades(refs_of(trades), day("2024-03-12"));
    // The stored day figure keeps the half cent; rounding to 15.38 happens when the amount is
    // formatted.
    EXPECT_EQ(counted.day_pnl.at("2024-03-12").value(), 15.375);
    EXPECT_EQ(format_amount(counted.today), "15.38");
    EXPECT_EQ(format_amount(counted.total), "15.38");
    Json rows = tally_rows(counted.symbols);
    // ASSERT rather than EXPECT, because the next line dereferences begin(), which would be
    // invalid on an empty result.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.begin()->at("pnl").get<double>(), 15.375);
}

TEST(DayKeysAndFilters, KeysPeriodsWindowsAndSetups) {
    Trade from_entry;
    from_entry.entry_time = "2024-03-05 14:30:00";
    from_entry.date = "2024-01-01";
    Trade from_date;
    from_date.date = "2024-03-05";
    // The entry time decides the day when it is set, even against a different date; the date is
    // used only without one.
    EXPECT_EQ(trade_day_key(from_entry), "2024-03-05");
    EXPECT_EQ(trade_day_key(from_date), "2024-03-05");

    // The dates sit on the edges of the windows below. 2024-02-30 does not exist, and 2024-04-02
    // lies after the reference day.
    std::vector<Trade> trades{stat_trade("2024-03-01", 1), stat_trade("2024-02-29", 2), stat_trade("2024-01-31", 3),
                              stat_trade("2024-01-30", 4), stat_trade("2024-02-30", 5), stat_trade("2024-04-02", 6)};
    auto refs = refs_of(trades);
    auto days_of = [](const TradeRefs& selected) {
        std::vector<std::string> keys;
        for (const Trade* t : selected) keys.push_back(t->day);
        return keys;
    };
    NaiveDate ref = day("2024-03-31");
    // Thirty days back from 31 March is 1 March, which is included. There is no upper end, so the
    // trade of 2 April counts as well, while the impossible date falls outside.
    EXPECT_EQ(days_of(trades_in_period(refs, "30", ref)), (std::vector<std::string>{"2024-03-01", "2024-04-02"}));
    // "all" applies no date test, so even the trade with the impossible date stays in.
    EXPECT_EQ(trades_in_period(refs, "all", ref).size(), trades.size());
    // The window before that one starts at 1 March less 30 days, which is 31 January in a leap
    // year, and stops before 1 March. 30 January is one day too early.
    EXPECT_EQ(days_of(trades_in_previous_window(refs, 30, ref)), (std::vector<std::string>{"2024-02-29", "2024-01-31"}));
    EXPECT_TRUE(trades_on_days(refs, {}).empty());
    // Days are matched as keys, not as calendar dates, so an impossible date can still be selected
    // by its text.
    EXPECT_EQ(days_of(trades_on_days(refs, {"2024-02-30"})), (std::vector<std::string>{"2024-02-30"}));
    // An unknown period selects nothing instead of falling back to "all".
    EXPECT_TRUE(trades_in_period(refs, "x", ref).empty());

    std::vector<Trade> setups{stat_trade("2024-03-01", 1), stat_trade("2024-03-01", 2), stat_trade("2024-03-01", std::nullopt),
                              stat_trade("2024-13-01", 3)};
    setups[0].setup = " Breakout ";
    setups[1].setup = "breakout";
    setups[2].setup = "Breakout";
    setups[3].setup = "Breakout";
    auto setup_refs = refs_of(setups);
    // Just the first trade passes: its spaces are trimmed, but case counts, a missing P&L drops
    // the third trade and month 13 drops the fourth.
    EXPECT_EQ(resolved_setup_trades(setup_refs, "Breakout"), TradeRefs{&setups[0]});
    // Summing no trades gives negative zero, which shows again as "-0.0" in the netPnl of an empty
    // strategy.
    EXPECT_TRUE(std::signbit(sum_resolved_pnl({})));
    std::vector<Trade> sums{stat_trade("2024-03-01", 10.5), stat_trade("2024-03-01", -3.25)};
    EXPECT_DOUBLE_EQ(sum_resolved_pnl(refs_of(sums)), 7.25);
}

TEST(Tallies, RowsAndWinRates) {
    std::vector<Trade> trades{stat_trade("2024-03-01", 100), stat_trade("2024-03-01", -40), stat_trade("2024-03-01", 0)};
    TradeTally tally;
    for (const Trade& t : trades) tally_add(tally, t, *t.net_pnl);
    Json row = tally_rows({{"A", tally}})["A"];
    // Compares the dumped text, so member order and number form are fixed along with the values.
    // The breakeven trade counts in "trades" but not in the win rate: 1 win of 2 decided trades is
    // 50.0, and 100 / 40 is 2.5.
    EXPECT_EQ(row.dump(),
              R"({"trades":3,"count":3,"wins":1,"losses":1,"breakeven":1,"pnl":60.0,"gw":100.0,"gl":40.0,"wr":50.0,"pf":2.5})");
    TradeTally profit_only{1, 1, 0, 50, 50, 0};
    // Profit without any loss has no finite factor and is written as a text, so readers of "pf"
    // must accept a string as well as a number.
    EXPECT_EQ(tally_rows({{"B", profit_only}})["B"]["pf"], "∞");
    // An empty tally gives an integer 0 here, while write_analytics gives 0.0 for the same
    // situation; the dumps keep the two forms apart.
    EXPECT_EQ(tally_rows({{"C", TradeTally{}}})["C"]["pf"].dump(), "0");
    EXPECT_TRUE(tally_rows({{"C", TradeTally{}}})["C"]["wr"].is_null());

    std::vector<Trade> decided{stat_trade("d", 1), stat_trade("d", 1), stat_trade("d", -1), stat_trade("d", 0),
                               stat_trade("d", 0), stat_trade("d", 0)};
    // Two wins against one loss; the three breakeven trades are left out. The day "d" is no date,
    // so the win rate does not depend on dates.
    EXPECT_NEAR(*decided_win_rate(refs_of(decided)), 66.6666, 1e-3);
    EXPECT_FALSE(decided_win_rate(refs_of({decided[3]})).has_value());

    DayPnlMap days{{"2024-03-01", -100.005}, {"2024-03-02", -50}, {"2024-03-03", 10}};
    DayOutcomeMap codes{{"2024-03-01", 2}, {"2024-03-02", 2}, {"2024-03-03", 0}};
    // Averages the days that carry the given code, here 2 for a loss: (-100.005 - 50) / 2 =
    // -75.0025, rounded to -75.00. With no day of that code there is no value rather than a zero.
    EXPECT_DOUBLE_EQ(*average_day_pnl(days, codes, 2), -75.0);
    EXPECT_FALSE(average_day_pnl(days, codes, 1).has_value());
}

// "This week" runs from the reference day's Monday, whatever day of the week the reference is.
TEST(CountedTrades, WeekStartsOnTheMondayOfTheReferenceDay) {
    struct Case {
        const char* reference;
        double week;
    } cases[] = {
        {"2024-03-12", 8 + 16},      // a Tuesday: its Monday and itself, not the Monday before last
        {"2024-03-11", 8 + 16},      // a Monday: the week is that day on
        {"2024-03-10", 1 + 2 + 4 + 8 + 16},  // a Sunday: Monday 4 March to the Sunday, and the week ahead
        {"2024-03-04", 1 + 2 + 4 + 8 + 16},  // the Monday before last: every trade here is on or after it
    };
    // The amounts are powers of two, so a total shows exactly which trades went into it. The 32 of
    // Sunday 3 March is in none of the expected sums and would give away a week that starts a day
    // early.
    std::vector<Trade> trades{stat_trade("2024-03-04", 1), stat_trade("2024-03-05", 2), stat_trade("2024-03-10", 4),
                              stat_trade("2024-03-11", 8), stat_trade("2024-03-12", 16), stat_trade("2024-03-03", 32)};
    for (const Case& c : cases) {
        CountedTrades counted = accumulate_counted_trades(refs_of(trades), day(c.reference));
        EXPECT_EQ(counted.week, c.week) << c.reference;
    }
}

TEST(CountedTrades, PeriodsDayBandsDrawdownAndStreaks) {
    std::vector<Trade> trades{stat_trade("2024-03-10", 1), stat_trade("2024-03-03", 2), stat_trade("2024-03-02", 4),
                              stat_trade("2024-03-12", 8), stat_trade("2023-03-10", 16)};
    CountedTrades c = accumulate_counted_trades(refs_of(trades), day("2024-03-10"));
    EXPECT_EQ(c.today, 1);
    EXPECT_EQ(c.week, 9);  // Monday 4 March on, the trade dated ahead included; Sunday 3 March is last week
    // 1 + 2 + 4 + 8: the trade dated ahead counts, while the 16 of March 2023 does not, so the
    // year must match as well as the month.
    EXPECT_EQ(c.month, 15);
    EXPECT_EQ(c.counted, 5u);

    // A day's net is compared with the smallest breakeven amount among its trades. Nets of -4.99
    // and -5.01 fall on either side of 500 cents, and the 2000 of the second trade does not widen
    // the band. With amounts of zero, the net rounded to cents decides.
    struct BandCase {
        const char* name;
        std::vector<std::pair<double, std::int64_t>> trades;  // P&L, breakeven cents
        const char* outcome;
    } band_cases[] = {
        {"a net of +0.004 is 0 cents", {{0.004, 0}}, "breakeven"},
        {"a net of +0.005 is one cent", {{0.005, 0}}, "win"},
        {"inside the smallest band", {{-2.99, 500}, {-2.0, 2000}}, "breakeven"},
        {"outside the smallest band", {{-3.01, 500}, {-2.0, 2000}}, "loss"},
    };
    for (const auto& bc : band_cases) {
        std::vector<Trade> day_trades;
        for (auto [pnl, cents] : bc.trades) {
            day_trades.push_back(stat_trade("2024-03-01", pnl));
            day_trades.back().breakeven_amount_cents = cents;
        }
        CountedTrades counted = accumulate_counted_trades(refs_of(day_trades), day("2024-03-01"));
        // The codes are 0 for win, 1 for breakeven and 2 for loss. Wrapping one side in
        // std::string makes this compare the characters; two const char pointers would compare
        // addresses.
        EXPECT_EQ(day_outcomes(counted).at("2024-03-01"), bc.outcome == std::string("win")         ? 0
                                                         : bc.outcome == std::string("breakeven") ? 1
                                                                                                  : 2)
            << bc.name;
    }
    // One trade has no breakeven amount, so the 5.00 of the other is not applied to the day, and a
    // net of 3.50 is a win instead of breakeven.
    std::vector<Trade> unloaded{stat_trade("2024-03-01", 3.0), stat_trade("2024-03-01", 0.5)};
    unloaded[0].breakeven_amount_cents = 500;
    unloaded[1].breakeven_amount_cents.reset();
    EXPECT_EQ(day_outcomes(accumulate_counted_trades(refs_of(unloaded), day("2024-03-01"))).at("2024-03-01"), 0);

    std::vector<Trade> curve;
    for (double pnl : {100.0, -30.0, -50.0, 200.0, -120.0}) curve.push_back(stat_trade("2024-03-01", pnl));
    // The running total goes 100, 70, 20, 220, 100. The fall from 220 to 100 beats the earlier one
    // from 100 to 20. The trades share one day that nets +100, so the figure follows single trades
    // and not day totals.
    EXPECT_EQ(accumulate_counted_trades(refs_of(curve), day("2024-03-01")).max_drawdown, 120);
    // The peak starts at zero, not at the first total, so an opening loss of 40 is already a
    // drawdown of 40.
    std::vector<Trade> first_loss{stat_trade("2024-03-01", -40), stat_trade("2024-03-01", 10)};
    EXPECT_EQ(accumulate_counted_trades(refs_of(first_loss), day("2024-03-01")).max_drawdown, 40);

    std::vector<Trade> streak;
    for (double pnl : {5.0, 5.0, 0.0, 5.0, -5.0}) streak.push_back(stat_trade("2024-03-01", pnl));
    CountedTrades s = accumulate_counted_trades(refs_of(streak), day("2024-03-01"));
    // A breakeven trade neither ends a streak nor lengthens it: 5, 5, 0, 5 is a run of three wins.
    EXPECT_EQ(s.longest_win_streak, 3);
    EXPECT_EQ(s.longest_loss_streak, 1);
    EXPECT_EQ(s.streak_type, "loss");
    EXPECT_EQ(s.streak_length, 1);
}

TEST(CountedTrades, GroupsByEmotionSetupSymbolAndSide) {
    std::vector<Trade> trades(5, stat_trade("2024-03-01", 10));
    trades[0].emotional_state = "Calm";
    trades[1].emotional_state = " Calm ";
    trades[2].emotional_state = "calm";
    trades[2].symbol = "";
    trades[3].symbol = " ES";
    trades[3].side = "SELL";
    trades[4].side = "flat";
    trades[4].setup = "Breakout";
    CountedTrades c = accumulate_counted_trades(refs_of(trades), day("2024-03-01"));
    // Emotions are trimmed but keep their case, so " Calm " joins "Calm" while "calm" forms a
    // group of its own.
    EXPECT_EQ(c.emotions.at("Calm").count, 2u);
    EXPECT_EQ(c.emotions.at("calm").count, 1u);
    EXPECT_EQ(c.strategies.at("(untagged)").count, 4u);
    EXPECT_EQ(c.symbols.at("--").count, 1u);
    // Symbols are grouped as written, leading space included; an empty one goes under "--".
    EXPECT_EQ(c.symbols.at(" ES").count, 1u);
    // "SELL" counts as short and "flat" as neither side, so the two tallies add up to 4 of the 5
    // trades.
    EXPECT_EQ(c.long_tally.count, 3u);
    EXPECT_EQ(c.short_tally.count, 1u);
}

TEST(Analytics, ProfitFactorAveragesDaysAndSplits) {
    // The factor is rounded to one decimal, and "∞" stands for more than a zero loss: 1998 / 2 =
    // 999 reads "∞" too, while 333.3 is still a number.
    struct PfCase {
        double gross_profit, gross_loss;
        Json expected;
    } pf_cases[] = {{500, 200, 2.5}, {100, 300, 0.3}, {1000, 3, 333.3}, {250, 0, "∞"}, {1998, 2, "∞"}, {0, 0, 0.0}};
    for (const auto& pc : pf_cases) {
        CountedTrades c;
        c.gross_profit = pc.gross_profit;
        c.gross_loss = pc.gross_loss;
        EXPECT_EQ(write_analytics(c, 0, {})["profitFactor"], pc.expected) << pc.gross_profit << "/" << pc.gross_loss;
    }

    // Five of the seven trades count; the one without a P&L and the one in month 13 are excluded.
    // The days net -30, +45.50 and 0, and 4 March gets no day at all because its only trade is
    // unresolved.
    std::vector<Trade> trades{stat_trade("2024-03-01", 100), stat_trade("2024-03-01", -130), stat_trade("2024-03-02", 50),
                              stat_trade("2024-03-02", -4.5),  stat_trade("2024-03-03", 0),    stat_trade("2024-03-04", std::nullopt),
                              stat_trade("2024-13-01", 7)};
    trades[1].side = "Short";
    CountedTrades c = accumulate_counted_trades(refs_of(trades), day("2024-03-04"));
    Json a = write_analytics(c, trades.size(), day_outcomes(c));
    // Fixes the number of members, so adding or dropping one in write_analytics means changing
    // this too.
    EXPECT_EQ(a.size(), 36u);
    EXPECT_EQ(a["allTrades"], 7);
    EXPECT_EQ(a["totalTrades"], 5);
    EXPECT_EQ(a["excludedTrades"], 2);
    EXPECT_EQ(a["greenDays"], 1);
    EXPECT_EQ(a["flatDays"], 1);
    EXPECT_EQ(a["redDays"], 1);
    EXPECT_EQ(a["avgWin"], "75.00");
    EXPECT_EQ(a["avgLoss"], "-67.25");
    EXPECT_EQ(a["largestWin"], "100.00");
    EXPECT_EQ(a["largestLoss"], "-130.00");
    EXPECT_EQ(a["bestDay"], "45.50");
    EXPECT_EQ(a["worstDay"], "-30.00");
    EXPECT_EQ(a["avgGreenDay"], 45.5);
    EXPECT_EQ(a["avgRedDay"], -30.0);
    EXPECT_EQ(a["longTrades"], 4);
    // Of the four long trades one is breakeven and drops out, leaving 2 wins of 3 decided.
    EXPECT_EQ(a["longWinRate"], 66.7);
    EXPECT_EQ(a["shortWinRate"], 0.0);

    // With nothing counted, averages and win rates are null rather than zero, while the profit
    // factor and drawdown keep a zero form.
    Json empty = write_analytics(CountedTrades{}, 0, {});
    EXPECT_EQ(empty["profitFactor"].dump(), "0.0");
    EXPECT_EQ(empty["maxDrawdown"], "0.00");
    EXPECT_TRUE(empty["avgGreenDay"].is_null());
    EXPECT_TRUE(empty["longWinRate"].is_null());
    EXPECT_EQ(empty["currentStreakType"], "");
    EXPECT_EQ(write_breakdowns(CountedTrades{}).dump(), R"({"sm":{},"sym":{}})");
}

TEST(StatisticsRows, PriceDecimalsFlagsAndPatchedMembers) {
    std::vector<Trade> trades{stat_trade("2024-03-05", 10), stat_trade("2024-03-05", 10), stat_trade("2024-02-30", std::nullopt, "Flat")};
    trades[0].symbol = " ES ";
    trades[0].entry = 4500.25;
    trades[0].exit = 4501.5;
    trades[0].entry_time = "2024-03-05 09:30:00";
    trades[0].date = "2024-03-05";
    trades[0].entry_thesis = "Breakout retest";
    trades[1].entry = 4501.125;
    trades[1].side = "sell";
    trades[1].thesis = "Mine";
    trades[1].entry_thesis = "Other";
    trades[2].symbol = "NQ";
    trades[2].flags = {"invalid-date"};
    trades[2].entry = 1.2345678;
    auto decimals = price_decimals_by_symbol(refs_of(trades));
    // The longest fraction among a symbol's entry and exit prices decides: 4501.125 gives ES three
    // places, also for " ES ", since the key is trimmed here. The seven places of 1.2345678 are
    // cut to five.
    EXPECT_EQ(decimals, (std::map<std::string, int>{{"ES", 3}, {"NQ", 5}}));

    Json row = trade_row(trades[0], decimals);
    EXPECT_EQ(row["priceDecimals"], 3);
    EXPECT_EQ(row["date"], "2024-03-05 09:30:00");
    EXPECT_EQ(row["thesis"], "Breakout retest");
    EXPECT_EQ(row["side"], "Long");
    EXPECT_EQ(row["outcome"], "win");
    std::vector<std::string> added;
    for (const auto& [key, value] : row.items()) added.push_back(key);
    // Keeps just the last eleven keys, the members added behind the trade's own, so the next check
    // fixes their order. The row must hold at least eleven keys for this iterator to be valid.
    added.erase(added.begin(), added.end() - 11);
    EXPECT_EQ(added, (std::vector<std::string>{"pnl", "size", "entryPrice", "exitPrice", "scores", "journalled", "hasTime",
                                               "realizedR", "plannedRR", "stopWarning", "priceDecimals"}));
    // The trade's own thesis wins over entry_thesis, which is used for the first row because it
    // has no other.
    EXPECT_EQ(trade_row(trades[1], decimals)["thesis"], "Mine");
    EXPECT_EQ(trade_row(trades[1], decimals)["side"], "Short");

    Json unresolved = trade_row(trades[2], decimals);
    EXPECT_TRUE(unresolved["pnl"].is_null());
    EXPECT_TRUE(unresolved["outcome"].is_null());
    EXPECT_EQ(unresolved["side"], "");
    Json review = review_row(trades[2]);
    EXPECT_EQ(review["date"], "2024-02-30");
    // The stored flag comes first, followed by those derived from the unreadable side and the
    // missing P&L.
    EXPECT_EQ(review["flags"], (Json{"invalid-date", "unknown-side", "pnl-review-required"}));
}

Strategy strategy_named(const std::string& name, std::vector<std::string> checklist = {}) {
    Strategy strategy;
    strategy.name = name;
    strategy.confluences = std::move(checklist);
    return strategy;
}

TEST(StrategyStats, FiguresLiftAndEmptyStrategy) {
    std::vector<Trade> trades{stat_trade("2024-03-01", 100), stat_trade("2024-03-01", -50), stat_trade("2024-03-01", 0, "Short"),
                              stat_trade("2024-03-01", std::nullopt), stat_trade("2024-02-30", 10)};
    for (Trade& t : trades) t.setup = " Breakout ";
    trades[0].confluences = {"Other"};
    // The trade without a P&L and the one dated 30 February drop out, leaving n = 3 and an
    // expectancy of 50 / 3. avgLoss is a positive size here, unlike in the analytics. No counted
    // trade ticks "Trend line", so its lift is null, yet hasConfData is true although the only
    // confluence on any trade is "Other".
    Json s = strategy_stats(strategy_named("Breakout", {"Trend line"}), refs_of(trades));
    EXPECT_EQ(s.dump(),
              R"({"n":3,"wins":1,"losses":1,"be":1,"netPnl":50.0,"pf":2.0,"wr":50.0,"avgWin":100.0,"avgLoss":50.0,)"
              R"("expectancy":16.666666666666668,"longPercent":66.66666666666666,"longs":2,"shorts":1,"longPnl":50.0,)"
              R"("shortPnl":0.0,"confStats":[{"name":"Trend line","count":0,"lift":null}],"hasConfData":true})");
    // The trade's setup is trimmed but the strategy's name is not, so a name with a trailing space
    // matches nothing.
    EXPECT_EQ(strategy_stats(strategy_named("Breakout "), refs_of(trades))["n"], 0);

    std::vector<Trade> lifted;
    for (double pnl : {10.0, 10.0, -10.0, 10.0, -10.0, -10.0}) lifted.push_back(stat_trade("2024-03-01", pnl));
    for (Trade& t : lifted) t.setup = "Breakout";
    for (int i = 0; i < 3; ++i) lifted[i].confluences = {"Trend line"};
    // Lift is the win rate with the item less the rate without it, in points: 2 of 3 against 1 of
    // 3 gives 33.3. Measured against the overall 50 it would be 16.7.
    EXPECT_NEAR(strategy_stats(strategy_named("Breakout", {"Trend line"}), refs_of(lifted))["confStats"][0]["lift"].get<double>(),
                33.333, 1e-3);
}

TEST(JournalData, DaysEmotionsPeriodsAndTrends) {
    std::vector<Trade> trades{stat_trade("2024-04-01", 10), stat_trade("2024-04-01", 10), stat_trade("2024-04-01", 10),
                              stat_trade("2024-03-15", -10)};
    const char* states[] = {"Calm", "FOMO", "FOMO", "Calm"};
    for (std::size_t i = 0; i < trades.size(); ++i) trades[i].emotional_state = states[i];
    trades[0].mindset = "calm";
    std::vector<JournalDay> journal{{"2024-04-01", "Good day", "Calm"}, {"2024-03-20", "Rest", "Tired"}};
    CountedTrades counted = accumulate_counted_trades(refs_of(trades), day("2024-04-30"));
    Json data = journal_data(refs_of(trades), journal, day("2024-04-30"), counted.emotions);

    Json day_with_trades = data["dailyJournalMap"]["2024-04-01"];
    // FOMO appears on two of the day's three trades, so it outweighs both the single Calm trade
    // and the Calm of the journal entry.
    EXPECT_EQ(day_with_trades["dominantEmotion"], "FOMO");
    EXPECT_EQ(day_with_trades["dailyNotes"], "Good day");
    EXPECT_EQ(day_with_trades["tradeCount"], 3);
    std::vector<std::string> order;
    for (const auto& [key, value] : data["dailyJournalMap"]["2024-03-20"].items()) order.push_back(key);
    EXPECT_EQ(order, (std::vector<std::string>{"tiltScore", "disciplineScore", "overallScore", "dominantEmotion", "tradeCount",
                                               "dailyNotes", "dailyEmotionalState"}));
    EXPECT_EQ(data["emotionStats"][0]["emotion"], "Calm");
    EXPECT_EQ(data["emotionStats"][0]["winRate"], 50);
    EXPECT_EQ(data["emotionStats"][1]["pnl"], "20.00");
    EXPECT_EQ(data["periods"]["30"]["keys"], (Json{"2024-04-01"}));
    // Keys list days with trades; the journal-only day of 20 March has an entry in dailyJournalMap
    // but is not among them.
    EXPECT_EQ(data["periods"]["all"]["keys"], (Json{"2024-03-15", "2024-04-01"}));
    // No trade lies in the 90 days before the current 90, so there is nothing to compare with and
    // the trend is null.
    EXPECT_TRUE(data["periods"]["90"]["trend"].is_null());
    // Overall scores 68.5, 33.5, 33.5 in the last 30 days (mean 45) against 38.5 before (39).
    EXPECT_EQ(data["periods"]["30"]["trend"].dump(), R"({"diff":6,"up":true})");
    // Each mean is rounded before the difference is taken: 45 - 39 = 6, whereas 45.17 - 38.5 would
    // round to 7.
    EXPECT_EQ(data["periods"]["all"]["trend"].dump(), R"({"diff":6,"up":true})");
    // (68.5 + 33.5 + 33.5 + 38.5) / 4 = 43.5, and the half goes up to 44.
    EXPECT_EQ(data["periods"]["90"]["scores"]["overallScore"], 44.0);
}

TEST(DashboardStatistics, MembersInOrderAndTheEmptyForm) {
    std::vector<JournalDay> journal{{"2024-03-01", "n", "Calm"}, {"2024-03-02", "", ""}};
    Json empty = dashboard_statistics({}, journal, {strategy_named("Breakout", {"Trend"})}, day("2024-03-10"));
    std::vector<std::string> members;
    for (const auto& [key, value] : empty.items()) members.push_back(key);
    EXPECT_EQ(members, (std::vector<std::string>{"winRate", "stats", "statsRaw", "analytics", "calendarTrades", "dayOutcomes",
                                                 "dailyTrades", "reviewTrades", "breakdowns", "strategyStats", "journalData"}));
    EXPECT_TRUE(empty["winRate"].is_null());
    EXPECT_EQ(empty["stats"].dump(), R"({"total":"0.00","daily":"0.00","weekly":"0.00","monthly":"0.00"})");
    EXPECT_EQ(empty["statsRaw"].dump(), R"({"total":0.0,"daily":0.0,"weekly":0.0,"monthly":0.0})");
    EXPECT_EQ(empty["strategyStats"]["Breakout"]["n"], 0);
    // The negative zero of an empty sum passes through to the reply here, while the totals in
    // statsRaw are plain 0.0.
    EXPECT_EQ(empty["strategyStats"]["Breakout"]["netPnl"].dump(), "-0.0");
    // Both journal days appear, even the one whose texts are empty.
    EXPECT_EQ(empty["journalData"]["dailyJournalMap"].size(), 2u);
    EXPECT_EQ(empty["journalData"]["globalScores"].dump(), R"({"tiltScore":0.0,"disciplineScore":0.0,"overallScore":0.0})");
    EXPECT_TRUE(empty["journalData"]["periods"]["all"]["trend"].is_null());

    std::vector<Trade> trades{stat_trade("2024-03-02", 5), stat_trade("2024-03-01", -2), stat_trade("2024-03-02", std::nullopt)};
    Json stats = dashboard_statistics(refs_of(trades), {}, {}, day("2024-03-02"));
    std::vector<std::string> days;
    for (const auto& [key, rows] : stats["dailyTrades"].items()) days.push_back(key + ":" + std::to_string(rows.size()));
    // The unresolved trade is listed under its day, so 2 March has two rows, although only its
    // 5.00 reaches calendarTrades. That map runs in ascending date order, unlike this one.
    EXPECT_EQ(days, (std::vector<std::string>{"2024-03-02:2", "2024-03-01:1"}));
    EXPECT_EQ(stats["reviewTrades"].size(), 1u);
    EXPECT_EQ(stats["winRate"], 50.0);
    EXPECT_EQ(stats["stats"]["daily"], "5.00");
    EXPECT_EQ(stats["calendarTrades"].dump(), R"({"2024-03-01":-2.0,"2024-03-02":5.0})");
    EXPECT_EQ(stats["dayOutcomes"].dump(), R"({"2024-03-01":"loss","2024-03-02":"win"})");
}

}  // namespace
}  // namespace quillmark
