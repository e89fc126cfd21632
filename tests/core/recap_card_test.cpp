// The recap card of a week or a month against the period before, on a real journal database.
#include <gtest/gtest.h>

#include "quillmark/accounts.h"
#include "quillmark/recap_view.h"
#include "quillmark/settings.h"
#include "quillmark/showcase.h"
#include "quillmark/trades.h"
#include "trades_fixture.h"

using namespace quillmark;
using quillmark::testing::sample_trade;
using quillmark::testing::TradeDb;

namespace {

// Noon keeps the moment well inside the named day. The parse result is dereferenced unchecked, so
// the argument must be a readable yyyy-mm-dd date.
NaiveDateTime at(const char* day) { return NaiveDateTime{*parse_date(day)} + std::chrono::hours(12); }

// One journal entry to be laid over a sample trade. The fields here are the ones the expected
// figures depend on; everything else stays as sample_trade gives it.
struct Row {
    const char* entry_time;
    double pnl;
    const char* plan;  // "" leaves the trade without journal content
    const char* mindset;
    // A tag may stand twice in one trade: the second trade of 3 March repeats its tag, yet the
    // card expects a count of 1, so mistakes are counted by trade and not by tag.
    std::vector<std::string> mistakes;
    // Without a stop a trade has no R. Just one row sets it, so rTotal and the best trade's
    // realizedR both come from that 100 winner.
    std::optional<double> stop;
};

// Two weeks of trades: the week of 3 March 2025 and the week before it.
void add_two_weeks(TradeDb& fixture) {
    // The earlier week nets -50 + 20 = -30. The later one nets 100 - 30 - 10 + 15 = 75, with two
    // winners of four (50%), losses of 40 averaging -20, and day totals of 70, -10 and 15, hence
    // two green days. Changing a row moves many expected values below at once.
    const Row rows[] = {
        {"2025-02-25 09:30:00", -50, "no", "", {"revenge-fomo"}, std::nullopt},
        {"2025-02-26 09:30:00", 20, "yes", "", {"revenge-fomo", "oversized"}, std::nullopt},
        {"2025-03-03 10:00:00", 100, "yes", "calm", {}, 99.0},
        {"2025-03-03 11:00:00", -30, "partly", "tilted", {"revenge-fomo", "revenge-fomo"}, std::nullopt},
        {"2025-03-04 09:30:00", -10, "", "", {}, std::nullopt},
        {"2025-03-06 09:30:00", 15, "yes", "", {}, std::nullopt},
    };
    for (const Row& row : rows) {
        // A fresh sample for each row, so that no value carries over from the row before.
        Trade t = sample_trade();
        t.date = t.entry_time = row.entry_time;
        // Cleared so that the sample's own exit time does not stay beside the row's entry time.
        t.exit_time = "";
        t.net_pnl = row.pnl;
        t.plan_followed = row.plan;
        t.mindset = row.mindset;
        t.mistakes = row.mistakes;
        t.initial_stop = row.stop;
        fixture.add(t);
    }
    Trade undated = sample_trade();  // a day that does not read counts for nothing
    undated.date = undated.entry_time = "garbage";
    undated.exit_time = "";
    fixture.add(undated);
    // The starting balance is the base of the percentages, and the two goal checks make the weekly
    // goal done in W10 and not done in W09, which gives commitment its 100 against 0. The goal
    // must be inserted under the id 'w' that its checks name. A failed ASSERT_TRUE returns from
    // this helper alone, not from the test that called it.
    for (const char* sql : {
             "INSERT INTO account_balances(account_id,starting_balance,updated) VALUES ('acc',1000,'2025-01-01')",
             "INSERT INTO personal_goals(id,period,kind,label,enabled,position,created) "
             "VALUES ('w','weekly','custom','Size right',1,0,'2025-01-01T00:00:00+00:00')",
             "INSERT INTO goal_checks VALUES ('w','2025-W10',1,'2025-03-09T18:00:00+00:00')",
             "INSERT INTO goal_checks VALUES ('w','2025-W09',0,'2025-03-02T18:00:00+00:00')",
         })
        ASSERT_TRUE(fixture.db().execute(sql)) << sql;
}

}  // namespace

