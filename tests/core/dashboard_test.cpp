// The dashboard reply on a real database: the filter reader, the date ranges, the view's trades and
// the members built from them.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "dashboard_reply.h"
#include "quillmark/dashboard.h"
#include "trades_fixture.h"

namespace quillmark {
namespace {

using testing::TradeDb;

// Puts the one time text into both date and entry_time, so the two agree in these trades. Leaving
// out setup stores an empty one, and the reply counts such a trade as untagged.
Trade trade_on(std::string account, std::string time, std::string symbol, std::string side, double net,
               std::string setup = "") {
    Trade t;
    t.date = time;
    t.entry_time = time;
    t.symbol = std::move(symbol);
    t.side = std::move(side);
    t.net_pnl = net;
    t.account = std::move(account);
    t.setup = std::move(setup);
    return t;
}

// The parsed value is dereferenced without a check, so the text must be a date and time that
// parse_datetime_any accepts.
NaiveDateTime at(const char* text) { return *parse_datetime_any(text); }

// Two accounts: "A" named Alpha with a starting balance of 1000, "B" unnamed without a balance.
struct FiveTrades {
    TradeDb store;
    // Row indexes in the order of insertion, which is not the order of time: rows[4] is the oldest
    // trade, from February.
    std::int64_t rows[5];
    // The amounts are 100 - 40 + 60 = 120 for A and 25 + 0 = 25 for B, so 145 together. The texts
    // are uneven on purpose for the checks below: " Breakout " must group with "Breakout", and
    // "SELL " must come out as Short. Changing a row here moves the numbers expected in several
    // tests.
    FiveTrades() {
        rows[0] = store.add(trade_on("A", "2026-03-02 09:30:00", "ES", "Long", 100, "Breakout"));
        rows[1] = store.add(trade_on("A", "2026-03-10 10:00:00", "NQ", "Short", -40, " Breakout "));
        rows[2] = store.add(trade_on("B", "2026-03-10 09:05:00", "ES", "buy", 25));
        rows[3] = store.add(trade_on("B", "2026-03-12 14:00:00", "CL", "SELL ", 0, "Fade"));
        rows[4] = store.add(trade_on("A", "2026-02-20 11:00:00", "ES", "Long", 60, "Fade"));
        EXPECT_TRUE(store.db().execute("INSERT INTO accounts(account_id,name) VALUES ('A','Alpha'),('B',NULL)"));
        EXPECT_TRUE(store.db().execute("INSERT INTO account_balances(account_id,starting_balance,updated) VALUES ('A',1000,'2026-01-01')"));
    }
    // A null account means no selector, and a null filter means no filter is passed, which is
    // different from passing an empty one. Any other filter must be readable, since its result is
    // dereferenced. A refused reply is recorded as a failure and comes back as a null Json.
    Json reply(const char* account, const Json& filter, const char* now = "2026-03-12 15:00:00") {
        std::optional<DashboardFilter> read;
        if (!filter.is_null()) read = *read_dashboard_filter(filter);
        auto result = quillmark::testing::parsed_dashboard_reply(store.db(), account ? std::optional<std::string>(account) : std::nullopt, read,
                                      at(now));
        EXPECT_TRUE(result) << (result ? "" : result.error().display());
        return result ? *result : Json();
    }
};

// The members in the order the reply writes them. They are compared as a vector, so a member
// added, dropped or moved in the reply has to be changed here at the same position.
const std::vector<std::string> REPLY_MEMBERS{
    "winRate",       "stats",         "statsRaw",       "analytics",       "calendarTrades", "dayOutcomes",
    "dailyTrades",   "reviewTrades",  "breakdowns",     "strategyStats",   "journalData",    "charts",
    "calendarWeeks", "weekGroups",    "strategySummary", "strategyOverview", "insights",     "strategies",
    "accounts",      "selectedAccount", "calendarDays", "balance",         "drawdown",       "rCoverage",
    "journalTags",   "process",       "reviewInsight",  "mistakeCost",     "tradingScore",   "timeSession",
    "symbols",       "streaks",       "habitStreaks",   "direction",       "scoreTrends",    "scores",
    "recentTrades",  "strategyOptions", "journalStatus", "strategyDetails", "strategyPage",  "filter",
    "contextTags",   "exitReasons",   "settings"};

// Keeps the order in which the object hands out its items, so comparing two of these lists checks
// the order of the members as well as their presence.
std::vector<std::string> member_names(const Json& object) {
    std::vector<std::string> names;
    for (const auto& [key, value] : object.items()) names.push_back(key);
    return names;
}

TEST(DashboardReply, every_member_comes_in_its_place_whatever_the_selector_and_filter) {
    FiveTrades fx;
    // A database with no trades and no accounts must still give the full set of members, with
    // "all" selected and an empty account list.
    TradeDb empty;
    auto none = quillmark::testing::parsed_dashboard_reply(empty.db(), std::nullopt, std::nullopt, at("2026-03-12 15:00:00"));
    ASSERT_TRUE(none);
    EXPECT_EQ(member_names(*none), REPLY_MEMBERS);
    EXPECT_EQ((*none)["selectedAccount"], "all");
    EXPECT_EQ((*none)["accounts"], Json::array());
    // The custom range ends on 2 January, before the oldest trade of 20 February, so it matches
    // nothing. Together with the unknown account "nobody" it shows that an empty view drops no
    // member.
    for (const Json& filter : {Json(nullptr), Json::parse(R"({"range":"month","strategies":["Fade"]})"),
                               Json::parse(R"({"range":"custom","start":"2026-01-01","end":"2026-01-02"})")})
        for (const char* account : {"A", "nobody", (const char*)nullptr})
            EXPECT_EQ(member_names(fx.reply(account, filter)), REPLY_MEMBERS) << filter.dump();
}

TEST(DashboardReply, whole_view_of_every_account) {
    FiveTrades fx;
    Json r = fx.reply(nullptr, nullptr);
    // These members are inserted as a format argument, so their braces stay single, while the
    // braces of the format string below have to be doubled.
    EXPECT_EQ(r["selectedAccount"], "all");
    // Each account object ends with its currency, time zone and cost members (defaults here).
    const char* extras = R"("currency":"USD","fileTimezone":"local","commissionPerContract":null,"commissionPerRoot":{},
        "commissionsSkipped":false,"pointValues":{},"tradesBeforeCommissions":0,"tradesWithRateCommissions":0)";
    // B has a NULL name and so shows its id as its name. Its starting balance is null rather than
    // 0, which keeps an unknown balance apart from an empty one.
    EXPECT_EQ(r["accounts"],
              Json::parse(fmt::format(R"([{{"id":"A","name":"Alpha","tradeCount":3,"startingBalance":1000.0,{0}}},
                                          {{"id":"B","name":"B","tradeCount":2,"startingBalance":null,{0}}}])",
                                      extras)));
    // Net profit is 100 - 40 + 25 + 0 + 60 = 145. B has no starting balance, so B is listed as
    // missing and both equity figures are null instead of being built on A's 1000 alone. With no
    // range start there is nothing earlier to count, hence a prior P&L of 0.
    EXPECT_EQ(r["balance"], Json::parse(R"({"startingBalance":null,"includedAccounts":["A","B"],
        "missingAccounts":[{"id":"B","name":"B"}],"priorPnl":0.0,"equityStart":null,"netProfit":145.0,
        "currentEquity":null,"asOf":"2026-03-12","rangeEndsBeforeToday":false,"legacy":null})"));
    EXPECT_EQ(r["filter"], Json::parse(R"({"range":"all","start":null,"end":null,"label":"All time","strategies":[],
        "active":false,"timeActive":false,"strategyActive":false,"matchedTrades":5,"accountTrades":5,
        "today":"2026-03-12"})"));

    std::vector<std::int64_t> recent;
    for (const auto& row : r["recentTrades"]) recent.push_back(row["rowIndex"]);
    // Newest first by entry time, not by insertion: 12 March, then 10 March at 10:00 before 09:05,
    // then 2 March, then 20 February.
    EXPECT_EQ(recent, (std::vector<std::int64_t>{fx.rows[3], fx.rows[1], fx.rows[2], fx.rows[0], fx.rows[4]}));
    Json first = r["recentTrades"][0];
    // The stored "SELL " is reported as Short, and a net of exactly 0 is a breakeven, neither a
    // win nor a loss.
    EXPECT_EQ(first, Json::parse(fmt::format(R"({{"rowIndex":{},"date":"2026-03-12","timestamp":"2026-03-12 14:00:00",
        "symbol":"CL","side":"Short","pnl":0.0,"outcome":"breakeven","accountId":"B","setup":"Fade","time":"14:00",
        "realizedR":null,"journalled":false,"execution":null}})", fx.rows[3])));

    EXPECT_EQ(member_names(r["calendarDays"]),
              (std::vector<std::string>{"2026-02-20", "2026-03-02", "2026-03-10", "2026-03-12"}));
    // The day spans both accounts: -40 from A and 25 from B give -15. One win in two resolved
    // trades is 50 percent, yet the day's outcome is a loss because it follows the sum.
    EXPECT_EQ(r["calendarDays"]["2026-03-10"], Json::parse(R"({"pnl":-15.0,"trades":2,"resolved":2,"wins":1,
        "losses":1,"breakeven":0,"winRate":50.0,"journalled":0,"outcome":"loss"})"));

    const Json& charts = r["charts"];
    EXPECT_EQ(member_names(charts), (std::vector<std::string>{"pnl", "equity", "today", "weekly", "monthly", "sparks",
                                                              "monthlyBars", "returnPercent", "tradePnl",
                                                              "tradeEquity"}));
    // Both equity curves are empty because the view has no equity to start from while B's balance
    // is missing.
    EXPECT_EQ(charts["equity"], Json::array());
    EXPECT_EQ(charts["tradeEquity"], Json::array());
    // The daily P&L curve has no start point, so index 2 is the third trading day. It is
    // cumulative: 60, then 160, then 160 - 15 = 145.
    EXPECT_EQ(charts["pnl"][2]["x"], "2026-03-10");
    EXPECT_EQ(charts["pnl"][2]["y"], 145.0);
    EXPECT_EQ(charts["pnl"][2]["day"], r["calendarDays"]["2026-03-10"]);
    // February holds the one trade of 60; March adds 100, -40, 25 and 0 to 85.
    EXPECT_EQ(charts["monthlyBars"], Json::parse(R"({"2026-02":60.0,"2026-03":85.0})"));
    // Today is 12 March, with the single CL trade, so the curve is the start point and that trade.
    EXPECT_EQ(charts["today"].size(), 2u);
    EXPECT_EQ(charts["today"][0], Json::parse(R"({"x":"Start","y":0,"start":true})"));
    EXPECT_EQ(charts["today"][1]["x"], "CL 14:00");
    EXPECT_EQ(charts["tradePnl"][0], Json::parse(R"({"x":"Start","date":"2026-02-20","y":0.0,"start":true})"));
    // Unlike the daily curve, this one begins with a start point at 0, so index 5 is the fifth and
    // last trade and shows the full 145.
    EXPECT_EQ(charts["tradePnl"][5]["y"], 145.0);
    EXPECT_EQ(r["weekGroups"].size(), 4u);  // the weeks without entries share the empty name
    // 1 March 2026 is a Sunday, so with weeks from Monday the 9th to the 15th is the third week
    // the month touches. Its trades are two on the 10th and one on the 12th.
    EXPECT_EQ(r["calendarWeeks"]["2026-03:3"]["days"], Json::parse(R"(["2026-03-10","2026-03-12"])"));
    EXPECT_EQ(r["calendarWeeks"]["2026-03:3"]["tradeCount"], 3);

    for (const auto& row : r["dailyTrades"]["2026-03-10"]) EXPECT_EQ(row["accountId"], row["account"]);
    // The padded " Breakout " is counted with "Breakout", which gives two trades and no second
    // entry. The one trade stored without a setup is counted apart as untagged.
    EXPECT_EQ(r["strategyOptions"], Json::parse(R"({"strategies":[{"name":"Breakout","trades":2,"color":"","defined":false},
        {"name":"Fade","trades":2,"color":"","defined":false}],"untagged":1,"untaggedValue":"__untagged__"})"));
    EXPECT_EQ(r["rCoverage"], Json::parse(R"({"withR":0,"total":5})"));
}

