/*
 * Checks how trades tagged with mistakes become a donut of costs, a running comparison with and
 * without those trades, a trend card and a pattern card. Small builders make trades with a chosen
 * row, result, tags and times, and pairs_of wraps them as pointer and P&L pairs, the form the
 * functions under test take. Many checks compare the written JSON text, so key order, number
 * format and the order of equal entries are pinned along with the values. The pairs point into the
 * trade vectors, so the tests keep those vectors alive in named variables or case tables while a
 * call runs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "quillmark/mistakes.h"
#include "stats_trades.h"

namespace quillmark {
namespace {

using testing::stat_trade;

// The day is the same for every trade made here, so a test that cares about dates has to set them
// afterwards, as timed does.
Trade tagged(std::int64_t row, double pnl, std::vector<std::string> tags) {
    Trade trade = stat_trade("2024-03-01", pnl);
    trade.row_index = row;
    trade.mistakes = std::move(tags);
    return trade;
}

// The pairs hold addresses of the vector's elements, so the vector must outlive them and must not
// grow in between. Each trade needs a net_pnl, because it is dereferenced without a check.
TradePnls pairs_of(const std::vector<Trade>& trades) {
    TradePnls pairs;
    for (const Trade& t : trades) pairs.push_back({&t, *t.net_pnl});
    return pairs;
}

TEST(MistakeDonut, SplitsCostsOrdersAndGroupsOther) {
    // The repeated "A" counts once, so row 2 splits its -90 over two tags at -45 each.
    std::vector<Trade> split{tagged(2, -90, {"A", "A", "B"}), tagged(3, 40, {"C"})};
    Json donut = mistake_cost_donut(pairs_of(split), {{"A", "Late entry"}});
    EXPECT_EQ(donut["cost"], 90.0);
    // C only won, so it has a cost of zero and gets no slice, yet it still appears among the tags
    // with its net of 40.
    EXPECT_EQ(donut["slices"].size(), 2u);
    // Equal cost and net: the label decides, and "B" sorts before "Late entry".
    EXPECT_EQ(donut["tags"][1].dump(),
              R"({"id":"A","label":"Late entry","cost":45.0,"net":-45.0,"share":0.5,"trades":1,"rowIndices":[2]})");
    EXPECT_EQ(donut["tags"][2].dump(),
              R"({"id":"C","label":"C","cost":0.0,"net":40.0,"share":0.0,"trades":1,"rowIndices":[3]})");

    // A dollar over three tags is 0.333..., which becomes 0.33 per tag. The donut's cost is the
    // sum of those rounded parts, 0.99, and not the 1.00 that was lost; the waterfall test below
    // treats the same trade differently.
    std::vector<Trade> third{tagged(2, -1.0, {"x", "y", "z"})};
    EXPECT_EQ(mistake_cost_donut(pairs_of(third), {})["cost"], 0.99);

    std::vector<Trade> six;
    const char* ids[] = {"a", "b", "c", "d", "e", "f"};
    // The results run from -60 for "a" down to -10 for "f", on rows 10 to 15.
    for (int i = 0; i < 6; ++i) six.push_back(tagged(10 + i, -10.0 * (6 - i), {ids[i]}));
    // This trade adds -1 to both "e" and "f", making them -21 and -11. The four dearest tags keep
    // their own slices and these two merge into a fifth that costs 32.
    six.push_back(tagged(20, -2, {"e", "f"}));
    Json grouped = mistake_cost_donut(pairs_of(six), {});
    ASSERT_EQ(grouped["slices"].size(), 5u);
    EXPECT_EQ(grouped["slices"][4]["id"], "other");
    EXPECT_EQ(grouped["slices"][4]["cost"], 32.0);
    // Row 20 carries both merged tags but is listed once.
    EXPECT_EQ(grouped["slices"][4]["rowIndices"], (Json{14, 15, 20}));
    double shares = 0;
    for (const Json& slice : grouped["slices"]) shares += slice["share"].get<double>();
    EXPECT_NEAR(shares, 1.0, 1e-12);

    // The win on row 4 lifts the net of "a" to -5 while "b" stays at -10. The label Alpha sorts
    // before Zed too, so "b" leads although its id sorts after "a".
    std::vector<Trade> ties{tagged(2, -10, {"b"}), tagged(3, -10, {"a"}), tagged(4, 5, {"a"})};
    Json tied = mistake_cost_donut(pairs_of(ties), {{"a", "Zed"}, {"b", "Alpha"}});
    EXPECT_EQ(tied["tags"][0]["id"], "b");

    Json empty = mistake_cost_donut({}, {});
    EXPECT_EQ(empty.dump(), R"({"cost":0.0,"slices":[],"tags":[]})");
}

// A trade entered at `entry` ("2024-03-05 09:35"), its trading day taken from it.
Trade timed(std::int64_t row, const std::string& entry, double pnl, std::vector<std::string> tags = {"late"},
            const std::string& exit = "", const std::string& setup = "") {
    // The day is the first ten characters of the entry text as it stands, without trimming. An
    // empty exit or setup stands for a trade that has none.
    Trade trade = tagged(row, pnl, std::move(tags));
    trade.day = entry.substr(0, 10);
    trade.entry_time = entry;
    trade.exit_time = exit;
    trade.setup = setup;
    return trade;
}

TEST(MistakeCost, WithoutTradesOrWithoutTags) {
    // The null pointer says there is no previous period, which gives the trend "none". With no
    // trades the lists are still written as empty arrays and the sums as 0.0; only the tag to
    // tackle first is null.
    EXPECT_EQ(dump_json(mistake_cost({}, nullptr, {})),
              R"({"mistakeNet":0.0,"mistakeTrades":0,"actual":0.0,"without":0.0,"start":0.0,"points":[],)"
              R"("donut":{"cost":0.0,"slices":[],"tags":[]},"waterfall":{"without":0.0,"actual":0.0,"steps":[]},)"
              R"("fixFirst":null,"journalled":0,"trend":{"kind":"none"},"pattern":{"kind":"few","total":0}})");

    // Both times are padded with spaces to show that the points write them trimmed. The first
    // point takes its date from the entry time, the second from the date field. With no tags the
    // two running lines stay equal: 10, then 10 - 5 = 5.
    std::vector<Trade> clean{timed(1, " 2024-03-05 09:35 ", 10.0, {}), tagged(2, -5.0, {})};
    clean[1].date = " 2024-03-06 ";
    Json cost = *parse_json(dump_json(mistake_cost(pairs_of(clean), nullptr, {})));
    EXPECT_EQ(dump_json(cost["points"]),
              R"([{"rowIndex":1,"date":"2024-03-05 09:35","symbol":"ES","pnl":10.0,"actual":10.0,"without":10.0,"mistakes":[]},)"
              R"({"rowIndex":2,"date":"2024-03-06","symbol":"ES","pnl":-5.0,"actual":5.0,"without":5.0,"mistakes":[]}])");
    EXPECT_EQ(dump_json(cost["waterfall"]), R"({"without":5.0,"actual":5.0,"steps":[]})");
    EXPECT_TRUE(cost["fixFirst"].is_null());
    EXPECT_EQ(cost["mistakeTrades"], 0);
}

TEST(MistakeCost, SplitsEachTradeOverItsDistinctTags) {
    // Two distinct tags share the -90, so each step is -45. Leaving out the whole trade gives 0,
    // whereas leaving out only the share of "a" gives -90 + 45 = -45, the "without" of the tag to
    // tackle first.
    std::vector<Trade> trades{tagged(4, -90.0, {"b", "a", "b"})};
    // A plan answer is what makes the trade count as journalled; "partly" is enough.
    trades[0].plan_followed = "partly";
    Json cost = *parse_json(dump_json(mistake_cost(pairs_of(trades), nullptr, {{"a", "Zeta"}})));
    EXPECT_EQ(cost["points"][0]["mistakes"], (Json{"Zeta", "b"}));
    // Equal nets: the label decides, and "Zeta" sorts before "b".
    EXPECT_EQ(dump_json(cost["waterfall"]),
              R"({"without":0.0,"actual":-90.0,"steps":[{"id":"a","label":"Zeta","net":-45.0,"trades":1},)"
              R"({"id":"b","label":"b","net":-45.0,"trades":1}]})");
    EXPECT_EQ(dump_json(cost["fixFirst"]), R"({"id":"a","label":"Zeta","cost":45.0,"trades":1,"without":-45.0})");
    EXPECT_EQ(cost["mistakeNet"], -90.0);
    EXPECT_EQ(cost["journalled"], 1);
}

TEST(MistakeCost, WaterfallGroupingAndRoundingFixUp) {
    struct Case {
        const char* name;
        std::vector<Trade> trades;
        const char* steps;
    };
    std::vector<Trade> six;
    // The tag "c" earns money while the others lose, which separates the two orders in use: tags
    // are chosen by the size of their net regardless of sign, but the chosen ones are listed from
    // the lowest net to the highest. That is why "c" comes after "d" although 50 is larger than
    // 40.
    const std::pair<const char*, double> nets[] = {{"a", -60}, {"b", -50}, {"c", 50}, {"d", -40}, {"e", -10}, {"f", -5}};
    for (std::size_t i = 0; i < 6; ++i) six.push_back(tagged(std::int64_t(i + 1), nets[i].second, {nets[i].first}));
    // Split in half, this trade brings "e" to -11 and "f" to -6, which is the -17 of the Other
    // step. Its three trades are rows 5, 6 and 7.
    six.push_back(tagged(7, -2.0, {"e", "f"}));
    // Five tags all fit as steps of their own; a sixth is what brings in Other, which then takes
    // everything after the four largest.
    std::vector<Trade> five(six.begin(), six.begin() + 5);
    // In the first case three shares of -0.33 add up to -0.99, so the last step takes the odd cent
    // and becomes -0.34. The steps then lead exactly from "without" to "actual".
    const Case cases[] = {
        {"third of a dollar", {tagged(1, -1.0, {"z", "x", "y"})},
         R"([{"id":"x","label":"x","net":-0.33,"trades":1},{"id":"y","label":"y","net":-0.33,"trades":1},)"
         R"({"id":"z","label":"z","net":-0.34,"trades":1}])"},
        {"five tags, no Other", five,
         R"([{"id":"a","label":"a","net":-60.0,"trades":1},{"id":"b","label":"b","net":-50.0,"trades":1},)"
         R"({"id":"d","label":"d","net":-40.0,"trades":1},{"id":"e","label":"e","net":-10.0,"trades":1},)"
         R"({"id":"c","label":"c","net":50.0,"trades":1}])"},
        // +50 ranks with -50 by size; e and f go to Other, their shared trade counted once.
        {"six tags, Other", six,
         R"([{"id":"a","label":"a","net":-60.0,"trades":1},{"id":"b","label":"b","net":-50.0,"trades":1},)"
         R"({"id":"d","label":"d","net":-40.0,"trades":1},{"id":"c","label":"c","net":50.0,"trades":1},)"
         R"({"id":"other","label":"Other","net":-17.0,"trades":3}])"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dump_json(mistake_cost(pairs_of(c.trades), nullptr, {})["waterfall"]["steps"]), c.steps) << c.name;
}

TEST(MistakeCost, TotalsAndFixFirst) {
    struct Case {
        const char* name;
        std::vector<Trade> trades;
        double actual, waterfall_actual;
        // The "without" value is the actual total with the tag's cost added back: 1000 + 250 =
        // 1250, and -100 + 40 = -60. It is null when no tag lost money, whether there are no tags
        // or the tagged trades only won.
        const char* fix_first;
    };
    const Case cases[] = {
        // Each point adds its own cent; the waterfall converts the float sum once.
        {"half cents", {tagged(1, 0.005, {}), tagged(2, 0.005, {})}, 0.02, 0.01, "null"},
        {"profitable total", {tagged(1, 1250.0, {}), tagged(2, -250.0, {"a"})}, 1000.0, 1000.0,
         R"({"id":"a","label":"a","cost":250.0,"trades":1,"without":1250.0})"},
        {"losing total", {tagged(1, -60.0, {}), tagged(2, -40.0, {"a"})}, -100.0, -100.0,
         R"({"id":"a","label":"a","cost":40.0,"trades":1,"without":-60.0})"},
        {"tagged trades only won", {tagged(1, 30.0, {"a"})}, 30.0, 30.0, "null"},
    };
    for (const Case& c : cases) {
        Json cost = mistake_cost(pairs_of(c.trades), nullptr, {});
        EXPECT_EQ(cost["actual"], c.actual) << c.name;
        EXPECT_EQ(cost["waterfall"]["actual"], c.waterfall_actual) << c.name;
        EXPECT_EQ(dump_json(cost["fixFirst"]), c.fix_first) << c.name;
    }
}

// A period's trades: journalled ones without mistakes, journalled and unjournalled mistake trades,
// and what the mistake trades netted (all on the first of them).
struct Period {
    int clean = 0, journalled_mistakes = 0, other_mistakes = 0;
    double mistake_net = 0.0;
};

// Mistake trades are added before the clean ones, so whenever there is one it stands first, and
// the line that sets trades[0] relies on this order. Clean trades keep a result of 1.0 each, which
// would show up in the amounts if they were wrongly counted as mistakes.
std::vector<Trade> period_trades(const Period& p, const std::string& day = "2024-03-01") {
    std::vector<Trade> trades;
    auto add = [&](bool journalled, bool mistake) {
        Trade trade = stat_trade(day, 1.0);
        trade.row_index = std::int64_t(trades.size() + 1);
        if (journalled) trade.plan_followed = "yes";
        if (mistake) trade.mistakes = {"late"};
        trades.push_back(trade);
    };
    for (int i = 0; i < p.journalled_mistakes; ++i) add(true, true);
    for (int i = 0; i < p.other_mistakes; ++i) add(false, true);
    for (int i = 0; i < p.clean; ++i) add(true, false);
    // Clearing the results first leaves the period's whole mistake net on a single trade, however
    // many mistake trades there are.
    for (Trade& trade : trades)
        if (!trade.mistakes.empty()) trade.net_pnl = 0.0;
    // Without this condition a period of clean trades would have its first result overwritten, and
    // an empty period would be indexed out of range.
    if (p.journalled_mistakes + p.other_mistakes) trades[0].net_pnl = p.mistake_net;
    return trades;
}

TEST(MistakeTrend, KindsSharesAndOneIn) {
    struct Case {
        const char* name;
        Period now;
        // No value means there is no previous period at all and gives "none". An empty Period is a
        // previous period without trades and gives "first".
        std::optional<Period> before;
        const char* expected;
    };
    // The share divides all mistake trades by the journalled trades, so {3, 1, 0} gives 1/4.
    // Unjournalled mistakes raise only the upper part, so {0, 2, 1} gives 3/2 = 1.5, and its
    // one-in figure is 1. The amount is the change in net to the cent: -400 to -250 is better by
    // 150, while -250.001 and -250 count as the same. In the large case 5e17 dollars are 5e19
    // cents, more than a signed 64-bit integer can hold.
    const Case cases[] = {
        {"no previous period", {5, 1, 0, -10}, std::nullopt, R"({"kind":"none"})"},
        {"nothing journalled before", {5, 1, 0, -10}, Period{0, 0, 2, -10}, R"({"kind":"first"})"},
        {"no trades before", {5, 1, 0, -10}, Period{}, R"({"kind":"first"})"},
        {"better", {3, 1, 0, -250}, Period{3, 1, 0, -400},
         R"({"kind":"better","amount":150.0,"share":0.25,"previousShare":0.25,"oneIn":4,"previousOneIn":4})"},
        {"worse", {3, 1, 0, -400}, Period{3, 1, 0, -250},
         R"({"kind":"worse","amount":150.0,"share":0.25,"previousShare":0.25,"oneIn":4,"previousOneIn":4})"},
        {"same to the cent", {3, 1, 0, -250}, Period{1, 1, 0, -250.001},
         R"({"kind":"same","amount":0.0,"share":0.25,"previousShare":0.5,"oneIn":4,"previousOneIn":2})"},
        {"made money now", {3, 1, 0, 20}, Period{3, 1, 0, -10},
         R"({"kind":"better","amount":30.0,"share":0.25,"previousShare":0.25,"oneIn":4,"previousOneIn":4})"},
        {"one in 7.5 rounds to 8", {13, 2, 0, -10}, Period{1, 0, 0, 0},
         R"({"kind":"worse","amount":10.0,"share":0.13333333333333333,"previousShare":0.0,"oneIn":8,"previousOneIn":null})"},
        {"one mistake on one trade", {0, 1, 0, -10}, Period{1, 0, 0, 0},
         R"({"kind":"worse","amount":10.0,"share":1.0,"previousShare":0.0,"oneIn":1,"previousOneIn":null})"},
        {"past the 64-bit count of cents", {0, 1, 0, -5e17}, Period{0, 1, 0, 5e17},
         R"({"kind":"worse","amount":1e+18,"share":1.0,"previousShare":1.0,"oneIn":1,"previousOneIn":1})"},
        {"unjournalled mistakes count", {0, 2, 1, -10}, Period{1, 0, 0, 0},
         R"({"kind":"worse","amount":10.0,"share":1.5,"previousShare":0.0,"oneIn":1,"previousOneIn":null})"},
    };
    for (const Case& c : cases) {
        std::vector<Trade> now = period_trades(c.now), before = c.before ? period_trades(*c.before) : std::vector<Trade>{};
        // Kept in a variable because the call takes its address; the null pointer below is the
        // only sign of an absent period.
        TradePnls before_pairs = pairs_of(before);
        Json card = mistake_trend_card(pairs_of(now), c.before ? &before_pairs : nullptr);
        EXPECT_EQ(dump_json(card), c.expected) << c.name;
    }
}

TEST(MistakeTrend, LastThirtyDaysCard) {
    using std::chrono::days;
    // Two windows of 30 days that end today begin 59 days back, on 2024-05-02. A first day of
    // 2024-05-03 leaves the earlier window one day short, hence "notEnough" at 58 days.
    const NaiveDate today = *parse_date("2024-06-30");
    std::vector<Trade> trades = period_trades({1, 1, 0, -50}, "2024-06-20");
    // The two batches fall 10 and 41 days before today, one in each window. Both number their rows
    // from 1, so the joined list repeats rows 1 and 2.
    for (Trade& trade : period_trades({1, 1, 0, -80}, "2024-05-20")) trades.push_back(trade);
    std::vector<Trade> unjournalled_before = period_trades({0, 0, 1, -50}, "2024-05-20");
    std::vector<Trade> recent_only = period_trades({1, 1, 0, -50}, "2024-06-20");
    struct Case {
        const char* name;
        const std::vector<Trade>* trades;
        // Passed apart from the trades, so a case can move the start of the journal while the
        // trades stay the same.
        std::optional<NaiveDate> first_day;
        const char* expected;
    };
    const Case cases[] = {
        {"first trade 59 days ago", &trades, today - days{59},
         R"({"kind":"better","amount":30.0,"share":0.5,"previousShare":0.5,"oneIn":2,"previousOneIn":2,"window":"last30"})"},
        {"first trade 58 days ago", &trades, today - days{58}, R"({"kind":"notEnough","window":"last30"})"},
        {"first day not a date", &trades, std::nullopt, R"({"kind":"notEnough","window":"last30"})"},
        {"nothing journalled in the previous 30 days", &unjournalled_before, today - days{80},
         R"({"kind":"notEnough","window":"last30"})"},
        {"no trades in the previous 30 days", &recent_only, today - days{90}, R"({"kind":"notEnough","window":"last30"})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dump_json(mistake_trend_last_30_days(pairs_of(*c.trades), c.first_day, today)), c.expected) << c.name;
}

TEST(MistakePattern, FindsWhenMistakesHappen) {
    struct Case {
        const char* name;
        std::vector<Trade> trades;
        const char* expected;
    };
    // Losses are weighed by size. In the two-hour case the losses at 14:10 and 15:20 make 60 of
    // 100, so the share is 0.6. Half is enough for a band and 40 percent for a weekday, and a band
    // wins over a weekday: with exactly half in a band, Tuesday also holds 50 percent but the band
    // is reported. After a loss, waits of 5 and 20 minutes have the midpoint 12.5, reported as 12.
    // Setups are compared trimmed, so " Breakout" and "Breakout " count together.
    const Case cases[] = {
        {"fewer than three", {timed(1, "2024-03-05 09:00", -50), timed(2, "2024-03-05 09:05", -50)},
         R"({"kind":"few","total":2})"},
        {"after another trade's loss",
         {timed(1, "2024-03-05 09:00", -10, {}, "2024-03-05 09:30:00"), timed(2, "2024-03-05 09:35", 5),
          timed(3, "2024-03-05 09:50", 5), timed(4, "2024-03-05 10:15", 5)},
         R"({"kind":"afterLoss","count":2,"total":3,"minutes":12})"},
        {"gaps of 0 and 30:59 count, 31 does not",
         {timed(1, "2024-03-05 09:00", -10, {}, "2024-03-05 09:30:00"), timed(2, "2024-03-05 09:30", 5),
          timed(3, "2024-03-05 10:00:59", 5), timed(4, "2024-03-05 10:01:00", 5)},
         R"({"kind":"afterLoss","count":2,"total":3,"minutes":15})"},
        // Without an exit time a loss is taken at entry; a trade's own loss never counts for it.
        {"own loss does not count",
         {timed(1, "2024-03-05 09:00", -10), timed(2, "2024-03-05 12:00", -10), timed(3, "2024-03-05 15:00", -10)},
         R"({"kind":"weekday","day":"Tuesday","share":1.0})"},
        {"two-hour band",
         {timed(1, "2024-03-05 14:10", -30), timed(2, "2024-03-06 15:20", -30), timed(3, "2024-03-07 09:00", -20),
          timed(4, "2024-03-08 11:00", -20)},
         R"({"kind":"time","from":14,"to":16,"share":0.6})"},
        // Bands overlap: 13:00-15:00 holds the 14:10 loss as well, and starts earlier.
        {"exactly half in a band",
         {timed(1, "2024-03-05 14:10", -50), timed(2, "2024-03-06 09:00", -25), timed(3, "2024-03-07 11:00", -25)},
         R"({"kind":"time","from":13,"to":15,"share":0.5})"},
        {"late band ends at 24",
         {timed(1, "2024-03-05 23:10", -60), timed(2, "2024-03-06 09:00", -20), timed(3, "2024-03-07 11:00", -20)},
         R"({"kind":"time","from":22,"to":24,"share":0.6})"},
        {"equal bands: the earlier start",
         {timed(1, "2024-03-05 09:10", -50), timed(2, "2024-03-06 14:10", -50), timed(3, "2024-03-07 18:00", 10)},
         R"({"kind":"time","from":8,"to":10,"share":0.5})"},
        {"weekday at 40 percent",
         {timed(1, "2024-03-05 09:00", -40), timed(2, "2024-03-06 12:00", -30), timed(3, "2024-03-07 15:00", -30)},
         R"({"kind":"weekday","day":"Tuesday","share":0.4})"},
        {"weekday at 39 percent",
         {timed(1, "2024-03-05 09:00", -39), timed(2, "2024-03-06 12:00", -31), timed(3, "2024-03-07 15:00", -30)},
         R"({"kind":"none","total":3})"},
        {"all won: strategy, ties by bytes",
         {timed(1, "2024-03-05 09:00", 10, {"late"}, "", "Pullback"),
          timed(2, "2024-03-05 12:00", 10, {"late"}, "", " Breakout"),
          timed(3, "2024-03-06 09:00", 10, {"late"}, "", "Pullback"),
          timed(4, "2024-03-06 12:00", 10, {"late"}, "", "Breakout ")},
         R"({"kind":"strategy","name":"Breakout","count":2,"total":4})"},
        {"blank setups are none",
         {timed(1, "2024-03-05 09:00", 10, {"late"}, "", "  "), timed(2, "2024-03-05 12:00", 10, {"late"}, "", "  "),
          timed(3, "2024-03-06 09:00", 10, {"late"}, "", "X")},
         R"({"kind":"none","total":3})"},
    };
    for (const Case& c : cases) {
        // The first list keeps untagged trades as well, since the loss that comes before a mistake
        // need not be a mistake itself.
        TradePnls all = pairs_of(c.trades), mistaken;
        for (const TradeWithPnl& item : all)
            if (!item.trade->mistakes.empty()) mistaken.push_back(item);
        EXPECT_EQ(dump_json(mistake_pattern(all, mistaken)), c.expected) << c.name;
        // Here only the full list is passed and the mistakes are picked out inside the call, so
        // both routes have to reach the same pattern.
        EXPECT_EQ(dump_json(mistake_cost(all, nullptr, {})["pattern"]), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quillmark
