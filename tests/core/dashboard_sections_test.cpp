// The dashboard's own sections on trades built in memory: drawdown, process with its day notes,
// score cards, review insight, journal status and strategy details.
#include <cmath>
#include <deque>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "dashboard/sections.h"

namespace quillmark::dashboard {
namespace {

// Trades that stay put while the sections point at them.
struct Trades {
    // References into a deque stay valid when it grows at the end, so a `Trade&` from an earlier
    // `add` can still be written after later ones, as ProcessDays does. A vector would move its
    // elements on reallocation. Copying a Trades makes new elements, so pointers must come from
    // the copy that is used.
    std::deque<Trade> items;
    // Returns the stored trade so that a test can set further fields in the same statement, for
    // example `.mistakes = {"late"}`. Defaults are a Long ES trade at 09:30.
    Trade& add(std::string day, double pnl, std::string time = "09:30:00") {
        Trade& t = items.emplace_back();
        // Taken after the insertion, so numbering starts at 1. The expected `rowIndices` in the
        // tests are therefore insertion positions: [3,4] means the third and fourth trade added.
        t.row_index = std::int64_t(items.size());
        t.day = std::move(day);
        // An empty day leaves the date and entry time empty as well, instead of a text with a time
        // alone. Tests of undated trades start from that and fill in the one field they need.
        t.date = t.day.empty() ? std::string() : t.day + " " + time;
        t.entry_time = t.date;
        t.symbol = "ES";
        t.side = "Long";
        t.net_pnl = pnl;
        return t;
    }
    // Every trade paired with its stored P&L, in order.
    TradePnls list() const {
        // Precondition: each trade has a P&L, since the optional is read without a check. Fixtures
        // that reset `net_pnl` go through Loaded instead. The result points into `items`, so this
        // object has to outlive it.
        TradePnls out;
        for (const Trade& t : items) out.push_back({&t, *t.net_pnl});
        return out;
    }
    std::vector<Trade> copy() const { return {items.begin(), items.end()}; }
};

// A loaded store: the trades as one vector with their book and view.
struct Loaded {
    // Declared before `book` on purpose: members are initialised in declaration order, and
    // `make_trade_book` reads this vector. `view` holds pointers into it, so it must not grow or
    // be reassigned afterwards, and a copied Loaded would still point at the source's trades.
    std::vector<Trade> trades;
    TradeBook book;
    TradeRefs view;
    TradePnls list;
    explicit Loaded(const Trades& source) : trades(source.copy()), book(make_trade_book(trades)) {
        for (const Trade& t : trades) view.push_back(&t);
        // Needs both the book and the filled view, hence in the body after the loop and not in the
        // initialiser list.
        list = view_trade_list(book, view);
    }
};

// ---- drawdown ----

TEST(DashboardDrawdown, paths_against_status_episodes_and_notes) {
    // One path per row: the P&Ls are summed on top of `start`, and the expected figures describe
    // the distance of that running value from its highest point so far.
    struct Case {
        const char* name;
        std::vector<double> pnls;
        std::vector<std::string> days;  // one per trade; empty: 2026-03-02, 03-03, ...
        double start;
        const char* basis;
        const char* status;
        std::int64_t episodes;
        Json current;
        Json max_depth;      // depth of `max`, null when none
        const char* note;    // note of `max` ("" when none)
        Json current_percent;
    };
    // Traces of some paths. Loss first: 0, -50, -20, 20, so the depth is 50 and the third trade
    // recovers it. Open fall from 5000: 3765.5, 3775.5, which leaves 1224.5, or 24.49 % of 5000.
    // Running peak: 1000, 1100, 990, so 110 is measured against 1100 and gives 10 %, not 11 %. In
    // the 1e-9 row the second trade becomes the peak: from 03-03 to 03-05 is 2 days, where a peak
    // left on 03-02 would give 3.
    const Case cases[] = {
        {"every trade at or above the high", {10, 0, 5}, {}, 0, "pnl", "none", 0, 0.0, nullptr, "", nullptr},
        {"loss first, back above the start",
         {-50, 30, 40},
         {},
         0,
         "pnl",
         "recovered",
         1,
         0.0,
         50.0,
         "Recovered after 3 trades. The high was the starting value of this range, so no calendar duration is shown.",
         nullptr},
        {"a fall that has not come back",
         {100, -30, -20},
         {},
         0,
         "pnl",
         "unrecovered",
         1,
         50.0,
         50.0,
         "Not recovered. The latest value is 50.00 below the high of 100.00 set on 2026-03-02.",
         nullptr},
        {"fall from the start value, still open",
         {-1234.5, 10},
         {},
         5000,
         "equity",
         "unrecovered",
         1,
         1224.5,
         1234.5,
         "Not recovered. The latest value is 1,224.50 below the high of 5,000.00 at the start of this range.",
         24.49},
        {"equity percent from the running peak", {100, -110}, {}, 1000, "equity", "unrecovered", 1, 110.0, 110.0,
         "Not recovered. The latest value is 110.00 below the high of 1,100.00 set on 2026-03-02.", 10.0},
        {"within 1e-9 of the high is a new, lower high",
         {100, -1e-10, -5, 10},
         {},
         0,
         "pnl",
         "recovered",
         1,
         0.0,
         5.0,
         "Recovered in 2 calendar days (2 trades).",
         nullptr},
        {"two equally deep falls: the earlier is the deepest",
         {10, -5, 5, 10, -5, 5},
         {},
         0,
         "pnl",
         "recovered",
         2,
         0.0,
         5.0,
         "Recovered in 2 calendar days (2 trades).",
         nullptr},
        {"recovery on the day of the peak",
         {10, -5, 6},
         {"2026-03-02", "2026-03-02", "2026-03-02"},
         0,
         "pnl",
         "recovered",
         1,
         0.0,
         5.0,
         "Recovered the same day, after 2 trades.",
         nullptr},
        {"unreadable peak date", {10, -5, 6}, {"n/a", "2026-03-02", "2026-03-03"}, 0, "pnl", "recovered", 1, 0.0, 5.0,
         "Recovered; the dates are not readable, so no duration is shown.", nullptr},
        {"unreadable recovery date", {10, -5, 6}, {"2026-03-02", "2026-03-03", "2026-13-01"}, 0, "pnl", "recovered", 1,
         0.0, 5.0, "Recovered; the dates are not readable, so no duration is shown.", nullptr},
        {"start at zero gives no percent", {-10, 5}, {}, 0, "equity", "unrecovered", 1, 5.0, 10.0,
         "Not recovered. The latest value is 5.00 below the high of 0.00 at the start of this range.", nullptr},
    };
    for (const Case& c : cases) {
        Trades trades;
        // Without explicit days the first trade falls on 03-02 and each next one a day later, so
        // the calendar days in the expected notes equal the distance between trade positions.
        for (std::size_t i = 0; i < c.pnls.size(); ++i)
            trades.add(c.days.empty() ? fmt::format("2026-03-{:02}", i + 2) : c.days[i], c.pnls[i]);
        // The summary is written to text and read back, so the checks below apply to the values as
        // a reader of the JSON gets them. The dereference requires that the text parses.
        const Json out = *parse_json(dump_json(drawdown_summary(trades.list(), c.start, c.basis)));
        SCOPED_TRACE(c.name);
        EXPECT_EQ(out["status"], c.status);
        EXPECT_EQ(out["basis"], c.basis);
        EXPECT_EQ(out["episodes"], c.episodes);
        EXPECT_EQ(out["current"], c.current);
        // Null for the `pnl` basis, and also for `equity` when the high is 0, because there is
        // nothing to divide by.
        EXPECT_EQ(out["currentPercent"], c.current_percent);
        // One point more than there are trades: the start value comes first, so trade i (counted
        // from 1) is `series[i]`.
        EXPECT_EQ(out["series"].size(), c.pnls.size() + 1);
        // The start point has y 0 even when the path starts at 5000. The series holds the distance
        // below the running high, zero or negative, and not the account value.
        EXPECT_EQ(out["series"][0], Json::parse(R"({"x":"Start","date":null,"y":0.0,"start":true})"));
        // A path without a fall has no `max` object and explains itself in `message`; with a fall
        // the text moves to `max.note` and `message` is empty. Only one of the two carries text.
        if (c.max_depth.is_null()) {
            EXPECT_TRUE(out["max"].is_null());
            EXPECT_EQ(out["message"], "No drawdown: every trade closed at or above the previous high.");
            for (const Json& p : out["series"]) EXPECT_EQ(p["y"], 0.0);
        } else {
            EXPECT_EQ(out["max"]["depth"], c.max_depth);
            EXPECT_EQ(out["max"]["note"], c.note);
            EXPECT_EQ(out["message"], "");
        }
        // An open episode exists exactly when the status is "unrecovered". The conversion to
        // std::string makes this a comparison of text; two `const char*` would be compared by
        // address.
        EXPECT_EQ(out["currentEpisode"].is_null(), std::string(c.status) != "unrecovered");
    }
}

// Covers the lower limit of two trades, then the dates and counts inside an open and a recovered
// episode.
TEST(DashboardDrawdown, episode_figures_and_short_lists) {
    for (std::size_t n : {0u, 1u}) {
        Trades trades;
        for (std::size_t i = 0; i < n; ++i) trades.add("2026-03-02", 5);
        // The whole object is compared, so below two trades there must be no `series`, `max` or
        // `current...` member that a reader could mistake for a result.
        EXPECT_EQ(drawdown_summary(trades.list(), 0, "pnl"),
                  Json({{"status", "insufficient"},
                        {"basis", "pnl"},
                        {"trades", n},
                        {"message", "Drawdown needs at least two trades with P&L in the current filters."}}));
    }
    Trades trades;
    trades.add("2026-03-02", 100);
    trades.add("2026-03-03", -30);
    trades.add("2026-03-04", -20);
    // The path is 100, 70, 50: the peak is the first trade, two trades follow it, and the last one
    // is both the lowest point and the current value. While the episode is open `recoveryTrades`
    // stays null.
    const Json out = *parse_json(dump_json(drawdown_summary(trades.list(), 0, "pnl")));
    EXPECT_EQ(out["currentPeakValue"], 100.0);
    EXPECT_EQ(out["currentPeakDate"], "2026-03-02");
    EXPECT_EQ(out["currentEpisode"]["tradesSincePeak"], 2);
    EXPECT_EQ(out["currentEpisode"]["troughDate"], "2026-03-04");
    EXPECT_EQ(out["currentEpisode"]["recoveryTrades"], nullptr);
    EXPECT_EQ(out["series"][3]["y"], -50.0);
    EXPECT_EQ(out["series"][3]["x"], "2026-03-04 09:30:00");

    // Path 0, -50, -20, 20. The high is the start value, which has no date, so `peakDate` and
    // `recoveryDays` are null although the recovery itself is dated. Trades are still counted from
    // the start, which gives 3. `tradesSincePeak` belongs to open episodes and is null here.
    Trades back;
    back.add("2026-03-02", -50);
    back.add("2026-03-05", 30);
    back.add("2026-03-06", 40);
    const Json recovered = drawdown_summary(back.list(), 0, "pnl")["max"];
    EXPECT_EQ(recovered["peakDate"], nullptr);
    EXPECT_EQ(recovered["recoveryDate"], "2026-03-06");
    EXPECT_EQ(recovered["recoveryTrades"], 3);
    EXPECT_EQ(recovered["recoveryDays"], nullptr);
    EXPECT_EQ(recovered["tradesSincePeak"], nullptr);
}

// ---- process and day notes ----

// Three days of answers, mistakes, mindsets and checklists.
struct ProcessDays {
    // The trades a to f get row indices 1 to 6 and the impossible date gets 7; the expected
    // `rowIndices` refer to these. One has no P&L, so this fixture has to be read through Loaded,
    // not through `list()`.
    Trades trades;
    std::vector<Strategy> strategies;
    ProcessDays() {
        Trade& a = trades.add("2026-03-02", 100);  // clean win
        a.plan_followed = "yes";
        a.mindset = "calm";
        Trade& b = trades.add("2026-03-03", 50);  // yes, partly, no, unanswered on one day
        b.plan_followed = "yes";
        b.setup = " Breakout ";
        // Holds both points of the first Breakout checklist plus an extra one, so it counts as
        // complete; trade c holds just "trend" and counts as fewer.
        b.confluences = {"trend", "level", "volume"};
        Trade& c = trades.add("2026-03-03", -40);
        c.plan_followed = "partly";
        // The plan answer takes precedence: with "partly" and a kept risk rule the trade is
        // counted as partly.
        c.risk_followed = true;
        c.mistakes = {"fomo", "late-entry"};
        c.mindset = "impulsive";
        c.setup = "Breakout";
        c.confluences = {"trend"};
        Trade& d = trades.add("2026-03-03", -10);
        // There is no plan answer on this trade, yet it is the single "no" in the expected plan
        // counts: a risk rule marked as not followed is read as "no".
        d.risk_followed = false;
        d.mistakes = {"fomo"};
        d.mindset = "tilted";
        Trade& e = trades.add("2026-03-03", 0);
        e.plan_followed = "Yes";  // differs only in case: unanswered
        e.mindset = "hesitant";
        Trade& f = trades.add("2026-03-04", 0);  // a day without answers
        f.net_pnl.reset();                       // unresolved: dated, never in a group
        f.mindset = "angry";                     // not a known mindset: journalled, counted in no mindset
        f.symbol = "";
        f.side = "";
        trades.add("2026-02-30", 70);  // no such day: left out everywhere
        Strategy breakout;
        breakout.name = "Breakout ";
        breakout.confluences = {"trend", "level"};
        strategies.push_back(breakout);
    }
};

// A day's score gives a yes 1 and a partly one half, divided by the answered trades. On 03-03 that
// is (1 + 0.5) / 3 = 50. The cumulative score pools the answers instead of averaging the days: (2
// + 0.5) / 4 = 62.5. A day without answers has a null score and carries 62.5 forward.
TEST(DashboardProcess, plan_answers_groups_and_comparisons) {
    ProcessDays fx;
    Loaded loaded(fx.trades);
    const MistakeTagLabels labels{{"fomo", "FOMO entry"}};
    const Json p = process_section(loaded.book, loaded.view, loaded.list, labels, fx.strategies, RuleBreaks{});

    std::vector<std::string> keys;
    for (const auto& [key, value] : p.items()) keys.push_back(key);
    // The order of the members is part of the check. The expected list is not alphabetical, so it
    // passes only while the section writes them in this order and Json keeps insertion order.
    EXPECT_EQ(keys, (std::vector<std::string>{"daily", "mindsetStats", "journalled", "trades", "planAnswered", "plan",
                                              "disciplineScore", "disciplineParts", "clean", "withMistakes", "mistakes",
                                              "mindset", "confluences", "minimumSample"}));
    EXPECT_EQ(p["trades"], 6);
    EXPECT_EQ(p["journalled"], 6);
    EXPECT_EQ(p["planAnswered"], 4);
    EXPECT_EQ(p["plan"], Json::parse(R"({"yes":2,"partly":1,"no":1})"));
    EXPECT_EQ(p["daily"], Json::parse(R"([
        {"date":"2026-03-02","trades":1,"answered":1,"yes":1,"partly":0,"no":0,"score":100.0,"cumulative":100.0},
        {"date":"2026-03-03","trades":4,"answered":3,"yes":1,"partly":1,"no":1,"score":50.0,"cumulative":62.5},
        {"date":"2026-03-04","trades":1,"answered":0,"yes":0,"partly":0,"no":0,"score":null,"cumulative":62.5}])"));

    // Clean needs a "yes" and no mistake tag. Trade e has no tag either, but its "Yes" is not an
    // answer, so it stays out and the group is a and b: (100 + 50) / 2 = 75.
    EXPECT_EQ(p["clean"], Json::parse(R"({"count":2,"net":150.0,"wins":2,"losses":0,"winRate":100.0,
                                          "average":75.0,"rowIndices":[1,2]})"));
    EXPECT_EQ(p["withMistakes"]["rowIndices"], Json::parse("[3,4]"));
    // The costliest tag first; a trade with two tags counts in both.
    ASSERT_EQ(p["mistakes"].size(), 2u);
    // fomo is on c and d: -40 - 10 = -50, against -40 for late-entry, which puts it first. Two
    // tagged trades are below the minimum sample of 10, so there is no win-rate gap.
    EXPECT_EQ(p["mistakes"][0]["id"], "fomo");
    EXPECT_EQ(p["mistakes"][0]["label"], "FOMO entry");
    EXPECT_EQ(p["mistakes"][0]["net"], -50.0);
    EXPECT_EQ(p["mistakes"][0]["comparable"], false);
    EXPECT_EQ(p["mistakes"][0]["winRateGap"], nullptr);
    // A tag missing from the label map is shown by its id.
    EXPECT_EQ(p["mistakes"][1]["label"], "late-entry");

    EXPECT_EQ(p["mindset"]["counts"], Json::parse(R"({"calm":1,"hesitant":1,"impulsive":1,"tilted":1})"));
    // Impulsive and tilted count as tilt: 2 of the 4 trades with a known mindset. The same measure
    // is then split by whether the previous trade lost; trade a has no predecessor and falls under
    // `otherwise`.
    EXPECT_EQ(p["mindset"]["tiltShare"], 50.0);
    // c follows a win, d follows the loss c, e follows the loss d.
    EXPECT_EQ(p["mindset"]["afterLoss"], Json::parse(R"({"count":2,"tiltShare":50.0})"));
    EXPECT_EQ(p["mindset"]["otherwise"], Json::parse(R"({"count":2,"tiltShare":50.0})"));
    // Entries have a fixed position per mindset, here index 2, and do not depend on which mindsets
    // occur: an empty view still gives four of them.
    EXPECT_EQ(p["mindsetStats"][2]["mindset"], "impulsive");
    EXPECT_EQ(p["mindsetStats"][2]["rowIndices"], Json::parse("[3]"));
    EXPECT_EQ(p["mindsetStats"][0]["count"], 1);
    // The strategy named with a trailing space matches both setups.
    EXPECT_EQ(p["confluences"]["all"]["rowIndices"], Json::parse("[2]"));
    EXPECT_EQ(p["confluences"]["fewer"]["rowIndices"], Json::parse("[3]"));
    EXPECT_EQ(p["minimumSample"], 10);

    // Two strategies share one trimmed name: the later checklist is the one that counts.
    Strategy shorter;
    // The tab is trimmed like the space in the first strategy's name, so both collide on
    // "Breakout". With just "trend" required, trade c now completes the checklist too and the
    // `fewer` group is empty.
    shorter.name = "\tBreakout";
    shorter.confluences = {"trend"};
    fx.strategies.push_back(shorter);
    const Json later = process_section(loaded.book, loaded.view, loaded.list, labels, fx.strategies, RuleBreaks{});
    EXPECT_EQ(later["confluences"]["all"]["rowIndices"], Json::parse("[2,3]"));
    EXPECT_EQ(later["confluences"]["fewer"]["count"], 0);
}

TEST(DashboardProcess, empty_view_and_comparable_threshold) {
    Trades none;
    Loaded empty(none);
    // Without trades, counts and sums are 0 but rates, averages and shares are null, so that "no
    // data" can be told from a real 0 %.
    const Json p = process_section(empty.book, empty.view, empty.list, {}, {}, RuleBreaks{});
    EXPECT_EQ(p["daily"], Json::array());
    EXPECT_EQ(p["clean"], Json::parse(R"({"count":0,"net":0.0,"wins":0,"losses":0,"winRate":null,"average":null,
                                          "rowIndices":[]})"));
    EXPECT_EQ(p["mindset"], Json::parse(R"({"counts":{},"answered":0,"tiltShare":null,"afterLoss":{"count":0,
        "tiltShare":null},"otherwise":{"count":0,"tiltShare":null},"comparable":false})"));
    EXPECT_EQ(p["mindsetStats"].size(), 4u);
    EXPECT_EQ(p["confluences"]["comparable"], false);

