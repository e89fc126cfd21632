/*
 * Checks the discipline, trading, trend and per-day scores on small hand-made trades whose results
 * can be worked out on paper. The helpers build trades with a known profit and plan answer, and
 * the tests compare the scores made from them with literal numbers or JSON text. The discipline
 * result can be handed to the trading score as its fifth value, and the trend and day checks look
 * at both scores over 30-day windows. A discipline part without data is null, not zero, and its
 * weight is shared among the parts that have data.
 */
#include <gtest/gtest.h>

#include <limits>

#include "quillmark/analysis.h"
#include "quillmark/dates.h"
#include "quillmark/metrics.h"
#include "quillmark/strategies.h"
#include "accounts_fixture.h"
#include "stats_trades.h"

namespace quillmark {
namespace {

using testing::refs_of;
using testing::stat_trade;

NaiveDate day(const char* text) { return *parse_date(text); }

// Each pair points into the caller's vector, so that vector must outlive the result and must not
// grow while the pairs are in use. Trades without a net result are left out.
TradePnls pairs_of(const std::vector<Trade>& trades) {
    TradePnls pairs;
    for (const Trade& t : trades)
        if (t.net_pnl) pairs.push_back({&t, *t.net_pnl});
    return pairs;
}

Trade answered(const char* plan, const std::string& day_key = "2024-03-10") {
    Trade trade = stat_trade(day_key, 10);
    trade.plan_followed = plan;
    return trade;
}

Strategy strategy_named(const std::string& name, std::vector<std::string> checklist) {
    Strategy strategy;
    strategy.name = name;
    strategy.confluences = std::move(checklist);
    return strategy;
}

// Plan answers count 100, 100, 50 and 0, so the part is 62.5; three of four trades have no
// mistake, so that part is 75. Only weights 40 and 20 have data: (62.5 * 40 + 75 * 20) / 60 =
// 66.7, with shares of 67 and 33.
TEST(DisciplineScore, WorkedExampleSharesAndEmptyForm) {
    std::vector<Trade> trades{answered("yes"), answered("yes"), answered("partly"), answered("no")};
    trades[1].mistakes = {"late-entry"};
    Json out = discipline_score(refs_of(trades), {}, RuleBreaks{});
    EXPECT_EQ(out.dump(),
              R"({"score":66.7,"parts":[)"
              R"({"key":"plan","label":"Plan followed","weight":40.0,"trades":4,"value":62.5,"share":67},)"
              R"({"key":"rules","label":"Rules kept","weight":30.0,"trades":0,"value":null,"share":null},)"
              R"({"key":"mistakes","label":"No mistakes","weight":20.0,"trades":4,"value":75.0,"share":33},)"
              R"({"key":"checklist","label":"Checklist","weight":10.0,"trades":0,"value":null,"share":null}]})");

    // Answers match exactly, so a capital or a leading space makes them no answer. Such trades do
    // not count as free of mistakes either, or the score would not be null.
    std::vector<Trade> unanswered{answered("Yes"), answered(" yes")};
    Json empty = discipline_score(refs_of(unanswered), {}, RuleBreaks{});
    EXPECT_TRUE(empty["score"].is_null());
    for (const Json& part : empty["parts"]) {
        EXPECT_EQ(part["trades"], 0);
        EXPECT_TRUE(part["share"].is_null());
    }
    unanswered[0].risk_followed = true;
    EXPECT_EQ(discipline_score(refs_of(unanswered), {}, RuleBreaks{})["score"], 100.0);
}

TEST(DisciplineScore, RulesFromBrokenRowsAndChecklist) {
    std::vector<Trade> trades{answered("yes", "2024-03-09"), answered("yes", "2024-03-10"), answered("yes", "2024-03-11")};
    for (std::size_t i = 0; i < trades.size(); ++i) {
        trades[i].account = "acc";
        trades[i].row_index = static_cast<std::int64_t>(i) + 2;
        trades[i].setup = "Breakout";
    }
    trades[1].confluences = {"Level", "Trend", "Extra"};
    trades[2].confluences = {"Trend"};
    RuleBreaks breaks;
    breaks.rules_from["acc"] = "2024-03-10";
    // Rows are numbered 2, 3 and 4, so this breaks the third trade. Rules start on the second
    // trade's day, which leaves two trades to judge and one kept: 50.
    breaks.broken_rows = {4};
    std::vector<Strategy> strategies{strategy_named(" Breakout ", {"Trend", "Level"}), strategy_named("Empty", {})};
    Json parts = discipline_score(refs_of(trades), strategies, breaks)["parts"];
    EXPECT_EQ(parts[1]["trades"], 2);
    EXPECT_EQ(parts[1]["value"], 50.0);
    EXPECT_EQ(parts[3]["trades"], 3);
    // A checklist is met in full or not at all: only the second trade has both items, so 1 of 3
    // gives 33.3. Extra items and their order do not matter, nor do the spaces around the strategy
    // name.
    EXPECT_EQ(parts[3]["value"], 33.3);
    std::vector<Json> shares;
    for (const Json& p : parts) shares.push_back(p["share"]);
    EXPECT_EQ(shares, (std::vector<Json>{40, 30, 20, 10}));

    // Without the checklist the weights left add up to 90: 40, 30 and 20 become 44, 33 and 22.
    // Each share is rounded alone, so they need not add up to 100.
    breaks.checklist_off = true;
    Json off = discipline_score(refs_of(trades), strategies, breaks)["parts"];
    EXPECT_EQ(off[3]["trades"], 0);
    EXPECT_EQ(off[0]["share"], 44);
    EXPECT_EQ(off[1]["share"], 33);
    EXPECT_EQ(off[2]["share"], 22);
}

TEST(TradingScore, WorkedExampleBandsLabelsAndEmptyForm) {
    // Three wins in four give 75, an average win of 60 against a loss of 60 gives ratio 1.0, and
    // both days end positive (40 and 80). The five values add up to 375, and 375 / 5 = 75.
    std::vector<Trade> trades{stat_trade("2024-03-01", 100), stat_trade("2024-03-01", -60), stat_trade("2024-03-02", 50),
                              stat_trade("2024-03-02", 30)};
    EXPECT_EQ(trading_score(pairs_of(trades), 66.7).dump(),
              R"({"score":75,"label":"Strong","values":[75.0,100.0,33.3,100.0,66.7],"ratio":1.0,"consistency":100.0})");
    EXPECT_EQ(trading_score({}, 80.0).dump(), R"({"score":null,"values":[null,null,null,null,null],"ratio":0,"consistency":null})");

    // With no loss to divide by, the ratio stays finite and equals the win of 60.
    std::vector<Trade> wins_only{stat_trade("2024-03-01", 60)};
    Json only = trading_score(pairs_of(wins_only), std::nullopt);
    EXPECT_EQ(only["ratio"], 60.0);
    EXPECT_TRUE(only["values"][4].is_null());

    // Four cents lie within the limit of five, so the day is breakeven and consistency has no day
    // to judge. Adding a zero trade without a limit keeps the day at 0.04 but makes it count as a
    // win.
    std::vector<Trade> small{stat_trade("2024-03-01", 0.04)};
    small[0].breakeven_amount_cents = 5;
    EXPECT_TRUE(trading_score(pairs_of(small), std::nullopt)["consistency"].is_null());
    small.push_back(stat_trade("2024-03-01", 0.0));
    small[1].breakeven_amount_cents.reset();
    EXPECT_EQ(trading_score(pairs_of(small), std::nullopt)["consistency"], 100.0);

    struct LabelCase {
        std::int64_t score;
        const char* label;
    } labels[] = {{90, "Excellent"}, {89, "Strong"}, {75, "Strong"}, {74, "Building"}, {50, "Building"}, {49, "Slipping"}};
    for (const auto& l : labels) EXPECT_EQ(score_label(l.score), l.label) << l.score;
}

TEST(ScoreTrends, WindowsHistoryAndEmptyForm) {
    NaiveDate today = day("2024-04-30");
    Json empty = score_trends({}, today, {}, RuleBreaks{});
    EXPECT_EQ(empty["from"], "2024-04-01");
    EXPECT_EQ(empty["to"], "2024-04-30");
    for (const char* block : {"trading", "discipline"}) {
        EXPECT_TRUE(empty[block]["last30"].is_null()) << block;
        EXPECT_TRUE(empty[block]["trend"].is_null()) << block;
        ASSERT_EQ(empty[block]["history"].size(), 30u) << block;
        EXPECT_EQ(empty[block]["history"][0]["date"], "2024-04-01");
        EXPECT_TRUE(empty[block]["history"][29]["value"].is_null());
    }

    // The last 30 days start on 2024-04-01, so 2024-03-31 falls in the previous window: (0 * 40 +
    // 100 * 20) / 60 = 33. The undated "no" must stay out of the last window, or its 100 would
    // drop.
    std::vector<Trade> trades{answered("yes", "2024-04-01"), answered("no", "2024-03-31"), answered("no", "")};
    trades[2].net_pnl = 5;
    Json trends = score_trends(refs_of(trades), today, {}, RuleBreaks{});
    EXPECT_EQ(trends["discipline"]["last30"], 100);
    EXPECT_EQ(trends["discipline"]["previous30"], 33);
    EXPECT_EQ(trends["discipline"]["trend"], 67);
    EXPECT_EQ(trends["discipline"]["history"][29]["value"], trends["discipline"]["last30"]);
    EXPECT_EQ(trends["trading"]["history"][29]["value"], trends["trading"]["last30"]);
    EXPECT_EQ(trend_block(72, 80).dump(), R"({"last30":72,"previous30":80,"trend":-8})");
}

TEST(Overflow, HugeProfitsAndLossesGiveCompleteObjects) {
    std::vector<Trade> trades{stat_trade("2024-03-01", 1e308), stat_trade("2024-03-01", 1e308),
                              stat_trade("2024-03-02", -1e308)};
    for (Trade& t : trades) t.plan_followed = "yes";
    auto refs = refs_of(trades);
    Json stats = dashboard_statistics(refs, {}, {strategy_named("", {"a"})}, day("2024-03-02"));
    // The exact sum is 1e308 in any order of adding; only the gross profit of 2e308 passes every double.
    EXPECT_EQ(stats["statsRaw"]["total"], 1e308);
    EXPECT_NE(stats["stats"]["total"], "∞");
    EXPECT_EQ(stats["analytics"]["grossProfit"], "∞");
    EXPECT_EQ(stats["dayOutcomes"]["2024-03-01"], "win");
    EXPECT_EQ(stats["dayOutcomes"]["2024-03-02"], "loss");
    EXPECT_TRUE(stats["calendarTrades"]["2024-03-01"].is_null());
    EXPECT_EQ(stats.size(), 11u);

    Json trading = trading_score(pairs_of(trades), 100.0);
    // The winning side adds up to 2e308, past the largest double, so the ratio is null; the score
    // must still come out as a whole number.
    EXPECT_TRUE(trading["ratio"].is_null());
    EXPECT_TRUE(trading["score"].is_number_integer());
    Json trends = score_trends(refs, day("2024-03-02"), {}, RuleBreaks{});
    EXPECT_TRUE(trends["trading"]["last30"].is_number_integer());
    EXPECT_FALSE(dump_json(stats).empty());
}

TEST(DayScores, BeforeAfterAndPlanAnswers) {
    testing::TempDatabase workspace;
    std::vector<Trade> trades{answered("yes", "2024-03-10"), answered("partly", "2024-03-10"), answered("", "2024-03-10"),
                              answered("no", "2024-02-09"), answered("no", "2024-03-09")};
    // A true risk answer stands in for the blank plan answer and counts as "yes", which makes two.
    trades[2].risk_followed = true;
    Json out = *day_scores(workspace.db, trades, "2024-03-10");
    EXPECT_EQ(out["window"], 30);
    EXPECT_EQ(out["plan"].dump(), R"({"yes":2,"partly":1,"no":0})");
    // Before: the "no" answers of 2024-02-09 and 2024-03-09; after: 2024-03-09 and the day's three.
    EXPECT_EQ(out["discipline"].dump(), R"({"before":33,"after":75})");
    EXPECT_EQ(out["trading"]["valuesBefore"].size(), 5u);

    Json quiet = *day_scores(workspace.db, trades, "2024-03-11");
    EXPECT_EQ(quiet["plan"].dump(), R"({"yes":0,"partly":0,"no":0})");
    // A date that does not exist is not an error: the call succeeds and holds a JSON null.
    EXPECT_TRUE(day_scores(workspace.db, trades, "2024-02-30")->is_null());
}

}  // namespace
}  // namespace quillmark
