/*
 * Checks the journal commands that read, score, add, compare and delete trades, through the JSON
 * they return, the sentences in their errors and the rows they leave behind. Tests that need
 * storage build their own TradeDb, add variations of sample_trade or submit a manual form, call
 * the command on store.db(), then read back through read_trades, select_trades or plain SQL. Pure
 * rules, such as the R values and the duplicate grouping, run from tables of cases without a
 * database. No state passes between tests, and table tests that store trades open a new store for
 * each case, so row indexes start again at 2.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "quillmark/trade_scores.h"
#include "quillmark/held_trades.h"
#include "quillmark/trades.h"
#include "trades_fixture.h"

using namespace quillmark;
using quillmark::testing::TradeDb;
using quillmark::testing::sample_trade;

namespace {
// Trades built here differ only in net P&L, so a win, a loss and a breakeven trade can be told
// apart by that figure alone.
Trade with_pnl(double pnl) {
    Trade t = sample_trade();
    t.net_pnl = pnl;
    return t;
}

// A form that passes validation as it stands, so a test that changes one field knows that field
// caused the outcome. With no net P&L typed, the result is calculated: (101.5 - 100) * 2 * 20 =
// 60, less 4.5 in fees, gives 55.5.
ManualTrade manual_form() {
    ManualTrade m;
    m.date = "2024-03-04";
    m.symbol = " nq ";
    m.side = "Long";
    m.qty = 2;
    m.entry = 100;
    m.exit = 101.5;
    m.multiplier = 20;
    m.fees = 4.5;
    return m;
}
}  // namespace

TEST(ReadTrades, lists_every_key_with_resolved_pnl_flags_and_time) {
    TradeDb store;
    Trade calculated = sample_trade();
    calculated.net_pnl.reset();
    // With no stored net P&L and a side that cannot be read, there is no direction from which to
    // calculate one, so both figures must come back null rather than zero.
    calculated.side = "??";
    calculated.account = "other";
    store.add(sample_trade());
    store.add(calculated);
    Trade midnight = sample_trade();
    // A time of exactly midnight counts as a date without a time, which is why hasTime is expected
    // to be false for this row although the stored text includes 00:00:00.
    midnight.entry_time = "2024-03-04 00:00:00";
    midnight.pnl_source = "manual-net";
    store.add(midnight);

    auto all = read_trades(store.db(), std::nullopt);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 3u);
    // No filter and the filter "all" give the same rows. The word is matched exactly: "All" is
    // taken as an account name and finds nothing.
    EXPECT_EQ(*all, *read_trades(store.db(), "all"));
    EXPECT_TRUE(read_trades(store.db(), "All")->empty());
    const Json& row = (*all)[0];
    std::vector<std::string> keys;
    for (const auto& [k, v] : row.items()) keys.push_back(k);
    // Both the number and the order of keys are pinned. The resolved pnl and hasTime come last, at
    // positions 48 and 49, so a field added or moved ahead of them breaks these checks.
    ASSERT_EQ(keys.size(), 50u);
    EXPECT_EQ(keys[33], "flags");
    EXPECT_EQ(keys[48], "pnl");
    EXPECT_EQ(keys[49], "hasTime");
    EXPECT_EQ(row["outcome"], "win");
    EXPECT_EQ(row["hasTime"], true);

    auto other = read_trades(store.db(), "other");
    ASSERT_EQ(other->size(), 1u);
    EXPECT_TRUE((*other)[0]["netPnl"].is_null());
    EXPECT_TRUE((*other)[0]["pnl"].is_null());  // side unreadable: cannot be calculated
    EXPECT_EQ((*other)[0]["flags"], Json({"unknown-side", "pnl-review-required"}));
    EXPECT_EQ((*all)[2]["hasTime"], false);
}

// The entry is 100, so a typed stop of 98 risks 2 points. The exit at 106 gains 6, which is 3R,
// and the target at 108 offers 8, which is a planned ratio of 4. Using the stored stop of 50 would
// make the risk 50 points and change both answers.
TEST(TradeRisk, previews_r_from_typed_stop_and_target) {
    TradeDb store;
    Trade t = sample_trade();
    t.exit = 106;
    t.initial_stop = 50;  // stored values play no part
    t.target = 500;
    std::int64_t row = store.add(t);
    EXPECT_EQ(dump_json(*trade_risk(store.db(), row, 98.0, 108.0)), R"({"realizedR":3.0,"plannedRR":4.0,"stopWarning":null})");
    // Without a stop there is no risk to divide by, so both ratios are null even though a target
    // was typed, and no warning is given.
    EXPECT_EQ(dump_json(*trade_risk(store.db(), row, std::nullopt, 108.0)), R"({"realizedR":null,"plannedRR":null,"stopWarning":null})");
    // A stop at the entry makes the risk zero. The answer is still a success that carries a
    // warning, unlike the unknown row below, which is an error.
    EXPECT_EQ((*trade_risk(store.db(), row, 100.0, std::nullopt))["stopWarning"],
              "Stop is at the entry price. If this is a trailed stop, enter your initial stop for an accurate R.");
    EXPECT_EQ(trade_risk(store.db(), 99, 98.0, 108.0).error().display(), "Trade no longer exists");
}

TEST(TradeRValuesRule, computes_r_and_warnings) {
    struct Case {
        const char* side;
        std::optional<double> entry, exit, stop, target;
        std::optional<double> r, rr;
        const char* warning_start;
    };
    // For the first row the risk is 100 - 95 = 5, so a gain of 10 is 2R and a target 15 away is a
    // ratio of 3. A short counts a falling price as gain: 2.5 / 5 = 0.5. Ratios are rounded to two
    // decimals, 1 / 3 to 0.33 and 2 / 3 to 0.67. The planned ratio is a distance, so a long's
    // target of 90 still gives 10 / 5 = 2. A zero stop counts as no stop, and a side such as
    // "flat" yields neither ratios nor a warning.
    const Case cases[] = {
        {"Long", 100, 110, 95, 115, 2, 3, nullptr},
        {"Short", 100, 97.5, 105, std::nullopt, 0.5, std::nullopt, nullptr},
        {"Short", 100, 107.5, 105, std::nullopt, -1.5, std::nullopt, nullptr},
        {"Long", 100, 101, 97, std::nullopt, 0.33, std::nullopt, nullptr},
        {"Long", 100, 102, 97, std::nullopt, 0.67, std::nullopt, nullptr},
        {"Long", 100, 101, 101, std::nullopt, std::nullopt, std::nullopt, "Stop is above entry for a long."},
        {"Short", 100, 101, 99, std::nullopt, std::nullopt, std::nullopt, "Stop is below entry for a short."},
        {"SELL", 100, 101, 100, std::nullopt, std::nullopt, std::nullopt, "Stop is at the entry price."},
        {"Long", 100, std::nullopt, 95, 90, std::nullopt, 2, nullptr},
        {"Long", 100, 110, 0, 115, std::nullopt, std::nullopt, nullptr},
        {"flat", 100, 110, 95, 115, std::nullopt, std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        auto v = trade_r_values(c.side, c.entry, c.exit, c.stop, c.target);
        // The failure message dereferences entry and stop, so a new case must supply both; exit
        // and target may stay empty.
        EXPECT_EQ(v.realized_r, c.r) << c.side << " " << *c.entry << " stop " << *c.stop;
        EXPECT_EQ(v.planned_rr, c.rr) << c.side << " " << *c.entry << " stop " << *c.stop;
        EXPECT_EQ(v.stop_warning.has_value(), c.warning_start != nullptr) << c.side;
        if (c.warning_start) EXPECT_TRUE(v.stop_warning->starts_with(c.warning_start)) << *v.stop_warning;
    }
}

TEST(TradeSummary, summarises_any_selection) {
    TradeDb store;
    std::int64_t win = store.add(with_pnl(100));
    std::int64_t loss = store.add(with_pnl(-50));
    Trade other = with_pnl(0);
    other.account = "elsewhere";
    std::int64_t even = store.add(other);
    // The selection crosses accounts, repeats one index and names one that does not exist. The
    // repeat counts once and the unknown index is passed over, leaving three trades.
    auto s = trade_summary(store.db(), {win, loss, even, even, 999});
    ASSERT_TRUE(s);
    EXPECT_EQ((*s)["trades"], 3);
    EXPECT_EQ((*s)["wins"], 1);
    EXPECT_EQ((*s)["losses"], 1);
    EXPECT_EQ((*s)["breakeven"], 1);
    // The breakeven trade is left out of the win rate, 1 / (1 + 1) = 50%, but counts in the
    // expectancy below, (100 - 50 + 0) / 3 = 16.67. The profit factor is 100 / 50 = 2.
    EXPECT_EQ((*s)["winRate"], 50.0);
    EXPECT_EQ((*s)["avgLoss"], -50.0);
    EXPECT_EQ((*s)["profitFactor"], 2.0);
    EXPECT_NEAR((*s)["expectancy"].get<double>(), 16.6667, 1e-3);
    // Comparing the dumped text pins the key order and the sign of the zero in netPnl; a numeric
    // comparison would treat -0.0 and 0.0 as equal. Averages and ratios with nothing to divide by
    // are null, not zero.
    EXPECT_EQ(dump_json(*trade_summary(store.db(), {})),
              R"({"trades":0,"resolved":0,"unresolved":0,"netPnl":-0.0,"wins":0,"losses":0,"breakeven":0,"winRate":null,)"
              R"("avgWin":null,"avgLoss":null,"profitFactor":null,"expectancy":null})");
    // With wins and no losses the profit factor has no finite value. JSON has no number for
    // infinity, so the field becomes a string here and readers must accept both types.
    EXPECT_EQ((*trade_summary(store.db(), {win}))["profitFactor"], "∞");
}

// Risk and summary read only the rows they are asked about: a damaged row elsewhere in the journal
// plays no part, and the asked row's own damage is its error.
TEST(TradeRiskAndSummary, read_only_the_asked_rows) {
    TradeDb store;
    std::int64_t win = store.add(with_pnl(100));
    std::int64_t loss = store.add(with_pnl(-50));
    std::int64_t damaged = store.add(with_pnl(7));
    // The mistakes column no longer holds valid JSON, so decoding this row fails. It is written
    // with direct SQL because the fixture's add stores a whole trade.
    ASSERT_TRUE(store.db().execute("UPDATE trades SET mistakes='not json' WHERE row_index=?1", {damaged}));
    const std::vector<std::int64_t> asked{win, loss};
    // Two reads are expected for the two commands together. The summary is asked for two rows, so
    // fetching them one at a time would raise the count to three.
    EXPECT_EQ(quillmark::testing::count_trade_reads(store, [&] {
                  auto risk = trade_risk(store.db(), win, 98.0, 108.0);
                  // A failed ASSERT inside the lambda returns from the lambda only, and the test
                  // carries on with the count and the checks after it.
                  ASSERT_TRUE(risk) << risk.error().display();
                  EXPECT_EQ((*risk)["plannedRR"], 4.0);
                  auto summary = trade_summary(store.db(), asked);
                  ASSERT_TRUE(summary) << summary.error().display();
                  EXPECT_EQ((*summary)["netPnl"], 50.0);
              }),
              2);
    EXPECT_FALSE(trade_risk(store.db(), damaged, 98.0, 108.0));
    // One damaged row among those asked for fails the whole summary; it is not skipped, as an
    // unknown index is.
    EXPECT_FALSE(trade_summary(store.db(), {win, damaged}));
}

TEST(ManualTrades, validates_each_field_with_its_sentence) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(ManualTrade&);
        const char* message;
    };
    // Some cases settle which rule wins. A symbol of 40 letters plus a control character reports
    // the control character, so that check comes before the length check. A side is required even
    // when net P&L is typed. The notes case is 2000 letters and a trailing space, so the space
    // counts towards the limit. The NUL symbol is built with an explicit length of 3, since the
    // literal alone would end at the NUL.
    const Case cases[] = {
        {"empty symbol", [](ManualTrade& m) { m.symbol = "  "; }, "Enter a symbol of up to 32 characters"},
        {"33 chars", [](ManualTrade& m) { m.symbol = std::string(33, 'A'); }, "Enter a symbol of up to 32 characters"},
        {"NUL in symbol", [](ManualTrade& m) { m.symbol = std::string("E\0S", 3); }, "Symbols cannot hold control characters"},
        {"escape in symbol", [](ManualTrade& m) { m.symbol = "\x1b[31mES"; }, "Symbols cannot hold control characters"},
        {"tab inside symbol", [](ManualTrade& m) { m.symbol = "E\tS"; }, "Symbols cannot hold control characters"},
        {"DEL in symbol", [](ManualTrade& m) { m.symbol = "ES\x7f"; }, "Symbols cannot hold control characters"},
        {"control and too long", [](ManualTrade& m) { m.symbol = std::string(40, 'A') + "\x01"; },
         "Symbols cannot hold control characters"},
        {"no side", [](ManualTrade& m) { m.side = ""; m.net_pnl = 5; }, "Choose Long or Short"},
        {"bad date", [](ManualTrade& m) { m.date = "2024-02-30"; }, "Enter a valid date"},
        {"bad time", [](ManualTrade& m) { m.time = "25:00"; }, "Enter the time as HH:MM"},
        {"zero qty", [](ManualTrade& m) { m.qty = 0; }, "Quantity must be a positive number"},
        {"negative entry", [](ManualTrade& m) { m.entry = -1; }, "Entry price must be a positive number"},
        {"zero exit", [](ManualTrade& m) { m.exit = 0; }, "Exit price must be a positive number"},
        {"zero multiplier", [](ManualTrade& m) { m.multiplier = 0; }, "Multiplier must be a positive number"},
        {"negative fees", [](ManualTrade& m) { m.fees = -1; }, "Fees cannot be negative"},
        {"long notes", [](ManualTrade& m) { m.notes = std::string(2000, 'n') + " "; }, "Strategy or notes are too long"},
        {"long setup", [](ManualTrade& m) { m.setup = std::string(81, 's'); }, "Strategy or notes are too long"},
        {"nothing to calculate", [](ManualTrade& m) { m.exit.reset(); }, "Enter Net P&L, or entry, exit and quantity to calculate it"},
        {"account that is not one", [](ManualTrade& m) { m.account = "<img src=x>"; },
         "That account no longer exists. Choose another account."},
        {"currency of four letters", [](ManualTrade& m) { m.currency = "USDT"; },
         "Use a three-letter currency code, for example USD or EUR"},
        {"currency that is not letters", [](ManualTrade& m) { m.currency = "U$D"; },
         "Use a three-letter currency code, for example USD or EUR"},
    };
    for (const auto& c : cases) {
        TradeDb store;
        ManualTrade m = manual_form();
        c.change(m);
        auto r = insert_manual_trade(store.db(), m);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().display(), c.message) << c.name;
        // A refused form must leave nothing behind, so the table is counted after the error as
        // well.
        EXPECT_EQ(store.db().query_int("SELECT COUNT(*) FROM trades").value(), 0) << c.name;
    }
}

TEST(ManualTrades, stores_a_complete_trade_as_its_own_batch) {
    TradeDb store;
    ManualTrade m = manual_form();
    // A single-digit hour is accepted and padded, so the stored date and entry time both read
    // 09:30:00.
    m.time = "9:30";
    auto reply = insert_manual_trade(store.db(), m);
    ASSERT_TRUE(reply) << reply.error().display();
    // The first trade in an empty store gets index 2, not 1. Other tests here write 2, 3 and 4 as
    // literals on the strength of this.
    EXPECT_EQ((*reply)["rowIndex"], 2);
    EXPECT_EQ((*reply)["netPnl"], 55.5);
    EXPECT_EQ((*reply)["account"], "");
    EXPECT_TRUE((*reply)["batchId"].get<std::string>().starts_with("manual-"));
    auto listed = read_trades(store.db(), std::nullopt);
    const Json& row = (*listed)[0];
    // The typed " nq " is trimmed and put in capitals, and the raw symbol holds the cleaned text
    // too, not what was typed.
    EXPECT_EQ(row["symbol"], "NQ");
    EXPECT_EQ(row["symbolRaw"], "NQ");
    EXPECT_EQ(row["date"], "2024-03-04 09:30:00");
    EXPECT_EQ(row["entryTime"], "2024-03-04 09:30:00");
    EXPECT_EQ(row["pnlSource"], "manual-calculated");
    EXPECT_EQ(row["currency"], "USD");
    EXPECT_EQ(row["multiplier"], 20.0);
    EXPECT_EQ(row["outcome"], "win");
    EXPECT_EQ(row["pnl"], 55.5);
    EXPECT_EQ(row["hasTime"], true);

    // "S" is accepted as a short. The same prices now lose: (100 - 101.5) * 2 * 20 = -60, less 4.5
    // in fees, gives -64.5.
    m.side = "S";
    EXPECT_EQ((*insert_manual_trade(store.db(), m))["netPnl"], -64.5);
    // A typed net P&L takes the place of the calculation, and fees are not taken off it again. It
    // is rounded to cents, so 12.375 becomes 12.38.
    m.net_pnl = 12.375;
    EXPECT_EQ((*insert_manual_trade(store.db(), m))["netPnl"], 12.38);
}

TEST(ManualTrades, picks_account_and_currency) {
    TradeDb store;
    ASSERT_TRUE(store.db().execute("INSERT INTO accounts (account_id,default_currency) VALUES ('first',NULL),('gb','GBP')"));
    ManualTrade m = manual_form();
    // Without a multiplier the calculation uses 1: 1.5 * 2 = 3, less 4.5 in fees, gives -1.5.
    m.multiplier.reset();
    auto first = insert_manual_trade(store.db(), m);
    EXPECT_EQ((*first)["account"], "first");
    m.account = "gb";
    insert_manual_trade(store.db(), m);
    // A typed currency outranks the account's GBP, and is trimmed and put in capitals first.
    m.currency = " eur ";
    insert_manual_trade(store.db(), m);
    auto rows = read_trades(store.db(), std::nullopt);
    EXPECT_EQ((*rows)[0]["currency"], "USD");
    EXPECT_EQ((*rows)[0]["multiplier"], 1.0);
    EXPECT_EQ((*rows)[0]["netPnl"], 3.0 - 4.5);
    EXPECT_EQ((*rows)[1]["currency"], "GBP");
    EXPECT_EQ((*rows)[2]["currency"], "EUR");
    // The two forms share date, symbol, side, prices and account, yet each entry gets a trade id
    // of its own.
    EXPECT_NE((*rows)[1]["tradeId"], (*rows)[2]["tradeId"]);
}

// A trade entered without a currency takes the currency of the account it is stored under, whether the
// form names the account or leaves it to the default (the first account).
TEST(ManualTrades, a_trade_takes_the_currency_of_the_account_it_goes_to) {
    struct Case {
        const char* accounts;  // rows of the accounts table, in the order stored
        const char* account;   // as the form names it
        const char* currency;  // as typed
        const char* stored_account;
        const char* stored_currency;
    };
    // The default account is settled first and its currency second. When the first account has no
    // currency the trade falls back to USD; it does not take GBP from the next account. A typed
    // currency wins without changing which account is chosen.
    const Case cases[] = {
        {"('eu','EUR'),('gb','GBP')", "", "", "eu", "EUR"},
        {"('eu','EUR'),('gb','GBP')", "gb", "", "gb", "GBP"},
        {"('eu','EUR'),('gb','GBP')", "", " jpy ", "eu", "JPY"},
        {"('first',NULL),('gb','GBP')", "", "", "first", "USD"},
        {"('first',''),('gb','GBP')", "", "", "first", "USD"},
        {"", "", "", "", "USD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.accounts) + " / " + c.account + " / " + c.currency);
        TradeDb store;
        // With no accounts to add, the statement would end at VALUES and fail as a syntax error,
        // so it is skipped and the table stays empty.
        if (*c.accounts)
            ASSERT_TRUE(store.db().execute(std::string("INSERT INTO accounts (account_id,default_currency) VALUES ") + c.accounts));
        ManualTrade m = manual_form();
        m.account = c.account;
        m.currency = c.currency;
        auto reply = insert_manual_trade(store.db(), m);
        ASSERT_TRUE(reply) << reply.error().display();
        EXPECT_EQ((*reply)["account"], c.stored_account);
        auto rows = read_trades(store.db(), std::nullopt);
        ASSERT_TRUE(rows);
        EXPECT_EQ((*rows)[0]["currency"], c.stored_currency);
    }
}

// Decoding checks types only. A null or absent field and an unknown key are accepted, while a
// number sent as text is refused, not converted. Rules about values, such as a required date, are
// left to insert_manual_trade.
TEST(ManualTrades, reads_the_form_object) {
    EXPECT_TRUE(decode_manual_trade(*parse_json(R"({"symbol":"ES","qty":null,"extra":[1]})")));
    EXPECT_FALSE(decode_manual_trade(*parse_json(R"({"symbol":5})")));
    EXPECT_FALSE(decode_manual_trade(*parse_json(R"({"qty":"2"})")));
    EXPECT_FALSE(decode_manual_trade(*parse_json(R"([1])")));
}

TEST(DuplicateTrades, groups_by_real_ticket_or_fingerprint) {
    // Row, account, ticket, entry and exit are the inputs the cases vary. Cases about tickets use
    // different prices per trade, so that the fingerprint cannot be what matched them.
    auto trade = [](std::int64_t row, const char* account, const char* ticket, std::optional<double> entry, double exit = 101) {
        Trade t = sample_trade();
        t.row_index = row;
        t.account = account;
        t.ticket = ticket;
        t.entry = entry;
        t.exit = exit;
        return t;
    };
    auto with_symbol = [](Trade t, const char* symbol) {
        t.symbol = symbol;
        return t;
    };
    using Groups = std::vector<std::vector<std::int64_t>>;
    struct Case {
        const char* name;
        std::vector<Trade> trades;
        Groups groups;
    };
    // A trade can match by ticket within its account or by fingerprint, and it joins one group
    // only. In "groups never merge", trade 3 shares a ticket with 1 and a fingerprint with 2; it
    // goes to 1, and 2 stays alone. In "later key joins", trade 2 enters by ticket and also brings
    // its fingerprint, through which 3 joins. A prefixed ticket with an empty or all-zero id is
    // not a real ticket, but a bare "0" is. Groups, and rows within them, come out in ascending
    // order whatever the input order.
    const Case cases[] = {
        {"same ticket", {trade(1, "a", "T", 1, 1), trade(2, "a", "T", 5, 9)}, {{1, 2}}},
        {"ticket in two accounts", {trade(1, "a", "T", 1, 1), trade(2, "b", "T", 5, 9)}, {}},
        {"same fingerprint", {trade(1, "a", "", 100), trade(2, "a", "", 100)}, {{1, 2}}},
        {"no entry no group", {trade(1, "a", "", std::nullopt), trade(2, "a", "", std::nullopt)}, {}},
        {"three sharing", {trade(3, "a", "T", 1, 1), trade(1, "a", "T", 2, 2), trade(2, "a", "T", 3, 3)}, {{1, 2, 3}}},
        {"groups never merge",
         {trade(1, "a", "T", 1, 1), trade(2, "a", "", 2, 2), trade(3, "a", "T", 2, 2)},
         {{1, 3}}},
        {"later key joins", {trade(1, "a", "T", 1, 1), trade(2, "a", "T", 2, 2), trade(3, "a", "", 2, 2)}, {{1, 2, 3}}},
        {"ordered by first row", {trade(57, "a", "X", 1, 1), trade(58, "a", "X", 2, 2), trade(12, "a", "Y", 3, 3), trade(40, "a", "Y", 4, 4)},
         {{12, 40}, {57, 58}}},
        {"empty id tickets", {trade(1, "a", "topstepx:", 1, 1), trade(2, "a", "topstepx:", 2, 2)}, {}},
        {"zero id tickets", {trade(1, "a", "tradovate:0:0", 1, 1), trade(2, "a", "tradovate:0:0", 2, 2)}, {}},
        {"one real id", {trade(1, "a", "tradovate:0:7", 1, 1), trade(2, "a", "tradovate:0:7", 2, 2)}, {{1, 2}}},
        {"symbol case and white space",
         {with_symbol(trade(1, "a", "", 100), "mnq"), with_symbol(trade(2, "a", "", 100), "\u00a0MNQ\t")},
         {{1, 2}}},
        {"plain ticket zero", {trade(1, "a", "0", 1, 1), trade(2, "a", "0", 2, 2)}, {{1, 2}}},
    };
    for (const auto& c : cases) {
        // The pointers refer to trades owned by the case table, which outlives the call.
        std::vector<const Trade*> refs;
        for (const auto& t : c.trades) refs.push_back(&t);
        EXPECT_EQ(find_duplicate_trades(refs), c.groups) << c.name;
    }
}

TEST(DuplicateTrades, command_filters_by_exact_account) {
    TradeDb store;
    Trade t = sample_trade();
    t.ticket = "T1";
    store.add(t);
    store.add(t);
    EXPECT_EQ(dump_json(*duplicate_trades(store.db(), std::nullopt)), "[[2,3]]");
    EXPECT_EQ(dump_json(*duplicate_trades(store.db(), "all")), "[[2,3]]");
    // The account filter compares the text as given, so a name that no trade is stored under gives
    // an empty list, not an error.
    EXPECT_EQ(dump_json(*duplicate_trades(store.db(), "ACC")), "[]");

    // From held trades, after a write, the answer is a fresh read's.
    HeldTrades held;
    // This first call fills the held trades, and the same object is passed again after each write.
    // A stale copy would still answer [[2,3]] below.
    EXPECT_EQ(dump_json(*duplicate_trades(store.db(), std::nullopt, &held)), "[[2,3]]");
    store.add(t);
    EXPECT_EQ(dump_json(*duplicate_trades(store.db(), std::nullopt, &held)), "[[2,3,4]]");
    // The delete goes straight to the database, so held trades must notice changes that no journal
    // command made. The remaining rows keep their indexes, hence [2,4] and not [2,3].
    ASSERT_TRUE(store.db().execute("DELETE FROM trades WHERE row_index=3", {}));
    EXPECT_EQ(dump_json(*duplicate_trades(store.db(), std::nullopt, &held)), "[[2,4]]");
}

TEST(DeleteTrades, removes_rows_screenshots_and_released_fill_ids) {
    TradeDb store;
    // The opened and closed values are made from the fill ids, so pairings with different ids
    // differ in these fields as well.
    auto pairing = [](const char* open, const char* close) {
        return Json{{"openFillId", open}, {"closeFillId", close}, {"qty", 1}, {"entry", 100}, {"exit", 101},
                    {"opened", std::string("o") + open}, {"closed", std::string("c") + close}};
    };
    Trade a = sample_trade();
    a.account = "A";
    a.fills = Json::array({pairing("F1", "F2")});
    Trade b = sample_trade();
    b.account = "A";
    b.entry = 200;
    // Both trades close with F2, so deleting the first may release F1 but not F2, which this one
    // still uses.
    b.fills = Json::array({pairing("F3", "F2")});
    std::int64_t ra = store.add(a);
    store.add(b);
    // F1 is also recorded under account B, to show that release stays within the deleted trade's
    // account. Both screenshots carry the literal row index 2, so the trade to be deleted has to
    // be the first one stored.
    for (const char* sql : {"INSERT INTO import_fill_ids VALUES ('A','F1','b1'),('A','F2','b1'),('B','F1','b2')",
                            "INSERT INTO trade_screenshots VALUES ('s1',2,'s1.png','s1.thumb.png','image/png',1,NULL,NULL,'','t',0)",
                            "INSERT INTO trade_screenshots VALUES ('s2',2,'s2.png','s2.thumb.jpg','image/png',1,NULL,NULL,'','t',1)"})
        ASSERT_TRUE(store.db().execute(sql));
    auto shots = store.dir() / "screenshots";
    std::filesystem::create_directories(shots);
    // Each temporary stream closes at the end of its statement, so the files are complete on disk
    // before the delete looks for them.
    for (const char* name : {"s1.png", "s1.thumb.png", "s2.png", "s2.thumb.jpg"}) std::ofstream(shots / name) << "x";

    EXPECT_EQ(delete_trades(store.db(), store.dir(), {}).error().display(), "Select at least one trade");
    // The repeated index counts once and the unknown 99 is ignored, so the reply reports one
    // deletion. An empty selection, by contrast, is an error.
    auto reply = delete_trades(store.db(), store.dir(), {ra, ra, 99});
    ASSERT_TRUE(reply) << reply.error().display();
    EXPECT_EQ(dump_json(*reply), R"({"success":true,"deleted":1})");
    EXPECT_EQ(store.db().query_int("SELECT COUNT(*) FROM trades").value(), 1);
    EXPECT_EQ(store.db().query_int("SELECT COUNT(*) FROM trade_screenshots").value(), 0);
    // Full images and thumbnails are both removed, while the directory itself stays; is_empty
    // would throw if it were gone.
    EXPECT_TRUE(std::filesystem::is_empty(shots));
    std::vector<std::string> left;
    ASSERT_TRUE(store.db().query("SELECT account_id||':'||fill_id FROM import_fill_ids ORDER BY 1", {}, [&](const Row& r) -> Status {
        left.push_back(r.get_text(0));
        return {};
    }));
    // A:F1 is gone because no remaining trade in A uses it. A:F2 is still used by the second
    // trade, and B:F1 belongs to another account.
    EXPECT_EQ(left, (std::vector<std::string>{"A:F2", "B:F1"}));
}

TEST(DeleteTrades, hands_a_deleted_copys_override_to_a_kept_copy) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> overrides;  // rows 2, 3, 4 (same ticket)
        std::vector<std::int64_t> deleting;
        std::vector<std::optional<std::string>> after;  // of rows 2, 3, 4 that remain
    };
    using S = std::optional<std::string>;
    // The override goes to the first kept copy that has none. In the third case row 3 already has
    // its own, so it is left alone and row 4 receives the value. Deleting a copy without an
    // override moves nothing, and when no copy is kept the override goes with the trades.
    const Case cases[] = {
        {"moves to the kept copy", {S("breakeven"), S(), S()}, {2}, {S("breakeven"), S()}},
        {"nothing to move", {S("breakeven"), S(), S()}, {3}, {S("breakeven"), S()}},
        {"kept copy keeps its own", {S("breakeven"), S("not_breakeven"), S()}, {2}, {S("not_breakeven"), S("breakeven")}},
        {"all deleted", {S("breakeven"), S(), S()}, {2, 3, 4}, {}},
    };
    for (const auto& c : cases) {
        TradeDb store;
        for (const auto& o : c.overrides) {
            Trade t = sample_trade();
            t.ticket = "T";
            t.outcome_override = o;
            store.add(t);
        }
        ASSERT_TRUE(delete_trades(store.db(), store.dir(), c.deleting)) << c.name;
        std::vector<std::optional<std::string>> after;
        auto remaining = select_trades(store.db());
        // The rows are compared by position, so this relies on select_trades returning them in
        // index order.
        for (const auto& t : *remaining) after.push_back(t.outcome_override);
        EXPECT_EQ(after, c.after) << c.name;
    }
}

TEST(DeleteTrades, a_failed_delete_rolls_everything_back) {
    TradeDb store;
    Trade a = sample_trade();
    a.ticket = "T";
    a.outcome_override = "breakeven";
    Trade b = a;
    b.outcome_override.reset();
    std::int64_t ra = store.add(a);
    store.add(b);
    // The trigger makes any delete on trades fail. In SQLite, RAISE(ABORT) undoes the current
    // statement but leaves an open transaction open, so the command has to roll back by itself.
    ASSERT_TRUE(store.db().execute_batch(
        "CREATE TRIGGER refuse BEFORE DELETE ON trades BEGIN SELECT RAISE(ABORT,'refused'); END;"));
    auto r = delete_trades(store.db(), store.dir(), {ra});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), CoreError::Kind::Database);
    EXPECT_FALSE(store.db().in_transaction());
    // Only the first trade started with an override. Had a copy been handed to the second and
    // survived the failed delete, the count would be 2.
    EXPECT_EQ(store.db().query_int("SELECT COUNT(*) FROM trades WHERE outcome_override IS NOT NULL").value(), 1);
}