    // The sample limit applies to both sides separately. The gap is the tagged rate minus the
    // clean rate: 40.0 - 62.5 = -22.5. With 9 trades on either side the row is not comparable and
    // the gap is null.
    struct Case {
        int tagged, clean;
        bool comparable;
        Json gap;
    };
    // Tagged trades win 4 of 10 (40.0); clean trades win 62.5 % when 16 of them decide.
    for (const Case& c : {Case{10, 16, true, -22.5}, Case{9, 16, false, nullptr}, Case{10, 9, false, nullptr}}) {
        Trades trades;
        // The first four win, the rest lose. These trades carry a tag and no plan answer, so they
        // cannot slip into the clean group they are compared with.
        for (int i = 0; i < c.tagged; ++i) trades.add("2026-03-02", i < 4 ? 10 : -10).mistakes = {"late"};
        for (int i = 0; i < c.clean; ++i) trades.add("2026-03-03", i < 10 ? 10 : -10).plan_followed = "yes";
        Loaded loaded(trades);
        const Json row = process_section(loaded.book, loaded.view, loaded.list, {}, {}, RuleBreaks{})["mistakes"][0];
        SCOPED_TRACE(fmt::format("{} tagged, {} clean", c.tagged, c.clean));
        EXPECT_EQ(row["comparable"], c.comparable);
        EXPECT_EQ(row["winRateGap"], c.gap);
    }
}

// The rows are the 14 newest trading days, newest first, while `days` and `withNotes` count all of
// them. Of the 20 days, 03-20 down to 03-07 are listed, so `rows[4]` is 03-16, one of the days
// with a note.
TEST(DashboardDayNotes, newest_days_with_notes_and_breakeven_band) {
    Trades trades;
    // Twenty days, the 5th of each with a note; band 500 cents on the 2026-03-01 .. 03 days.
    for (int d = 1; d <= 20; ++d) {
        Trade& t = trades.add(fmt::format("2026-03-{:02}", d), d == 1 ? 5.0 : d == 2 ? -5.0 : d == 3 ? 5.01 : 1);
        if (d <= 3) t.breakeven_amount_cents = 500;
    }
    Trade& zero_band = trades.add("2026-03-01", 0);  // a second trade on 03-01 without band: tolerance 0
    zero_band.breakeven_amount_cents = 0;
    trades.add("2026-03-02", 0).net_pnl.reset();  // unresolved: counts, adds nothing
    // The day is empty, so it has to come from the entry time. This makes 03-20 a day of two
    // trades, as `rows[0]` expects.
    Trade& from_time = trades.add("", 0);
    from_time.entry_time = "2026-03-20 09:30";
    // No day can be read from this, so the trade adds neither a day nor its P&L; `days` stays at
    // 20.
    trades.add("n/a", 4);
    std::vector<JournalDay> journal;
    // Notes on 03-01, 03-06, 03-11 and 03-16 make `withNotes` 4. The next two entries must not
    // raise it: one holds nothing but white space, the other is for a day without trades. The
    // padding around the text is trimmed in the output.
    for (int d = 1; d <= 20; d += 5) journal.push_back({fmt::format("2026-03-{:02}", d), "  note \n", ""});
    journal.push_back({"2026-03-20", " \n ", ""});
    journal.push_back({"2026-03-25", "no trade that day", ""});
    Loaded loaded(trades);
    const Json out = day_notes(loaded.book, loaded.view, journal);
    EXPECT_EQ(out["days"], 20);
    EXPECT_EQ(out["withNotes"], 4);
    ASSERT_EQ(out["rows"].size(), 14u);
    EXPECT_EQ(out["rows"][0], Json::parse(R"({"date":"2026-03-20","trades":2,"pnl":1.0,"outcome":"win","note":""})"));
    EXPECT_EQ(out["rows"][4]["note"], "note");

    Trades band;
    // The band is inclusive at both ends: 500 cents means that -5.00 and 5.00 are still breakeven,
    // and one cent more decides the day.
    const struct {
        double pnl;
        const char* outcome;
    } cases[] = {{5.0, "breakeven"}, {-5.0, "breakeven"}, {5.01, "win"}, {-5.01, "loss"}, {0.0, "breakeven"}};
    // Each case gets a day of its own, 04-01 onwards, because the size is read before the trade is
    // added. Two cases on one day would be summed and judged together.
    for (const auto& c : cases) band.add(fmt::format("2026-04-{:02}", band.items.size() + 1), c.pnl).breakeven_amount_cents = 500;
    Loaded b(band);
    const Json rows = day_notes(b.book, b.view, {})["rows"];
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Rows are newest first and the cases oldest first, so the index runs backwards: case 0
        // (04-01) is `rows[4]`.
        const Json& row = rows[std::size(cases) - 1 - i];
        EXPECT_EQ(row["outcome"], cases[i].outcome) << row.dump();
    }
    // A day whose sum is not finite writes its P&L as null.
    Trades huge;
    // Each value fits a double but their sum overflows to infinity, which JSON cannot represent.
    // Both trades lack a setup, so the strategy card below sums the same pair and has to give null
    // too.
    huge.add("2026-05-01", 1.7e308);
    huge.add("2026-05-01", 1.7e308);
    Loaded h(huge);
    EXPECT_EQ(day_notes(h.book, h.view, {})["rows"][0]["pnl"], nullptr);
    EXPECT_EQ(strategy_details(h.list, {})[0]["net"], nullptr);