TEST(DashboardReply, month_of_one_account_counts_the_trades_before_it_toward_the_equity) {
    FiveTrades fx;
    Json r = fx.reply("A", Json::parse(R"({"range":"month"})"));
    EXPECT_EQ(r["selectedAccount"], "A");
    // The account list keeps A's full count of 3 although the month matches two trades; the filter
    // does not narrow it.
    EXPECT_EQ(r["accounts"][0]["tradeCount"], 3);
    // The February trade of 60 lies before the range and is added to the balance: 1000 + 60 = 1060
    // at the start. March brings 100 - 40 = 60, so the current equity is 1120.
    EXPECT_EQ(r["balance"], Json::parse(R"({"startingBalance":1000.0,"includedAccounts":["A"],"missingAccounts":[],
        "priorPnl":60.0,"equityStart":1060.0,"netProfit":60.0,"currentEquity":1120.0,"asOf":"2026-03-12",
        "rangeEndsBeforeToday":false,"legacy":null})"));
    EXPECT_EQ(r["filter"]["label"], "March 2026");
    EXPECT_EQ(r["filter"]["matchedTrades"], 2);
    EXPECT_EQ(r["filter"]["accountTrades"], 3);
    // With a range, the start point carries the range's first day, 1 March, not the day of the
    // first trade, 2 March.
    EXPECT_EQ(r["charts"]["tradeEquity"][0], Json::parse(R"({"x":"Start","date":"2026-03-01","y":1060.0,"start":true})"));
    EXPECT_EQ(r["charts"]["equity"][0], Json::parse(R"({"x":"2026-03-01","y":1060.0,"start":true})"));
    // The return is measured against the equity at the start of the range, 1060, not against the
    // starting balance of 1000: about 5.66 percent.
    EXPECT_EQ(r["charts"]["returnPercent"], 60.0 / 1060.0 * 100.0);
    // The trade of 12 March belongs to B, so A has none today and the curve becomes a flat line
    // from Start to End.
    EXPECT_EQ(r["charts"]["today"], Json::parse(R"([{"x":"Start","y":0,"start":true},{"x":"End","y":0,"start":true}])"));
}

