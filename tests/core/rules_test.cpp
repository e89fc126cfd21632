// Account rules at work: the evaluation of an account's trades against its dated rules, and the
// changes to rules, settings and resets with the reports that follow.
#include <gtest/gtest.h>

#include <limits>

#include "accounts_fixture.h"
#include "quillmark/settings.h"
#include "quillmark/rules.h"
#include "quillmark/trades.h"

using namespace quillmark;
using quillmark::testing::TempDatabase;

namespace {

// The clock part is added as durations to the day, with no range check: an hour of 24 would simply
// land on the next date.
NaiveDateTime at(int y, unsigned m, unsigned d, int hh, int mm) {
    return std::chrono::sys_days{std::chrono::year{y} / m / d} + std::chrono::hours(hh) + std::chrono::minutes(mm);
}

// Noon of 2024-03-10: the "today" of most cases.
const NaiveDateTime NOW = at(2024, 3, 10, 12, 0);

// The defaults give a hard limit in plain amounts. Mode, buffer and windows keep what Rule starts
// with, so the kinds that need them have builders of their own below.
Rule make_rule(std::string kind, double limit, std::string unit = "amount", std::string severity = "hard") {
    Rule rule;
    rule.kind = std::move(kind);
    rule.limit = limit;
    rule.unit = std::move(unit);
    rule.severity = std::move(severity);
    return rule;
}

// Severity "goal" goes with profitTarget and minimumTradingDays alone; saving it on another kind,
// or one of these two without it, is refused.
Rule goal(std::string kind, double limit) { return make_rule(std::move(kind), limit, "amount", "goal"); }

Rule drawdown(std::string mode, double limit, double buffer = 0) {
    Rule rule = make_rule("maxDrawdown", limit);
    rule.mode = std::move(mode);
    rule.buffer = buffer;
    return rule;
}

// The limit of 1 is only a filler, since the windows decide. A later case saves such a rule with a
// limit of -5; what the refusals below reject for this kind is an infinite or NaN limit.
Rule trading_hours(std::vector<TimeWindow> windows) {
    Rule rule = make_rule("tradingHours", 1);
    rule.windows = std::move(windows);
    return rule;
}

// The default date sorts before any date used in the trades, so a rule built without one covers
// the whole history. The kind is copied out first because the rule is moved away in the return.
RuleVersion version(Rule rule, std::string from = "0000-01-01") {
    std::string kind = rule.kind;
    return {std::move(kind), std::move(from), std::move(rule)};
}

// An entry without a definition is how a removal is expressed: it ends the rule from its date on,
// while earlier entries keep ruling earlier dates.
RuleVersion removal(std::string kind, std::string from) { return {std::move(kind), std::move(from), std::nullopt}; }

// A trade of account "acc" that exits at `exit` ("YYYY-MM-DD HH:MM") with the given P&L; it enters at
// the same moment unless `entry` says otherwise.
Trade trade(std::int64_t row, std::string exit, double pnl, std::string entry = "") {
    Trade t;
    t.row_index = row;
    t.account = "acc";
    t.symbol = "NQ";
    t.side = "Long";
    t.net_pnl = pnl;
    // After this line the entry is empty only if the exit is empty too. Callers use that to build
    // a trade with neither time, whose date they then set by hand.
    if (entry.empty()) entry = exit;
    t.entry_time = entry;
    t.exit_time = exit;
    // The first ten characters of "2024-03-05 10:00" are the date. With both times empty this
    // takes the substring of an empty string, which is empty and no error.
    t.date = (entry.empty() ? exit : entry).substr(0, 10);
    return t;
}

// Holds the inputs of one evaluation, so a case sets just the parts it is about. Nothing is
// cached: report() evaluates again on each call, and trades or rules changed between two calls
// show in the second.
struct Account {
    std::vector<Trade> trades;
    std::vector<RuleVersion> versions;
    std::optional<double> balance;
    AccountRuleSettings settings;
    NaiveDateTime now = NOW;

    Json report() const { return evaluate_account_rules("acc", trades, balance, settings, versions, now); }
};

// Gives the rows in the order of the report, and a trade that breaks two rules appears twice
// unless a kind is named. An empty kind takes every violation.
std::vector<std::int64_t> violation_rows(const Json& report, std::string_view kind = {}) {
    std::vector<std::int64_t> rows;
    for (const auto& v : report["violations"]) {
        if (kind.empty() || v["kind"] == kind) rows.push_back(v["rowIndex"].get<std::int64_t>());
    }
    return rows;
}

// The reference points into the report passed in. A temporary report therefore serves only within
// the same expression; to keep the item in a variable, the report must be kept in one first.
const Json& status_item(const Json& report, std::string_view kind) {
    for (const auto& item : report["rules"]) {
        if (item["kind"] == kind) return item;
    }
    // Static, so that the reference returned after a failed search stays valid. ADD_FAILURE marks
    // the test as failed but does not stop it, so something has to be returned.
    static const Json none;
    ADD_FAILURE() << "no status item " << kind << " in " << report.dump();
    return none;
}

using Rows = std::vector<std::int64_t>;

}  // namespace

TEST(RuleInForce, takes_the_latest_version_on_or_before_the_date_and_a_removal_ends_the_rule) {
    // The kinds are mixed on purpose: the search has to pass over entries of the other kind. For
    // lossStreak it gives 2 until 2024-03-04, 3 from 03-05 to 03-07, and nothing from 03-08, where
    // the removal is the latest entry.
    const std::vector<RuleVersion> versions = {
        version(make_rule("lossStreak", 2)),
        version(make_rule("maxTradesPerDay", 5), "2024-03-01"),
        version(make_rule("lossStreak", 3), "2024-03-05"),
        removal("lossStreak", "2024-03-08"),
    };
    const struct {
        const char* kind;
        const char* date;
        double limit;  // 0: none in force
    } cases[] = {
        {"lossStreak", "2024-03-04", 2},     {"lossStreak", "2024-03-05", 3}, {"lossStreak", "2024-03-07", 3},
        {"lossStreak", "2024-03-08", 0},     {"lossStreak", "2025-01-01", 0}, {"maxTradesPerDay", "2024-02-29", 0},
        {"maxTradesPerDay", "2024-03-01", 5}, {"tradingHours", "2024-03-05", 0},
    };
    for (const auto& c : cases) {
        const Rule* rule = rule_in_force(versions, c.kind, c.date);
        // A null pointer is turned into 0, which can stand for "none" because no rule in the list
        // has a limit of 0.
        EXPECT_EQ(rule ? rule->limit : 0.0, c.limit) << c.kind << " " << c.date;
    }
}