    // One trade of the day without a band: the day's tolerance is 0.
    Trades mixed;
    mixed.add("2026-04-01", 5.0).breakeven_amount_cents = 500;
    mixed.add("2026-04-01", 0.0);
    Loaded m(mixed);
    EXPECT_EQ(day_notes(m.book, m.view, {})["rows"][0]["outcome"], "win");
}

// ---- scores ----

TEST(DashboardScores, cards_read_the_current_values_back) {
    // `score_cards` takes the current score from the two sections and the trend, averages and
    // history from here. The two histories differ so that a mix-up of the cards would show.
    const Json trends = Json::parse(R"({"from":"a","to":"b","trading":{"trend":"up","last30":70,"previous30":60,
        "history":[]},"discipline":{"trend":"flat","last30":null,"previous30":null,"history":[1]}})");
    struct Case {
        const char* name;
        Json discipline;  // the process member; absent when null object
        Json trading;     // the tradingScore `score`
        Json want_discipline_score, want_discipline_label, want_trading_score, want_trading_label;
    };
    // Halves round up, and the label follows the rounded score: 49.5 becomes 50 and "Building",
    // while 49 is "Slipping"; 89.4 becomes 89 and stays "Strong", one short of "Excellent". The
    // discipline score may be an integer or a fraction. The trading score has to be a non-negative
    // integer: 80.0 and -1 both give null.
    const Case cases[] = {
        {"74.5 rounds up", 74.5, 90, 75, "Strong", 90, "Excellent"},
        {"89.4", 89.4, 50, 89, "Strong", 50, "Building"},
        {"49.5", 49.5, 49, 50, "Building", 49, "Slipping"},
        {"integer 80", 80, nullptr, 80, "Strong", nullptr, nullptr},
        {"text and a float trading score", "80", 80.0, nullptr, nullptr, nullptr, nullptr},
        {"negative trading score", nullptr, -1, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const Json process = {{"disciplineScore", c.discipline}};
        const Json trading = {{"score", c.trading}};
        const Json cards = score_cards(process, trading, trends);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cards["discipline"]["score"], c.want_discipline_score);
        EXPECT_EQ(cards["discipline"]["label"], c.want_discipline_label);
        EXPECT_EQ(cards["trading"]["score"], c.want_trading_score);
        EXPECT_EQ(cards["trading"]["label"], c.want_trading_label);
        // Trend and history are passed on even in the cases whose score is null; the parts of a
        // card do not depend on each other.
        EXPECT_EQ(cards["trading"]["trend"], "up");
        EXPECT_EQ(cards["discipline"]["history"], Json::parse("[1]"));
    }
    // Missing or odd sources never fail: their members are null.
    const Json cards = score_cards(Json("not an object"), Json::array(), Json::parse(R"({"trading":5})"));
    EXPECT_EQ(cards, Json::parse(R"({"trading":{"score":null,"label":null,"trend":null,"last30":null,
        "previous30":null,"history":null},"discipline":{"score":null,"label":null,"trend":null,"last30":null,
        "previous30":null,"history":null}})"));
}

