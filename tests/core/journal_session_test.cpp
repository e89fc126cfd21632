/*
 * Tests what is derived from a day's trades: the grade, the session with its flags, the preview of
 * similar earlier trades, the cards and the day story. Trades are built from a sample, stored in a
 * fresh database and usually loaded back with the settings before they reach the function under
 * test. The current time is passed in as a fixed value, so results do not depend on the clock.
 * Account rules come either from a callback written in the test or from rules saved in the store.
 * Expected JSON is often compared as dumped text, which pins key order and number format too.
 */
#include <gtest/gtest.h>

#include "quillmark/accounts.h"
#include "quillmark/settings.h"
#include "quillmark/journal_session.h"
#include "quillmark/recap_story.h"
#include "quillmark/rules.h"
#include "quillmark/trades.h"
#include "trades_fixture.h"

using namespace quillmark;
using quillmark::testing::TradeDb;
using quillmark::testing::count_trade_reads;
using quillmark::testing::sample_trade;

namespace {

// Sets date and entry_time to the same text; a test that changes one afterwards has to change the
// other as well. Fields not set here keep the sample's values, and an empty exit stands for a
// trade without an exit time.
Trade trade_at(const char* entry, const char* exit, double net, const char* account = "a") {
    Trade trade = sample_trade();
    trade.date = entry;
    trade.entry_time = entry;
    trade.exit_time = exit;
    trade.net_pnl = net;
    trade.account = account;
    return trade;
}

// Dereferences the parsed result at once, so the text must be readable.
NaiveDateTime at(const char* text) { return *parse_datetime_any(text); }

// Reports no rule status for any account, which leaves just the flags that come from the trades
// themselves.
AccountRuleStatus no_rules() {
    return [](const std::string&) { return std::optional<Json>(); };
}

// Joins the labels in the order given, so a comparison pins the order of the flags as well as
// their wording.
std::string flags_of(const Json& flags) {
    std::string out;
    for (const auto& flag : flags) out += flag["label"].get<std::string>() + "; ";
    return out;
}

}  // namespace