// The losses of 900 are far past the limit of 100, yet none is reported. The three histories are a
// rule that starts tomorrow, one removed as of today, and none at all. In the second the rule was
// in force on the days of the trades, so it is today's state that decides whether anything is
// measured.
TEST(RuleEvaluation, without_a_rule_in_force_today_nothing_is_measured) {
    Account account;
    account.trades = {trade(2, "2024-03-05 10:00", -900), trade(3, "2024-03-06 10:00", -900)};
    for (const auto& versions : {std::vector<RuleVersion>{version(make_rule("dailyLossLimit", 100), "2024-03-11")},
                                 std::vector<RuleVersion>{version(make_rule("dailyLossLimit", 100)),
                                                          removal("dailyLossLimit", "2024-03-10")},
                                 std::vector<RuleVersion>{}}) {
        account.versions = versions;
        const Json report = account.report();
        // Comparing dumped text checks the order of the members as well as their values.
        EXPECT_EQ(report.dump(), Json({{"accountId", "acc"},
                                       {"status", nullptr},
                                       {"rules", Json::array()},
                                       {"violations", Json::array()},
                                       {"versions", rule_versions_json(versions)},
                                       {"settings", rule_settings_json(account.settings)}})
                                     .dump());
    }
}

TEST(RuleEvaluation, trades_are_placed_on_the_accounts_trading_date_and_counted_since_the_reset) {
    // A daily loss limit of 100 flags every trade that loses more than 100 on its date; the date of the
    // violation shows where the trade was placed.
    struct Case {
        const char* label;
        Trade trade;
        const char* start;
        const char* reset;
        const char* date;  // the violation's date, or nullptr when the trade does not count
    };
    // Without an exit the trade is placed by its entry time.
    Trade no_exit = trade(2, "", -500, "2024-03-05 10:00");
    // Both times stay empty here, so the date set on the next line is all there is to place the
    // trade by.
    Trade date_only = trade(2, "", -500, "");
    date_only.date = "2024-03-04";
    Trade other_account = trade(2, "2024-03-05 10:00", -500);
    other_account.account = "other";
    Trade unresolved = trade(2, "2024-03-05 10:00", 0);
    unresolved.net_pnl.reset();
    // The entry time is still readable. That it does not help shows that a missing exit falls back
    // on the entry, but an exit that cannot be read drops the trade.
    Trade unreadable = trade(2, "2024-03-05 10:00", -500);
    unreadable.exit_time = "yesterday";
    // With a 17:00 start, 18:30 on 03-05 already belongs to 03-06; with a 06:00 start, 05:59 on
    // 03-05 still belongs to 03-04. A start that is no time leaves the calendar date, as midnight
    // does. The reset is compared with the date of the exit, and a trade placed on the reset date
    // itself still counts.
    const Case cases[] = {
        {"exit after a 17:00 start", trade(2, "2024-03-05 18:30", -500), "17:00", "", "2024-03-06"},
        {"exit before a 06:00 start", trade(2, "2024-03-05 05:59", -500), "06:00", "", "2024-03-04"},
        {"start that is not a time", trade(2, "2024-03-05 23:30", -500), "noon", "", "2024-03-05"},
        {"placed by entry without exit", no_exit, "00:00", "", "2024-03-05"},
        {"placed by date alone", date_only, "00:00", "", "2024-03-04"},
        {"before the reset", trade(2, "2024-03-05 10:00", -500), "00:00", "2024-03-06", nullptr},
        {"exits on the reset date", trade(2, "2024-03-06 10:00", -500, "2024-03-05 10:00"), "00:00", "2024-03-06",
         "2024-03-06"},
        {"another account", other_account, "00:00", "", nullptr},
        {"no P&L", unresolved, "00:00", "", nullptr},
        {"unreadable exit time", unreadable, "00:00", "", nullptr},
    };
    for (const auto& c : cases) {
        Account account;
        account.trades = {c.trade};
        account.versions = {version(make_rule("dailyLossLimit", 100))};
        account.settings.trading_day_start = c.start;
        account.settings.reset_from = c.reset;
        const Json report = account.report();
        // A trade that does not count leaves no violation to take a date from, so the case ends
        // here.
        if (!c.date) {
            EXPECT_TRUE(report["violations"].empty()) << c.label;
            continue;
        }
        // Fatal on purpose: the next line indexes the first violation.
        ASSERT_EQ(report["violations"].size(), 1u) << c.label;
        EXPECT_EQ(report["violations"][0]["date"], c.date) << c.label;
    }

    // After a reset, a trade that entered before it and exited on it counts, with its entry date.
    Account account;
    // Rows 2 and 5 both enter on 03-05 and exit on 03-06, so they survive the reset and make two
    // entries on 03-05 under a limit of one. Rows 3 and 4 entered on that date too but also exited
    // on it, before the reset; counting them would make four.
    account.trades = {trade(2, "2024-03-06 10:00", -500, "2024-03-05 10:00"), trade(3, "2024-03-05 11:00", -50)};
    account.settings.reset_from = "2024-03-06";
    account.versions = {version(make_rule("maxTradesPerDay", 1)), version(make_rule("dailyLossLimit", 100))};
    account.trades.push_back(trade(4, "2024-03-05 12:00", -10, "2024-03-05 09:00"));  // dropped: placed before
    account.trades.push_back(trade(5, "2024-03-06 12:00", -10, "2024-03-05 11:00"));
    const Json report = account.report();
    EXPECT_EQ(violation_rows(report, "maxTradesPerDay"), Rows{5});
    // The last violation is the one for the number of trades, and it carries the entry date 03-05.
    // The loss of row 2, in contrast, belongs to the date of its exit.
    EXPECT_EQ(report["violations"].back()["date"], "2024-03-05");
}

// Rows 7 and 3 share one moment and are given in reverse. Row 3 is measured first and breaks the
// 50 per trade; row 7 then brings the day to -120, past 100, and breaks the 50 as well. The
// violation for the number of trades comes last although it also belongs to row 7, because entries
// are counted in a pass of their own. Row 4 breaks nothing.
TEST(RuleEvaluation, trades_of_one_moment_are_measured_in_row_order_and_violations_follow_the_passes) {
    Account account;
    account.versions = {version(make_rule("dailyLossLimit", 100)), version(make_rule("maxLossPerTrade", 50)),
                        version(make_rule("maxTradesPerDay", 1))};
    account.trades = {trade(7, "2024-03-05 10:00", -60), trade(3, "2024-03-05 10:00", -60),
                      trade(4, "2024-03-04 10:00", -10)};
    const Json report = account.report();
    std::vector<std::string> order;
    for (const auto& v : report["violations"]) order.push_back(v["kind"].get<std::string>() + " " + v["rowIndex"].dump());
    EXPECT_EQ(order, (std::vector<std::string>{"maxLossPerTrade 3", "dailyLossLimit 7", "maxLossPerTrade 7",
                                               "maxTradesPerDay 7"}));
}