// ---- review insight ----

Trades sided(int long_wins, int long_losses, int short_wins, int short_losses) {
    // Builds a view where just the side differs: same day, time and symbol, no setup and no tags.
    // The other kinds then have no second group to compare with. Wins are +20 and losses -10,
    // added in parameter order, so the short trades take the row indices after the long ones.
    Trades trades;
    auto add = [&](const char* side, int count, double pnl) {
        for (int i = 0; i < count; ++i) trades.add("2026-03-02", pnl).side = side;
    };
    add("Long", long_wins, 20);
    add("Long", long_losses, -10);
    add("Short", short_wins, 20);
    add("Short", short_losses, -10);
    return trades;
}

// Long: 7 * 20 - 3 * 10 = 110, or 11 per trade. Short: 3 * 20 - 7 * 10 = -10, or -1 per trade. The
// difference is the subject minus the comparison, 30 - 70 = -40. Long and Short describe the same
// split, so one finding is expected and not two mirrored ones.
TEST(DashboardReviewInsight, side_split_keeps_the_weaker_side_with_exact_texts) {
    const Trades trades = sided(7, 3, 3, 7);
    const Json out = review_insight(trades.list(), {}, default_session_windows());
    EXPECT_EQ(out["status"], "ok");
    EXPECT_EQ(out["id"], "side:Short");
    EXPECT_EQ(out["title"], "Short trades won 30% of 10");
    EXPECT_EQ(out["body"],
              "Long trades in this view won 70% of 10. Net P&L: -$10.00 (-$1.00 per trade on average). This describes "
              "past results only.");
    EXPECT_EQ(out["difference"], -40.0);
    EXPECT_EQ(out["comparisonNetPnl"], 110.0);
    EXPECT_EQ(out["avgPnl"], -1.0);
    EXPECT_EQ(out["comparisonAvgPnl"], 11.0);
    EXPECT_EQ(out["rowIndices"], Json::parse("[11,12,13,14,15,16,17,18,19,20]"));
    ASSERT_EQ(out["findings"].size(), 1u);
    EXPECT_EQ(out["findings"][0]["id"], "side:Short");

    // 2 of 16 is 12.5 %: the title rounds the half to even, the figure keeps it.
    const Json half = review_insight(sided(10, 0, 2, 14).list(), {}, default_session_windows());
    EXPECT_EQ(half["title"], "Short trades won 12% of 16");
    EXPECT_EQ(half["winRate"], 12.5);
}