// Amounts only another program writes (from 10^27 on) add exactly as every amount does, so the net
// profit and the month's bar read one sum, however the trades fall into days.
TEST(DashboardReply, net_profit_and_the_month_bar_agree_for_amounts_past_ten_to_the_twenty_seven) {
    TradeDb store;
    // The first two amounts cancel within one day; the rest add to 2.5e28 + 0.99e28 + 1e28 =
    // 4.49e28. Doubles added trade by trade or day by day can round differently in the last digit,
    // which the exact comparisons below would show.
    const struct {
        const char* time;
        double net;
    } trades[] = {{"2026-03-02 09:30:00", -1e28}, {"2026-03-02 10:30:00", 1e28}, {"2026-03-03 09:30:00", 2.5e28},
                  {"2026-03-04 09:30:00", 9.9e27},  {"2026-03-05 09:30:00", 1e28}};
    for (const auto& t : trades) store.add(trade_on("A", t.time, "ES", "Long", t.net));
    auto reply = quillmark::testing::parsed_dashboard_reply(store.db(), std::nullopt, std::nullopt, at("2026-03-12 15:00:00"));
    ASSERT_TRUE(reply) << reply.error().display();
    EXPECT_EQ((*reply)["balance"]["netProfit"], 4.49e28);
    EXPECT_EQ((*reply)["charts"]["monthlyBars"], Json::parse(R"({"2026-03":4.49e28})"));
}

