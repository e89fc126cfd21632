// The whole dashboard reply on a real database: the sections in place, the account, tag and
// recent-trade extras, and stored data of unexpected shapes.
#include <cmath>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quillmark/account_costs.h"
#include "quillmark/accounts.h"
#include "dashboard_reply.h"
#include "quillmark/dashboard.h"
#include "quillmark/journal_tags.h"
#include "quillmark/recaps.h"
#include "trades_fixture.h"

namespace quillmark {
namespace {

using testing::TradeDb;

// Builds the smallest trade the tests need. The same text goes into date and entry_time, so the
// day and the time always agree. No plan answer, tags, notes, setup or P&L source is set; a test
// adds the ones its case depends on.
Trade trade_on(std::string account, std::string time, double net) {
    Trade t;
    t.date = time;
    t.entry_time = time;
    t.symbol = "ES";
    t.side = "Long";
    t.net_pnl = net;
    t.account = std::move(account);
    return t;
}

// The parse result is dereferenced unchecked, so the text must be a valid date and time.
NaiveDateTime at(const char* text) { return *parse_datetime_any(text); }

// Runs the whole reply at a fixed clock, 12 March 2026 15:00 by default, so that ranges such as
// "day" give the same result on every run. A null filter passes no filter at all. On failure the
// error text is recorded as a test failure and a null Json is returned.
Json reply_of(TradeDb& store, std::optional<std::string> account = std::nullopt, const char* filter = nullptr,
              const char* now = "2026-03-12 15:00:00") {
    std::optional<DashboardFilter> read;
    if (filter) read = *read_dashboard_filter(Json::parse(filter));
    auto result = quillmark::testing::parsed_dashboard_reply(store.db(), account, read, at(now));
    EXPECT_TRUE(result) << (result ? "" : result.error().display());
    return result ? *result : Json();
}

// Only A gets a starting balance, so the same trades can be checked once as plain P&L and once as
// equity.
TEST(DashboardSections, every_section_is_written_and_drawdown_takes_its_basis) {
    TradeDb store;
    store.add(trade_on("A", "2026-03-02 09:30:00", 100));
    store.add(trade_on("A", "2026-03-03 09:30:00", -40));
    store.add(trade_on("B", "2026-03-04 09:30:00", 10));
    ASSERT_TRUE(store.db().execute("INSERT INTO account_balances(account_id,starting_balance,updated) "
                                   "VALUES ('A',1000,'2026-01-01')"));
    for (const Json& reply : {reply_of(store), reply_of(store, "A")})
        for (const auto& [key, value] : reply.items())
            EXPECT_FALSE(value.is_null()) << key;

    // "B" has no balance: the whole view is measured from 0.
    const Json all = reply_of(store)["drawdown"];
    EXPECT_EQ(all["basis"], "pnl");
    // Running P&L over both accounts goes 100, 60, 70, so the peak is 100.
    EXPECT_EQ(all["currentPeakValue"], 100.0);
    const Json a = reply_of(store, "A")["drawdown"];
    EXPECT_EQ(a["basis"], "equity");
    // From 1000, equity goes to 1100 and then 1060. The drop of 40 from the peak of 1100 is 3.636
    // percent, rounded to 3.64.
    EXPECT_EQ(a["currentPeakValue"], 1100.0);
    EXPECT_EQ(a["currentPercent"], 3.64);

    const Json process = reply_of(store)["process"];
    EXPECT_EQ(process.items().begin().key(), "daily");
    // The order of members is part of the check. Sorting by key would put disciplineScore after
    // dayNotes, so this holds only while members keep the order they were written in.
    EXPECT_EQ((--process.end()).key(), "dayNotes");
    EXPECT_EQ(process["dayNotes"]["days"], 3);
}

TEST(DashboardSections, scores_read_the_process_and_trends_ignore_the_range) {
    TradeDb store;
    // Losses fall on days 3, 6, 9 and 12, broken plans on days 4, 8 and 12. The "day" range at the
    // default clock holds only day 12, a loss with a broken plan, so its trading score must differ
    // from the score over all twelve days.
    for (int d = 1; d <= 12; ++d) {
        Trade t = trade_on("A", fmt::format("2026-03-{:02} 10:00:00", d), d % 3 ? 50 : -20);
        t.plan_followed = d % 4 ? "yes" : "no";
        store.add(t);
    }
    const Json all = reply_of(store);
    const Json day = reply_of(store, std::nullopt, R"({"range":"day"})");
    EXPECT_EQ(all["scoreTrends"], day["scoreTrends"]);
    EXPECT_NE(all["tradingScore"], day["tradingScore"]);
    const Json& discipline = all["process"]["disciplineScore"];
    // Stops the test here if the score is null, because the next line reads it as a double.
    ASSERT_TRUE(discipline.is_number());
    // The process section may hold a fractional score, while the scores section shows it rounded
    // to a whole number.
    EXPECT_EQ(all["scores"]["discipline"]["score"], std::llround(discipline.get<double>()));
    EXPECT_EQ(all["scores"]["trading"]["score"], all["tradingScore"]["score"]);
    EXPECT_EQ(all["scores"]["trading"]["history"], all["scoreTrends"]["trading"]["history"]);
    // The strategy filter narrows the trends too.
    const Json none = reply_of(store, std::nullopt, R"({"strategies":["Nothing"]})");
    EXPECT_NE(none["scoreTrends"]["trading"], all["scoreTrends"]["trading"]);
}

TEST(DashboardSections, tag_uses_follow_the_selected_account_and_all_accounts_are_counted_apart) {
    TradeDb store;
    Trade a = trade_on("A", "2026-03-02 09:30:00", -20);
    a.mistakes = {"moved-stop"};
    a.context = {"trending"};
    a.exit_reason = "stop";
    store.add(a);
    Trade b = trade_on("B", "2026-03-03 09:30:00", -30);
    b.mistakes = {"moved-stop", "oversized"};
    b.context = {"trending"};
    b.exit_reason = "stop";
    store.add(b);
    // B's trade is stored twice, so its tags count twice: moved-stop has 1 use from A and 2 from
    // B, 3 in all.
    store.add(b);

    struct Case {
        const char* account;
        std::int64_t moved_stop, oversized, trending, stop;  // uses in the selection
    };
    // "C" has no trades, yet its tags must still be listed, with 0 uses beside the unchanged count
    // for all accounts.
    const Case cases[] = {{"all", 3, 2, 3, 3}, {"A", 1, 0, 1, 1}, {"C", 0, 0, 0, 0}};
    // Gives a null Json when the list has no tag with that id.
    auto find = [](const Json& list, const char* id) {
        for (const Json& tag : list)
            if (tag["id"] == id) return tag;
        return Json();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        const Json r = reply_of(store, std::string(c.account));
        const struct {
            const char* list;
            const char* id;
            std::int64_t uses, all;
        } checks[] = {{"journalTags", "moved-stop", c.moved_stop, 3},
                      {"journalTags", "oversized", c.oversized, 2},
                      {"contextTags", "trending", c.trending, 3},
                      {"exitReasons", "stop", c.stop, 3}};
        for (const auto& check : checks) {
            const Json tag = find(r[check.list], check.id);
            EXPECT_EQ(tag["uses"], check.uses) << check.id;
            EXPECT_EQ(tag["usesAllAccounts"], check.all) << check.id;
        }
    }
}

TEST(DashboardSections, journal_status_covers_the_account_whatever_the_filter) {
    TradeDb store;
    store.add(trade_on("A", "2026-03-02 09:30:00", 10));
    Trade journalled = trade_on("A", "2026-03-10 09:30:00", 10);
    journalled.plan_followed = "yes";
    store.add(journalled);
    store.add(trade_on("B", "2026-03-11 09:30:00", 10));
    Recap filled{.period = "daily", .period_key = "2026-03-10", .went_well = "patience"};
    ASSERT_TRUE(upsert_recap(store.db(), filled, *parse_date("2026-03-10")));
    // This recap row has a key but no text. It must not count as written, so 2 March stays in
    // missingDates.
    ASSERT_TRUE(store.db().execute("INSERT INTO recaps(period,period_key,updated) VALUES ('daily','2026-03-02','x')"));

    // Each filter hides both of A's trades: neither is on 12 March and neither has the strategy
    // "Other". The status must stay the same anyway.
    for (const char* filter : {R"({"range":"day"})", R"({"strategies":["Other"]})"}) {
        const Json status = reply_of(store, "A", filter)["journalStatus"];
        SCOPED_TRACE(filter);
        EXPECT_EQ(status["dailyRecaps"]["missingDates"], Json::parse(R"(["2026-03-02"])"));
        EXPECT_EQ(status["unjournalled"], 1);
        EXPECT_EQ(status["lastJournalled"], "2026-03-10");
    }
    // A filled daily recap counts for every account.
    const Json b = reply_of(store, "B")["journalStatus"];
    // B traded only on 11 March, so the unwritten 2 March is not reported for it.
    EXPECT_EQ(b["dailyRecaps"]["missingDates"], Json::parse(R"(["2026-03-11"])"));
    EXPECT_EQ(b["dailyRecaps"]["recentMissing"], Json::parse(R"(["2026-03-11"])"));
}

TEST(DashboardExtras, accounts_tags_and_execution) {
    TradeDb store;
    Trade rate = trade_on("A", "2026-03-02 09:30:00", 10);
    rate.pnl_source = "calculated:rate";
    // The repeated tag is deliberate: three trades with two entries each give the 6 uses expected
    // below. "Trending" with a capital, on the next trade, adds nothing to that count.
    rate.context = {"trending", "trending"};
    rate.exit_reason = "target";
    for (int i = 0; i < 3; ++i) store.add(rate);
    Trade none = trade_on("A", "2026-03-03 09:30:00", 10);
    none.pnl_source = "calculated:none";
    none.context = {"Trending"};
    none.exit_reason = "";
    none.plan_followed = "yes";
    none.mindset = "tilted";
    const std::int64_t graded = store.add(none);
    Trade unanswered = trade_on("A", "2026-03-04 09:30:00", 10);
    unanswered.notes = "journalled, no plan answer";
    // "maybe" is neither yes nor no, so this trade is journalled through its notes but gets no
    // execution grade.
    unanswered.plan_followed = "maybe";
    store.add(unanswered);
    ASSERT_TRUE(save_account_currency(store.db(), "A", "eur"));
    ASSERT_TRUE(store.db().execute("UPDATE accounts SET file_timezone='Europe/Berlin' WHERE account_id='A'"));
    AccountCosts costs;
    costs.per_contract = 2.5;
    costs.per_root = {{"NQ", 1.0}, {"ES", 2.0}};
    costs.point_values = {{"MES", 5.0}};
    ASSERT_TRUE(store_account_costs(store.db(), "A", costs));
    ASSERT_TRUE(store.db().execute("INSERT INTO accounts(account_id,name) VALUES ('B','Bravo')"));

    // The filter shows none of the trades; the extras count them all.
    const Json r = reply_of(store, "A", R"({"range":"day"})");
    // Of the five trades, three carry the rate source and one the none source. The fifth has no
    // source and falls in neither count. The currency saved as "eur" comes back in capitals.
    EXPECT_EQ(r["accounts"][0], Json::parse(R"({"id":"A","name":"A","tradeCount":5,"startingBalance":null,
        "currency":"EUR","fileTimezone":"Europe/Berlin","commissionPerContract":2.5,
        "commissionPerRoot":{"ES":2.0,"NQ":1.0},"commissionsSkipped":false,"pointValues":{"MES":5.0},
        "tradesBeforeCommissions":1,"tradesWithRateCommissions":3})"));
    // B has only a name stored, so these are the defaults.
    EXPECT_EQ(r["accounts"][1]["currency"], "USD");
    EXPECT_EQ(r["accounts"][1]["fileTimezone"], "local");
    EXPECT_EQ(r["accounts"][1]["commissionPerContract"], nullptr);

    EXPECT_EQ(r["contextTags"][0], Json::parse(R"({"id":"trending","label":"Trending","custom":false,
        "archived":false,"uses":6,"usesAllAccounts":6})"));
    EXPECT_EQ(r["contextTags"][1]["uses"], 0);
    EXPECT_EQ(r["exitReasons"][0], Json::parse(R"({"id":"target","label":"Target hit","custom":false,
        "archived":false,"uses":3,"usesAllAccounts":3})"));

    struct Case {
        const char* setting;  // journalCardFields, or none
        // Null here does not mean a null grade: it means the grade must differ from with_mindset.
        Json level;           // execution of the graded trade
    };
    // A plan kept in a tilted mindset: the mindset lowers the grade only while it counts.
    const Json counted = reply_of(store)["recentTrades"];
    Json with_mindset, without_mindset;
    for (const Json& row : counted)
        if (row["rowIndex"] == graded) with_mindset = row["execution"];
    // Without this check, a graded row that was not found would leave with_mindset null, and every
    // case below would turn into a "must differ" case.
    ASSERT_TRUE(with_mindset.is_number_integer());
    const Case cases[] = {
        {R"({"mindset":false})", nullptr},
        {R"({"mindset":true})", with_mindset},
        {R"({})", with_mindset},
        {R"("text")", with_mindset},
        {R"([1,2])", with_mindset},
        {R"(7)", with_mindset},
        {R"({"mindset":"no"})", with_mindset},
    };
    for (const Case& c : cases) {
        store.set_setting("journalCardFields", c.setting);
        const Json rows = reply_of(store)["recentTrades"];
        SCOPED_TRACE(c.setting);
        ASSERT_EQ(rows.size(), 5u);
        for (const Json& row : rows) {
            EXPECT_EQ((--row.end()).key(), "execution");
            if (row["rowIndex"] == graded) {
                if (c.level.is_null())
                    EXPECT_NE(row["execution"], with_mindset);
                else
                    EXPECT_EQ(row["execution"], c.level);
            } else {
                EXPECT_EQ(row["execution"], nullptr) << row["rowIndex"];  // no journal, or no plan answer
            }
        }
    }
}

TEST(DashboardExtras, stored_values_of_odd_shapes_never_break_the_reply) {
    TradeDb store;
    Trade t = trade_on("A", "2026-03-02 09:30:00", 10);
    // With a plan answer the trade has a grade, so the last check can tell a surviving grade from
    // a lost one.
    t.plan_followed = "yes";
    store.add(t);
    // Each value is valid JSON of the wrong shape, and is stored under both settings at once.
    for (const char* value : {"null", "\"x\"", "[]", "{\"mindset\":null}", "3.5"}) {
        store.set_setting("journalCardFields", value);
        store.set_setting("sessionWindows", value);
        const Json r = reply_of(store);
        SCOPED_TRACE(value);
        EXPECT_TRUE(r["process"].is_object());
        EXPECT_TRUE(r["reviewInsight"].is_object());
        EXPECT_EQ(r["recentTrades"][0]["execution"].is_number_integer(), true);
    }
}

}  // namespace
}  // namespace quillmark
