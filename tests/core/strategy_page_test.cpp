/*
 * Checks the figures worked out from trades paired with their profit or loss: the statistics of
 * one group, the detail of one strategy, and the summary over all strategies. Trades are built by
 * small helpers, adjusted field by field, paired by pointer and handed to the builders, whose JSON
 * is compared with values worked out by hand. Many expectations compare whole JSON text, so they
 * also fix member order, rounding and the choice between null and zero.
 */
#include <gtest/gtest.h>

#include <optional>

#include "quillmark/strategy_page.h"
#include "quillmark/text.h"
#include "stats_trades.h"

namespace quillmark {
namespace {

using testing::stat_trade;

// The pairs point into the vector, so it must outlive them and must not grow while they are in
// use. A trade without a net result counts as 0.0.
TradePnls pairs_of(const std::vector<Trade>& trades) {
    TradePnls pairs;
    for (const Trade& t : trades) pairs.push_back({&t, t.net_pnl.value_or(0.0)});
    return pairs;
}

// 2024-03-04 is a Monday, which the weekday figures rely on; an empty setup makes the trade
// untagged.
Trade row(std::int64_t row_index, double pnl, const std::string& setup = "") {
    Trade trade = stat_trade("2024-03-04", pnl);
    trade.row_index = row_index;
    trade.setup = setup;
    return trade;
}

// The "yes" plan answer is what makes a trade count as journalled; trades from row() alone do not.
Trade journalled(std::int64_t row_index, double pnl, std::vector<std::string> confluences,
                 const std::string& setup = "Breakout") {
    Trade trade = row(row_index, pnl, setup);
    trade.plan_followed = "yes";
    trade.confluences = std::move(confluences);
    return trade;
}

Json member_values(const Json& list, const char* member) {
    Json values = Json::array();
    for (const Json& item : list) values.push_back(item[member]);
    return values;
}

TEST(GroupStatistics, CountsSumsAndTheirJson) {
    struct Case {
        const char* name;
        std::vector<Trade> trades;
        const char* expected;
    };
    Trade override_breakeven = row(1, -20);
    override_breakeven.outcome_override = "breakeven";
    // The outcome is worked out again after the override is set, because the group counts follow
    // the stored outcome: this -20 trade must land in breakeven, not in losses.
    override_breakeven.outcome = pnl::outcome(override_breakeven, BreakevenSettings{});
    Trade unclassified = row(1, -0.004);
    unclassified.outcome.reset();
    // The win rate leaves breakevens out, so two zero trades give null rather than 0. Profit
    // factor goes by the sign of the amounts, not the outcome: the overridden -20 gives 0 / 20 =
    // 0.0, and even -0.004 is a loss there although it shows as -0.0. With two wins and one loss
    // it is 100 / 300 = 0.33.
    const Case cases[] = {
        {"nothing added", {},
         R"({"trades":0,"wins":0,"losses":0,"breakeven":0,"pnl":0.0,"winRate":null,"profitFactor":null,"noLosses":false,"avgWin":null,"avgLoss":null})"},
        {"only wins", {row(1, 10), row(2, 20)},
         R"({"trades":2,"wins":2,"losses":0,"breakeven":0,"pnl":30.0,"winRate":100.0,"profitFactor":null,"noLosses":true,"avgWin":15.0,"avgLoss":null})"},
        {"only zeros", {row(1, 0), row(2, 0)},
         R"({"trades":2,"wins":0,"losses":0,"breakeven":2,"pnl":0.0,"winRate":null,"profitFactor":null,"noLosses":false,"avgWin":null,"avgLoss":null})"},
        {"two wins, one loss", {row(1, 60), row(2, 40), row(3, -300)},
         R"({"trades":3,"wins":2,"losses":1,"breakeven":0,"pnl":-200.0,"winRate":66.7,"profitFactor":0.33,"noLosses":false,"avgWin":50.0,"avgLoss":-300.0})"},
        {"breakeven by override", {override_breakeven},
         R"({"trades":1,"wins":0,"losses":0,"breakeven":1,"pnl":-20.0,"winRate":null,"profitFactor":0.0,"noLosses":false,"avgWin":null,"avgLoss":null})"},
        {"unclassified, under a cent", {unclassified},
         R"({"trades":1,"wins":0,"losses":0,"breakeven":1,"pnl":-0.0,"winRate":null,"profitFactor":0.0,"noLosses":false,"avgWin":null,"avgLoss":null})"},
    };
    for (const Case& c : cases) {
        GroupStats stats;
        for (const auto& [trade, pnl] : pairs_of(c.trades)) group_stats_add(stats, *trade, pnl);
        EXPECT_EQ(dump_json(group_stats_json(stats)), c.expected) << c.name;
    }
    // Groups with equal counts come out in key order, a prefix before the longer key: ES, ESM, NQ.
    auto entries = group_stats_entries({{"NQ", {}}, {"ES", {}}, {"ESM", {}}});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].first + entries[1].first + entries[2].first, "ESESMNQ");
}

