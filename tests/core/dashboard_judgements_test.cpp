// The cost of mistakes and the strategy page inside the dashboard reply: the comparison period, the
// 30-day trend of the all-time view, the members the dashboard adds, and the confluence view.
#include <gtest/gtest.h>

#include "dashboard_reply.h"
#include "quillmark/dashboard.h"
#include "quillmark/journal_tags.h"
#include "quillmark/strategies.h"
#include "trades_fixture.h"

namespace quillmark {
namespace {

using testing::TradeDb;

struct JournalledTrade {
    const char* account;
    const char* time;
    std::optional<double> net;
    std::vector<std::string> mistakes;
    std::vector<std::string> confluences;
};

// Account A (balance 1,000) trades Breakout from 59 days before 2026-03-12; account B (no balance)
// has one costly mistake. Every trade is journalled.
struct MistakeHistory {
    TradeDb store;
    std::string custom_tag;
    MistakeHistory() {
        auto tag = create_custom_tag(store.db(), TagKind::Mistake, "Custom slip");
        EXPECT_TRUE(tag);
        custom_tag = tag ? tag->id : "";
        const JournalledTrade trades[] = {
            {"A", "2026-01-12 10:00:00", -20, {"moved-stop"}, {"Trend", "Level"}},
            {"A", "2026-02-20 10:00:00", -30, {custom_tag}, {"Trend"}},
            {"A", "2026-02-21 10:00:00", std::nullopt, {"oversized"}, {}},  // P&L does not resolve
            {"B", "2026-02-25 10:00:00", -500, {"oversized"}, {}},
            {"A", "2026-03-02 09:30:00", -50, {"moved-stop"}, {"Trend", "Level", "Old"}},
            {"A", "2026-03-10 10:00:00", 40, {}, {"Trend"}},
        };
        for (const JournalledTrade& t : trades) {
            Trade trade;
            trade.date = trade.entry_time = t.time;
            trade.symbol = "ES";
            trade.side = "Long";
            trade.net_pnl = t.net;
            trade.account = t.account;
            trade.setup = "Breakout";
            trade.plan_followed = "yes";
            trade.mistakes = t.mistakes;
            trade.confluences = t.confluences;
            store.add(trade);
        }
        EXPECT_TRUE(store.db().execute(
            "INSERT INTO account_balances(account_id,starting_balance,updated) VALUES ('A',1000,'2026-01-01')"));
        EXPECT_TRUE(save_strategy_record(store.db(), {.name = "Breakout", .confluences = {"Trend", "Level"}}));
    }
    Json reply(const char* account, const char* filter) {
        auto read = read_dashboard_filter(Json::parse(filter));
        EXPECT_TRUE(read);
        auto result = quillmark::testing::parsed_dashboard_reply(store.db(), std::string(account), *read, *parse_datetime_any("2026-03-12 15:00:00"));
        EXPECT_TRUE(result) << (result ? "" : result.error().display());
        return result ? *result : Json();
    }
};

std::vector<std::string> member_names(const Json& object) {
    std::vector<std::string> names;
    for (const auto& [key, value] : object.items()) names.push_back(key);
    return names;
}

TEST(DashboardMistakeCost, a_month_is_compared_with_the_month_before_of_the_same_account) {
    MistakeHistory fx;
    Json cost = fx.reply("A", R"({"range":"month"})")["mistakeCost"];
    EXPECT_EQ(member_names(cost),
              (std::vector<std::string>{"mistakeNet", "mistakeTrades", "actual", "without", "start", "points", "donut",
                                        "waterfall", "fixFirst", "journalled", "trend", "pattern", "equityStart",
                                        "period", "previousTags"}));
    EXPECT_EQ(cost["mistakeTrades"], 1);
    // February of account A: one resolved journalled mistake trade losing 30 (the unresolved one and
    // account B's trade stay out).
    EXPECT_EQ(dump_json(cost["trend"]),
              R"({"kind":"worse","amount":20.0,"share":0.5,"previousShare":1.0,"oneIn":2,"previousOneIn":1})");
    ASSERT_EQ(cost["previousTags"].size(), 1u);
    EXPECT_EQ(cost["previousTags"][0]["id"], fx.custom_tag);
    EXPECT_EQ(cost["previousTags"][0]["label"], "Custom slip");
    EXPECT_EQ(cost["previousTags"][0]["cost"], 30.0);
    EXPECT_EQ(cost["equityStart"], 1000.0 - 20.0 - 30.0);
    EXPECT_EQ(cost["period"], Json::parse(R"({"current":"this month","previous":"last month","unit":"month"})"));
    EXPECT_EQ(cost["fixFirst"]["label"], "Moved stop");
}

TEST(DashboardMistakeCost, all_time_compares_the_last_30_days_once_the_history_is_59_days_long) {
    MistakeHistory fx;
    Json everyone = fx.reply("all", "{}")["mistakeCost"];
    EXPECT_TRUE(everyone["previousTags"].is_null());
    EXPECT_TRUE(everyone["equityStart"].is_null());
    EXPECT_EQ(member_names(everyone).back(), "previousTags");
    // Last 30 days: 30 + 500 + 50 lost over four journalled trades; the 30 before: 20 over one.
    EXPECT_EQ(dump_json(everyone["trend"]),
              R"({"kind":"worse","amount":560.0,"share":0.75,"previousShare":1.0,"oneIn":1,"previousOneIn":1,"window":"last30"})");

    // Account B's history starts 15 days ago; a strategy filter with no trade leaves no history.
    EXPECT_EQ(dump_json(fx.reply("B", "{}")["mistakeCost"]["trend"]), R"({"kind":"notEnough","window":"last30"})");
    EXPECT_EQ(dump_json(fx.reply("all", R"({"strategies":["Scalp"]})")["mistakeCost"]["trend"]),
              R"({"kind":"notEnough","window":"last30"})");
}

TEST(DashboardStrategyPage, confluence_view_only_when_the_filter_asks_for_one) {
    MistakeHistory fx;
    fx.store.set_setting("sessionWindows", "[]");
    Json page = fx.reply("A", "{}")["strategyPage"];
    EXPECT_EQ(member_names(page), (std::vector<std::string>{"rows", "untagged", "totals", "smallSample"}));
    ASSERT_EQ(page["rows"].size(), 1u);
    EXPECT_EQ(page["rows"][0]["name"], "Breakout");
    EXPECT_EQ(page["rows"][0]["trades"], 4);
    std::vector<std::string> sessions;
    for (const Json& session : page["rows"][0]["sessions"]) sessions.push_back(session["key"]);
    EXPECT_EQ(sessions, (std::vector<std::string>{"Sydney", "Asia", "London", "New York"}));

    Json viewed = fx.reply("A", R"({"confluenceView":{"strategy":" Breakout","confluences":["Level","Trend"]}})")
                      ["strategyPage"];
    EXPECT_EQ(member_names(viewed).back(), "confluenceView");
    const Json& view = viewed["confluenceView"];
    EXPECT_EQ(view["strategy"], "Breakout");
    EXPECT_EQ(view["confluences"], Json::parse(R"(["Level","Trend"])"));
    // "Old" is no longer on the checklist, so the trade of 2 March ticked exactly Trend and Level too.
    EXPECT_EQ(view["row"]["trades"], 2);
    EXPECT_EQ(view["row"]["net"], -70.0);
}

}  // namespace
}  // namespace quillmark