TEST(DashboardReply, custom_range_and_strategy_filter_narrow_the_view) {
    FiveTrades fx;
    // The spaces around the start date are dropped, and the filter in the reply shows the trimmed
    // date. A range of a single day is labelled with that one date.
    Json custom = fx.reply(nullptr, Json::parse(R"({"range":"custom","start":" 2026-03-10 ","end":"2026-03-10"})"));
    EXPECT_EQ(custom["filter"]["label"], "10 Mar 2026");
    EXPECT_EQ(custom["filter"]["start"], "2026-03-10");
    EXPECT_EQ(custom["filter"]["matchedTrades"], 2);
    // What came before 10 March in both accounts: 100 on 2 March and 60 on 20 February.
    EXPECT_EQ(custom["balance"]["priorPnl"], 100.0 + 60.0);
    // The balance is stated as of the range's last day, not today, and the flag after it says so
    // because today is 12 March.
    EXPECT_EQ(custom["balance"]["asOf"], "2026-03-10");
    EXPECT_EQ(custom["balance"]["rangeEndsBeforeToday"], true);

    // The names are trimmed before they are compared, so the second one is a duplicate and is
    // dropped, as is the blank one. The filter is active through its strategies alone, with no
    // time range.
    Json picked = fx.reply(nullptr, Json::parse(R"({"strategies":["Breakout"," Breakout ",""]})"));
    EXPECT_EQ(picked["filter"]["strategies"], Json::parse(R"(["Breakout"])"));
    EXPECT_EQ(picked["filter"]["active"], true);
    EXPECT_EQ(picked["filter"]["timeActive"], false);
    EXPECT_EQ(picked["filter"]["matchedTrades"], 2);
    ASSERT_EQ(picked["strategyOverview"].size(), 1u);
    EXPECT_EQ(picked["strategyOverview"][0]["name"], "Breakout");

    // The marker "__untagged__" selects trades without a setup: one of those and two Fade trades
    // make 3.
    Json untagged = fx.reply(nullptr, Json::parse(R"({"strategies":["__untagged__","Fade"]})"));
    EXPECT_EQ(untagged["filter"]["matchedTrades"], 3);
    std::vector<std::string> names;
    for (const auto& row : untagged["strategyOverview"]) names.push_back(row["name"]);
    // Sorted so that the check depends on which rows are present, not on the order of the
    // overview.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"(untagged)", "Fade"}));
}