TEST(StrategyDetail, FiguresOfThreeTrades) {
    Strategy breakout{.name = "Breakout", .color = "#ff0000"};
    std::vector<Trade> trades{row(1, 100, "Breakout"), row(2, -40, "Breakout"), row(3, 10, "Breakout")};
    // Without a day the date comes from the entry time, not from the date field. That gives
    // 2024-03-09, a Saturday, and so adds a sixth weekday entry.
    trades[0].day = "";
    trades[0].entry_time = "2024-03-09 14:05";
    trades[0].date = "2024-03-08";
    trades[0].side = "buy";
    trades[0].entry = 100;
    trades[0].exit = 110;
    // Risk is 100 - 95 = 5 and gain 110 - 100 = 10, so this trade makes 2R. The others yield no R,
    // so the average is taken over one trade.
    trades[0].initial_stop = 95;
    trades[1].side = "flat";
    trades[1].symbol = "  ";
    Json detail = *parse_json(dump_json(build_strategy_detail("Breakout", &breakout, pairs_of(trades), {}, {})));
    EXPECT_EQ(detail["net"], 70.0);
    EXPECT_EQ(detail["expectancy"], 23.33);
    EXPECT_EQ(detail["best"], 100.0);
    EXPECT_EQ(detail["worst"], -40.0);
    EXPECT_EQ(detail["avgR"], 2.0);
    EXPECT_EQ(detail["rTrades"], 1);
    EXPECT_EQ(detail["defined"], true);
    EXPECT_EQ(detail["color"], "#ff0000");
    // First and last follow the order the trades are given in, not the calendar, so the first date
    // can be the later one.
    EXPECT_EQ(detail["firstDate"], "2024-03-09");
    EXPECT_EQ(detail["lastDate"], "2024-03-04");
    // Running net: 100, then 100 - 40 = 60, then 60 + 10 = 70.
    EXPECT_EQ(detail["series"], (Json{100.0, 60.0, 70.0}));
    EXPECT_EQ(dump_json(detail["points"][0]),
              R"({"rowIndex":1,"date":"2024-03-09","x":"2024-03-09 14:05","symbol":"ES","side":"Long","pnl":100.0,"outcome":"win","cumulative":100.0})");
    EXPECT_EQ(detail["points"][1]["side"], "");
    // The "flat" trade belongs to neither side, so the two counts add up to less than the three
    // trades.
    EXPECT_EQ(member_values(detail["sides"], "trades"), (Json{2, 0}));
    EXPECT_EQ(member_values(detail["weekdays"], "key"), (Json{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
    EXPECT_EQ(member_values(detail["weekdays"], "trades"), (Json{2, 0, 0, 0, 0, 1}));
    EXPECT_EQ(member_values(detail["symbols"], "key"), (Json{"ES", "—"}));
    EXPECT_EQ(dump_json(detail["recent"][2]),
              R"({"rowIndex":1,"date":"2024-03-09","time":"14:05","symbol":"ES","side":"Long","pnl":100.0,"outcome":"win","realizedR":2.0,"journalled":false})");
    EXPECT_TRUE(detail["recent"][0]["time"].is_null());

    // With no trades and no stored strategy, averages and dates are null but sums are 0.0, and the
    // fixed groups are still listed with zero counts.
    Json empty = build_strategy_detail("Scalp", nullptr, {}, {}, {{"London", "08:00", "13:00", true}});
    for (const char* member : {"expectancy", "best", "worst", "avgR", "firstDate", "lastDate", "cleanPercent", "adherence"})
        EXPECT_TRUE(empty[member].is_null()) << member;
    EXPECT_EQ(empty["net"], 0.0);
    EXPECT_EQ(empty["color"], "");
    EXPECT_EQ(member_values(empty["weekdays"], "key"), (Json{"Mon", "Tue", "Wed", "Thu", "Fri"}));
    EXPECT_EQ(member_values(empty["sessions"], "key"), (Json{"London"}));
    EXPECT_EQ(member_values(empty["plan"], "trades"), (Json{0, 0, 0}));
    EXPECT_EQ(dump_json(empty["combinations"]),
              R"({"journalled":0,"retired":0,"groups":[],"all":{"trades":0,"wins":0,"losses":0,"breakeven":0,"pnl":0.0,"winRate":null,"profitFactor":null,"noLosses":false,"avgWin":null,"avgLoss":null,"net":0.0,"expectancy":null,"points":[]}})");
}

TEST(StrategyDetail, SymbolsAndRecentTradesAreCapped) {
    std::vector<Trade> trades;
    const char* symbols[] = {"NQ", "ES", "CL", "GC", "YM", "RTY", "NQ", "ES", "CL", "GC", "YM", "RTY"};
    for (int i = 0; i < 12; ++i) {
        trades.push_back(row(i + 1, 1.0));
        trades.back().symbol = symbols[i];
    }
    // A third ES trade puts it ahead of the five symbols with two trades each. Those tie and fall
    // back to key order, so YM is the one cut by the limit of five. The recent list stops at ten,
    // newest first, leaving out rows 1 to 3.
    trades.push_back(row(13, 1.0));
    trades.back().symbol = "ES";
    Json detail = build_strategy_detail("x", nullptr, pairs_of(trades), {}, {});
    EXPECT_EQ(member_values(detail["symbols"], "key"), (Json{"ES", "CL", "GC", "NQ", "RTY"}));
    Json rows = member_values(detail["recent"], "rowIndex");
    EXPECT_EQ(rows, (Json{13, 12, 11, 10, 9, 8, 7, 6, 5, 4}));
}

TEST(StrategyDetail, SessionWindows) {
    // An end earlier than the start runs past midnight, and the spaces around the end time are
    // ignored.
    const SessionWindow night{"Night", "22:00", " 07:00 ", true};
    struct Case {
        const char* name;
        std::vector<SessionWindow> windows;
        std::vector<const char*> times;  // "" for a trade without a time of day
        const char* expected;            // key=trades of each entry
    };
    // The end is exclusive: 06:59 is in Night, 07:00 is not. A window whose start equals its end
    // covers the whole day, but the first matching window wins, so 23:30 stays with Night.
    // "Outside sessions" is listed only when a timed trade fits no enabled window.
    const Case cases[] = {
        {"past midnight", {night}, {"23:30", "06:59", "07:00"}, "Night=2 Outside sessions=1"},
        {"start equals end takes the rest", {night, {"Day", "09:00", "09:00", true}}, {"23:30", "12:00"},
         "Night=1 Day=1"},
        {"disabled still listed", {{"Off", "00:00", "23:59", false}, night}, {"23:30"}, "Off=0 Night=1"},
        {"unreadable window never matches", {{"Bad", "9am", "10:00", true}}, {"09:30"}, "Bad=0 Outside sessions=1"},
        {"no time of day counts nowhere", {night}, {""}, "Night=0"},
        {"no windows", {}, {"10:00", ""}, "Outside sessions=1"},
        {"all disabled", {{"A", "00:00", "12:00", false}, {"B", "12:00", "00:00", false}}, {"10:00"},
         "A=0 B=0 Outside sessions=1"},
    };
    for (const Case& c : cases) {
        std::vector<Trade> trades;
        for (const char* time : c.times) {
            trades.push_back(row(std::int64_t(trades.size() + 1), 1.0));
            trades.back().entry_time = *time ? std::string("2024-03-04 ") + time : "2024-03-04";
        }
        Json sessions = build_strategy_detail("x", nullptr, pairs_of(trades), {}, c.windows)["sessions"];
        std::string found;
        for (const Json& entry : sessions)
            found += (found.empty() ? "" : " ") + entry["key"].get<std::string>() + "=" + entry["trades"].dump();
        EXPECT_EQ(found, c.expected) << c.name;
    }
}

// Each grade group's average is its exact net divided once and rounded once: 12,345.555 and 124,880.07
// average 68,612.8125, which reads 68,612.81, where the net rounded first (137,225.63) over two reads a cent high.
TEST(StrategyJournalFigures, GradeAveragesDivideTheExactNetOnce) {
    Strategy strategy{.name = "Breakout", .confluences = {"A", "B"}};
    // The third trade is alone in its grade, so its net and its average are both -0.005, and half
    // a cent rounds away from zero to -0.01.
    std::vector<Trade> trades{journalled(1, 12345.555, {"A"}), journalled(2, 124880.07, {"B"}), journalled(3, -0.005, {"A", "B"})};
    trades[0].setup_grade = "B";
    trades[1].setup_grade = "B";
    trades[2].setup_grade = "A+";
    Json grades = build_strategy_detail("Breakout", &strategy, pairs_of(trades), {}, {})["grades"];
    struct Case {
        const char* group;
        Json pnl, expectancy;
    } cases[] = {{"b", 137225.63, 68612.81}, {"aPlus", -0.01, -0.01}};
    for (const auto& c : cases) {
        EXPECT_EQ(grades[c.group]["pnl"], c.pnl) << c.group;
        EXPECT_EQ(grades[c.group]["expectancy"], c.expectancy) << c.group;
    }
    // A grade group without trades is still present, with a null average.
    EXPECT_TRUE(build_strategy_detail("Breakout", &strategy, {}, {}, {})["grades"]["b"]["expectancy"].is_null());
}

TEST(StrategyJournalFigures, ConfluencesAdherenceGradesAndCombinations) {
    Strategy strategy{.name = "Breakout", .confluences = {"A", "B", "C"}};
    std::vector<Trade> trades{
        journalled(1, 100, {"B", "A", "X"}),  // retired name X; combination A, B
        journalled(2, 50, {"A", "B", "C"}),   // every confluence
        journalled(3, -30, {}),
        journalled(4, 20, {"A", "B"}),
        row(5, 70, "Breakout"),  // "Yes" is no plan answer
        journalled(6, -10, {"A"}),
    };
    trades[0].mistakes = {"m1", "m1"};
    trades[1].setup_grade = "A+";
    trades[2].setup_grade = "B";
    // Grades must match exactly: the trailing space keeps this trade out of the A+ group, which
    // therefore counts only the second trade.
    trades[3].setup_grade = "A+ ";
    trades[4].plan_followed = "Yes";
    trades[5].plan_followed = "no";
    trades[5].risk_followed = true;
    Json detail = build_strategy_detail("Breakout", &strategy, pairs_of(trades), {{"m2", "Two"}}, {});

    // Five of the six trades count, since "Yes" is not "yes". This five is the base of the
    // percentages below, for example 4 clean trades / 5 = 80.
    EXPECT_EQ(detail["journalled"], 5);
    // A tag listed twice on one trade counts the trade once.
    EXPECT_EQ(dump_json(detail["mistakes"]),
              R"([{"trades":1,"wins":1,"losses":0,"breakeven":0,"pnl":100.0,"winRate":100.0,"profitFactor":null,"noLosses":true,"avgWin":100.0,"avgLoss":null,"id":"m1","label":"m1","percent":20.0}])");
    EXPECT_EQ(detail["cleanPercent"], 80.0);
    EXPECT_EQ(member_values(detail["plan"], "trades"), (Json{4, 0, 1}));
    EXPECT_EQ(member_values(detail["confluences"], "ticked"), (Json{4, 3, 1}));
    EXPECT_EQ(member_values(detail["confluences"], "percent"), (Json{80.0, 60.0, 20.0}));
    // Lift is the win rate with the confluence minus the win rate without it. A wins 3 of 4 and
    // the one trade without it loses: 75 - 0. C wins 1 of 1, and the rest win 2 of 4: 100 - 50 =
    // 50.
    EXPECT_EQ(member_values(detail["confluences"], "lift"), (Json{75.0, 100.0, 50.0}));
    const Json& adherence = detail["adherence"];
    EXPECT_EQ(adherence["full"], 1);
    EXPECT_EQ(adherence["percent"], 20.0);
    EXPECT_EQ(adherence["partialStats"]["trades"], 4);
    EXPECT_EQ(detail["grades"]["aPlus"]["trades"], 1);
    EXPECT_EQ(detail["grades"]["b"]["trades"], 1);

    const Json& combinations = detail["combinations"];
    EXPECT_EQ(combinations["retired"], 1);
    // The key joins the ticked names the strategy still lists, whatever order they were ticked in.
    // Trades 1 and 4 therefore share a group with net 100 + 20 = 120, and a trade with nothing
    // ticked gets the empty key.
    EXPECT_EQ(member_values(combinations["groups"], "key"), (Json{"A\nB", "A\nB\nC", "A", ""}));
    EXPECT_EQ(member_values(combinations["groups"], "net"), (Json{120.0, 50.0, -10.0, -30.0}));
    // The running sum and n restart in each group: trade 4 is the second point here, though the
    // fourth trade overall.
    EXPECT_EQ(dump_json(combinations["groups"][0]["points"][1]),
              R"({"rowIndex":4,"date":"2024-03-04","x":"","pnl":20.0,"cumulative":120.0,"n":2})");
    EXPECT_EQ(combinations["all"]["trades"], 5);

    // Without a strategy every ticked name counts, in byte order, and nothing is retired.
    std::vector<Trade> loose{journalled(1, 10, {"C", "A"}, "Loose"), journalled(2, 10, {"A", "B"}, "Loose"),
                             journalled(3, 10, {"B"}, "Loose")};
    Json plain = build_strategy_detail("Loose", nullptr, pairs_of(loose), {}, {});
    EXPECT_EQ(member_values(plain["combinations"]["groups"], "key"), (Json{"A\nB", "A\nC", "B"}));
    EXPECT_EQ(plain["combinations"]["retired"], 0);
    EXPECT_EQ(plain["confluences"], Json::array());
    EXPECT_TRUE(plain["adherence"].is_null());
}

TEST(StrategyJournalFigures, MistakeTagsListTheFiveMostFrequent) {
    std::vector<Trade> trades;
    // Tags are added in reverse order, so the expected order cannot come from insertion. Ties go
    // by id: e and f both have two trades, and e takes the fifth place.
    const std::pair<const char*, int> tags[] = {{"g", 1}, {"f", 2}, {"e", 2}, {"d", 3}, {"c", 3}, {"b", 4}, {"a", 4}};
    for (const auto& [id, count] : tags)
        for (int i = 0; i < count; ++i) {
            trades.push_back(journalled(std::int64_t(trades.size() + 1), -1, {}));
            trades.back().mistakes = {id};
        }
    Json detail = build_strategy_detail("x", nullptr, pairs_of(trades), {{"a", "Late"}}, {});
    EXPECT_EQ(member_values(detail["mistakes"], "id"), (Json{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(detail["mistakes"][0]["label"], "Late");
    // Each trade carries a tag, including those whose tag is cut from the list, so no trade is
    // clean.
    EXPECT_EQ(detail["cleanPercent"], 0.0);
}

TEST(StrategyPage, RowsInStoredThenByteOrderWithTotals) {
    EXPECT_EQ(dump_json(tag_summary({}, {}, {}, {})),
              R"({"rows":[],"untagged":null,"totals":{"trades":0,"tagged":0,"taggedPercent":null,"net":0.0},"smallSample":15})");

    // Names are trimmed on both sides before they are matched, but case counts: " Breakout " and
    // "Breakout" share the defined row, while "breakout" gets its own. Stored strategies come
    // first, even without trades; the rest follow in byte order, capitals before small letters.
    std::vector<Strategy> strategies{{.name = " Breakout", .color = "#111"}, {.name = "Scalp"}};
    std::vector<Trade> trades{row(1, 10, " Breakout "), row(2, 20, "Breakout"), row(3, 1, "breakout"),
                              row(4, 2, "ORB"),         row(5, 3, "alpha"),     row(6, 4, "   "),
                              row(7, 5, "")};
    Json page = tag_summary(pairs_of(trades), strategies, {}, {});
    EXPECT_EQ(member_values(page["rows"], "name"), (Json{"Breakout", "Scalp", "ORB", "alpha", "breakout"}));
    EXPECT_EQ(member_values(page["rows"], "trades"), (Json{2, 0, 1, 1, 1}));
    EXPECT_EQ(member_values(page["rows"], "defined"), (Json{true, true, false, false, false}));
    EXPECT_EQ(page["untagged"]["name"], "Untagged");
    EXPECT_EQ(page["untagged"]["trades"], 2);
    // Blank setups count as untagged, which leaves 5 of 7 trades tagged, or 71.4 percent; the net
    // still includes the untagged ones.
    EXPECT_EQ(dump_json(page["totals"]), R"({"trades":7,"tagged":5,"taggedPercent":71.4,"net":45.0})");
    EXPECT_FALSE(page.contains("confluenceView"));
}

TEST(StrategyPage, ConfluenceViewTakesExactlyTheChosenSet) {
    std::vector<Strategy> strategies{{.name = "Breakout", .confluences = {"A", "B", "C"}}};
    std::vector<Trade> trades{journalled(1, 10, {"B", "A", "X"}), journalled(2, 20, {"A"}),
                              journalled(3, 30, {"A", "B", "C"}), journalled(4, 40, {"A", "B"}, "breakout"),
                              row(5, 50, "Breakout"),             journalled(6, 60, {"A"}, "Momentum")};
    // This trade has the right names but no plan answer, so it must not appear in the exact set
    // below.
    trades[4].confluences = {"A", "B"};
    const TradePnls pairs = pairs_of(trades);
    struct Case {
        const char* name;
        const char* strategy;
        std::vector<std::string> chosen;
        Json rows;
    };
    // For {B, A, B} the repeat collapses and X is ignored, so trade 1 matches; trade 3 has C as
    // well and trade 4 differs in case. An unlisted Z is not dropped from the choice, or {A, Z}
    // would find trade 2. Json{1} is the array [1], not the number.
    const Case cases[] = {
        {"exact set, retired names ignored", " Breakout ", {"B", "A", "B"}, Json{1}},
        {"one confluence", "Breakout", {"A"}, Json{2}},
        {"a name the strategy does not list", "Breakout", {"A", "Z"}, Json::array()},
        {"no strategy of that name counts every name", "Momentum", {"A"}, Json{6}},
        {"nobody carries the name", "Nothing", {}, Json::array()},
    };
    for (const Case& c : cases) {
        Json view = *parse_json(dump_json(build_strategy_page(pairs, strategies, {}, {}, c.strategy, c.chosen)));
        EXPECT_EQ(view["strategy"], std::string(trim_view(c.strategy))) << c.name;
        // The choice is given back as it was passed in, repeats included, while the strategy name
        // comes back trimmed.
        EXPECT_EQ(view["confluences"], json_string_list(c.chosen)) << c.name;
        EXPECT_EQ(member_values(view["row"]["points"], "rowIndex"), c.rows) << c.name;
        EXPECT_EQ(view["row"]["name"], std::string(trim_view(c.strategy))) << c.name;
    }
}

}  // namespace
}  // namespace quillmark