TEST(RuleMeasures, daily_loss_limit_tracks_the_days_low_point) {
    // Five percent of a balance of 10000 is 500, so both rules must give the same report, down to
    // the limit shown as an amount.
    for (const auto& [rule, balance] : {std::pair{make_rule("dailyLossLimit", 500), std::optional<double>()},
                                        std::pair{make_rule("dailyLossLimit", 5, "percent"), std::optional<double>(10000)}}) {
        Account account;
        account.balance = balance;
        account.versions = {version(rule)};
        // The day runs -300, -550, -450. Row 3 crosses the limit and is the only violation; the
        // gain of row 4 does not lower what counts as used, which stays at the low point of 550.
        account.trades = {trade(2, "2024-03-10 09:00", -300), trade(3, "2024-03-10 09:30", -250),
                          trade(4, "2024-03-10 10:00", 100)};
        const Json report = account.report();
        ASSERT_EQ(report["violations"].size(), 1u) << rule.unit;
        EXPECT_EQ(report["violations"][0].dump(),
                  R"({"date":"2024-03-10","linkDate":"2024-03-10","kind":"dailyLossLimit","severity":"hard","rowIndex":3,)"
                  R"("value":-550.0,"limit":-500.0,"symbol":"NQ"})");
        const Json& item = status_item(report, "dailyLossLimit");
        EXPECT_EQ(item["used"], 550.0) << rule.unit;
        EXPECT_EQ(item["limit"], 500.0) << rule.unit;
        // 550 of 500 would be 110 percent; the progress stops at 100.
        EXPECT_EQ(item["progress"], 100.0) << rule.unit;
        EXPECT_EQ(item["breached"], true) << rule.unit;
        EXPECT_EQ(report["status"], "breached") << rule.unit;
    }
    // A calm day shows nothing used, as a plain zero.
    Account calm;
    calm.versions = {version(make_rule("dailyLossLimit", 500))};
    calm.trades = {trade(2, "2024-03-10 09:00", 200)};
    // Compared as text because 0.0 and -0.0 are equal as numbers but dump differently. A day whose
    // result never went below zero must not show a minus sign.
    EXPECT_EQ(status_item(calm.report(), "dailyLossLimit")["used"].dump(), "0.0");
}

TEST(RuleMeasures, each_drawdown_mode_keeps_its_own_floor) {
    // Balance 50000, allowance 1000. Trades of earlier dates close their day; "today" is 2024-03-10.
    struct Case {
        const char* label;
        Rule rule;
        std::vector<std::pair<const char*, double>> trades;  // exit time, P&L; rows 2, 3, ...
        Rows broken;
        // The allowance less the room left above the floor. An equity of 50150 over a floor of
        // 50200 gives 1000 + 50 = 1050, so a value past the allowance means that the floor is
        // broken.
        double used;
    };
    // Static keeps the floor at 49000: 52000, 49500, then 48900 breaks it. Trailing lifts the
    // floor with the high, so 51000 puts it at 50000; 50100 still holds, 49900 does not. A mode
    // nobody knows behaves like trailing.
    const Case cases[] = {
        {"static ignores the high", drawdown("static", 1000),
         {{"2024-03-10 09:00", 2000}, {"2024-03-10 09:10", -2500}, {"2024-03-10 09:20", -600}}, {4}, 1100},
        {"unknown mode trails", drawdown("sideways", 1000),
         {{"2024-03-10 09:00", 1000}, {"2024-03-10 09:10", -1100}}, {3}, 1100},
        {"trailing follows the high", drawdown("trailing", 1000),
         {{"2024-03-10 09:00", 1000}, {"2024-03-10 09:10", -900}}, {}, 900},
        {"trailing until buffer stops at balance plus buffer", drawdown("trailingUntilBuffer", 1000, 200),
         {{"2024-03-10 09:00", 1500}, {"2024-03-10 09:10", -1250}, {"2024-03-10 09:20", -100}}, {4}, 1050},
        {"trailing until breakeven stops at the balance", drawdown("trailingUntilBreakeven", 1000),
         {{"2024-03-10 09:00", 1500}, {"2024-03-10 09:10", -1400}, {"2024-03-10 09:20", -200}}, {4}, 1100},
        {"end of day trailing ignores today's high", drawdown("eodTrailing", 1000),
         {{"2024-03-09 09:00", 1000}, {"2024-03-10 09:00", 1000}, {"2024-03-10 09:10", -1900}, {"2024-03-10 09:20", -200}},
         {5}, 1100},
        {"end of day trailing until buffer", drawdown("eodTrailingUntilBuffer", 1000, 200),
         {{"2024-03-09 09:00", 1500}, {"2024-03-10 09:10", -1250}, {"2024-03-10 09:20", -100}}, {4}, 1050},
    };
    // The "until" modes cap the floor. A high of 51500 would lift it to 50500, but it stops at
    // 50200 with a buffer of 200 and at 50000 for breakeven, which is why 50250 and 50100 still
    // pass. The end of day modes lift it only by the close of an earlier date: after 51000 on
    // 03-09 the floor is 50000, and today's 52000 does not move it.
    for (const auto& c : cases) {
        Account account;
        account.balance = 50000;
        account.versions = {version(c.rule)};
        // Rows start at 2, so the third trade of a case is row 4 in its list of broken rows.
        std::int64_t row = 2;
        for (const auto& [exit, pnl] : c.trades) account.trades.push_back(trade(row++, exit, pnl));
        const Json report = account.report();
        EXPECT_EQ(violation_rows(report), c.broken) << c.label;
        // The low point is the last trade in each of these cases, so the figure can be worked out
        // from the final equity.
        EXPECT_DOUBLE_EQ(status_item(report, "maxDrawdown")["used"].get<double>(), c.used) << c.label;
    }
}

