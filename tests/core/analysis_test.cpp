/*
 * Checks the breakdowns behind the analysis views: session windows, time of day, streaks, habits,
 * symbols, direction and rule breaks. Most tests build a few trades with stat_trade, pair each
 * with its result and compare members of the JSON that comes back. The pairs hold pointers to the
 * trades, so the trades have to stay alive and in place until the call returns. Tables of named
 * cases cover the edges, with the input printed on failure.
 */
#include <gtest/gtest.h>

#include "quillmark/analysis.h"
#include "quillmark/dates.h"
#include "stats_trades.h"

namespace quillmark {
namespace {

using testing::refs_of;
using testing::stat_trade;

// A trade without a net result is paired with 0.0. Each pointer refers to an element of the
// caller's vector, so that vector must not grow or die while the pairs are in use.
TradePnls pairs_of(const std::vector<Trade>& trades) {
    TradePnls pairs;
    for (const Trade& t : trades) pairs.push_back({&t, t.net_pnl.value_or(0.0)});
    return pairs;
}

std::vector<std::string> names_of(const std::vector<SessionWindow>& windows) {
    std::vector<std::string> names;
    for (const auto& w : windows) names.push_back(w.name);
    return names;
}

TEST(SessionWindows, UnusableSettingsFallBackAndTheOldListGetsSydney) {
    const std::vector<std::string> defaults{"Sydney", "Asia", "London", "New York"};
    // The checks after the loop pick cases 11 and 13 by position, so a new case belongs at the
    // end, or those indexes must change with it.
    struct Case {
        const char* name;
        const char* setting;  // nullptr: no setting
        std::vector<std::string> names;
    } cases[] = {
        {"missing", nullptr, defaults},
        {"not an array", R"({"name":"A"})", defaults},
        {"empty", "[]", defaults},
        {"start 24:00", R"([{"name":"A","start":"24:00","end":"08:00"}])", defaults},
        {"start 8h00", R"([{"name":"A","start":"8h00","end":"09:00"}])", defaults},
        {"empty end", R"([{"name":"A","start":"08:00","end":""}])", defaults},
        {"blank name", R"([{"name":"  ","start":"08:00","end":"09:00"}])", defaults},
        {"number start", R"([{"name":"A","start":8,"end":"09:00"}])", defaults},
        {"text enabled", R"([{"name":"A","start":"08:00","end":"09:00","enabled":"yes"}])", defaults},
        {"array of two", R"([["A","08:00"]])", defaults},
        {"one bad window spoils the list",
         R"([{"name":"A","start":"08:00","end":"09:00"},{"name":"B","start":"25:00","end":"09:00"}])", defaults},
        {"old three-window list",
         R"([{"name":"Asia","start":"01:00","end":"08:00","enabled":false},{"name":"London","start":"08:00","end":"13:00"},{"name":"New York","start":"13:00","end":"22:00"}])",
         defaults},
        {"lower-case asia",
         R"([{"name":"asia","start":"00:00","end":"08:00"},{"name":"London","start":"08:00","end":"13:00"},{"name":"New York","start":"13:00","end":"22:00"}])",
         {"asia", "London", "New York"}},
        {"array form and extra members", R"([["Tokyo","00:00","06:00"],{"name":"X","start":" 09:30 ","end":"10:00","color":"red"}])",
         {"Tokyo", "X"}},
    };
    for (const auto& c : cases) {
        std::optional<Json> setting;
        // An unset optional stands for a setting that was never saved. The parse result is
        // dereferenced unchecked, so each text must be valid JSON even when it is useless as a
        // setting.
        if (c.setting) setting = *parse_json(c.setting);
        EXPECT_EQ(names_of(load_session_windows(setting)), c.names) << c.name;
    }
    // The old list gets Sydney put in front, which moves Asia to index 1 and London to 2. Asia's
    // own start and its disabled state survive, so the list is extended and not replaced by the
    // defaults.
    auto old = load_session_windows(*parse_json(cases[11].setting));
    EXPECT_EQ(old[1].start, "01:00");
    EXPECT_FALSE(old[1].enabled);
    EXPECT_TRUE(old[2].enabled);
    // The padded time is accepted but kept as written, blanks included. The array form has no
    // enabled member here, and it is then taken as enabled.
    auto spaced = load_session_windows(*parse_json(cases[13].setting));
    EXPECT_EQ(spaced[1].start, " 09:30 ");
    EXPECT_TRUE(spaced[0].enabled);
}

TEST(TimeSession, HoursWeekdaysAndFirstMatchingWindow) {
    struct Case {
        const char* entry;
        const char* session;  // "" for outside, nullptr for without a time
        int hour;
    } cases[] = {
        {"2024-03-04 03:00:00", "Sydney", 3},   {"2024-03-04 07:30:00", "Asia", 7},
        {"2024-03-04 07:00:00", "Asia", 7},     {"2024-03-04 08:00:00", "London", 8},
        {"2024-03-04 12:59:00", "London", 12},  {"2024-03-04 13:00:00", "New York", 13},
        {"2024-03-04 22:00:00", "Sydney", 22},  {"2024-03-04 23:59:59", "Sydney", 23},
        {"2024-03-04", nullptr, -1},
    };
    // Window ends are exclusive: 12:59 is London, while 13:00 already belongs to New York. Sydney
    // runs over midnight and takes both 22:00 and 03:00.
    auto windows = default_session_windows();
    for (const auto& c : cases) {
        Trade trade = stat_trade("2024-03-04", 10);
        trade.entry_time = c.entry;
        Json out = time_session_breakdown({{&trade, 10.0}}, windows);
        // March 4, 2024 is a Monday, which is index 0. A trade without a time is still counted
        // under its weekday, but goes to withoutTime instead of an hour.
        EXPECT_EQ(out["weekdays"][0]["trades"], 1) << c.entry;
        if (!c.session) {
            EXPECT_EQ(out["withoutTime"], 1) << c.entry;
            continue;
        }
        EXPECT_EQ(out["hours"][c.hour]["trades"], 1) << c.entry;
        // Checks every session row and not just the match, so a trade counted in two overlapping
        // windows would fail.
        for (const Json& row : out["sessions"])
            EXPECT_EQ(row["trades"], row["name"] == c.session ? 1 : 0) << c.entry << " " << row["name"];
    }

    // With Sydney off, the 03:00 trade falls to Asia. Both windows cover that hour, and the first
    // enabled one in list order takes the trade.
    windows[0].enabled = false;
    // Starts and ends at the same time. It stands last, so Asia still wins, and it makes the
    // fourth session row beside the three enabled defaults.
    windows.push_back({"All day", "09:00", "09:00", true});
    Trade early = stat_trade("2024-03-10", 5);
    // The entry time says Saturday March 9 while the trade's day is Sunday March 10. The weekday
    // comes from the day, the session from the entry time.
    early.entry_time = "2024-03-09 03:00:00";
    Json out = time_session_breakdown({{&early, 5.0}}, windows);
    EXPECT_EQ(out["sessions"].size(), 4u);
    EXPECT_EQ(out["sessions"][0]["name"], "Asia");
    EXPECT_EQ(out["sessions"][0]["trades"], 1);
    EXPECT_EQ(out["weekdays"][6]["day"], "Sun");
    EXPECT_EQ(out["weekdays"][6]["trades"], 1);
    EXPECT_EQ(out["windows"][0]["enabled"], false);

    // Without an enabled window there are no session rows at all, and the trade has to turn up
    // under outside so that it is not lost.
    for (auto& w : windows) w.enabled = false;
    Json none = time_session_breakdown({{&early, 5.0}}, windows);
    EXPECT_TRUE(none["sessions"].empty());
    EXPECT_EQ(none["outside"]["trades"], 1);

    // Without trades the hour and weekday rows are still complete. Comparing the dumped text also
    // pins the order of the members and the difference between null, for a ratio that has no
    // value, and 0.0.
    Json empty = time_session_breakdown({}, default_session_windows());
    EXPECT_EQ(empty["hours"].size(), 24u);
    EXPECT_EQ(empty["weekdays"].size(), 7u);
    EXPECT_EQ(empty["outside"].dump(),
              R"({"trades":0,"wins":0,"losses":0,"breakeven":0,"pnl":0.0,"winRate":null,"profitFactor":null,"noLosses":false,"avgWin":null,"avgLoss":null})");
    EXPECT_EQ(empty["withoutTime"], 0);
}

// W becomes +10, L becomes -10 and any other letter 0. The nth letter is dated the nth of March
// 2024, so a text longer than 31 letters would give days that do not exist.
std::vector<Trade> by_results(const std::string& results) {
    std::vector<Trade> trades;
    int n = 0;
    for (char r : results) {
        double pnl = r == 'W' ? 10 : r == 'L' ? -10 : 0;
        trades.push_back(stat_trade("2024-03-" + std::string(n < 9 ? "0" : "") + std::to_string(n + 1), pnl));
        ++n;
    }
    return trades;
}

TEST(Streaks, RunsRecordsAndTradesAfterLosses) {
    struct Case {
        const char* results;
        const char* current;
        // In WWLWW both winning runs have length 2 and the earlier one is expected, so a later run
        // must be strictly longer to take the record. WBW counts as a run of 2 that spans the flat
        // trade.
        Json longest_win, longest_loss;
        // Counts trades entered after at least two losses in a row. In LLLWL these are the third L
        // and the W. In LLBW they are the B and the W, as a flat trade does not end the losing
        // run.
        std::uint64_t after_losses;
    } cases[] = {
        {"WWLWWW", R"({"length":3,"start":"2024-03-04","end":"2024-03-06","type":"win"})",
         Json::parse(R"({"length":3,"start":"2024-03-04","end":"2024-03-06"})"), Json::parse(R"({"length":1,"start":"2024-03-03","end":"2024-03-03"})"), 0},
        {"WWLWW", R"({"length":2,"start":"2024-03-04","end":"2024-03-05","type":"win"})",
         Json::parse(R"({"length":2,"start":"2024-03-01","end":"2024-03-02"})"), Json::parse(R"({"length":1,"start":"2024-03-03","end":"2024-03-03"})"), 0},
        {"WBW", R"({"length":2,"start":"2024-03-01","end":"2024-03-03","type":"win"})",
         Json::parse(R"({"length":2,"start":"2024-03-01","end":"2024-03-03"})"), nullptr, 0},
        {"LLBW", R"({"length":1,"start":"2024-03-04","end":"2024-03-04","type":"win"})",
         Json::parse(R"({"length":1,"start":"2024-03-04","end":"2024-03-04"})"), Json::parse(R"({"length":2,"start":"2024-03-01","end":"2024-03-02"})"), 2},
        {"LLLWL", R"({"length":1,"start":"2024-03-05","end":"2024-03-05","type":"loss"})",
         Json::parse(R"({"length":1,"start":"2024-03-04","end":"2024-03-04"})"), Json::parse(R"({"length":3,"start":"2024-03-01","end":"2024-03-03"})"), 2},
        {"", "null", nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        auto trades = by_results(c.results);
        Json out = win_loss_streaks(pairs_of(trades));
        // Compared as text, unlike the longest runs, so the order of the members is checked as
        // well.
        EXPECT_EQ(out["current"].dump(), c.current) << c.results;
        EXPECT_EQ(out["longestWin"], c.longest_win) << c.results;
        EXPECT_EQ(out["longestLoss"], c.longest_loss) << c.results;
        EXPECT_EQ(out["afterLosses"]["trades"], c.after_losses) << c.results;
        EXPECT_EQ(out["overall"]["trades"], trades.size()) << c.results;
    }
    // Of these 30 trades only the last 20 are kept in "recent", oldest first. It therefore opens
    // on March 11, and the final loss is at index 19.
    auto many = by_results("WWWWWWWWWWWWWWWWWWWWWWWWWLLLLL");
    Json recent = win_loss_streaks(pairs_of(many))["recent"];
    ASSERT_EQ(recent.size(), 20u);
    EXPECT_EQ(recent[0]["date"], "2024-03-11");
    EXPECT_EQ(recent[19]["result"], "loss");
    EXPECT_EQ(win_loss_streaks(pairs_of(by_results("WBW")))["recent"][1]["result"], "even");
}

TEST(Streaks, HabitJudgements) {
    // The plan answer decides first and must match exactly, so "Yes" counts as no answer. Where it
    // is empty, the risk answer stands in: false breaks the plan habit and true keeps it.
    struct Case {
        const char* name;
        const char* plan_followed;
        std::optional<bool> risk_followed;
        int mistakes;
        const char* mindset;
        const char* plan, *no_mistakes, *calm;  // "win" kept, "loss" broken, "even" skipped
    } cases[] = {
        {"Yes is no answer", "Yes", std::nullopt, 0, "", "even", "even", "even"},
        {"risk answer no with mistakes", "", false, 2, "", "loss", "loss", "even"},
        {"partly and calm", "partly", std::nullopt, 0, "calm", "loss", "win", "win"},
        {"yes, hesitant", "yes", std::nullopt, 1, "hesitant", "win", "loss", "loss"},
        {"older emotional state", "", true, 0, "", "win", "win", "win"},
    };
    for (const auto& c : cases) {
        Trade trade = stat_trade("2024-03-01", 10);
        trade.plan_followed = c.plan_followed;
        trade.risk_followed = c.risk_followed;
        // Repeats one tag the given number of times. Zero tags keep the habit only if the trade
        // has some other answer; the "Yes" case has none and is skipped.
        trade.mistakes.assign(c.mistakes, "late-entry");
        trade.mindset = c.mindset;
        // Chosen by the case's name, so renaming the case would drop this step. With the mindset
        // empty, the older field is read in its place, and "Calm" matches whatever its capitals.
        if (std::string(c.name) == "older emotional state") trade.emotional_state = "Calm";
        Json out = habit_streaks({{&trade, 10.0}});
        EXPECT_EQ(out["plan"]["recent"][0]["result"], c.plan) << c.name;
        EXPECT_EQ(out["mistakes"]["recent"][0]["result"], c.no_mistakes) << c.name;
        EXPECT_EQ(out["mindset"]["recent"][0]["result"], c.calm) << c.name;
    }
    Json empty = habit_streaks({});
    EXPECT_TRUE(empty["plan"]["current"].is_null());
    EXPECT_EQ(empty["mindset"]["kept"]["trades"], 0);
}

TEST(SymbolsAndDirection, GroupsOrderAndSides) {
    std::vector<Trade> trades{stat_trade("d", 100), stat_trade("d", 50),      stat_trade("d", 150.004),
                              stat_trade("d", 150.001), stat_trade("d", 150), stat_trade("d", 1), stat_trade("d", 2)};
    // Trimming joins the two ES spellings into 100 + 50 = 150, and the two blank symbols into one
    // "—" row. NQ comes before CL on a difference below a cent, so sorting uses unrounded sums,
    // and AA precedes ES at 150 each by name.
    const char* symbols[] = {" ES", "ES ", "NQ", "CL", "AA", "", "  "};
    for (std::size_t i = 0; i < trades.size(); ++i) trades[i].symbol = symbols[i];
    std::vector<std::string> order;
    for (const Json& row : symbol_breakdown(pairs_of(trades))) order.push_back(row["symbol"]);
    EXPECT_EQ(order, (std::vector<std::string>{"NQ", "CL", "AA", "ES", "—"}));
    EXPECT_EQ(symbol_breakdown({}).dump(), "[]");
    // A symbol's average is its exact net divided once: 12,345.555 and 124,880.07 average 68,612.81.
    std::vector<Trade> pair{stat_trade("d", 12345.555), stat_trade("d", 124880.07)};
    for (Trade& trade : pair) trade.symbol = "ETHUSDT.P";
    Json row = symbol_breakdown(pairs_of(pair))[0];
    // The exact sum is 137,225.625, shown as 137,225.63. Half of the exact sum is 68,612.8125,
    // shown as .81; halving the rounded net would give 68,612.815 and could round up to .82.
    EXPECT_EQ(row["pnl"], 137225.63);
    EXPECT_EQ(row["expectancy"], 68612.81);

    // sell, SHORT and S all count as short, but only two of buy, Long and L count as long. The
    // third joins the empty side under unknown, so all seven trades are accounted for.
    const char* sides[] = {"buy", " Long ", "L", "sell", "SHORT", "S", ""};
    for (std::size_t i = 0; i < trades.size(); ++i) trades[i].side = sides[i];
    Json direction = direction_breakdown(pairs_of(trades));
    EXPECT_EQ(direction["long"]["trades"], 2);
    EXPECT_EQ(direction["short"]["trades"], 3);
    EXPECT_EQ(direction["unknown"], 2);
}

// Builds a version that puts a rule in force from a date. Trading hours need a window to be judged
// by, while the other kinds used here work from the limit alone.
RuleVersion version(const char* kind, const char* from, const char* severity, double limit) {
    Rule rule;
    rule.kind = kind;
    rule.limit = limit;
    rule.severity = severity;
    if (std::string(kind) == "tradingHours") rule.windows = {{"08:00", "16:00"}};
    return {kind, from, rule};
}

TEST(RuleBreaks, BrokenRowsFirstRuleDatesAndChecklistSetting) {
    std::vector<Trade> trades{stat_trade("2024-03-05", -150), stat_trade("2024-03-05", -60), stat_trade("2024-03-06", 40)};
    for (std::size_t i = 0; i < trades.size(); ++i) {
        trades[i].account = "funded";
        // Rows start at 2, so a result that reported positions in the vector instead of row
        // indexes would not match.
        trades[i].row_index = static_cast<std::int64_t>(i) + 2;
        // Ten o'clock lies inside the 08:00 to 16:00 window, so the trading hours rule stays
        // unbroken and only the daily loss limit can mark rows.
        trades[i].entry_time = trades[i].day + " 10:00:00";
    }
    AllAccountRules accounts;
    // Both losses of March 5 are marked: the first alone passes the limit of 100 and the second
    // takes the day to -210. The account's start is its earliest version, January 15, and not the
    // date of the rule that was broken.
    accounts["funded"].versions = {version("tradingHours", "2024-01-15", "hard", 0),
                                   version("dailyLossLimit", "2024-03-01", "hard", 100)};
    // Both versions are goals, which cannot be broken, so this account must not appear in
    // rules_from.
    accounts["goals"].versions = {version("profitTarget", "2024-01-01", "goal", 1000),
                                  version("minimumTradingDays", "2024-01-01", "goal", 5)};
    accounts["always"].versions = {version("maxTradesPerDay", "0000-01-01", "soft", 3)};
    // The second version has no rule and so ends the first on February 1. The account still
    // reports January 1, the day its rule began.
    accounts["removed"].versions = {version("maxLossPerTrade", "2024-01-01", "hard", 50), {"maxLossPerTrade", "2024-02-01", std::nullopt}};
    NaiveDateTime now = NaiveDateTime{*parse_date("2024-03-10")} + std::chrono::hours(12);

    RuleBreaks breaks = rule_breaking_trades(trades, accounts, Json::object(), now);
    EXPECT_EQ(breaks.rules_from, (std::map<std::string, std::string>{
                                     {"always", "0000-01-01"}, {"funded", "2024-01-15"}, {"removed", "2024-01-01"}}));
    EXPECT_EQ(breaks.broken_rows, (std::set<std::int64_t>{2, 3}));
    EXPECT_EQ(rule_breaking_trades(trades, {}, Json::object(), now).broken_rows.size(), 0u);

    // The checklist is off only for a JSON false stored under confluences. The text "false", the
    // number 0 and an array holding false all leave it on, as does a missing setting.
    struct Case {
        const char* settings;
        bool off;
    } cases[] = {
        {R"({})", false},
        {R"({"journalCardFields":{"confluences":true}})", false},
        {R"({"journalCardFields":{"confluences":"false"}})", false},
        {R"({"journalCardFields":{"confluences":0}})", false},
        {R"({"journalCardFields":[false]})", false},
        {R"({"journalCardFields":{"confluences":false}})", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rule_breaking_trades({}, {}, *parse_json(c.settings), now).checklist_off, c.off) << c.settings;
}

}  // namespace
}  // namespace quillmark
