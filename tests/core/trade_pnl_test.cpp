/*
 * Checks how a trade's side, profit or loss, outcome, trading day, sort place and fills are worked
 * out from its fields. Many tests build Trade values in memory and call one rule at a time; others
 * store rows and settings in a TradeDb and load them back with day and outcome filled in. An empty
 * optional or an empty string means that a value could not be derived, which is kept apart from
 * zero.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "quillmark/settings.h"
#include "quillmark/trades.h"
#include "trades_fixture.h"

using namespace quillmark;
using quillmark::testing::TradeDb;
using quillmark::testing::sample_trade;

namespace {
// The prices give (12 - 10) * 2 * 1 = 4 for a long trade and -4 for a short one. The tests expect
// exactly these, so the fees of 3 are not taken off a calculated result.
Trade priced(const char* side, std::optional<double> net) {
    Trade t;
    t.side = side;
    t.qty = 2;
    t.entry = 10;
    t.exit = 12;
    t.multiplier = 1;
    t.fees = 3;
    t.net_pnl = net;
    return t;
}
}  // namespace

TEST(TradeSide, parses_side_texts) {
    // Matching trims blanks and ignores case. "bought" and "sold" give no side, so the first
    // letter of a longer word is not enough, though "b" and "s" alone count.
    const std::pair<const char*, const char*> cases[] = {
        {"b", "Long"},      {"  B  ", "Long"},       {"buy", "Long"},     {"Buy to cover", "Long"},
        {"Long/Short", "Long"}, {"s", "Short"},      {"sell", "Short"},   {"SHORT", "Short"},
        {"sell short", "Short"}, {"x", ""},          {"", ""},            {"bought", ""},
        {"sold", ""},
    };
    for (const auto& [text, side] : cases) EXPECT_EQ(parse_side(text), side) << "'" << text << "'";
}

TEST(TradePnl, resolves_net_calculated_or_unresolved) {
    struct Case {
        const char* name;
        Trade trade;
        std::optional<double> pnl;
        const char* source;
        std::vector<std::string> flags;
    };
    // A given net is used even when the side is unknown; the side just adds a flag.
    Trade unknown_side = priced("?", 12.5);
    Trade stored_source = priced("Long", 5);
    stored_source.pnl_source = "manual-net";
    Trade no_multiplier = priced("Long", std::nullopt);
    // Without a multiplier the price difference cannot be turned into money, so the result stays
    // empty rather than assuming 1.
    no_multiplier.multiplier.reset();
    Trade already_flagged = no_multiplier;
    already_flagged.flags = {"pnl-review-required"};
    Trade invalid_net = priced("Long", std::nullopt);
    // This flag already explains the missing result: the prices are not used although they are
    // complete, and no second flag is added.
    invalid_net.flags = {"invalid-broker-net"};
    // Left for the P&L check because its costs could not be priced: the prices alone would leave them out.
    Trade left_for_check = priced("Long", std::nullopt);
    left_for_check.flags = {"pnl-review-required"};
    Trade checked = priced("Long", -7);
    // The flag blocks a calculation from prices but not a net that is present, and it stays on the
    // resolved trade.
    checked.flags = {"pnl-review-required"};
    const Case cases[] = {
        {"net with unknown side", unknown_side, 12.5, "broker-net", {"unknown-side"}},
        {"stored source passes", stored_source, 5.0, "manual-net", {}},
        {"calculated long", priced("Long", std::nullopt), 4.0, "calculated", {}},
        {"calculated short", priced("Short", std::nullopt), -4.0, "calculated", {}},
        {"no multiplier", no_multiplier, std::nullopt, "unresolved", {"pnl-review-required"}},
        {"flag not doubled", already_flagged, std::nullopt, "unresolved", {"pnl-review-required"}},
        {"invalid broker net", invalid_net, std::nullopt, "unresolved", {"invalid-broker-net"}},
        {"left for the check, every price present", left_for_check, std::nullopt, "unresolved", {"pnl-review-required"}},
        {"left for the check, then given a net", checked, -7.0, "broker-net", {"pnl-review-required"}},
    };
    for (const auto& c : cases) {
        ResolvedPnl r = resolve_trade_pnl(c.trade);
        EXPECT_EQ(r.pnl, c.pnl) << c.name;
        EXPECT_EQ(resolved_trade_pnl(c.trade), c.pnl) << c.name;
        EXPECT_EQ(r.source, c.source) << c.name;
        EXPECT_EQ(r.flags, c.flags) << c.name;
    }
}

TEST(TradeOutcomeRule, decides_by_band_override_and_rule) {
    BreakevenSettings zero;
    BreakevenSettings five;
    five.default_rule.amount = 5;
    BreakevenSettings by_r;
    // One R in the cases below is |100 - 98| * 2 * 50 = 200, so 0.1 R gives a band of 20: a net of
    // 20.00 is breakeven and 20.01 is a win.
    by_r.default_rule.mode = BreakevenMode::R;
    by_r.default_rule.r = 0.1;
    // The dollar amount is the fallback when the stop gives no usable risk, as with 0 or a stop on
    // the wrong side of the entry. At 0, a net of 20 then wins.
    by_r.default_rule.amount = 0;
    BreakevenSettings per_account;
    // The default rule keeps its zero band, so a net of 4 is breakeven here through the rule of
    // "acc", whose band is 5.
    per_account.accounts["acc"] = five.default_rule;

    auto with = [](double net, const char* side = "Long", std::optional<double> stop = std::nullopt,
                   std::optional<std::string> override_text = std::nullopt) {
        Trade t;
        t.side = side;
        t.net_pnl = net;
        t.entry = 100;
        t.initial_stop = stop;
        t.qty = 2;
        t.multiplier = 50;
        t.outcome_override = override_text;
        t.account = "acc";
        return t;
    };
    using O = std::optional<TradeOutcome>;
    struct Case {
        const char* name;
        Trade trade;
        const BreakevenSettings* settings;
        O outcome;
    };
    Trade unresolved;
    // An override needs a resolved net to act on; with no net and no prices the outcome stays
    // empty.
    unresolved.outcome_override = "breakeven";
    // The band includes its edges: with an amount of 5, both 5.0 and -5.0 are breakeven and 5.01
    // is not. "not_breakeven" switches the band off but not zero itself: 0.004 rounds to 0 cents
    // and is still breakeven, while 0.01 wins. Override text must match in exact case.
    const Case cases[] = {
        {"zero is breakeven", with(0.0), &zero, TradeOutcome::Breakeven},
        {"a cent wins", with(0.01), &zero, TradeOutcome::Win},
        {"a cent loses", with(-0.01), &zero, TradeOutcome::Loss},
        {"band inclusive", with(5.0), &five, TradeOutcome::Breakeven},
        {"band inclusive below", with(-5.0), &five, TradeOutcome::Breakeven},
        {"past the band", with(5.01), &five, TradeOutcome::Win},
        {"r band", with(20.0, "Long", 98.0), &by_r, TradeOutcome::Breakeven},
        {"past the r band", with(20.01, "Long", 98.0), &by_r, TradeOutcome::Win},
        {"short r band", with(20.0, "Short", 102.0), &by_r, TradeOutcome::Breakeven},
        {"stop on the wrong side uses dollars", with(20.0, "Long", 102.0), &by_r, TradeOutcome::Win},
        {"stop 0 uses dollars", with(20.0, "Long", 0.0), &by_r, TradeOutcome::Win},
        {"not_breakeven at 0 cents", with(0.004, "Long", std::nullopt, "not_breakeven"), &five, TradeOutcome::Breakeven},
        {"not_breakeven ignores band", with(0.01, "Long", std::nullopt, "not_breakeven"), &five, TradeOutcome::Win},
        {"breakeven override", with(-300.0, "Long", std::nullopt, "breakeven"), &zero, TradeOutcome::Breakeven},
        {"capitalised override ignored", with(-300.0, "Long", std::nullopt, "Breakeven"), &zero, TradeOutcome::Loss},
        {"unresolved has none", unresolved, &zero, std::nullopt},
        {"account rule", with(4.0), &per_account, TradeOutcome::Breakeven},
    };
    for (const auto& c : cases) EXPECT_EQ(pnl::outcome(c.trade, *c.settings), c.outcome) << c.name;
}

TEST(TradeLoading, derives_trading_days_under_the_day_start) {
    struct Case {
        const char* start;  // JSON text of the setting, or nullptr
        const char* time;
        const char* day;
    };
    // An evening start opens the next day: with 18:00, a trade at 18:00:00 on the 4th belongs to
    // the 5th. A morning start keeps its own date and sends earlier times back: with 09:30, 08:00
    // on 1 March 2024 falls on 29 February. A start of 00:00, a missing one or one in another form
    // gives no day, and so does a trade time that lacks a clock part or has another date layout.
    const Case cases[] = {
        {"\"18:00\"", "2024-03-04 18:00:00", "2024-03-05"},
        {"\"18:00\"", "2024-03-04 17:59:59", "2024-03-04"},
        {"\"18:00\"", "2024-12-31 19:00", "2025-01-01"},
        {"\"09:30\"", "2024-03-04 09:29", "2024-03-03"},
        {"\"09:30\"", "2024-03-04 09:30", "2024-03-04"},
        {"\"09:30\"", "2024-03-01 08:00", "2024-02-29"},
        {"\"18:00\"", "2024-03-04T18:05:00.123Z", "2024-03-05"},
        {"\"18:00\"", "2024-03-04", ""},
        {"\"18:00\"", "04/03/2024 18:00", ""},
        {"\"00:00\"", "2024-03-04 18:00:00", ""},
        {nullptr, "2024-03-04 18:00:00", ""},
        {"\"18:00:00\"", "2024-03-04 18:00:00", ""},
        {"18", "2024-03-04 18:00:00", ""},
    };
    for (const auto& c : cases) {
        TradeDb store;
        // The value is stored as JSON text, hence the inner quotes in the cases; a bare 18 is a
        // number and is not accepted as a start.
        if (c.start) store.set_setting("tradingDayStart", c.start);
        Trade t = sample_trade();
        t.entry_time = c.time;
        store.add(t);
        auto loaded = load_trades(store.db(), load_settings(store.db()).value());
        ASSERT_TRUE(loaded) << loaded.error().display();
        EXPECT_EQ(loaded->at(0).day, c.day) << (c.start ? c.start : "none") << " " << c.time;
        EXPECT_EQ(loaded->at(0).outcome, TradeOutcome::Win);
        EXPECT_EQ(loaded->at(0).breakeven_amount_cents, 0);
    }
}

TEST(TradeLoading, bad_setting_fails_the_load) {
    TradeDb store;
    store.add(sample_trade());
    // Cut-off JSON is plain text to the database, so the insert works and the error appears when
    // the setting is parsed.
    ASSERT_TRUE(store.db().execute("INSERT INTO settings VALUES ('breakeven','{oops')"));
    // The command reads the settings once, before the trades, and fails with them.
    auto loaded = read_trades(store.db(), std::nullopt);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), CoreError::Kind::Json);
}

TEST(TradeLoading, time_of_day_mindset_and_journal) {
    struct TimeCase {
        const char* text;
        const char* source;
        std::optional<int> seconds;
    };
    // 09:30 is 9 * 3600 + 30 * 60 = 34200 seconds. Midnight with a "manual-net" source is read as
    // a date without a known time; with "broker-net" it is a real time, 0, which the optional
    // keeps apart from none.
    const TimeCase times[] = {
        {"2024-03-04 09:30", "", 9 * 3600 + 30 * 60},
        {"2024-03-04", "", std::nullopt},
        {"2024-03-04 09:30:15.5", "", std::nullopt},
        {"2024-03-04 00:00:00", "manual-net", std::nullopt},
        {"2024-03-04 00:00:00", "broker-net", 0},
    };
    for (const auto& c : times) {
        Trade t;
        t.date = c.text;
        t.pnl_source = c.source;
        EXPECT_EQ(trade_time_of_day(t), c.seconds) << c.text << " " << c.source;
    }
    struct MindCase {
        const char* mindset;
        const char* state;
        std::optional<std::string> result;
    };
    // A mindset that matches exactly wins; "Calm" does not match, so the emotional state decides.
    // That text is trimmed but its case counts: "  FOMO " gives "impulsive", "fomo" gives nothing.
    const MindCase minds[] = {
        {"calm", "Revenge", "calm"}, {"Calm", "Revenge", "tilted"}, {"", "  FOMO ", "impulsive"}, {"", "fomo", std::nullopt},
    };
    for (const auto& c : minds) {
        Trade t;
        t.mindset = c.mindset;
        t.emotional_state = c.state;
        EXPECT_EQ(trade_mindset(t), c.result) << c.mindset << "/" << c.state;
    }
    Trade tags_only;
    tags_only.mistakes = {"oversized"};
    tags_only.exit_reason = "stop";
    EXPECT_FALSE(trade_has_journal(tags_only));
    Trade risk_only;
    // False is an answer too, so it counts as journal content: what matters is that the field is
    // set, not its value.
    risk_only.risk_followed = false;
    EXPECT_TRUE(trade_has_journal(risk_only));
}

TEST(TradeLoading, orders_by_time_then_row) {
    Trade a, b, c;
    a.row_index = 5;
    a.entry_time = "2024-01-02 10:00";
    b.row_index = 3;
    b.entry_time = "2024-01-02 10:00";
    c.row_index = 1;
    c.date = "2024-01-02T09:00";
    // On equal times the lower row goes first, so row 3 comes before row 5. The third trade has no
    // entry_time and is placed by its date.
    std::vector<const Trade*> refs{&a, &b, &c};
    sort_trade_refs_by_time_then_row(refs);
    EXPECT_EQ(refs[0], &b);
    EXPECT_EQ(refs[1], &a);
    EXPECT_EQ(refs[2], &c);  // "T" sorts after a space
}

TEST(TradeFills, rebuilds_fills_from_pairings) {
    auto pairing = [](const char* open, const char* close, double qty, double entry, double exit) {
        return Json{{"openFillId", open}, {"closeFillId", close}, {"qty", qty},           {"entry", entry},
                    {"exit", exit},       {"opened", "t1"},     {"closed", "t2"},        {"openFillQty", 3.0},
                    {"closeFillQty", qty}};
    };
    Trade t;
    t.side = "Long";
    t.account = "A";
    // Fill A is in both pairings but must come back once, with its full openFillQty of 3 rather
    // than the 1 or 2 used in a pairing. The closing fills B and C follow, and a long trade closes
    // with sells.
    t.fills = Json::array({pairing("A", "B", 1, 100, 101), pairing("A", "C", 2, 100, 102)});
    auto fills = parse_trade_fills(t);
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[0].id, "A");
    EXPECT_TRUE(fills[0].buy);
    EXPECT_EQ(fills[0].qty, 3.0);
    EXPECT_EQ(fills[1].id, "B");
    EXPECT_FALSE(fills[1].buy);
    EXPECT_EQ(fills[2].qty, 2.0);

    t.side = "long";  // not exactly "Long": read as short
    EXPECT_FALSE(parse_trade_fills(t)[0].buy);

    Trade closing_only;
    closing_only.fills = Json::array({Json{{"closeFillId", "Z"}, {"qty", 1}, {"exit", 5}, {"closed", "t"}}});
    ASSERT_EQ(parse_trade_fills(closing_only).size(), 1u);
    EXPECT_EQ(parse_trade_fills(closing_only)[0].id, "Z");
    // Null, an object and a list of plain strings are valid JSON but hold no pairings, so they
    // give no fills instead of an error.
    for (const char* text : {"null", "{}", "[\"a\",\"b\"]"}) {
        Trade none;
        none.fills = *parse_json(text);
        EXPECT_TRUE(parse_trade_fills(none).empty()) << text;
    }
}