TEST(RuleMeasures, a_drawdown_rule_dated_later_still_sees_the_earlier_equity) {
    Account account;
    account.balance = 50000;
    account.versions = {version(drawdown("trailing", 1000), "2024-03-08")};
    // Row 2 lifts the equity to 51000 three days before the rule begins, which puts the floor at
    // 50000; row 3 then falls to 49900. A measure that started from the bare balance on 03-08
    // would have its floor at 49000.
    account.trades = {trade(2, "2024-03-05 10:00", 1000), trade(3, "2024-03-08 10:00", -1100)};
    const Json report = account.report();
    ASSERT_EQ(violation_rows(report), Rows{3});
    EXPECT_EQ(report["violations"][0]["limit"], 50000.0);
    EXPECT_EQ(report["violations"][0]["value"], 49900.0);

    // A percent drawdown without a balance cannot be measured: its trades leave the equity alone.
    account.balance.reset();
    account.versions = {version(make_rule("maxDrawdown", 5, "percent"))};
    const Json without_balance = account.report();
    EXPECT_TRUE(without_balance["violations"].empty());
    // The item has no used, limit or breached member, since without a balance there is no amount
    // to take five percent of. A reader of the report has to look at the item's own status before
    // expecting those.
    EXPECT_EQ(status_item(without_balance, "maxDrawdown").dump(),
              Json({{"kind", "maxDrawdown"},
                    {"rule", rule_json(account.versions[0].definition.value())},
                    {"status", "needsStartingBalance"},
                    {"message", "Set a starting balance"},
                    {"progress", nullptr}})
                  .dump());
    // A rule is in force even though it cannot be measured, so the status is "onTrack" and not
    // null.
    EXPECT_EQ(without_balance["status"], "onTrack");
}

TEST(RuleMeasures, losses_in_a_row_count_per_trading_date_past_breakeven_trades) {
    Account account;
    account.versions = {version(make_rule("lossStreak", 3))};
    // On 03-09 the losses of rows 2, 4 and 5 make three in a row: the zero of row 3 neither counts
    // nor ends the run. Reaching the limit is already a break here, while maxTradesPerDay must be
    // exceeded.
    account.trades = {trade(2, "2024-03-09 09:00", -10), trade(3, "2024-03-09 09:10", 0),
                      trade(4, "2024-03-09 09:20", -10), trade(5, "2024-03-09 09:30", -10),
                      trade(6, "2024-03-10 09:00", -10), trade(7, "2024-03-10 09:10", -30),
                      trade(8, "2024-03-10 09:20", -10)};
    // The outcome the loader derived wins over the P&L.
    account.trades[5].outcome = TradeOutcome::Win;
    const Json report = account.report();
    // A run carried over from one date to the next would flag row 6 as the fourth loss; the count
    // begins again on 03-10.
    ASSERT_EQ(violation_rows(report), Rows{5});
    EXPECT_EQ(report["violations"][0]["value"], 3.0);
    EXPECT_EQ(report["violations"][0]["limit"], 3.0);
    EXPECT_EQ(status_item(report, "lossStreak")["used"], 1.0);  // today: loss, win, loss
}

TEST(RuleMeasures, trading_windows_may_run_past_midnight) {
    Account account;
    // A window whose end lies before its start runs over midnight. The third window has a start
    // that cannot be read; it neither fails the report nor shields the entries flagged below.
    account.versions = {version(trading_hours({{"22:00", "06:00"}, {"09:30", "16:00"}, {"bad", "01:00"}}))};
    // A window includes its start and excludes its end: 09:30 passes and 16:00 is flagged, 05:59
    // passes and 06:00 is flagged. The 00:00 entry falls in the part of the first window after
    // midnight.
    const struct {
        const char* entry;
        bool flagged;
    } cases[] = {
        {"2024-03-09 23:30", false}, {"2024-03-09 05:59", false}, {"2024-03-09 06:00", true},
        {"2024-03-09 09:30", false}, {"2024-03-09 16:00", true},  {"2024-03-09 17:45", true},
        {"2024-03-09 00:00", false},
    };
    Rows flagged;
    std::int64_t row = 2;
    for (const auto& c : cases) {
        account.trades.push_back(trade(row, c.entry, -1, c.entry));
        if (c.flagged) flagged.push_back(row);
        ++row;
    }
    Json report = account.report();
    Rows rows = violation_rows(report);
    // The cases are not in time order, so the comparison is made independent of the order in which
    // the report lists them.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, flagged);
    for (const auto& v : report["violations"]) {
        // Row 7 is the 17:45 case. For this kind the value is the entry time as text, not a
        // number, and the limit is 0.0 whatever the rule holds.
        if (v["rowIndex"] == 7) {
            EXPECT_EQ(v["value"], "17:45");
            EXPECT_EQ(v["limit"], 0.0);
        }
    }
    const Json& item = status_item(report, "tradingHours");
    // The entries all lie on the day before NOW: the item shows nothing used, and the flagged
    // entries still make the account breached.
    EXPECT_EQ(item["used"], 0.0);
    EXPECT_EQ(report["status"], "breached");
}

TEST(RuleMeasures, goals_and_counts_show_what_is_used_today) {
    Account account;
    account.balance = 10000;
    account.versions = {version(goal("minimumTradingDays", 4), "2024-03-06"), version(goal("profitTarget", 1000)),
                        version(make_rule("maxTradesPerDay", 5)), version(make_rule("maxLossPerTrade", 400))};
    // Today's worst loss is 300 of 400 and today has two of five trades. The goals look further
    // back: the P&L adds up to 700 - 200 + 100 - 300 - 50 = 250 of 1000. Trading days are counted
    // from the date of the rule, so 03-06 and 03-10 count and 03-05 does not.
    account.trades = {trade(2, "2024-03-05 10:00", 700), trade(3, "2024-03-06 10:00", -200),
                      trade(4, "2024-03-06 11:00", 100), trade(5, "2024-03-10 09:00", -300),
                      trade(6, "2024-03-10 09:10", -50)};
    const Json report = account.report();
    EXPECT_TRUE(report["violations"].empty());
    const struct {
        const char* kind;
        double used;
        double progress;
    } cases[] = {
        {"maxLossPerTrade", 300, 75}, {"maxTradesPerDay", 2, 40}, {"minimumTradingDays", 2, 50}, {"profitTarget", 250, 25},
    };
    for (const auto& c : cases) {
        const Json& item = status_item(report, c.kind);
        EXPECT_EQ(item["used"], c.used) << c.kind;
        EXPECT_EQ(item["progress"], c.progress) << c.kind;
    }
    std::vector<std::string> kinds;
    for (const auto& item : report["rules"]) kinds.push_back(item["kind"]);
    // The items come sorted by kind, not in the order in which the entries were given.
    EXPECT_EQ(kinds, (std::vector<std::string>{"maxLossPerTrade", "maxTradesPerDay", "minimumTradingDays", "profitTarget"}));
    // The highest use of a limit is 75 percent here, which is not yet near; the table of the next
    // test has 80 percent as near.
    EXPECT_EQ(report["status"], "onTrack");

    account.trades.push_back(trade(7, "2024-03-10 09:20", -2000));
    // The total is now -1750. Progress towards a target does not go below zero, so used is 0.0 and
    // not the loss.
    EXPECT_EQ(status_item(account.report(), "profitTarget")["used"], 0.0);
}