TEST(DashboardReviewInsight, thresholds_and_insufficient_messages) {
    struct Case {
        const char* name;
        Trades trades;
        const char* status;
        // Null means that the text is not checked for this case.
        const char* message;
    };
    Trades nineteen;
    // Wins and losses alternate in one uniform group. Twenty trades pass the size limit, but with
    // nothing to compare them against the answer is still "insufficient", with the other message.
    for (int i = 0; i < 19; ++i) nineteen.add("2026-03-02", i % 2 ? 5 : -5);
    Trades twenty;
    for (int i = 0; i < 20; ++i) twenty.add("2026-03-02", i % 2 ? 5 : -5);
    Trades breakeven = sided(9, 1, 0, 10);  // 9 decided long trades and one breakeven
    // Item 9 is the tenth trade, the one long loss. As a breakeven it leaves 9 decided long trades
    // that won 100 %, against 0 % for the short ones. The gap is large, so the sample size alone
    // holds the finding back.
    breakeven.items[9].net_pnl = 0.0;
    breakeven.items[9].side = "Long";
    // The cases hold copies of the fixtures, and `list()` is called on those copies in the loop,
    // so its pointers stay valid. In the row just below ten, 6 of 10 is 60 % and 51 of 100 is 51
    // %, a gap of 9 points.
    const Case cases[] = {
        {"none", Trades{}, "insufficient",
         "Review insights compare groups of at least 10 trades, so they need 20 trades with P&L. 0 match the current "
         "filters."},
        {"nineteen", nineteen, "insufficient",
         "Review insights compare groups of at least 10 trades, so they need 20 trades with P&L. 19 match the current "
         "filters."},
        {"twenty", twenty, "insufficient",
         "Nothing stands out yet: no strategy, symbol, weekday, session, side or mistake tag differs from its "
         "comparison group by 10 or more win-rate points with 10+ trades on each side."},
        // 60 % against 50 %: exactly 10 points.
        {"gap of exactly ten", sided(6, 4, 5, 5), "ok", nullptr},
        {"gap just below ten", sided(6, 4, 51, 49), "insufficient", nullptr},
        {"nine decided trades", breakeven, "insufficient", nullptr},
    };
    for (const Case& c : cases) {
        const Json out = review_insight(c.trades.list(), {}, default_session_windows());
        SCOPED_TRACE(c.name);
        EXPECT_EQ(out["status"], c.status);
        if (c.message) EXPECT_EQ(out["message"], c.message);
        if (std::string(c.status) == "insufficient") {
            EXPECT_EQ(out["sampleSize"], c.trades.items.size());
            EXPECT_EQ(out["threshold"], 10.0);
            // Json compares 10 and 10.0 as equal, so the check above cannot tell them apart; this
            // one pins the type that is written.
            EXPECT_TRUE(out["threshold"].is_number_float());
        }
    }
}