TEST(DashboardReply, trading_day_start_moves_evening_trades_to_the_next_day) {
    TradeDb store;
    // The setting is stored as JSON text, so the quotes are part of the value.
    store.set_setting("tradingDayStart", R"("18:00")");
    auto row = store.add(trade_on("A", "2026-03-12 19:00:00", "ES", "Long", 10));
    // Both the trade at 19:00 and the clock at 19:30 are past the 18:00 start, so both count to
    // Friday the 13th. If just one of them moved, the day range would miss the trade.
    auto r = quillmark::testing::parsed_dashboard_reply(store.db(), std::nullopt, *read_dashboard_filter(Json::parse(R"({"range":"day"})")),
                             at("2026-03-12 19:30:00"));
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["filter"]["label"], "Today, Fri 13 Mar 2026");
    EXPECT_EQ((*r)["filter"]["today"], "2026-03-13");
    ASSERT_EQ((*r)["recentTrades"].size(), 1u);
    EXPECT_EQ((*r)["recentTrades"][0]["rowIndex"], row);
    EXPECT_EQ((*r)["recentTrades"][0]["date"], "2026-03-13");
    // The chart label keeps the clock time of the entry; the trading day changes the date alone.
    EXPECT_EQ((*r)["charts"]["today"][1]["x"], "ES 19:00");
}

TEST(DashboardReply, unnamed_accounts_with_uuid_ids_are_numbered_in_id_order) {
    TradeDb store;
    const char* first = "0b3a2f1c-1111-4c2d-9e8f-0123456789ab";
    const char* second = "9f00aa11-2222-4c2d-9e8f-0123456789ab";
    const char* named = "5f00aa11-3333-4c2d-9e8f-0123456789ab";
    // Added out of id order, so the expected numbering cannot come from the order of insertion.
    // Two of the ids, the first and the plain one, get no row in accounts and are known from their
    // trades alone.
    for (const char* id : {second, first, named, "plain-id", ""}) store.add(trade_on(id, "2026-03-02 09:30:00", "ES", "Long", 1));
    ASSERT_TRUE(store.db().execute("INSERT INTO accounts(account_id,name) VALUES (?1,'Swing'),(?2,'   ')",
                                   {std::string(named), std::string(second)}));
    auto r = quillmark::testing::parsed_dashboard_reply(store.db(), std::nullopt, std::nullopt, at("2026-03-12 15:00:00"));
    ASSERT_TRUE(r);
    std::vector<std::pair<std::string, std::string>> accounts;
    for (const auto& a : (*r)["accounts"]) accounts.emplace_back(a["id"], a["name"]);
    // The named account between the two unnamed ones uses up no number, so they become 1 and 2. A
    // name of spaces counts as no name, an id that is not a UUID is shown as it is, and the empty
    // id reads "Unassigned".
    EXPECT_EQ(accounts, (std::vector<std::pair<std::string, std::string>>{
                            {"", "Unassigned"}, {first, "Account 1"}, {named, "Swing"}, {second, "Account 2"},
                            {"plain-id", "plain-id"}}));
}