TEST(RuleEvaluation, the_overall_status_puts_breaches_before_goals_before_near_limits) {
    // In the first case the P&L is 1900 - 900 = 1000, the target exactly. The drawdown floor is
    // 50900 against an equity of 51000, so 900 of 1000 is used, and reaching the target still
    // wins. With 1890 the P&L is 990, the target is missed and the same 90 percent decides. Four
    // trades of five are 80 percent and already near.
    const struct {
        const char* label;
        std::vector<RuleVersion> versions;
        std::vector<Trade> trades;
        std::optional<double> balance;
        const char* status;
    } cases[] = {
        {"target reached beats a drawdown at 90 percent",
         {version(goal("profitTarget", 1000)), version(drawdown("trailing", 1000))},
         {trade(2, "2024-03-10 09:00", 1900), trade(3, "2024-03-10 09:10", -900)}, 50000, "passed"},
        {"target at 99 percent leaves the drawdown near its limit",
         {version(goal("profitTarget", 1000)), version(drawdown("trailing", 1000))},
         {trade(2, "2024-03-10 09:00", 1890), trade(3, "2024-03-10 09:10", -900)}, 50000, "nearLimit"},
        {"a soft break is a breach", {version(make_rule("maxLossPerTrade", 100, "amount", "soft"))},
         {trade(2, "2024-03-10 09:00", -150)}, std::nullopt, "breached"},
        {"a break on an earlier date stays a breach", {version(make_rule("maxLossPerTrade", 100))},
         {trade(2, "2024-03-01 09:00", -150), trade(3, "2024-03-10 09:00", 10)}, std::nullopt, "breached"},
        {"trading hours are never near a limit", {version(trading_hours({{"09:00", "17:00"}}))},
         {trade(2, "2024-03-10 10:00", 10)}, std::nullopt, "onTrack"},
        {"a target at 85 percent is not near a limit", {version(goal("profitTarget", 1000))},
         {trade(2, "2024-03-10 10:00", 850)}, std::nullopt, "onTrack"},
        {"a percent goal without a balance never passes",
         {version(Rule{"profitTarget", 1, "percent", "goal"}), version(make_rule("maxTradesPerDay", 5))},
         {trade(2, "2024-03-10 10:00", 850)}, std::nullopt, "onTrack"},
        {"four of five trades is near the limit", {version(make_rule("maxTradesPerDay", 5))},
         {trade(2, "2024-03-10 10:00", 1), trade(3, "2024-03-10 10:10", 1), trade(4, "2024-03-10 10:20", 1),
          trade(5, "2024-03-10 10:30", 1)},
         std::nullopt, "nearLimit"},
    };
    for (const auto& c : cases) {
        Account account;
        account.versions = c.versions;
        account.trades = c.trades;
        account.balance = c.balance;
        EXPECT_EQ(account.report()["status"], c.status) << c.label;
    }
    // A kind broken on an earlier date is marked breached though nothing is used today.
    Account earlier;
    earlier.versions = {version(make_rule("maxLossPerTrade", 100))};
    // The loss lies nine days before NOW, so today's use is zero and only the history can mark the
    // item as breached.
    earlier.trades = {trade(2, "2024-03-01 09:00", -150)};
    const Json report = earlier.report();
    const Json& item = status_item(report, "maxLossPerTrade");
    EXPECT_EQ(item["used"], 0.0);
    EXPECT_EQ(item["breached"], true);
}

// ---- changes and reports through the database ----

namespace {

// A success gives a text that matches none of the expected messages, so a save that should have
// been refused shows up as a plain mismatch.
std::string error_text(const Result<Json>& result) { return result ? "(succeeded)" : result.error().display(); }

// Every row of both rule tables, as text, to show that a refusal wrote nothing.
std::string rule_tables(Database& db) {
    std::string text;
    // NULL is written out as a word, so that a removal entry differs from an entry with an empty
    // text. The ordering by the leading columns keeps the text the same for the same content,
    // whatever order the rows were written in.
    auto dump = [&](const char* sql) {
        auto done = db.query(sql, {}, [&](const Row& row) -> Status {
            for (int col = 0; col < row.column_count(); ++col) text += (row.is_null(col) ? "NULL" : row.get_text(col)) + "|";
            text += "\n";
            return {};
        });
        EXPECT_TRUE(done) << done.error().display();
    };
    dump("SELECT * FROM account_rule_versions ORDER BY 1,2,3");
    dump("SELECT * FROM account_rule_settings ORDER BY 1");
    return text;
}

Json versions_of(Database& db, const char* account) {
    return rule_versions_json(read_account_rule_versions(db, account).value());
}

}  // namespace