// All cases share one database and are read as of 20 June 2025, after the last period asked for
// (W20 ends on 18 May), so no period is still running. Each case reads a whole card and checks a
// single member of it.
TEST(RecapCard, weeks_and_months_against_the_period_before) {
    TradeDb fixture;
    add_two_weeks(fixture);
    struct Case {
        const char* period;
        const char* key;
        const char* member;  // a JSON pointer into the card
        // The exact text of the member when dumped. Number types therefore count, as 50 is an
        // integer and 75.0 a double, and so does the order of keys within an object.
        const char* expected;
    };
    // Each period is measured against the one just before it. Revenge / FOMO is on two trades in
    // W09 and one in W10, so it reads new in W09 (2 after 0), repeated in W10 (1 after 2) and
    // avoided in W11 (0 after 1). February has no trades in January to compare with, so its
    // previous score and change are null, not 0. Mindset shares leave out trades without one: calm
    // is one of two, hence 50.
    const Case cases[] = {
        {"weekly", "2025-W10", "/label", R"("Week 10 · 3–9 Mar 2025")"},
        {"weekly", "2025-W10", "/start", R"("2025-03-03")"},
        {"weekly", "2025-W10", "/results/pnl", "75.0"},
        {"weekly", "2025-W10", "/results/outcome", R"("win")"},
        {"weekly", "2025-W10", "/results/winRate", "50"},
        {"weekly", "2025-W10", "/results/lost", "40.0"},
        {"weekly", "2025-W10", "/results/avgLoss", "-20.0"},
        {"weekly", "2025-W10", "/results/rTotal", "1.0"},
        {"weekly", "2025-W10", "/results/pct", "7.73"},  // 75 of 1000 - 30 before the week
        {"weekly", "2025-W10", "/results/best/realizedR", "1.0"},
        {"weekly", "2025-W10", "/results/greenDays", "2"},
        {"weekly", "2025-W10", "/results/equity", "null"},
        {"weekly", "2025-W10", "/process/journalStreak", "1"},  // back from 6 March; 4 March is unjournalled
        {"weekly", "2025-W10", "/process/journalled", R"({"days":2,"total":3})"},
        {"weekly", "2025-W10", "/process/execution", R"({"now":3.3,"previous":2.0})"},
        {"weekly", "2025-W10", "/process/mistake",
         R"({"status":"repeated","label":"Revenge / FOMO","count":1,"previous":2})"},
        {"weekly", "2025-W10", "/process/mindset", R"({"top":"calm","share":50,"calm":50})"},
        {"weekly", "2025-W10", "/process/scores/discipline", R"({"now":78,"previous":33,"change":45})"},
        {"weekly", "2025-W10", "/process/goals", R"({"done":1,"total":1})"},
        {"weekly", "2025-W10", "/process/scores/commitment", R"({"now":100,"previous":0,"change":100})"},
        {"weekly", "2025-W09", "/process/mistake", R"({"status":"new","label":"Revenge / FOMO","count":2,"previous":0})"},
        {"weekly", "2025-W11", "/process/mistake",
         R"({"status":"avoided","label":"Revenge / FOMO","count":0,"previous":1})"},
        {"monthly", "2025-03", "/end", R"("2025-03-31")"},
        {"monthly", "2025-03", "/results/trades", "4"},
        {"monthly", "2025-03", "/results/equity/before", "-30.0"},
        {"monthly", "2025-03", "/process/execution/previous", "2.0"},
        {"monthly", "2025-03", "/process/scores/trading/previous", "32"},
        {"monthly", "2025-02", "/results/pct", "-3.0"},
        {"monthly", "2025-02", "/process/scores/trading", R"({"now":32,"previous":null,"change":null})"},
        // A week without trades.
        {"weekly", "2025-W20", "/results",
         R"({"pnl":0.0,"outcome":"breakeven","trades":0,"resolved":0,"wins":0,"losses":0,"winRate":null,"won":0.0,)"
         R"("lost":0.0,"avgWin":null,"avgLoss":null,"avgTrade":null,"rTotal":null,"rTrades":0,"pct":0.0,"best":null,"days":[],)"
         R"("equity":null,"greenDays":0,"currency":""})"},
        {"weekly", "2025-W20", "/process/journalStreak", "1"},  // back from its Sunday to 6 March
        {"weekly", "2025-W20", "/process/journalled", R"({"days":0,"total":0})"},
        {"weekly", "2025-W20", "/process/mindset", "null"},
        {"weekly", "2025-W20", "/process/execution/now", "null"},
    };
    for (const auto& c : cases) {
        auto card = read_recap_card(fixture.db(), c.period, c.key, at("2025-06-20"));
        // Fatal, because the next line dereferences the card. The comparison after it is not, so
        // one run reports every member that differs.
        ASSERT_TRUE(card) << c.key << ": " << card.error().display();
        EXPECT_EQ((*card)[Json::json_pointer(c.member)].dump(), c.expected) << c.key << " " << c.member;
    }
}