TEST(DashboardReviewInsight, kinds_order_and_sessions_past_midnight) {
    // Long/short and ES/NQ split the trades the same way: equal strength, ordered by id.
    Trades trades = sided(8, 2, 2, 8);
    // All short trades, and no long ones, move to NQ, so both kinds give 20 % against 80 %. With
    // equal strength the id decides: "side:Short" sorts before "symbol:NQ".
    for (Trade& t : trades.items)
        if (t.side == "Short") t.symbol = "NQ";
    Json out = review_insight(trades.list(), {}, default_session_windows());
    ASSERT_EQ(out["findings"].size(), 2u);
    EXPECT_EQ(out["findings"][0]["id"], "side:Short");
    EXPECT_EQ(out["findings"][1]["id"], "symbol:NQ");
    EXPECT_EQ(out["findings"][1]["body"],
              "Trades in other symbols in this view won 80% of 10. Net P&L: -$40.00 (-$4.00 per trade on average). "
              "This describes past results only.");

    // A night window from 22:00 to 02:00 holds 23:30 and 01:00; the strategy and mistake kinds.
    Trades night;
    // Ten losses and two wins: -100 + 20 = -80, which is -6.67 per trade and a win rate of 2 / 12,
    // shown as 17 %. The times alternate between both sides of midnight, so the group reaches 12
    // trades only if the window wraps.
    for (int i = 0; i < 12; ++i) {
        Trade& t = night.add("2026-03-02", i < 10 ? -10 : 10, i % 2 ? "23:30:00" : "01:00:00");
        t.setup = "Fade";
        t.mistakes = {"fomo"};
    }
    // The mirrored group, 10 of 12 or 83 %. The "yes" is needed because a mistake tag is compared
    // with plan-followed trades without mistakes, not with all the others.
    for (int i = 0; i < 12; ++i) night.add("2026-03-02", i < 10 ? 10 : -10, "10:00:00").plan_followed = "yes";
    // A start later than the end marks a window across midnight. The spaces around 02:00 check
    // that the times are trimmed before they are read.
    const std::vector<SessionWindow> windows{{"Night", "22:00", " 02:00 ", true}, {"Day", "08:00", "20:00", true}};
    out = review_insight(night.list(), {{"fomo", "Chased the move"}}, windows);
    // Tag, session and setup split the trades the same way, so the three findings are equally
    // strong and come in id order. Symbol, side and weekday are the same throughout and add none.
    ASSERT_EQ(out["findings"].size(), 3u);
    EXPECT_EQ(out["findings"][0]["id"], "mistake:fomo");
    EXPECT_EQ(out["findings"][0]["title"], "Trades tagged \u201cChased the move\u201d won 17% (2 of 12)");
    EXPECT_EQ(out["findings"][0]["body"],
              "Plan-followed trades without mistakes won 83% of 12. Net P&L of the tagged trades: -$80.00. This "
              "describes past results only.");
    EXPECT_EQ(out["findings"][1]["id"], "session:Night");
    EXPECT_EQ(out["findings"][1]["subject"], "Night session trades");
    EXPECT_EQ(out["findings"][2]["id"], "strategy:Fade");
    EXPECT_EQ(out["findings"][2]["title"], "Fade won 17% of 12 trades");
    EXPECT_EQ(out["findings"][2]["body"],
              "All other trades in this view won 83% of 12. Fade net P&L: -$80.00 (-$6.67 per trade on average). "
              "This describes past results only.");
}