TEST(SaveAccountRule, moves_a_kind_between_unset_in_force_and_switched_off) {
    TempDatabase t;
    const NaiveDateTime day1 = at(2024, 3, 5, 10, 0), day2 = at(2024, 3, 6, 10, 0);
    const Rule limit_500 = make_rule("dailyLossLimit", 500), limit_400 = make_rule("dailyLossLimit", 400),
               limit_300 = make_rule("dailyLossLimit", 300);
    // With all set, a save replaces the whole history of the kind; without it, the save concerns
    // the account's current date only.
    auto save = [&](std::optional<Rule> rule, bool all, NaiveDateTime now) {
        return save_account_rule(t.db, "acc", "dailyLossLimit", rule, all, now);
    };
    const auto reply = [](const char* from, const std::optional<Rule>& rule) {
        return Json{{"success", true},
                    {"rule", {{"kind", "dailyLossLimit"}, {"effectiveFrom", from}, {"definition", rule ? rule_json(*rule) : Json()}}}}
            .dump();
    };
    // Puts the history on one line as date=definition, where a removal reads as null. An empty
    // text means that the kind has no entries left.
    auto entries = [&] {
        std::string text;
        for (const auto& v : versions_of(t.db, "acc")) text += v["effectiveFrom"].get<std::string>() + "=" + v["definition"].dump() + " ";
        return text;
    };
    const std::string def500 = rule_json(limit_500).dump(), def400 = rule_json(limit_400).dump(),
                      def300 = rule_json(limit_300).dump();

    // With no entry of the kind there is nothing to remove, so this is an error and not a silent
    // success.
    EXPECT_EQ(error_text(save(std::nullopt, false, day1)), "Account rule does not exist");
    EXPECT_EQ(save(limit_500, false, day1)->dump(), reply("0000-01-01", limit_500));  // the first save covers everything
    EXPECT_EQ(save(limit_400, false, day2)->dump(), reply("2024-03-06", limit_400));
    EXPECT_EQ(save(limit_300, false, day2)->dump(), reply("2024-03-06", limit_300));  // the same day replaces
    EXPECT_EQ(entries(), "0000-01-01=" + def500 + " 2024-03-06=" + def300 + " ");
    // The entry of 03-06 turns into a removal and is not deleted: without it, the limit of 500
    // from the first entry would be in force again.
    EXPECT_EQ(save(std::nullopt, false, day2)->dump(), reply("2024-03-06", std::nullopt));
    EXPECT_EQ(entries(), "0000-01-01=" + def500 + " 2024-03-06=null ");
    EXPECT_EQ(save(std::nullopt, false, day2)->dump(), reply("2024-03-06", std::nullopt));  // a removal entry counts
    // Clearing the history leaves no entry behind, not even a removal. The reply still names the
    // earliest date with a null definition.
    EXPECT_EQ(save(std::nullopt, true, day2)->dump(), reply("0000-01-01", std::nullopt));
    EXPECT_EQ(entries(), "");
    // With the history gone this counts as a first save again, so it takes the earliest date
    // although it is made on the second day.
    EXPECT_EQ(save(limit_400, false, day2)->dump(), reply("0000-01-01", limit_400));
    EXPECT_EQ(save(limit_300, false, day2)->dump(), reply("2024-03-06", limit_300));
    // A rule saved for all dates drops the entry of 03-06 too and leaves one entry that covers
    // everything.
    EXPECT_EQ(save(limit_500, true, day2)->dump(), reply("0000-01-01", limit_500));
    EXPECT_EQ(entries(), "0000-01-01=" + def500 + " ");
}

TEST(SaveAccountRule, today_follows_the_accounts_trading_day_start) {
    TempDatabase t;
    ASSERT_TRUE(save_account_rule_settings(t.db, "acc", "17:00", "funded"));
    // This save only prepares the next one: a first save takes the earliest date whatever the time
    // is, so only a second can show which date counts as today.
    ASSERT_TRUE(save_account_rule(t.db, "acc", "lossStreak", make_rule("lossStreak", 3), false, at(2024, 3, 5, 9, 0)));
    // At 17:30, half an hour after the 17:00 start, the account is already on the next trading
    // date.
    auto saved = save_account_rule(t.db, "acc", "lossStreak", make_rule("lossStreak", 4), false, at(2024, 3, 5, 17, 30));
    EXPECT_EQ((*saved)["rule"]["effectiveFrom"], "2024-03-06");
}

TEST(SaveAccountRule, refuses_bad_rules_in_order_and_writes_nothing) {
    TempDatabase t;
    // The rule and the reset put a row into each of the two tables, so that the comparison at the
    // end covers real content in both.
    ASSERT_TRUE(save_account_rule(t.db, "acc", "lossStreak", make_rule("lossStreak", 3), false, NOW));
    ASSERT_TRUE(reset_account_rules(t.db, "acc", false, NOW));
    const std::string before = rule_tables(t.db);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    auto windows = [](std::vector<TimeWindow> w) { return trading_hours(std::move(w)); };
    // Takes the rule by value, so each case changes a copy of its own.
    auto with = [](Rule rule, auto change) {
        change(rule);
        return rule;
    };
    // One more than the twelve windows a rule may have.
    const std::vector<TimeWindow> thirteen(13, TimeWindow{"09:00", "10:00"});
    struct Case {
        std::string account;
        std::string kind;
        std::optional<Rule> rule;
        const char* error;
    };
    // Several cases break more than one check, and the message shows which comes first. A kind of
    // 41 characters is also unknown, but its length is reported. A buffer that is infinite or NaN
    // is refused in any mode and even for lossStreak, while a negative one is refused only where
    // the mode uses it. The last case removes a kind that has no entries, since only lossStreak
    // was saved.
    const Case cases[] = {
        {std::string(201, 'a'), "lossStreak", make_rule("lossStreak", 3), "Invalid account rule"},
        {"acc", std::string(41, 'k'), make_rule(std::string(41, 'k'), 3), "Invalid account rule"},
        {"acc", std::string(41, 'k'), std::nullopt, "Invalid account rule"},
        {"acc", "lossStreak", make_rule("maxTradesPerDay", 3), "Rule type does not match the selected account rule"},
        {"acc", "lossStreak", Rule{}, "Rule type does not match the selected account rule"},
        {"acc", "dailyLoss", make_rule("dailyLoss", 3), "Unknown account rule type"},
        {"acc", "lossStreak", make_rule("lossStreak", 3, "amount", "Hard"), "Unknown rule severity"},
        {"acc", "profitTarget", make_rule("profitTarget", 3), "Goal rules must use Goal severity"},
        {"acc", "lossStreak", goal("lossStreak", 3), "Only profit target and minimum trading days can be goals"},
        {"acc", "maxTradesPerDay", make_rule("maxTradesPerDay", 0), "Rule limit must be a positive amount"},
        {"acc", "dailyLossLimit", make_rule("dailyLossLimit", 1e13), "Rule limit must be a positive amount"},
        {"acc", "dailyLossLimit", make_rule("dailyLossLimit", nan), "Rule limit must be a positive amount"},
        {"acc", "dailyLossLimit", make_rule("dailyLossLimit", inf), "Rule limit must be a positive amount"},
        {"acc", "tradingHours", with(windows({{"09:00", "10:00"}}), [&](Rule& r) { r.limit = inf; }),
         "Rule limit must be a positive amount"},
        {"acc", "tradingHours", with(windows({{"09:00", "10:00"}}), [&](Rule& r) { r.limit = nan; }),
         "Rule limit must be a positive amount"},
        {"acc", "maxTradesPerDay", make_rule("maxTradesPerDay", 2.5), "Count limits must be whole numbers"},
        {"acc", "minimumTradingDays", goal("minimumTradingDays", 100001), "Count limits must be whole numbers"},
        {"acc", "lossStreak", make_rule("lossStreak", 3, "count"), "Unknown rule unit"},
        {"acc", "maxTradesPerDay", make_rule("maxTradesPerDay", 3, "percent"),
         "This rule uses a count or time window, not a percentage"},
        {"acc", "tradingHours", with(windows({{"09:00", "10:00"}}), [](Rule& r) { r.unit = "percent"; }),
         "This rule uses a count or time window, not a percentage"},
        {"acc", "dailyLossLimit", make_rule("dailyLossLimit", 1000.5, "percent"), "Percentage limit is too large"},
        {"acc", "maxDrawdown", drawdown("", 1000), "Choose a drawdown mode"},
        {"acc", "maxDrawdown", drawdown("eodTrailingUntilBuffer", 1000, -1), "The buffer must be zero or a positive amount"},
        {"acc", "maxDrawdown", drawdown("trailingUntilBuffer", 1000, inf), "The buffer must be zero or a positive amount"},
        {"acc", "maxDrawdown", drawdown("static", 1000, nan), "The buffer must be zero or a positive amount"},
        {"acc", "lossStreak", with(make_rule("lossStreak", 3), [&](Rule& r) { r.buffer = -inf; }),
         "The buffer must be zero or a positive amount"},
        {"acc", "tradingHours", windows({}), "Add between one and twelve trading windows"},
        {"acc", "tradingHours", windows(thirteen), "Add between one and twelve trading windows"},
        {"acc", "tradingHours", windows({{"09:00", "10:00"}, {"24:00", "10:00"}}), "Time must use HH:MM"},
        {"acc", "tradingHours", windows({{"09:00", "9.30"}}), "Time must use HH:MM"},
        {"acc", "tradingHours", windows({{"09:00", "09:00"}}), "Trading windows cannot start and end at the same time"},
        {"acc", "maxDrawdown", std::nullopt, "Account rule does not exist"},
    };
    for (const auto& c : cases) {
        // A removal has no definition to print, so the label must not dereference the empty rule.
        const std::string label = c.kind + " " + (c.rule ? rule_definition_text(*c.rule) : "removal");
        // With all set, a save that went through by mistake would replace the stored lossStreak
        // entry, and the comparison after the loop would show it.
        EXPECT_EQ(error_text(save_account_rule(t.db, c.account, c.kind, c.rule, true, NOW)), c.error) << label;
    }
    EXPECT_EQ(rule_tables(t.db), before);
}