// A week whose trades cancel to exactly 15.375: the net, won and lost are exact sums rounded once, so
// the net reads 15.38 and won − lost reads the net on the card.
TEST(RecapCard, won_and_lost_are_exact_sums_that_read_the_net) {
    TradeDb fixture;
    // The sum is 12345.675 - 12342.64 + 12.34 = 15.375, and the winners make 12358.015. Adding
    // plain doubles could land just below such a half cent and round down. The first element
    // spells out std::pair because the type of the braced ones after it is deduced from it.
    for (auto [entry, pnl] : {std::pair{"2025-03-04 09:30:00", 12345.675}, {"2025-03-04 10:00:00", -12342.64},
                              {"2025-03-04 11:00:00", 12.34}}) {
        Trade t = sample_trade();
        t.date = t.entry_time = entry;
        t.exit_time = "";
        t.net_pnl = pnl;
        fixture.add(t);
    }
    auto card = read_recap_card(fixture.db(), "weekly", "2025-W10", at("2025-06-20"));
    ASSERT_TRUE(card) << card.error().display();
    // A reference into the card, which has to outlive it.
    const Json& results = (*card)["results"];
    // Both half cents round up, to 15.38 and 12358.02, and 12358.02 - 12342.64 is again 15.38.
    // Rounding each trade before adding would not guarantee that.
    EXPECT_EQ(results["pnl"].dump(), "15.38");
    EXPECT_EQ(results["won"].dump(), "12358.02");
    EXPECT_EQ(results["lost"].dump(), "12342.64");
    // All three trades fall on 4 March, so the day's figure must equal the week's.
    EXPECT_EQ(results["days"][0]["pnl"].dump(), "15.38");
}

// The database stays empty, so a refusal can come only from the period or the key. It has to be an
// error with its own text, not a card without trades.
TEST(RecapCard, refuses_other_periods_and_bad_keys) {
    TradeDb fixture;
    struct Case {
        const char* period;
        const char* key;
        const char* error;
    };
    // The daily and yearly keys are well formed for their periods, so it is the period that is
    // refused. An ISO year has at most 53 weeks, which rules out W54. A monthly key needs a
    // two-digit month and nothing after it.
    const Case cases[] = {
        {"daily", "2025-03-07", "Recap cards are weekly or monthly"},
        {"yearly", "2025", "Recap cards are weekly or monthly"},
        {"weekly", "2025-W54", "Invalid weekly period: 2025-W54"},
        {"monthly", "2025-3", "Invalid monthly period: 2025-3"},
        {"monthly", "2025-03-01", "Invalid monthly period: 2025-03-01"},
    };
    for (const auto& c : cases) {
        auto card = read_recap_card(fixture.db(), c.period, c.key, at("2025-03-20"));
        ASSERT_FALSE(card) << c.period << " " << c.key;
        EXPECT_EQ(card.error().display(), c.error) << c.period << " " << c.key;
    }
}