TEST(DashboardReply, loads_the_trades_once_per_call) {
    FiveTrades fx;
    // The fixture is built before the counted call, so its own work stays out of the count.
    int reads = testing::count_trade_reads(fx.store, [&] { fx.reply(nullptr, Json::parse(R"({"range":"week"})")); });
    EXPECT_EQ(reads, 1);
}

TEST(DashboardFilterReader, forms_and_refusals) {
    struct Case {
        const char* json;
        const char* error;  // null when the filter reads
        // The default lets the first case, an empty object, expect the All range; refused filters
        // never compare it.
        DashboardRange range = DashboardRange::All;
    };
    // A filter reads as an object, where unknown members are ignored, or as an array giving range,
    // start, end, strategies and confluence view by position. A short array leaves the rest at
    // their defaults, and a sixth element is refused. A range may also be written as an object
    // with one name and null.
    const Case cases[] = {
        {R"({})", nullptr},
        {R"({"range":"3m"})", nullptr, DashboardRange::ThreeMonths},
        {R"({"range":"threeMonths","other":5})", nullptr, DashboardRange::ThreeMonths},
        {R"({"range":{"week":null}})", nullptr, DashboardRange::Week},
        {R"(["custom","2026-01-01","2026-01-02",["A"],{"strategy":"A","confluences":["x"]}])", nullptr,
         DashboardRange::Custom},
        {R"(["day"])", nullptr, DashboardRange::Day},
        {R"({"range":"year"})",
         "unknown variant `year`, expected one of `all`, `day`, `week`, `month`, `3m`, `threeMonths`, `custom`"},
        {R"({"range":{"week":1}})", "invalid type: integer `1`, expected unit variant"},
        {R"({"range":{"week":null,"day":null}})", "invalid type: map, expected enum DashboardRange"},
        {R"({"range":5})", "invalid type: integer `5`, expected enum DashboardRange"},
        {R"("all")", "invalid type: string \"all\", expected struct DashboardFilter"},
        {R"(7)", "invalid type: integer `7`, expected struct DashboardFilter"},
        {R"(["all",null,null,[],null,1])", "invalid length 6, expected fewer elements in array"},
        {R"({"confluenceView":"x"})", "invalid type: string \"x\", expected struct ConfluenceView"},
        {R"({"strategies":"A"})", "invalid type: string \"A\", expected a sequence"},
        {R"({"start":3})", "invalid type: integer `3`, expected a string"},
    };
    for (const Case& c : cases) {
        auto filter = read_dashboard_filter(Json::parse(c.json));
        if (c.error) {
            EXPECT_FALSE(filter) << c.json;
            // EXPECT_FALSE lets the test go on, so this condition keeps error() from being asked
            // of a filter that was read after all.
            if (!filter) EXPECT_EQ(filter.error(), c.error) << c.json;
        } else {
            ASSERT_TRUE(filter) << c.json << ": " << filter.error();
            EXPECT_EQ(filter->range, c.range) << c.json;
        }
    }
}