// Each value is the last one allowed, next to a refusal above: 100000 against 100001 for counts,
// 1000 percent against 1000.5, a buffer of 0 against -1, and an account of 200 characters against
// 201.
TEST(SaveAccountRule, accepts_the_edges_of_each_limit) {
    TempDatabase t;
    Rule negative_hours = trading_hours({{"22:00", "06:00"}});
    // The sign of the limit is not examined for trading hours; it only has to be a finite number.
    negative_hours.limit = -5;
    Rule other_mode_buffer = make_rule("lossStreak", 3);
    other_mode_buffer.buffer = -7;  // only a buffer mode examines the buffer's sign
    const Rule accepted[] = {make_rule("maxTradesPerDay", 100000), make_rule("dailyLossLimit", 1000, "percent"),
                             negative_hours, drawdown("trailing", 1000), drawdown("eodTrailingUntilBuffer", 1000, 0),
                             make_rule("lossStreak", 3, "amount", "soft"), goal("minimumTradingDays", 1),
                             other_mode_buffer};
    for (const auto& rule : accepted) {
        // Some kinds occur twice. The second save of a kind adds an entry dated today beside the
        // first, so both definitions are stored and read back below.
        auto saved = save_account_rule(t.db, std::string(200, 'a'), rule.kind, rule, false, NOW);
        EXPECT_TRUE(saved) << rule_definition_text(rule) << " " << error_text(saved);
    }
    // Every saved definition reads back.
    EXPECT_TRUE(read_account_rule_versions(t.db, std::string(200, 'a')));
    // A removal accepts any kind text that has entries.
    ASSERT_TRUE(t.db.execute("INSERT INTO account_rule_versions VALUES ('acc','oldKind','0000-01-01',NULL)"));
    EXPECT_TRUE(save_account_rule(t.db, "acc", "oldKind", std::nullopt, true, NOW));
}

TEST(RuleSettings, save_and_reset_keep_each_others_columns) {
    TempDatabase t;
    EXPECT_EQ(save_account_rule_settings(t.db, "acc", "17:00", "challenge")->dump(),
              R"({"success":true,"settings":{"tradingDayStart":"17:00","stage":"challenge","resetFrom":""}})");
    // 23:30 under a 22:00 start belongs to the next day.
    ASSERT_TRUE(save_account_rule_settings(t.db, "acc", "22:00", "challenge"));
    auto reset = reset_account_rules(t.db, "acc", false, at(2024, 3, 5, 23, 30));
    ASSERT_TRUE(reset) << error_text(reset);
    EXPECT_EQ((*reset)["settings"].dump(), R"({"tradingDayStart":"22:00","stage":"challenge","resetFrom":"2024-03-06"})");
    // The new start does not move the reset: the date stored under the 22:00 start stays 03-06 and
    // is not worked out again.
    EXPECT_EQ(save_account_rule_settings(t.db, "acc", "09:05", "funded")->dump(),
              R"({"success":true,"settings":{"tradingDayStart":"09:05","stage":"funded","resetFrom":"2024-03-06"}})");
    // Undoing empties the reset date and leaves start and stage as they were saved.
    EXPECT_EQ((*reset_account_rules(t.db, "acc", true, NOW))["settings"].dump(),
              R"({"tradingDayStart":"09:05","stage":"funded","resetFrom":""})");
    // A reset under a midnight start takes the calendar date; a new row takes the column defaults.
    EXPECT_EQ((*reset_account_rules(t.db, "new", false, at(2024, 3, 5, 23, 30)))["settings"].dump(),
              R"({"tradingDayStart":"00:00","stage":"none","resetFrom":"2024-03-05"})");
    // Undoing a reset that never took place succeeds and gives an empty date.
    EXPECT_EQ((*reset_account_rules(t.db, "never", true, NOW))["settings"]["resetFrom"], "");

    // Taken after the last accepted change, so that any difference at the end comes from a refused
    // call.
    const std::string before = rule_tables(t.db);
    // The first case has a bad account, a bad time and a bad stage at once, and the account is
    // what gets reported. Stages are compared with their case, so "Funded" is unknown.
    const struct {
        std::string account;
        const char* start;
        const char* stage;
        const char* error;
    } cases[] = {
        {std::string(201, 'a'), "24:00", "x", "Invalid account"},
        {"acc", "24:00", "funded", "Time must use HH:MM"},
        {"acc", "09.30", "funded", "Time must use HH:MM"},
        {"acc", "09:30", "Funded", "Unknown account stage"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text(save_account_rule_settings(t.db, c.account, c.start, c.stage)), c.error) << c.start << c.stage;
    }
    EXPECT_EQ(error_text(reset_account_rules(t.db, std::string(201, 'a'), false, NOW)), "Invalid account rules reset");
    EXPECT_EQ(error_text(reset_account_rules(t.db, std::string(201, 'a'), true, NOW)), "Invalid account rules reset");
    EXPECT_EQ(rule_tables(t.db), before);
}