// ---- journal status ----

TEST(DashboardJournalStatus, unjournalled_trades_and_missing_recaps) {
    // Rows 2 and 6 count as journalled, one by its notes and one by its plan answer. Rows 3 and 4
    // are added out of time order, so the expected [1,4,3,5] shows that the result is sorted by
    // time and not by row index. Row 7 has an impossible date and appears nowhere.
    Trades trades;
    trades.add("2024-03-06", 1);
    trades.add("2024-03-07", 1).notes = "wrote it";
    trades.add("2024-03-07", 1, "10:00:00");
    trades.add("2024-03-07", 1, "09:00:00");
    trades.add("2024-03-10", 1).account = "other";
    trades.add("2024-03-11", 1).plan_followed = "yes";
    trades.add("2024-02-31", 1);
    Loaded loaded(trades);
    std::vector<Recap> recaps(3);
    // One daily recap has content, so of the trading days 03-06, 03-07, 03-10 and 03-11 just the
    // last is covered. A recap with blank notes does not cover its day, and a weekly one does not
    // stand in for a daily one.
    recaps[0] = {.period = "daily", .period_key = "2024-03-11", .rating = 4};
    recaps[1] = {.period = "daily", .period_key = "2024-03-06", .notes = "  "};  // no content
    recaps[2] = {.period = "weekly", .period_key = "2024-03-07", .rating = 5};
    // Passed in, so the result does not depend on the clock. The window of 14 days includes today
    // and starts on 03-07: 03-06 is missing a recap but is no longer recent.
    const NaiveDate today = *parse_date("2024-03-20");

    const Json all = journal_status(loaded.book, "all", recaps, today);
    EXPECT_EQ(all, Json::parse(R"({"dailyRecaps":{"tradingDays":4,"missing":3,
        "missingDates":["2024-03-06","2024-03-07","2024-03-10"],"recentMissing":["2024-03-07","2024-03-10"],
        "windowDays":14},"lastJournalled":"2024-03-11","unjournalled":4,"days":3,"oldest":"2024-03-06",
        "newest":"2024-03-10","latestRowIndex":5,"rowIndices":[1,4,3,5]})"));
    const Json one = journal_status(loaded.book, "acc", recaps, today);
    EXPECT_EQ(one["unjournalled"], 0);  // the fixture's trades have no account but "other"
    // The empty account selects the trades without one, unlike "all", which takes every account.
    // Row 5 drops out, and 03-10 with it, which leaves three trading days.
    const Json none = journal_status(loaded.book, "", recaps, today);
    EXPECT_EQ(none["rowIndices"], Json::parse("[1,4,3]"));
    EXPECT_EQ(none["dailyRecaps"]["tradingDays"], 3);

    Trades empty;
    Loaded nothing(empty);
    EXPECT_EQ(journal_status(nothing.book, "all", {}, today), Json::parse(R"({"dailyRecaps":{"tradingDays":0,
        "missing":0,"missingDates":[],"recentMissing":[],"windowDays":14},"lastJournalled":null,"unjournalled":0,
        "days":0,"oldest":null,"newest":null,"latestRowIndex":null,"rowIndices":[]})"));
}