// The list reader must agree with the single reader, card by card, while loading the trades once
// for the whole list.
TEST(RecapCards, each_card_is_what_read_recap_card_answers_and_the_trades_are_read_once) {
    TradeDb fixture;
    add_two_weeks(fixture);
    // Six requests: the daily one and W54 have no card, and the last repeats the first. A refused
    // request becomes null in its own place and does not fail the list, and the repeat is answered
    // again, so index i of the reply always belongs to index i of the request.
    const Json asked = Json::parse(R"([{"period":"weekly","periodKey":"2025-W10"},{"period":"monthly","periodKey":"2025-03"},
        {"period":"daily","periodKey":"2025-03-03"},{"period":"weekly","periodKey":"2025-W54"},
        {"period":"weekly","periodKey":"2025-W09"},{"period":"weekly","periodKey":"2025-W10"}])");
    // Declared outside the lambda, which assigns it while the reads are being counted, so the
    // reply is still there for the checks below.
    Result<Json> cards = Json();
    EXPECT_EQ(quillmark::testing::count_trade_reads(fixture, [&] { cards = read_recap_cards(fixture.db(), asked, at("2025-06-20")); }), 1);
    ASSERT_TRUE(cards) << cards.error().display();
    // Fatal, since the loop indexes the reply by positions in the request.
    ASSERT_EQ(cards->size(), asked.size());
    for (std::size_t i = 0; i < asked.size(); ++i) {
        auto one = read_recap_card(fixture.db(), asked[i]["period"].get<std::string>(), asked[i]["periodKey"].get<std::string>(),
                                   at("2025-06-20"));
        EXPECT_EQ((*cards)[i].dump(), one ? one->dump() : "null") << asked[i].dump();
    }
    // Asking for nothing is valid and gives an empty list, not an error.
    EXPECT_EQ(read_recap_cards(fixture.db(), Json::array(), at("2025-06-20"))->dump(), "[]");
}

// Unlike an unknown period or key, a request of the wrong shape or length fails as a whole.
TEST(RecapCards, refuses_other_shapes_and_long_lists) {
    TradeDb fixture;
    // The first four are an object in place of a list, an entry without its key, a key that is a
    // number, and an entry that is a bare string. The last holds one card more than the limit,
    // each well formed, so its length alone is at fault.
    const std::pair<Json, const char*> cases[] = {
        {Json::parse(R"({"period":"weekly","periodKey":"2025-W10"})"), "Cards are a list of periods and keys"},
        {Json::parse(R"([{"period":"weekly"}])"), "Cards are a list of periods and keys"},
        {Json::parse(R"([{"period":"weekly","periodKey":7}])"), "Cards are a list of periods and keys"},
        {Json::parse(R"(["weekly"])"), "Cards are a list of periods and keys"},
        {Json(std::vector<Json>(MAX_RECAP_CARDS + 1, Json{{"period", "weekly"}, {"periodKey", "2025-W10"}})),
         "Ask for at most 100 cards at a time"},
    };
    for (const auto& [cards, error] : cases) {
        auto reply = read_recap_cards(fixture.db(), cards, at("2025-06-20"));
        // Failure messages are cut to 80 characters because the overlong list would otherwise
        // print in full.
        ASSERT_FALSE(reply) << cards.dump().substr(0, 80);
        EXPECT_EQ(reply.error().display(), error) << cards.dump().substr(0, 80);
    }
}