TEST(RuleReports, a_reset_starts_the_counting_over_and_undo_brings_the_history_back) {
    TempDatabase t;
    ASSERT_TRUE(insert_trade(t.db, trade(0, "2024-03-05 10:05", -700)));
    ASSERT_TRUE(insert_trade(t.db, trade(0, "2024-03-10 10:05", -100)));
    // As the first save of its kind the rule covers all dates, so the loss of 700 on 03-05 counts
    // against it although the rule is saved on 03-10.
    ASSERT_TRUE(save_account_rule(t.db, "acc", "dailyLossLimit", make_rule("dailyLossLimit", 500), false, NOW));
    EXPECT_EQ((*account_rule_status(t.db, "acc", NOW))["status"], "breached");
    auto reset = reset_account_rules(t.db, "acc", false, NOW);
    ASSERT_TRUE(reset) << error_text(reset);
    // Counting now starts on 03-10, where only the loss of 100 is left, a fifth of the limit.
    EXPECT_EQ((*reset)["status"], "onTrack");
    EXPECT_TRUE((*reset)["violations"].empty());
    // The reply to a reset is the full report under the new settings, so a caller does not need to
    // ask for the status again.
    EXPECT_EQ(reset->dump(), account_rule_status(t.db, "acc", NOW)->dump());
    auto undone = reset_account_rules(t.db, "acc", true, NOW);
    EXPECT_EQ((*undone)["status"], "breached");
    // With the reset date gone, the loss of 700 is measured again and is the one violation; the
    // 100 of 03-10 stays within the limit.
    EXPECT_EQ((*undone)["violations"].size(), 1u);
}

TEST(RuleReports, every_account_is_reported_with_its_name) {
    TempDatabase t;
    // The second account has an empty name, and its report must fall back on the id.
    ASSERT_TRUE(t.db.execute("INSERT INTO accounts(account_id,name,created) VALUES ('a1','Main','x'),('a2','','x')"));
    ASSERT_TRUE(t.db.execute("INSERT INTO account_balances VALUES ('a1',50000,'x')"));
    // These two have no row in accounts and are known from their trades alone. The empty text is
    // an account like any other.
    for (const char* account : {"trade-only", ""}) {
        Trade other = trade(0, "2024-03-05 10:00", 10);
        other.account = account;
        ASSERT_TRUE(insert_trade(t.db, other));
    }
    ASSERT_TRUE(save_account_rule(t.db, "a1", "maxDrawdown", drawdown("static", 5, {}), false, NOW));

    // This call takes no moment, so the checks on it keep to ids, names, members and a limit that
    // is in force on any date, none of which change with the day the test runs.
    auto all = read_all_account_rule_status(t.db);
    ASSERT_TRUE(all) << error_text(all);
    std::vector<std::string> ids, names;
    for (const auto& report : *all) {
        ids.push_back(report["accountId"]);
        names.push_back(report["accountName"]);
        std::vector<std::string> members;
        for (const auto& [key, value] : report.items()) members.push_back(key);
        // The name comes last because it is added to the finished report of the evaluation, as the
        // loop further down does by hand.
        EXPECT_EQ(members, (std::vector<std::string>{"accountId", "status", "rules", "violations", "versions", "settings",
                                                     "accountName"}));
    }
    // Sorted by id, with the empty id first. That order is what makes index 1 below the account
    // a1.
    EXPECT_EQ(ids, (std::vector<std::string>{"", "a1", "a2", "trade-only"}));
    EXPECT_EQ(names, (std::vector<std::string>{"", "Main", "a2", "trade-only"}));
    EXPECT_EQ((*all)[1]["rules"][0]["limit"], 5.0);

    // The inputs of every account, read once for callers that evaluate with their own trades.
    auto trades = load_trades(t.db, load_settings(t.db).value());
    auto inputs = load_all_account_rules(t.db, *trades);
    ASSERT_TRUE(inputs);
    // The same four accounts, including the two known only from trades.
    EXPECT_EQ(inputs->size(), 4u);
    EXPECT_EQ(inputs->at("a1").starting_balance, 50000.0);
    EXPECT_EQ(inputs->at("a2").starting_balance, std::nullopt);
    EXPECT_EQ(inputs->at("a1").versions.size(), 1u);
    for (const auto& [id, account] : *inputs) {
        auto alone = account_rule_status(t.db, id, NOW);
        // Every account is given the whole list of trades and the evaluation picks out its own.
        // The name is not part of what it returns, so it is copied from the single report before
        // the texts are compared.
        Json report = evaluate_account_rules(id, *trades, account, NOW);
        report["accountName"] = (*alone)["accountName"];
        EXPECT_EQ(report.dump(), alone->dump()) << id;
    }

    // An account nobody uses reads with the defaults; a definition that does not read fails every report.
    EXPECT_EQ(account_rule_status(t.db, "ghost", NOW)->dump(),
              R"({"accountId":"ghost","status":null,"rules":[],"violations":[],"versions":[],)"
              R"("settings":{"tradingDayStart":"00:00","stage":"none","resetFrom":""},"accountName":"ghost"})");
    // The stored text is well-formed JSON, so the failure comes from its content as a rule and not
    // from its syntax.
    ASSERT_TRUE(t.db.execute("INSERT INTO account_rule_versions VALUES ('a2','lossStreak','0000-01-01','{\"limit\":null}')"));
    EXPECT_TRUE(error_text(account_rule_status(t.db, "a2", NOW)).starts_with("Database error: "));
    // The entry belongs to a2 alone, yet the call for all accounts fails as a whole and does not
    // return the reports of the other three.
    EXPECT_TRUE(error_text(read_all_account_rule_status(t.db)).starts_with("Database error: "));
    EXPECT_FALSE(load_all_account_rules(t.db, *trades));
}