TEST(DashboardRanges, resolve_compare_and_name) {
    struct Case {
        const char* filter;
        const char* today;
        const char* first;  // null for no range
        const char* last;
        const char* previous_first;
        const char* previous_last;
        const char* label;
    };
    // Week, month and three months run to the end of their calendar period, not to today: 10
    // February 2024 gives the 29th. The previous range ends the day before: a calendar range takes
    // the period before it, a custom one the same number of days, so 30 December to 2 January
    // (four days) is compared with 26 to 29 December.
    const Case cases[] = {
        {R"({})", "2026-12-13", nullptr, nullptr, nullptr, nullptr, "All time"},
        {R"({"range":"day"})", "2026-12-12", "2026-12-12", "2026-12-12", "2026-12-11", "2026-12-11",
         "Today, Sat 12 Dec 2026"},
        {R"({"range":"week"})", "2026-12-13", "2026-12-07", "2026-12-13", "2026-11-30", "2026-12-06",
         "This week, 7 Dec – 13 Dec 2026"},
        {R"({"range":"week"})", "2026-12-07", "2026-12-07", "2026-12-13", "2026-11-30", "2026-12-06",
         "This week, 7 Dec – 13 Dec 2026"},
        {R"({"range":"month"})", "2024-02-10", "2024-02-01", "2024-02-29", "2024-01-01", "2024-01-31",
         "February 2024"},
        {R"({"range":"3m"})", "2027-01-31", "2026-11-01", "2027-01-31", "2026-08-01", "2026-10-31",
         "Nov – Jan 2027"},
        {R"({"range":"custom","start":"2026-03-10","end":"2026-03-12"})", "2026-12-13", "2026-03-10", "2026-03-12",
         "2026-03-07", "2026-03-09", "10 Mar – 12 Mar 2026"},
        {R"({"range":"custom","start":"2025-12-30","end":"2026-01-02"})", "2026-12-13", "2025-12-30", "2026-01-02",
         "2025-12-26", "2025-12-29", "30 Dec 2025 – 2 Jan 2026"},
    };
    for (const Case& c : cases) {
        auto filter = *read_dashboard_filter(Json::parse(c.filter));
        // Two layers: the outer result fails for a bad custom range, and the inner value is empty
        // when the filter sets no range.
        auto range = resolve_dashboard_range(filter, *parse_date(c.today));
        ASSERT_TRUE(range) << c.filter;
        auto previous = previous_dashboard_range(filter.range, *range);
        // Checked before the branch below because "All time" has a label although it has no dates.
        EXPECT_EQ(dashboard_range_label(filter.range, *range), c.label) << c.filter;
        if (!c.first) {
            EXPECT_FALSE(*range) << c.filter;
            EXPECT_FALSE(previous) << c.filter;
            // Without a range there are no dates to compare, and the lines below would dereference
            // an empty value.
            continue;
        }
        ASSERT_TRUE(*range && previous) << c.filter;
        EXPECT_EQ(format_date((*range)->first), c.first) << c.filter;
        EXPECT_EQ(format_date((*range)->second), c.last) << c.filter;
        EXPECT_EQ(format_date(previous->first), c.previous_first) << c.filter;
        EXPECT_EQ(format_date(previous->second), c.previous_last) << c.filter;
    }
}

TEST(DashboardRanges, custom_range_sentences) {
    struct Case {
        const char* filter;
        const char* error;
    };
    // The order of the checks shows here: missing start, missing end, invalid start, invalid end,
    // then their order. The fourth case has two bad dates and reports the start. A start of spaces
    // counts as missing.
    const Case cases[] = {
        {R"({"range":"custom"})", "Choose a start date for the custom range"},
        {R"({"range":"custom","start":"  ","end":"2026-03-01"})", "Choose a start date for the custom range"},
        {R"({"range":"custom","start":"2026-03-01"})", "Choose an end date for the custom range"},
        {R"({"range":"custom","start":"2026-02-30","end":"x"})", "The custom start date must be a valid date"},
        {R"({"range":"custom","start":"2026-03-01","end":"2026-02-30"})", "The custom end date must be a valid date"},
        {R"({"range":"custom","start":"2026-03-02","end":"2026-03-01"})",
         "Choose a start date on or before the end date"},
    };
    FiveTrades fx;
    for (const Case& c : cases) {
        // The filter itself reads, since its dates are still plain text at that point; the
        // sentence comes from the reply, where the range is resolved.
        auto reply = quillmark::testing::parsed_dashboard_reply(fx.store.db(), std::nullopt, *read_dashboard_filter(Json::parse(c.filter)),
                                     at("2026-03-12 15:00:00"));
        ASSERT_FALSE(reply) << c.filter;
        EXPECT_EQ(reply.error().display(), c.error) << c.filter;
    }
}

TEST(DashboardReply, period_words_follow_the_range) {
    auto words = [](DashboardRange range) { return dashboard_period_words(range, std::nullopt).dump(); };
    EXPECT_EQ(words(DashboardRange::All), R"({"current":"all time","previous":null,"unit":"period"})");
    EXPECT_EQ(words(DashboardRange::ThreeMonths),
              R"({"current":"the last 3 months","previous":"the 3 months before","unit":"period"})");
    // For a custom range the words for the current period are the dates themselves, so the span
    // has to be passed; the named ranges above do without it.
    auto span = std::make_pair(*parse_date("2026-12-07"), *parse_date("2026-12-13"));
    EXPECT_EQ(dashboard_period_words(DashboardRange::Custom, span)["current"], "7 Dec – 13 Dec 2026");
}

}  // namespace
}  // namespace quillmark