// Dollar, euro and pound accounts side by side (and one that names no currency, which is dollars): each
// figure of a recap, its story, the list and the Showcase ends with the currency of the trades it adds up,
// none when they mix, and each trade with its account's.
TEST(RecapCurrencies, each_figure_names_the_currency_of_the_trades_it_adds_up) {
    TradeDb fixture;
    // Hides the Row above within this test; this one adds the account, which decides the currency.
    struct Row {
        const char* account;
        const char* entry_time;
        double pnl;
        std::vector<std::string> mistakes;
    };
    // February holds "usd" and "plain" trades, both dollars, so the month still has one currency.
    // The week of 3 March has dollars on the 3rd and 6th, euros on the 4th and pounds on the 5th,
    // so its totals mix while each of its days does not.
    const Row rows[] = {
        {"usd", "2025-02-10 09:30:00", 5, {}},
        {"plain", "2025-02-11 09:30:00", 7, {}},
        {"usd", "2025-03-03 09:30:00", 100, {"oversized"}},
        {"usd", "2025-03-03 10:00:00", -30, {"oversized"}},
        {"eur", "2025-03-04 09:30:00", -50, {"chased-entry"}},
        {"gbp", "2025-03-05 09:30:00", 20, {}},
        {"plain", "2025-03-06 09:30:00", 10, {}},
    };
    // Database ids in the order of the rows: ids[1] is the "plain" trade of 11 February and ids[4]
    // the euro loss.
    std::vector<std::int64_t> ids;
    for (const Row& row : rows) {
        Trade t = sample_trade();
        t.account = row.account;
        t.date = t.entry_time = row.entry_time;
        t.exit_time = "";
        t.net_pnl = row.pnl;
        t.mistakes = row.mistakes;
        if (!row.mistakes.empty()) t.plan_followed = "no";
        ids.push_back(fixture.add(t));
    }
    // The accounts are known through their trades; each but "plain" names its currency.
    for (auto [account, code] : {std::pair{"usd", "USD"}, {"eur", "EUR"}, {"gbp", "GBP"}})
        ASSERT_TRUE(save_account_currency_record(fixture.db(), account, code));
    // Saved recaps are what the list further down returns. The three cover a single currency, a
    // mix, and two accounts that share the dollar.
    for (auto [period, key] : {std::pair{"daily", "2025-03-05"}, {"weekly", "2025-W10"}, {"monthly", "2025-02"}}) {
        Recap recap;
        recap.period = period;
        recap.period_key = key;
        recap.notes = "Done";
        ASSERT_TRUE(upsert_recap(fixture.db(), recap, *parse_date("2025-03-20")));
    }

    struct Case {
        const char* period;
        const char* key;
        const char* member;  // a JSON pointer into the read_recap reply
        const char* expected;
    };
    // Three answers are kept apart: a code when the trades agree, null when they mix, and an empty
    // string when there are none, as on 9 March. A part of a mixed week can still name its own
    // currency: both oversized trades are in dollars, so that mistake reads 100 - 30 = 70.0 USD.
    const Case recap_cases[] = {
        {"weekly", "2025-W10", "/summary/currency", "null"},
        {"weekly", "2025-W10", "/summary/best/currency", R"("USD")"},
        {"weekly", "2025-W10", "/story/currency", "null"},
        {"weekly", "2025-W10", "/story/days/0/currency", R"("USD")"},
        {"weekly", "2025-W10", "/story/days/1/currency", R"("EUR")"},
        {"weekly", "2025-W10", "/story/days/2/currency", R"("GBP")"},
        {"weekly", "2025-W10", "/story/days/3/currency", R"("USD")"},
        {"weekly", "2025-W10", "/story/bestDay/currency", R"("USD")"},
        {"weekly", "2025-W10", "/story/tradeList/2/currency", R"("EUR")"},
        {"weekly", "2025-W10", "/story/bestTrade/currency", R"("USD")"},
        {"weekly", "2025-W10", "/story/topMistake", R"({"tag":"oversized","label":"Oversized","count":2,"pnl":70.0,"currency":"USD"})"},
        {"daily", "2025-03-04", "/summary/currency", R"("EUR")"},
        {"daily", "2025-03-04", "/trades/0/currency", R"("EUR")"},
        {"daily", "2025-03-04", "/story/currency", R"("EUR")"},
        {"daily", "2025-03-04", "/story/trades/0/currency", R"("EUR")"},
        {"daily", "2025-03-04", "/story/costliestMistake/currency", R"("EUR")"},
        {"daily", "2025-03-09", "/summary/currency", R"("")"},
        {"daily", "2025-03-09", "/story/currency", R"("")"},
        {"monthly", "2025-02", "/story/currency", R"("USD")"},
        {"monthly", "2025-02", "/story/weeks/0/currency", R"("USD")"},
        {"monthly", "2025-02", "/story/equity/currency", R"("USD")"},
        {"monthly", "2025-03", "/story/weeks/0/currency", "null"},
        {"monthly", "2025-03", "/story/equity/currency", "null"},
        {"monthly", "2025-03", "/story/equity/previousCurrency", R"("USD")"},
    };
    for (const auto& c : recap_cases) {
        auto view = read_recap(fixture.db(), c.period, c.key, at("2025-03-20"));
        ASSERT_TRUE(view) << c.key << ": " << view.error().display();
        EXPECT_EQ((*view)[Json::json_pointer(c.member)].dump(), c.expected) << c.key << " " << c.member;
    }

    // Every account has a balance, in three currencies: no return is measured by their sum.
    for (const char* account : {"usd", "eur", "gbp", "plain"})
        ASSERT_TRUE(fixture.db().execute(std::string("INSERT INTO account_balances(account_id,starting_balance,updated) VALUES ('") +
                                         account + "',1000,'2025-01-01')"));
    // February's pct is null although its trades are all in dollars, because the balances it would
    // be divided by are not. The currency of the results depends on the trades alone, so it stays
    // USD.
    const Case card_cases[] = {
        {"monthly", "2025-02", "/results/pct", "null"},
        {"weekly", "2025-W10", "/results/pct", "null"},
        {"monthly", "2025-02", "/results/currency", R"("USD")"},
        {"monthly", "2025-02", "/results/best/currency", R"("USD")"},
        {"weekly", "2025-W10", "/results/currency", "null"},
        {"weekly", "2025-W10", "/results/days/2/currency", R"("GBP")"},
        {"weekly", "2025-W20", "/results/currency", R"("")"},
    };
    for (const auto& c : card_cases) {
        auto card = read_recap_card(fixture.db(), c.period, c.key, at("2025-03-20"));
        ASSERT_TRUE(card) << c.key << ": " << card.error().display();
        EXPECT_EQ((*card)[Json::json_pointer(c.member)].dump(), c.expected) << c.key << " " << c.member;
    }
    auto monthly = read_recap_card(fixture.db(), "monthly", "2025-02", at("2025-03-20"));
    ASSERT_TRUE(monthly);
    // The order of the members is checked as well as their values: rowIndex stays first and
    // currency follows all the others.
    EXPECT_EQ((*monthly)["results"]["best"].items().begin().key(), "rowIndex");
    EXPECT_EQ(std::prev((*monthly)["results"]["best"].end()).key(), "currency") << "a new member comes last";

    auto listed = list_recaps(fixture.db(), RecapListQuery{});
    ASSERT_TRUE(listed) << listed.error().display();
    // Keyed by period, so the order of the listed rows does not matter, while the comparison still
    // fails on a missing or extra period. Dumped values keep null distinct from a string.
    std::map<std::string, std::string> list_currencies;
    for (const Json& row : (*listed)["rows"]) list_currencies[row["periodKey"].get<std::string>()] = row["currency"].dump();
    EXPECT_EQ(list_currencies, (std::map<std::string, std::string>{
                                   {"2025-03-05", R"("GBP")"}, {"2025-W10", "null"}, {"2025-02", R"("USD")"}}));

    // Showcase cards are built from data handed in, not from the database, so the trades, their
    // two groupings and the account currencies are prepared here. The settings come first because
    // load_trades takes them.
    auto settings = load_settings(fixture.db());
    ASSERT_TRUE(settings);
    auto trades = load_trades(fixture.db(), *settings);
    ASSERT_TRUE(trades);
    auto currencies = read_account_currencies(fixture.db());
    ASSERT_TRUE(currencies);
    DayMap days = trades_by_day(*trades);
    TradesByRow by_row = trades_by_row(*trades);
    // Builds one card and returns the dumped member at the pointer. When no card results it
    // returns "no card", which equals none of the expected values, so the check fails with a
    // readable text.
    auto shown = [&](const char* kind, std::string reference, const char* pointer) {
        ShowcaseCard card;
        card.id = "c";
        card.kind = kind;
        card.reference = std::move(reference);
        card.style = "results";
        card.settings = nullptr;
        auto view = card_to_json(card, {}, by_row, days, {}, {}, *currencies);
        return view ? (*view)[Json::json_pointer(pointer)].dump() : std::string("no card");
    };
    // A trade card refers to its trade by database id, a recap card to its period by key. The
    // "plain" trade reads USD though its account names no currency.
    EXPECT_EQ(shown("trade", std::to_string(ids[4]), "/trade/currency"), R"("EUR")");
    EXPECT_EQ(shown("trade", std::to_string(ids[1]), "/trade/currency"), R"("USD")");
    EXPECT_EQ(shown("weekly", "2025-W10", "/recap/currency"), "null");
    EXPECT_EQ(shown("monthly", "2025-02", "/recap/currency"), R"("USD")");
    EXPECT_EQ(shown("daily", "2025-03-05", "/recap/currency"), R"("GBP")");
}