TEST(DayGrade, grades_plan_mindset_and_mistakes) {
    struct Case {
        const char* plan;
        const char* mindset;
        std::size_t mistakes;
        bool mindset_on;
        const char* expected;
    };
    // The scores fit a sum of plan points (yes 70, partly 45, no 20) and mindset points (calm 30,
    // hesitant, focused or blank 15, impulsive 5), less 10 per mistake. Partly, calm and one
    // mistake give 45 + 30 - 10 = 65. A blank mindset makes the grade provisional, unless mindset
    // is switched off, when it earns the full 30. Plan answers are case-sensitive: "Yes" counts as
    // unanswered and gives no grade.
    const Case cases[] = {
        {"yes", "calm", 0, true, R"({"level":5,"score":100,"provisional":false,"hint":"Clean execution"})"},
        {"yes", "calm", 1, true, R"({"level":5,"score":90,"provisional":false,"hint":"Clean execution"})"},
        {"yes", "calm", 2, true, R"({"level":4,"score":80,"provisional":false,"hint":"Mistake tags lower it"})"},
        {"yes", "hesitant", 0, true, R"({"level":4,"score":85,"provisional":false,"hint":"Mindset held it back"})"},
        {"yes", "", 0, true, R"({"level":4,"score":85,"provisional":true,"hint":"Add mindset to lock it in"})"},
        {"yes", "", 0, false, R"({"level":5,"score":100,"provisional":false,"hint":"Clean execution"})"},
        {"partly", "calm", 0, true, R"({"level":3,"score":75,"provisional":false,"hint":"Following your plan fully lifts it"})"},
        {"partly", "focused", 0, true, R"({"level":2,"score":60,"provisional":false,"hint":"Following your plan fully lifts it"})"},
        {"no", "tilted", 5, true, R"({"level":1,"score":0,"provisional":false,"hint":"Following your plan fully lifts it"})"},
        {"no", "calm", 1, true, R"({"level":1,"score":40,"provisional":false,"hint":"Following your plan fully lifts it"})"},
        {"partly", "impulsive", 0, true, R"({"level":2,"score":50,"provisional":false,"hint":"Following your plan fully lifts it"})"},
        {"partly", "calm", 1, true, R"({"level":3,"score":65,"provisional":false,"hint":"Following your plan fully lifts it"})"},
        {"Yes", "calm", 0, true, R"({"level":null,"score":null,"provisional":true,"hint":"Answer the plan question to see it"})"},
        {"", "calm", 0, true, R"({"level":null,"score":null,"provisional":true,"hint":"Answer the plan question to see it"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dump_json(day_grade_to_json(day_grade(c.plan, c.mindset, c.mistakes, c.mindset_on))), c.expected)
            << c.plan << "/" << c.mindset << "/" << c.mistakes;

    // With no plan answer, a broken risk rule alone is enough for a grade: 20 points as for a plan
    // not followed, plus 15 for the blank mindset. The plain sample has neither answer and gets no
    // grade.
    Trade risk_only = sample_trade();
    risk_only.risk_followed = false;
    EXPECT_EQ(trade_day_grade(risk_only, true)->score, 20 + 15);
    EXPECT_FALSE(trade_day_grade(sample_trade(), true));
}

TEST(JournalSession, four_trade_day_pins_every_flag) {
    TradeDb store;
    std::int64_t first = store.add(trade_at("2024-03-04 09:00:00", "2024-03-04 09:10:00", -100));
    // The T between date and time must be read like the blank in the other trades.
    Trade second = trade_at("2024-03-04T09:09:30", "2024-03-04 09:20:00", -50);  // 30 s before the loss closed
    second.plan_followed = "partly";
    second.mistakes = {"moved-stop", "oversized"};
    std::int64_t row2 = store.add(second);
    store.add(trade_at("2024-03-04 09:35:59", "2024-03-04 09:40:00", -10, "b"));  // 15 min 59 s after a loss
    std::int64_t row4 = store.add(trade_at("2024-03-04 09:42:00", "2024-03-04 09:41:00", 30, "b"));
    // Lies outside the day, so neither it nor the violation reported for it below may appear in
    // the session.
    std::int64_t other_day = store.add(trade_at("2024-03-05 09:00:00", "", -10));
    auto trades = load_trades(store.db(), load_settings(store.db()).value()).value();

    // Counts the calls to the rule callback: four trades in two accounts must cost two
    // evaluations, one per account.
    int evaluated = 0;
    AccountRuleStatus rules = [&](const std::string& account) -> std::optional<Json> {
        ++evaluated;
        Json violations = Json::array();
        auto add = [&](std::int64_t row, const char* kind, const char* severity) {
            violations.push_back({{"kind", kind}, {"severity", severity}, {"rowIndex", row}});
        };
        if (account == "a") {
            add(first, "dailyLossLimit", "hard");
            add(first, "tradingHours", "soft");
            add(other_day, "maxLossPerTrade", "hard");
        } else {
            // Five violations on one trade yield two flags: the second maxLossPerTrade is a
            // repeat, a goal is not a broken rule, and the entry whose kind is a number is passed
            // over.
            add(row4, "dailyLossLimit", "hard");
            add(row4, "maxLossPerTrade", "hard");
            add(row4, "maxLossPerTrade", "soft");
            add(row4, "profitTarget", "goal");
            violations.push_back({{"kind", 5}, {"rowIndex", row4}});
        }
        return Json{{"violations", violations}};
    };
    Json session = build_journal_session(trades, "all", "2024-03-04", rules, at("2024-03-10 12:00:00"), true);
    EXPECT_EQ(evaluated, 2);
    ASSERT_EQ(session["count"], 4);
    EXPECT_EQ(flags_of(session["trades"][0]["flags"]), "Broke a rule: Daily loss limit; Outside your trading hours; ");
    // The entry came before the loss had closed, so the gap is held at 0 instead of going
    // negative. The day's own flag for this trade says 1 min, the least that label shows.
    EXPECT_EQ(flags_of(session["trades"][1]["flags"]), "0 min after a loss; ");
    // 15 min 59 s is cut down to whole minutes. The loss was made in account "a" and this trade in
    // "b", so with "all" chosen the gaps run across accounts.
    EXPECT_EQ(flags_of(session["trades"][2]["flags"]), "15 min after a loss; ");
    EXPECT_EQ(flags_of(session["trades"][3]["flags"]),
              "2 min after a loss; 4th trade of the day; Broke a rule: Daily loss limit; Broke a rule: Max loss per trade; ");
    // The day lists fewer flags than its trades do. The third trade's 15 minute gap is too long to
    // count as a quick re-entry here, the daily loss limit appears once although two trades broke
    // it, and the per-trade limit and the trading hours stay with their trades.
    EXPECT_EQ(flags_of(session["flags"]), "2nd trade within 1 min of a loss; 4th trade within 2 min of a loss; "
                                          "3 losses in a row; Broke a rule: Daily loss limit; ");
    EXPECT_EQ(dump_json(session["flags"][0]), R"({"kind":"quickReentry","rowIndex":)" + std::to_string(row2) +
                                                  R"(,"label":"2nd trade within 1 min of a loss"})");
    EXPECT_EQ(dump_json(session["trades"][3]["flags"][3]),
              R"({"kind":"rule","rule":"maxLossPerTrade","label":"Broke a rule: Max loss per trade"})");
    EXPECT_EQ(session["trades"][3]["heldSeconds"], nullptr);  // exit before entry
    EXPECT_EQ(session["trades"][0]["heldSeconds"], 600);
    // Partly gives 45, the blank mindset 15, and two mistakes take off 20, which makes 40; it is
    // provisional because the mindset is still missing.
    EXPECT_EQ(dump_json(session["trades"][1]["grade"]),
              R"({"level":1,"score":40,"provisional":true,"hint":"Add mindset to lock it in"})");
    EXPECT_EQ(session["trades"][0]["grade"], nullptr);
    EXPECT_EQ(session["trades"][1]["time"], "09:09");
    // Both tags belong to the same losing trade. The loss is not split between them, and one tag
    // is reported for the tie.
    EXPECT_EQ(dump_json(session["costliestMistake"]), R"({"tag":"moved-stop","pnl":-50.0,"trades":1})");
    // -100 - 50 - 10 + 30, without the trade of the next day.
    EXPECT_EQ(session["pnl"], -130.0);
    EXPECT_EQ(session["outcome"], "loss");
    EXPECT_EQ(session["journalled"], 1);
    EXPECT_EQ(session["clean"], 0);

    // The same day seen as today counts trades "today"; one account narrows the day and its streaks.
    Json today = build_journal_session(trades, "all", "2024-03-04", no_rules(), at("2024-03-04 18:00:00"), true);
    EXPECT_TRUE(today["today"]);
    EXPECT_TRUE(today["recent"]);
    EXPECT_EQ(flags_of(today["trades"][3]["flags"]), "2 min after a loss; 4th trade today; ");
    // Seen alone, account "b" starts with the 09:35:59 trade, so that one has no loss before it
    // and the 09:42 trade becomes the 2nd instead of the 4th.
    Json one_account = build_journal_session(trades, "b", "2024-03-04", no_rules(), at("2024-03-05 18:00:00"), true);
    EXPECT_FALSE(one_account["today"]);
    EXPECT_TRUE(one_account["recent"]);
    EXPECT_EQ(one_account["count"], 2);
    EXPECT_EQ(flags_of(one_account["flags"]), "2nd trade within 2 min of a loss; ");
}

TEST(JournalSession, empty_and_unreadable_days_are_breakeven_days_without_trades) {
    TradeDb store;
    store.add(trade_at("2024-03-04 09:00:00", "", 10));
    auto trades = load_trades(store.db(), load_settings(store.db()).value()).value();
    // A readable day without trades and three unreadable dates give the same empty session, with
    // the date echoed as it came. "2024-3-4" must not be taken for 2024-03-04, where a trade
    // exists.
    for (const char* date : {"2024-03-09", "2024-3-4", "garbage", ""}) {
        Json session = build_journal_session(trades, "all", date, no_rules(), at("2024-03-20 08:00:00"), true);
        EXPECT_EQ(dump_json(session), std::string(R"({"date":")") + date +
                                          R"(","today":false,"recent":false,"pnl":0.0,"outcome":"breakeven","count":0,)"
                                          R"("journalled":0,"clean":0,"costliestMistake":null,"trades":[],"flags":[]})")
            << date;
    }
    // A day without trades can still be recent, here because it was yesterday.
    EXPECT_TRUE(build_journal_session(trades, "all", "2024-03-09", no_rules(), at("2024-03-10 08:00:00"), true)["recent"]);
}

TEST(JournalSession, day_outcome_uses_the_smallest_breakeven_band) {
    TradeDb store;
    // A band of 5 dollars for every account, which the loaded trades carry as 500 cents. The first
    // day's 2 + 1 = 3 falls inside it, while -5.01 is one cent outside.
    store.set_setting("breakeven", R"({"default":{"mode":"dollar","amount":5,"r":0.1},"accounts":{}})");
    store.add(trade_at("2024-03-04 09:00:00", "", 2));
    store.add(trade_at("2024-03-04 10:00:00", "", 1));
    store.add(trade_at("2024-03-05 09:00:00", "", -5.01));
    auto trades = load_trades(store.db(), load_settings(store.db()).value()).value();
    ASSERT_EQ(trades[0].breakeven_amount_cents, 500);
    EXPECT_EQ(build_journal_session(trades, "all", "2024-03-04", no_rules(), at("2024-04-01 00:00:00"), true)["outcome"],
              "breakeven");
    EXPECT_EQ(build_journal_session(trades, "all", "2024-03-05", no_rules(), at("2024-04-01 00:00:00"), true)["outcome"],
              "loss");
}

TEST(JournalSession, ordinals) {
    // Numbers ending in 11, 12 or 13 take "th" whatever their last digit, hence 112th next to
    // 22nd.
    const std::pair<std::int64_t, const char*> cases[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},
                                                          {11, "11th"}, {12, "12th"}, {13, "13th"}, {21, "21st"},
                                                          {22, "22nd"}, {112, "112th"}, {101, "101st"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(ordinal(n), text);
}

TEST(JournalPreview, counts_the_most_recent_earlier_look_alikes) {
    TradeDb store;
    // Builds a trade that matches the journalled one unless an argument says otherwise. The minute
    // is padded to two digits to keep the time readable, and date is set together with entry_time.
    auto look_alike = [](int minute, double net, const char* symbol = "ES", const char* side = "BUY",
                         const char* setup = "Breakout", const char* account = "a") {
        Trade trade = trade_at("", "", net, account);
        trade.entry_time = "2024-03-04 10:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) + ":00";
        trade.date = trade.entry_time;
        trade.symbol = symbol;
        trade.side = side;
        trade.setup = setup;
        return trade;
    };
    // Symbol and side are written differently from the look-alikes on purpose: "es " has to match
    // ES, and "long" has to match BUY. The stored setup "x" must give way to the one in the
    // answers.
    Trade journalled = look_alike(30, 5, "es ", "long", "x");
    std::int64_t row = store.add(journalled);
    JournalAnswers answers{" Breakout ", "yes", "calm", {}, true};
    // Loads the trades again on each call and holds answers by reference, so trades added and
    // answers changed later are seen.
    auto preview = [&](const char* account = "all") {
        return build_journal_preview(load_trades(store.db(), load_settings(store.db()).value()).value(), account, row, answers);
    };
    for (int m = 0; m < 4; ++m) store.add(look_alike(m, m % 2 ? -10 : 20));
    // From here on each trade misses on one point: symbol, side, the case of the setup, or time.
    store.add(look_alike(5, 1, "NQ"));
    store.add(look_alike(6, 1, "ES", "Sell"));
    store.add(look_alike(7, 1, "ES", "Buy", "breakout"));
    store.add(look_alike(40, 1));                         // later
    store.add(look_alike(30, 1));                         // same time, larger row: later
    // With quantity and entry gone as well, the result cannot be worked out from the prices, so
    // the trade must not count.
    Trade unresolved = look_alike(8, 1);
    unresolved.net_pnl.reset();
    unresolved.qty.reset();
    unresolved.entry.reset();
    store.add(unresolved);
    // Four matches so far, one short of the five that make a comparison; the grade does not depend
    // on them.
    EXPECT_EQ(preview()["similar"], nullptr);
    EXPECT_EQ(dump_json(preview()["grade"]), R"({"level":5,"score":100,"provisional":false,"hint":"Clean execution"})");

    // The fifth match. The total is 20 - 10 + 20 - 10 + 3 = 23.
    store.add(look_alike(9, 3, "ES", "Buy", "Breakout", "b"));
    EXPECT_EQ(dump_json(preview()["similar"]), R"({"count":5,"wins":3,"losses":2,"breakeven":0,"pnl":23.0,)"
                                               R"("symbol":"es","side":"Long","setup":"Breakout"})");
    // The fifth match belongs to account "b", so "a" alone falls back to four.
    EXPECT_EQ(preview("a")["similar"], nullptr);

    // Makes twelve matches in all. The latest ten are kept, which drops minutes 0 and 1.
    for (int m = 10; m < 17; ++m) store.add(look_alike(m, 0));
    Json twelve = preview()["similar"];
    EXPECT_EQ(twelve["count"], 10);
    EXPECT_EQ(twelve["pnl"], 20 - 10 + 3.0);  // minutes 2, 3 and 9, and the seven breakeven trades
    EXPECT_EQ(twelve["breakeven"], 7);

    // A blank setup gives nothing to compare by, however many trades would fit otherwise.
    answers.setup = " ";
    EXPECT_EQ(preview()["similar"], nullptr);
    EXPECT_EQ(build_journal_preview({}, "all", 999, answers)["similar"], nullptr);
}

TEST(JournalSession, broken_account_rules_become_flags) {
    TradeDb store;
    Rule limit = default_account_rule();
    limit.kind = "maxLossPerTrade";
    limit.limit = 50;
    ASSERT_TRUE(save_account_rule(store.db(), "a", "maxLossPerTrade", limit, true, at("2024-03-04 08:00:00")));
    limit.kind = "dailyLossLimit";
    limit.limit = 100;
    ASSERT_TRUE(save_account_rule(store.db(), "a", "dailyLossLimit", limit, true, at("2024-03-04 08:00:00")));
    // 80 is over the 50 allowed per trade but within the 100 per day. The next loss of 30 is fine
    // by itself and takes the day to 110, so the daily limit is flagged on the second trade.
    store.add(trade_at("2024-03-04 09:00:00", "2024-03-04 09:10:00", -80));
    store.add(trade_at("2024-03-04 11:00:00", "2024-03-04 11:10:00", -30));
    auto session = journal_session(store.db(), "a", "2024-03-04", true, at("2024-03-10 12:00:00"));
    ASSERT_TRUE(session) << session.error().display();
    EXPECT_EQ(flags_of((*session)["trades"][0]["flags"]), "Broke a rule: Max loss per trade; ");
    EXPECT_EQ(flags_of((*session)["trades"][1]["flags"]), "Broke a rule: Daily loss limit; ");
    EXPECT_EQ(flags_of((*session)["flags"]), "Broke a rule: Daily loss limit; ");
    // The scores are added by journal_session, not by build_journal_session, and are null when the
    // date cannot be read.
    EXPECT_EQ((*session)["scores"]["window"], 30);
    EXPECT_EQ(journal_session(store.db(), "a", "2024-3-4", true, at("2024-03-10 12:00:00"))->at("scores"), nullptr);
}

TEST(JournalCards, each_card_is_the_trades_entry_of_its_own_days_session) {
    TradeDb store;
    Rule limit = default_account_rule();
    limit.kind = "maxLossPerTrade";
    limit.limit = 50;
    ASSERT_TRUE(save_account_rule(store.db(), "a", "maxLossPerTrade", limit, true, at("2024-03-01 08:00:00")));
    // Four trades on one day (a loss streak, a re-entry, a broken rule), two accounts, days either side.
    std::int64_t first = store.add(trade_at("2024-03-04 09:00:00", "2024-03-04 09:10:00", -80));
    Trade journalled = trade_at("2024-03-04 09:12:00", "2024-03-04 09:30:00", -20);
    journalled.plan_followed = "partly";
    journalled.mistakes = {"moved-stop"};
    std::int64_t second = store.add(journalled);
    std::int64_t other_account = store.add(trade_at("2024-03-04 09:31:00", "2024-03-04 09:33:00", -5, "b"));
    // In account "a" the last loss closed at 09:30, 5 minutes earlier; across all accounts it is
    // the one from "b" at 09:33. The chosen account therefore changes this trade's card.
    Trade fourth = trade_at("2024-03-04 09:35:00", "2024-03-04 09:50:00", 40);
    fourth.plan_followed = "yes";
    fourth.mindset = "calm";
    std::int64_t fourth_row = store.add(fourth);
    std::int64_t earlier = store.add(trade_at("2024-03-01 15:00:00", "", 12));
    Trade today = trade_at("2024-03-10 10:00:00", "", 7);
    today.plan_followed = "yes";
    std::int64_t today_row = store.add(today);
    const NaiveDateTime now = at("2024-03-10 12:00:00");

    // The rows are out of time order, repeated, from another account or unknown (999 and -1).
    // Replies must keep the order and length of the request, with null for a trade outside the
    // chosen account.
    const struct {
        const char* account;
        std::vector<std::int64_t> rows;
    } cases[] = {
        {"all", {fourth_row, first, earlier, other_account, second, today_row}},
        {"a", {other_account, second, 999, first, second, -1}},
        {"b", {first, other_account}},
        {"all", {}},
    };
    for (const auto& c : cases) {
        for (bool mindset_on : {true, false}) {
            auto cards = journal_cards(store.db(), c.account, c.rows, mindset_on, now);
            ASSERT_TRUE(cards) << cards.error().display();
            // Fatal, because the loop below indexes the cards by position.
            ASSERT_EQ(cards->size(), c.rows.size()) << c.account;
            for (std::size_t i = 0; i < c.rows.size(); ++i) {
                // What the day's own session says of the trade, or null when it is not in that session.
                Json expected = nullptr;
                auto trades = load_trades(store.db(), load_settings(store.db()).value()).value();
                // Finds the day of the asked trade in order to build its full session. An unknown
                // id matches nothing and leaves the expected value null.
                for (const Trade& trade : trades) {
                    if (trade.row_index != c.rows[i] || trade.date.empty()) continue;
                    auto session = journal_session(store.db(), c.account, trade.date.substr(0, 10), mindset_on, now);
                    ASSERT_TRUE(session) << session.error().display();
                    for (const Json& row : (*session)["trades"])
                        if (row["rowIndex"] == c.rows[i]) expected = row;
                }
                EXPECT_EQ(dump_json((*cards)[i]), dump_json(expected)) << c.account << " row " << c.rows[i] << " " << mindset_on;
            }
        }
    }
    // The entries carry the day's flags and the trade's grade, as the session does; the trades are read
    // once for every asked trade of every day.
    Result<Json> cards = Json();
    // Three trades on two days must be served from a single read, so the cards may not load the
    // trades again for each day.
    EXPECT_EQ(count_trade_reads(store, [&] {
                  cards = journal_cards(store.db(), "a", std::vector<std::int64_t>{first, fourth_row, earlier}, true, now);
              }),
              1);
    ASSERT_TRUE(cards) << cards.error().display();
    EXPECT_EQ(flags_of((*cards)[0]["flags"]), "Broke a rule: Max loss per trade; ");
    EXPECT_EQ((*cards)[1]["grade"]["level"], 5);
    EXPECT_EQ(flags_of((*cards)[1]["flags"]), "5 min after a loss; ");
}

TEST(JournalCards, refuses_long_lists_and_account_ids) {
    TradeDb store;
    store.add(trade_at("2024-03-04 09:00:00", "", 10));
    const NaiveDateTime now = at("2024-03-10 12:00:00");
    // Turns an unexpected answer into text as well, so a request that should have been refused
    // shows up as a readable mismatch and error() is not called on a success.
    auto refusal = [](const Result<Json>& reply) { return reply ? "answered " + dump_json(*reply).substr(0, 20) : reply.error().display(); };
    // The same id repeated up to the limit: repeats are answered one by one and count towards the
    // limit, so one more is refused.
    std::vector<std::int64_t> most(MAX_JOURNAL_CARDS, 1);
    EXPECT_EQ(journal_cards(store.db(), "all", most, true, now)->size(), MAX_JOURNAL_CARDS);
    most.push_back(1);
    EXPECT_EQ(refusal(journal_cards(store.db(), "all", most, true, now)), "Ask for at most 200 trades at a time");
    EXPECT_EQ(refusal(journal_cards(store.db(), std::string(MAX_ACCOUNT_ID_BYTES + 1, 'a'), std::vector<std::int64_t>{1}, true, now)),
              "Invalid account");
}

TEST(DayStory, tells_a_day_from_its_trades) {
    TradeDb store;
    Trade loss = trade_at("2024-03-05 10:00:00", "2024-03-05 10:00:00", -20);
    // The same tag twice on one trade must count once, both in the trades and in the loss.
    loss.mistakes = {"chased-entry", "chased-entry"};
    loss.plan_followed = "partly";
    store.add(loss);
    // Entered 5 min 59 s after the loss closed, which still counts as a quick re-entry.
    Trade quick = trade_at("2024-03-05 10:05:59", "2024-03-05 10:30:00", 60);
    quick.plan_followed = "yes";
    quick.mindset = "calm";
    std::int64_t quick_row = store.add(quick);
    // Follows a win, so its short gap of 6 minutes is no re-entry after a loss.
    store.add(trade_at("2024-03-05 10:36:00", "", 60));  // an equal win later: the earlier stays best
    Trade tilted = trade_at("2024-03-05 11:00:00", "", -1);
    tilted.mindset = "tilted";
    tilted.plan_followed = "no";
    store.add(tilted);
    auto trades = load_trades(store.db(), load_settings(store.db()).value()).value();
    Json story = build_day_story(trades, "2024-03-05", {{"chased-entry", "Chased entry"}});
    // -20 + 60 + 60 - 1.
    EXPECT_EQ(story["pnl"], 99.0);
    EXPECT_EQ(story["outcome"], "win");
    EXPECT_EQ(story["bestTrade"]["rowIndex"], quick_row);
    EXPECT_EQ(story["bestTrade"]["time"], "10:05");
    EXPECT_EQ(story["bestTrade"]["exitTime"], "10:30");
    EXPECT_EQ(story["bestExecution"]["rowIndex"], quick_row);
    EXPECT_EQ(story["bestExecution"]["level"], 5);
    EXPECT_EQ(dump_json(story["costliestMistake"]), R"({"tag":"chased-entry","pnl":-20.0,"trades":1,"label":"Chased entry"})");
    // Only the trade with a followed plan and a calm mindset is clean, and the 10:36 trade has no
    // answers, which leaves three journalled.
    EXPECT_EQ(story["clean"], 1);
    EXPECT_EQ(story["journalled"], 3);
    EXPECT_EQ(story["quickReentries"], 1);
    EXPECT_EQ(story["impulsive"], 1);
    // A readable day without trades still gives a whole story, with zero sums and null averages
    // because there is nothing to divide by. An unreadable date gives null instead.
    EXPECT_EQ(dump_json(build_day_story(trades, "2024-03-06", {})),
              R"({"period":"daily","trades":[],"pnl":0.0,"outcome":"breakeven","bestExecution":null,"bestTrade":null,)"
              R"("costliestMistake":null,"clean":0,"journalled":0,"quickReentries":0,"impulsive":0,)"
              R"("won":0.0,"lost":0.0,"avgWin":null,"avgLoss":null,"avgTrade":null})");
    EXPECT_EQ(build_day_story(trades, "2024-3-5", {}), nullptr);
}