// ---- strategy details ----

TEST(DashboardStrategyDetails, cards_by_trimmed_name_and_net) {
    Trades trades;
    // 2.125 and 0.375 are exact in binary, so the halves in the rounding checks below are true
    // halves and not the effect of an inexact decimal.
    trades.add("2026-03-02", 2.125).setup = "Breakout";
    trades.add("2026-03-03", -0.375).setup = " Breakout ";
    trades.add("2026-03-03", 0.4).setup = "breakout";
    // The override turns a gain into a breakeven. It changes the counts and rates but not the
    // money: 0.40 still goes into the gross win.
    trades.items.back().outcome_override = "breakeven";
    // A blank setup and none at all fall into the same "Untagged" card, which therefore has two
    // trades.
    trades.add("2026-03-04", 0).setup = "  ";
    trades.add("2026-03-04", 0);
    trades.add("2026-03-05", -0.004).setup = "Minus";
    trades.add("2026-03-05", 7).setup = "Zeta";
    trades.add("2026-03-05", 7).setup = "alpha";
    // Day and entry time are both empty, so the card's point takes its day from `date`, cut at the
    // "T", and keeps the full text as its x.
    Trade& no_date = trades.add("", 3);
    no_date.setup = "Late";
    no_date.entry_time = "";
    no_date.date = "2026-03-06T10:00:00";
    // Colours are matched on the trimmed name but with case respected: "Breakout" gets #f00 and
    // "breakout" an empty colour. A strategy called "Untagged" lends its colour to the card of
    // trades without a setup.
    std::vector<Strategy> strategies(2);
    strategies[0].name = " Breakout";
    strategies[0].color = "#f00";
    strategies[1].name = "Untagged";
    strategies[1].color = "#999";

    const Json cards = *parse_json(dump_json(strategy_details(trades.list(), strategies)));
    std::vector<std::string> names;
    for (const Json& card : cards) names.push_back(card["name"]);
    // Sorted by net, highest first: 7, 7, 3, 1.75, 0.4, 0, -0.004.
    EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "alpha", "Late", "Breakout", "breakout", "Untagged", "Minus"}));

    const Json& breakout = cards[3];
    EXPECT_EQ(breakout["color"], "#f00");
    // Rounding happens on output and not in the running sum: 2.125 is shown as 2.13, and the next
    // point is 2.125 - 0.375 = 1.75.
    EXPECT_EQ(breakout["series"], Json::parse("[2.13,1.75]"));
    EXPECT_EQ(breakout["net"], 1.75);
    EXPECT_EQ(breakout["grossWin"], 2.13);
    EXPECT_EQ(breakout["grossLoss"], 0.38);
    // Computed from the unrounded sums: 2.125 / 0.375 = 5.67. The rounded figures above would give
    // 2.13 / 0.38 = 5.61. `best` and `worst` are passed on without rounding.
    EXPECT_EQ(breakout["profitFactor"], 5.67);
    EXPECT_EQ(breakout["expectancy"], 0.88);
    EXPECT_EQ(breakout["best"], 2.125);
    EXPECT_EQ(breakout["worst"], -0.375);
    EXPECT_EQ(breakout["noLosses"], false);
    EXPECT_EQ(breakout["points"][1]["cumulative"], 1.75);

    const Json& lower = cards[4];  // breakeven by override with a P&L of +0.40
    EXPECT_EQ(lower["breakeven"], 1);
    // With no decided trade the win rate has no denominator and is null, not 0.
    EXPECT_EQ(lower["winRate"], nullptr);
    EXPECT_EQ(lower["avgWin"], nullptr);
    EXPECT_EQ(lower["grossWin"], 0.4);
    EXPECT_EQ(lower["profitFactor"], nullptr);
    // True needs a gain as well as the absence of losses. The untagged card has a gross loss of 0
    // too, but nothing won, and is false.
    EXPECT_EQ(lower["noLosses"], true);
    EXPECT_EQ(lower["color"], "");

    const Json& untagged = cards[5];  // two P&Ls of exactly 0
    EXPECT_EQ(untagged["trades"], 2);
    EXPECT_EQ(untagged["color"], "#999");
    EXPECT_EQ(untagged["noLosses"], false);
    EXPECT_EQ(untagged["grossLoss"], 0.0);
    // -0.004 rounds to negative zero, and the sign survives being written and read back. An
    // equality check would not notice, since -0.0 equals 0.0.
    EXPECT_TRUE(std::signbit(cards[6]["net"].get<double>()));

    const Json& late = cards[2]["points"][0];
    EXPECT_EQ(late["date"], "2026-03-06");
    EXPECT_EQ(late["x"], "2026-03-06T10:00:00");
    // Cards come from the trades, so strategies without any trade do not produce one.
    EXPECT_EQ(strategy_details({}, strategies), Json::array());
}

}  // namespace
}  // namespace quillmark::dashboard
