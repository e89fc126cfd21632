// Which achievements and tiers the data earns, on which date and with what, and the counters behind the tiers.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>

#include "quillmark/showcase.h"

using namespace quillmark;

namespace {

// Dereferences the parse result unchecked, so the text must be a valid date. Cases that need an
// unreadable day pass it straight to trade(), which stores the text without parsing it.
NaiveDate d(const char* text) { return *parse_date(text); }

// Inputs built in memory, trades as the loader hands them out (day, outcome and band set).
struct Data {
    ShowcaseInputs in;
    // The default today, 2025-03-20, is a Thursday in ISO week 2025-W12. Many cases depend on
    // that: W12 and March are still running, W10 and February have ended, and awards without a
    // date of their own are expected on this day.
    explicit Data(const char* today = "2025-03-20") { in.goals.today = d(today); }

    // The defaults describe a winning trade whose plan was followed, which the cases treat as
    // journalled. Passing an empty plan leaves it unjournalled unless the case then sets another
    // answer or notes.
    Trade& trade(const char* day, double pnl = 10, const char* plan = "yes", const char* mindset = "") {
        Trade t;
        // Counted before the push, so rows are numbered from 1 in the order of the calls. Expected
        // sources such as "trade:4" mean the fourth trade() call of that case.
        t.row_index = static_cast<std::int64_t>(in.goals.trades.size()) + 1;
        t.day = day;
        t.entry_time = std::string(day) + " 09:30:00";
        t.date = t.entry_time;
        t.side = "Long";
        t.net_pnl = pnl;
        // The outcome is fixed here from the sign of the result. A case that changes the outcome
        // or the band afterwards must do so through the returned reference, since nothing
        // recomputes it.
        t.outcome = pnl > 0 ? TradeOutcome::Win : pnl < 0 ? TradeOutcome::Loss : TradeOutcome::Breakeven;
        t.breakeven_amount_cents = 0;
        t.plan_followed = plan;
        t.mindset = mindset;
        in.goals.trades.push_back(std::move(t));
        // The reference points into the vector and may dangle after the next trade() call. Finish
        // changing one trade before adding another, as the sniper case does.
        return in.goals.trades.back();
    }
    // One journalled trade on each of `count` consecutive days from `first`.
    void trading_days(const char* first, int count, double pnl = 10, const char* plan = "yes") {
        // The formatted date is a temporary that lives until the end of this statement, which is
        // long enough because trade() copies the text into strings.
        for (int i = 0; i < count; ++i) trade(format_date(d(first) + std::chrono::days{i}).c_str(), pnl, plan);
    }
    Recap& recap(const char* period, const char* key) {
        Recap r;
        r.period = period;
        r.period_key = key;
        // Non-empty notes make the recap count as written. Cases about other fields have to blank
        // them first, or the notes alone would earn the award.
        r.notes = "Reviewed";
        in.goals.recap_list.push_back(std::move(r));
        // Like the trade reference, this one is only good until the next recap() call grows the
        // list.
        return in.goals.recap_list.back();
    }
    PersonalGoal& goal(const char* id, const char* period, const char* kind, const char* created) {
        PersonalGoal g;
        g.id = id;
        g.period = period;
        g.kind = kind;
        g.created = created;
        in.goals.goal_list.push_back(std::move(g));
        return in.goals.goal_list.back();
    }
    // Cards flagged automatic or removed are built so that cases can prove they are passed over.
    // The id comes from the list size, which keeps ids unique because cards are never erased here.
    void card(const char* kind, const char* created, bool automatic = false, bool removed = false) {
        ShowcaseCard c;
        c.id = "c" + std::to_string(in.cards.size());
        c.kind = kind;
        c.created = created;
        c.auto_added = automatic;
        c.removed = removed;
        in.cards.push_back(std::move(c));
    }
};

// Appends the source only when there is one, so a missing or an unexpected source changes the text
// and fails the comparison.
std::string describe(const EarnedAchievement& e) {
    std::string text = e.id + " " + e.date;
    if (e.source) text += " " + e.source->kind + ":" + e.source->reference;
    return text;
}

// The earned record of an id, described as "id date [kind:reference]"; "" when not earned.
std::string earned(const ShowcaseInputs& inputs, const std::string& id) {
    // Builds the whole list of achievements and picks out one id. Other achievements the same data
    // happens to earn are ignored, which lets a case hold only what its own rule needs.
    for (const auto& e : build_achievements(inputs))
        if (e.id == id) return describe(e);
    return "";
}

// One row of a rule table: fill() shapes a fresh Data, and expected is compared with the text from
// earned().
struct RuleCase {
    const char* name;
    const char* id;
    std::function<void(Data&)> fill;
    const char* expected;  // "id date [kind:reference]", or "" when the data earns nothing
};

// Each case gets its own Data, so nothing leaks from one to the next. EXPECT_EQ lets the loop go
// on after a failure, and the case name tells which row failed.
void check(const std::vector<RuleCase>& cases) {
    for (const auto& c : cases) {
        Data data;
        c.fill(data);
        EXPECT_EQ(earned(data.in, c.id), c.expected) << c.name;
    }
}

const char* const DASHBOARD_DONE = R"({"layout":true,"remove":true,"add":true,"resize":true})";

}  // namespace

TEST(AchievementRules, getting_started) {
    check({
        {"earliest day's first trade", "first-import",
         [](Data& x) {
             // The later day is added first, so the expected 2025-03-03 shows that the earliest
             // day wins and not the first row.
             x.trade("2025-03-04");
             x.trade("2025-03-03");
         },
         "first-import 2025-03-03"},
        {"day text from the entry time", "first-import", [](Data& x) { x.trade("").entry_time = "2025-03-02T09:00"; },
         "first-import 2025-03-02"},
        {"unreadable day counts for nothing", "first-import", [](Data& x) { x.trade("2025-3-2"); }, ""},
        {"four dashboard flags", "make-it-yours",
         [](Data& x) { x.in.settings["gettingStarted"] = {{"dashboard", Json::parse(DASHBOARD_DONE)}}; },
         "make-it-yours 2025-03-20"},
        {"three flags", "make-it-yours",
         [](Data& x) {
             // The "resize" flag is absent, and a missing flag has to count as not done.
             x.in.settings["gettingStarted"] = {{"dashboard", {{"layout", true}, {"remove", true}, {"add", true}}}};
         },
         ""},
        {"flag saved as text", "make-it-yours",
         [](Data& x) {
             // Starts from the complete set and turns one flag into the text "true". Only that
             // type change separates this case from the earned one, so a loose truth test would
             // show up here.
             Json flags = Json::parse(DASHBOARD_DONE);
             flags["resize"] = "true";
             x.in.settings["gettingStarted"] = {{"dashboard", flags}};
         },
         ""},
        {"oldest strategy with confluences", "first-strategy",
         [](Data& x) {
             // A is the oldest but has an empty confluence list, so it is passed over. Of the
             // other two, C is added last yet was created eight days before B, and its date is
             // expected.
             x.in.strategies.push_back({"A", "", {}, "", "2025-01-01T10:00:00+00:00", {}});
             x.in.strategies.push_back({"B", "", {"Trend"}, "", "2025-02-09T10:00:00+00:00", {}});
             x.in.strategies.push_back({"C", "", {"Level"}, "", "2025-02-01T10:00:00+00:00", {}});
         },
         "first-strategy 2025-02-01"},
        {"strategy without a usable date", "first-strategy",
         [](Data& x) { x.in.strategies.push_back({"A", "", {"Trend"}, "", "2025", {}}); }, "first-strategy 2025-03-20"},
        {"first custom daily goal by created", "goal-setter",
         [](Data& x) {
             // The journal goal and the weekly goal are both older but of the wrong kind or
             // period. Goal "a" is added after "b" and later deleted, yet its creation date still
             // counts.
             x.goal("j", "daily", "journal", "2024-01-01T00:00:00+00:00");
             x.goal("w", "weekly", "custom", "2025-01-01T00:00:00+00:00");
             x.goal("b", "daily", "custom", "2025-01-09T00:00:00+00:00");
             x.goal("a", "daily", "custom", "2025-01-05T00:00:00+00:00").deleted = "2025-02-01";
         },
         "goal-setter 2025-01-05"},
        {"tracked mistakes saved empty", "mistake-tags", [](Data& x) { x.in.settings["trackedMistakes"] = Json::array(); },
         "mistake-tags 2025-03-20"},
        {"tracked mistakes null", "mistake-tags", [](Data& x) { x.in.settings["trackedMistakes"] = nullptr; }, ""},
        {"first fully journalled day", "first-entry",
         [](Data& x) {
             // March 3 has a trade without a plan answer, so it is not a fully journalled day.
             // Both trades of March 4 have one, and "no" is as good an answer as "yes" here.
             x.trade("2025-03-03", 10, "");
             x.trade("2025-03-04");
             x.trade("2025-03-04", 5, "no");
         },
         "first-entry 2025-03-04"},
        {"daily recap with only a rating", "day-one",
         [](Data& x) {
             // Clears the default notes so that the rating set on the next line is the only
             // content. That is enough for the recap to count.
             x.recap("daily", "2025-03-05").notes = "";
             x.in.goals.recap_list.back().rating = 4;
         },
         "day-one 2025-03-05"},
        {"daily recap with only a focus answer", "day-one",
         [](Data& x) {
             // Notes made of blanks count as empty, and a focus answer does not make up for them,
             // so no award is expected.
             Recap& r = x.recap("daily", "2025-03-05");
             r.notes = "  ";
             r.focus_check = "yes";
         },
         ""},
        {"first hand-made card", "first-card",
         [](Data& x) {
             // Three older cards must be passed over: one added automatically, one removed and one
             // of the weekly kind. The first to count is the trade card of 2025-03-01.
             x.card("trade", "2025-01-01T00:00:00+00:00", true);
             x.card("lesson", "2025-01-02T00:00:00+00:00", false, true);
             x.card("weekly", "2025-01-03T00:00:00+00:00");
             x.card("trade", "2025-03-01T10:00:00+00:00");
         },
         "first-card 2025-03-01"},
        {"card created with a short text", "first-card", [](Data& x) { x.card("trade", "2025-03"); }, "first-card "},
    });
}

TEST(AchievementRules, trades_and_journal) {
    check({
        {"3R at execution 5", "sniper",
         [](Data& x) {
             // With entry 100 and stop 99 the risk is 1, so the exit at 102 makes 2R, one short of
             // the 3R needed although the journal is complete.
             Trade& two_r = x.trade("2025-03-03", 40, "yes", "calm");
             two_r.entry = 100, two_r.exit = 102, two_r.initial_stop = 99;
             // The exit at 103 reaches 3R, but without a plan answer there is no execution grade
             // to qualify it.
             Trade& unjournalled = x.trade("2025-03-04", 60, "");
             unjournalled.entry = 100, unjournalled.exit = 103, unjournalled.initial_stop = 99;
             // Reaches 4R with the plan followed but no mindset, which leaves it at execution
             // level 4. Each trade before the last therefore fails for a different reason.
             Trade& level_four = x.trade("2025-03-04", 60, "yes");
             level_four.entry = 100, level_four.exit = 104, level_four.initial_stop = 99;
             Trade& sniper = x.trade("2025-03-05", 60, "yes", "calm");
             sniper.entry = 100, sniper.exit = 103, sniper.initial_stop = 99;
         },
         "sniper 2025-03-05 trade:4"},
        {"red, red, green", "comeback",
         [](Data& x) {
             // Two red days are followed by a day of 30 + 50 + 50 - 20 = 110. The source is the
             // day's biggest win, and of the two equal 50s the earlier one, row 4, is expected.
             x.trade("2025-03-03", -10);
             x.trade("2025-03-04", -10);
             x.trade("2025-03-05", 30);
             x.trade("2025-03-05", 50);
             x.trade("2025-03-05", 50);
             x.trade("2025-03-05", -20);
         },
         "comeback 2025-03-05 trade:4"},
        {"green day without a resolved win", "comeback",
         [](Data& x) {
             // The day still nets 30 and ends the red run, but its only trade is marked breakeven.
             // The award is kept and simply carries no source, as there is no win to point to.
             x.trade("2025-03-03", -10);
             x.trade("2025-03-04", -10);
             x.trade("2025-03-05", 30).outcome = TradeOutcome::Breakeven;
         },
         "comeback 2025-03-05"},
        {"red, red, breakeven, green", "comeback",
         [](Data& x) {
             // The flat day sits between the losses and the recovery. The two red days must come
             // directly before the green one, so nothing is earned.
             x.trade("2025-03-03", -10);
             x.trade("2025-03-04", -10);
             x.trade("2025-03-05", 0);
             x.trade("2025-03-06", 10);
         },
         ""},
        {"a loss within the band is no red day", "comeback",
         [](Data& x) {
             // A loss of 4 lies inside a band of 500 cents, that is 5.00, so March 4 is not red
             // and only one red day precedes the green one.
             x.trade("2025-03-03", -10);
             x.trade("2025-03-04", -4).breakeven_amount_cents = 500;
             x.trade("2025-03-05", 10);
         },
         ""},
        {"a screenshot", "picture-this", [](Data& x) { x.in.screenshot_count = 1; }, "picture-this 2025-03-20"},
        {"five clean days in the current week", "clean-week", [](Data& x) { x.trading_days("2025-03-17", 5); },
         "clean-week 2025-03-21 weekly:2025-W12"},
        {"four days", "clean-week", [](Data& x) { x.trading_days("2025-03-03", 4); }, ""},
        {"a mistake tag spoils the week", "clean-week",
         [](Data& x) {
             // Five days from March 3 would fill week W10, but index 2 is the trade of March 5 and
             // its tag spoils that week. The award has to move on to W11.
             x.trading_days("2025-03-03", 5);
             x.in.goals.trades[2].mistakes = {"oversized"};
             // Six days, March 10 to 15. The expected date is the last day traded in the week and
             // not the 14th, when the fifth clean day was reached.
             x.trading_days("2025-03-10", 6);
         },
         "clean-week 2025-03-15 weekly:2025-W11"},
    });
}

TEST(AchievementRules, recaps_and_goals) {
    check({
        {"weekly recap with a written stamp", "week-one",
         [](Data& x) {
             // W12 is added first and W10 second, so the earlier week has to win over list order.
             // W10 is dated by its written stamp, where an unstamped recap takes the Sunday that
             // ends its week.
             x.recap("weekly", "2025-W12");
             x.recap("weekly", "2025-W10").written = "2025-03-11";
         },
         "week-one 2025-03-11 weekly:2025-W10"},
        {"weekly recap without one", "week-one", [](Data& x) { x.recap("weekly", "2025-W10"); },
         "week-one 2025-03-09 weekly:2025-W10"},
        {"a weekly key that does not parse", "week-one", [](Data& x) { x.recap("weekly", "2025-10"); }, ""},
        {"first monthly recap", "month-one", [](Data& x) { x.recap("monthly", "2025-02"); },
         "month-one 2025-02-28 monthly:2025-02"},
        {"a day whose daily goals are all done", "all-done",
         [](Data& x) {
             // March 3 has a trade but its goal is unticked, so it fails. March 4 is ticked and
             // earns the award although no trade was made that day.
             x.goal("g", "daily", "custom", "2025-03-01T08:00:00+00:00");
             x.in.goals.checks[{"g", "2025-03-03"}] = false;
             x.in.goals.checks[{"g", "2025-03-04"}] = true;
             x.trade("2025-03-03");
         },
         "all-done 2025-03-04"},
        {"a late recap goal fails its day", "all-done",
         [](Data& x) {
             // The recap for March 4 exists but was written five days later. A recap goal is
             // judged by when the recap was written, so the day's only goal stays undone.
             x.goal("r", "daily", "dailyRecap", "2025-03-01T08:00:00+00:00");
             x.trade("2025-03-04");
             x.recap("daily", "2025-03-04").written = "2025-03-09";
         },
         ""},
        {"goal added during a recap", "plan-ahead",
         [](Data& x) {
             // The suggestion text starting with "recap-" marks a goal made during a recap, and
             // the award takes the goal's creation day. The goal marked "manual" is there to be
             // passed over.
             x.goal("a", "weekly", "custom", "2025-03-11T08:00:00+00:00").suggestion = "recap-weekly-2025-W10";
             x.goal("b", "daily", "custom", "2025-03-12T08:00:00+00:00").suggestion = "manual";
         },
         "plan-ahead 2025-03-11"},
        {"third monthly recap", "monthly-closer",
         [](Data& x) {
             // Added out of order: by key the months run 2024-12, 2025-01, 2025-02, so February is
             // the third recap. Its written stamp, 2025-03-02, becomes the date of the award.
             x.recap("monthly", "2025-02").written = "2025-03-02";
             x.recap("monthly", "2024-12");
             x.recap("monthly", "2025-01");
         },
         "monthly-closer 2025-03-02 monthly:2025-02"},
        {"two monthly recaps", "monthly-closer",
         [](Data& x) {
             x.recap("monthly", "2025-01");
             x.recap("monthly", "2025-02");
         },
         ""},
        {"green ended month", "green-month",
         [](Data& x) {
             // January closes at -50, and March is still running however large its profit.
             // February is the only ended month in profit, and it is dated by its last day.
             x.trade("2025-01-10", -50);
             x.trade("2025-02-10", 50);
             x.trade("2025-03-10", 500);
         },
         "green-month 2025-02-28 monthly:2025-02"},
        {"the current month never counts", "green-month", [](Data& x) { x.trade("2025-03-10", 500); }, ""},
        {"plan kept 80% every day", "disciplined-month",
         [](Data& x) {
             // January fails on its single "no". February has four "yes" answers in five trades,
             // which is 80%, and the one "partly" does not cost it the award.
             x.trade("2025-01-10", 10, "no");
             x.trade("2025-02-10", 10, "yes");
             x.trade("2025-02-11", 10, "yes");
             x.trade("2025-02-11", 10, "yes");
             x.trade("2025-02-11", 10, "yes");
             x.trade("2025-02-11", 10, "partly");
         },
         "disciplined-month 2025-02-28 monthly:2025-02"},
        {"a day without a plan answer", "disciplined-month",
         [](Data& x) {
             // February 10 is perfect, but the trade on February 11 has no plan answer. That day
             // cannot be judged, and the month is refused because of it.
             x.trade("2025-02-10", 10, "yes");
             x.trade("2025-02-11", 10, "");
         },
         ""},
        {"focus kept past a day without an answer", "focus-kept",
         [](Data& x) {
             // Six daily recaps, the third left unanswered. The gap is skipped and does not break
             // the run, so the fifth "yes" falls on March 8, the sixth day.
             const char* answers[] = {"yes", "yes", "", "yes", "yes", "yes"};
             for (int i = 0; i < 6; ++i) {
                 Recap& r = x.recap("daily", format_date(d("2025-03-03") + std::chrono::days{i}).c_str());
                 // Tests the first character, so the empty text leaves focus_check unset instead
                 // of storing an empty answer.
                 if (*answers[i]) r.focus_check = answers[i];
             }
         },
         "focus-kept 2025-03-08 weekly:2025-W10"},
        {"a partly answer restarts the run", "focus-kept",
         [](Data& x) {
             // Unlike a missing answer, "partly" resets the run. Two before it and four after it
             // never make five in a row, although six of the seven answers are "yes".
             const char* answers[] = {"yes", "yes", "partly", "yes", "yes", "yes", "yes"};
             for (int i = 0; i < 7; ++i)
                 x.recap("daily", format_date(d("2025-03-03") + std::chrono::days{i}).c_str()).focus_check = answers[i];
         },
         ""},
        {"discipline up 10 on the month before", "level-up",
         [](Data& x) {
             // The monthly shares are 100% in December, 50% in January and 100% in February.
             // January fell, while February rose by 50 points and clears the 10 needed. March is
             // the current month.
             x.trade("2024-12-10", 10, "yes");
             x.trade("2025-01-10", 10, "no");
             x.trade("2025-01-11", 10, "yes");
             x.trade("2025-02-10", 10, "yes");
             x.trade("2025-03-10", 10, "yes");
         },
         "level-up 2025-02-28 monthly:2025-02"},
        {"losing week kept to the rules", "red-but-ready",
         [](Data& x) {
             // Both losses fall in W10, which has ended, so the award is dated Sunday March 9. The
             // loss of March 17 lies in the running week and must not be the one chosen.
             x.trade("2025-03-03", -20, "yes");
             Trade& risk_only = x.trade("2025-03-04", -20, "");
             // Notes but no plan answer: the week is still earned, so a missing answer is not
             // treated as a broken plan.
             risk_only.notes = "stopped out";
             x.trade("2025-03-17", -20, "yes");
         },
         "red-but-ready 2025-03-09 weekly:2025-W10"},
        {"a broken rule", "red-but-ready",
         [](Data& x) {
             x.trade("2025-03-03", -20, "yes");
             // Broken rules are looked up by row index. Row 1 is the trade added just above, so
             // the plan answer "yes" does not save the week.
             x.in.rule_breaks.broken_rows.insert(1);
         },
         ""},
        {"a risk answer of false", "red-but-ready",
         [](Data& x) { x.trade("2025-03-03", -20, "").risk_followed = false; }, ""},
        {"the current week", "red-but-ready", [](Data& x) { x.trade("2025-03-17", -20, "yes"); }, ""},
    });
}

TEST(AchievementRules, collector_cards_by_created_text) {
    check({
        {"fifth lesson card", "lesson-learned",
         [](Data& x) {
             // Runs from the 9th down to the 1st, so cards are stored newest first. Odd days are
             // lessons, giving the 1st, 3rd, 5th, 7th and 9th; in order of creation the fifth is
             // March 9.
             for (int i = 9; i >= 1; --i) {
                 std::string created = fmt::format("2025-03-0{}T10:00:00+00:00", i);
                 x.card(i % 2 ? "lesson" : "trade", created.c_str());
             }
             // An automatic lesson older than the rest. If it were counted, the fifth lesson would
             // be March 7 and the expected date would shift.
             x.card("lesson", "2025-01-01T00:00:00+00:00", true);
         },
         "lesson-learned 2025-03-09"},
        {"25th of 100 cards", "collector",
         [](Data& x) {
             // The hundred cards have distinct times, with i split into minutes and seconds so
             // that 100 becomes 00:01:40. All share one day, so the case checks the date and the
             // count, not which card was picked.
             for (int i = 100; i >= 1; --i) {
                 std::string created = fmt::format("2025-01-01T00:{:02}:{:02}+00:00", i / 60, i % 60);
                 x.card("trade", created.c_str());
             }
         },
         "collector 2025-01-01"},
        {"24 cards", "collector",
         [](Data& x) {
             // One card short of the 25 needed, which pins the lower edge of the threshold.
             for (int i = 0; i < 24; ++i) x.card("trade", "2025-01-01T00:00:00+00:00");
         },
         ""},
    });
}

TEST(AchievementRules, tiers_take_the_date_and_source_of_their_step_in_catalogue_order) {
    Data x;
    // Thirty consecutive journalled days with the plan kept. The 25th trade gives the bronze tiers
    // of January 25, and runs of 10 and 30 days give the bronze and silver ones of January 10 and
    // 30.
    x.trading_days("2025-01-01", 30);
    x.trade("2025-01-31", 10, "");  // unjournalled: ends both runs, and January's plan share

    x.recap("weekly", "2025-W01");
    x.recap("weekly", "2025-W02");
    x.recap("weekly", "2025-W03");
    // The fourth recap in a row earns recap-ritual-bronze. Its written stamp replaces Sunday
    // January 26, the end of W04, so the tier is dated January 27.
    x.recap("weekly", "2025-W04").written = "2025-01-27";
    x.in.screenshot_count = 30;
    x.in.settings["trackedMistakes"] = Json::array();
    std::vector<std::string> described;
    for (const auto& e : build_achievements(x.in)) described.push_back(describe(e));
    // The whole list is compared, so an unwanted award fails too. The order is that of the
    // catalogue and not of the dates: mistake-tags, dated today, stands before first-entry of
    // January 1.
    EXPECT_EQ(described, (std::vector<std::string>{
                             "first-import 2025-01-01",
                             "mistake-tags 2025-03-20",
                             "first-entry 2025-01-01",
                             "clean-execution-bronze 2025-01-25",
                             "journaler-bronze 2025-01-25",
                             "plan-follower-bronze 2025-01-25",
                             "streak-bronze 2025-01-10",
                             "streak-silver 2025-01-30",
                             "rule-keeper-bronze 2025-01-10",
                             "rule-keeper-silver 2025-01-30",
                             "screenshot-pro-bronze 2025-03-20",
                             "picture-this 2025-03-20",
                             "clean-week 2025-01-05 weekly:2025-W01",
                             "recap-ritual-bronze 2025-01-27 weekly:2025-W04",
                             "week-one 2025-01-05 weekly:2025-W01",
                             "green-month 2025-01-31 monthly:2025-01",
                         }));
}

namespace {

// Turns every step into text, one entry per unit counted. The length of the result is the count
// reached, and entry n tells when the count first became n + 1.
std::vector<std::string> step_texts(const ProgressCounter& counter) {
    std::vector<std::string> texts;
    for (const auto& step : counter.steps)
        texts.push_back(step.source ? step.date + " " + step.source->kind + ":" + step.source->reference : step.date);
    return texts;
}

// Groups the trades by day from the same Data that is passed in, so the two arguments cannot
// disagree.
std::map<std::string, ProgressCounter> progress(const Data& data) {
    return achievement_progress(data.in, trades_by_day(data.in.goals.trades));
}

// The first date is included: a count of 12 from January 1 ends on January 12.
std::vector<std::string> dates_from(const char* first, int count) {
    std::vector<std::string> dates;
    for (int i = 0; i < count; ++i) dates.push_back(format_date(d(first) + std::chrono::days{i}));
    return dates;
}

}  // namespace

TEST(AchievementProgress, record_progress_caps_at_the_limit_and_never_falls) {
    ProgressCounter counter;
    // With a limit of 5, reaching 2 adds two steps on March 1. The later 1 and the repeated 2 add
    // none, and 9 is cut to 5, which adds three steps on March 4.
    counter.limit = 5;
    record_progress(counter, 2, "2025-03-01");
    record_progress(counter, 1, "2025-03-02");
    record_progress(counter, 2, "2025-03-03");
    record_progress(counter, 9, "2025-03-04");
    EXPECT_EQ(step_texts(counter),
              (std::vector<std::string>{"2025-03-01", "2025-03-01", "2025-03-04", "2025-03-04", "2025-03-04"}));
}

TEST(AchievementProgress, empty_data_gives_the_eleven_counters_with_their_limits) {
    Data data;
    auto counters = progress(data);
    std::vector<std::pair<std::string, unsigned>> limits;
    // The map iterates in key order, so the expected list below has to stay sorted by id. Counters
    // must be present even when there is nothing to count.
    for (const auto& [id, counter] : counters) {
        limits.emplace_back(id, counter.limit);
        EXPECT_TRUE(counter.steps.empty()) << id;
    }
    EXPECT_EQ(limits, (std::vector<std::pair<std::string, unsigned>>{
                          {"clean-execution", 250}, {"goal-getter", 12}, {"journaler", 500}, {"mistake-hunter", 90},
                          {"plan-follower", 250}, {"recap-ritual", 52}, {"rule-keeper", 90}, {"screenshot-pro", 250},
                          {"stop-respecter", 250}, {"strategy-builder", 5}, {"streak", 100}}));
}

TEST(AchievementProgress, counters_step_on_the_day_each_count_first_grows) {
    struct Case {
        const char* name;
        const char* id;
        std::function<void(Data&)> fill;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"streak broken on day 13", "streak",
         [](Data& x) {
             // The run reaches 12, breaks on the unjournalled trade of January 13 and then only
             // gets to 7. Steps record the best run so far, so the second run adds none.
             x.trading_days("2025-01-01", 12);
             x.trade("2025-01-13", 10, "");
             x.trading_days("2025-01-14", 7);
         },
         dates_from("2025-01-01", 12)},
        {"rule-keeper restarts at a broken rule", "rule-keeper",
         [](Data& x) {
             // The broken plan on January 3 resets a run of two. The new run passes that best only
             // on its third day, January 6, which gives the third step.
             x.trading_days("2025-01-01", 2);
             x.trade("2025-01-03", 10, "no");
             x.trading_days("2025-01-04", 3);
         },
         {"2025-01-01", "2025-01-02", "2025-01-06"}},
        {"weekly recaps of weeks 10, 11 and 13", "recap-ritual",
         [](Data& x) {
             // W10 and W11 make a run of two. The missing W12 cuts it, so W13 on its own cannot
             // beat that best and adds no step.
             x.recap("weekly", "2025-W13");
             x.recap("weekly", "2025-W10");
             x.recap("weekly", "2025-W11").written = "2025-03-17";
         },
         {"2025-03-09 weekly:2025-W10", "2025-03-17 weekly:2025-W11"}},
        {"a mistake repeated after four days, then not until today", "mistake-hunter",
         [](Data& x) {
             // Counts days since a mistake. From March 1 to its repeat on March 5 it reaches 4.
             // After that, March 10 is the first day to reach 5, and today, March 20, reaches 15.
             x.trade("2025-03-01").mistakes = {"oversized"};
             x.trade("2025-03-01").mistakes = {"oversized", "oversized"};
             x.trade("2025-03-05").mistakes = {"oversized"};
         },
         [] {
             // Joins the two stretches, March 2 to 5 and March 10 to 20. March 6 to 9 are left out
             // because they only repeat counts already reached.
             auto steps = dates_from("2025-03-02", 4);
             for (auto& day : dates_from("2025-03-10", 11)) steps.push_back(day);
             return steps;
         }()},
        {"the 20th trade of a setup", "strategy-builder",
         [](Data& x) {
             // The padded and plain names alternate and must be trimmed into one setup. Its 20th
             // trade falls on January 20, and the 21st adds nothing.
             for (int i = 0; i < 21; ++i)
                 x.trade(format_date(d("2025-01-01") + std::chrono::days{i}).c_str()).setup = i % 2 ? " ORB " : "ORB";
             // Five more setups with 19 trades each stay one short, so their 95 trades must not
             // add up to a step.
             for (const char* setup : {"A", "B", "C", "D", "E"})
                 for (int i = 0; i < 19; ++i) x.trade("2025-02-01").setup = setup;
         },
         {"2025-01-20"}},
        {"plan answers", "plan-follower",
         [](Data& x) {
             // "partly" does not count. With no plan answer the risk answer stands in for it and
             // counts, but on January 3 the plan answer "no" outweighs a kept risk.
             x.trade("2025-01-01", 10, "partly");
             x.trade("2025-01-02", 10, "").risk_followed = true;
             x.trade("2025-01-03", 10, "no").risk_followed = true;
         },
         {"2025-01-02"}},
        {"grade 4 or more", "clean-execution",
         [](Data& x) {
             x.trade("2025-01-01", 10, "partly", "calm");  // level 3
             x.trade("2025-01-02", 10, "yes");             // level 4
             x.trade("2025-01-03", 10, "").notes = "no plan answer";
         },
         {"2025-01-02"}},
        {"stops need no journal", "stop-respecter", [](Data& x) { x.trade("2025-01-02", 10, "").initial_stop = 0; },
         {"2025-01-02"}},
        {"weeks whose weekly goals were all done", "goal-getter",
         [](Data& x) {
             // Only W10 is traded, ticked and over. Each of the other weeks lacks one of the
             // three, so a single step dated by the Sunday of W10 is expected.
             x.goal("w", "weekly", "custom", "2025-01-01T00:00:00+00:00");
             x.trade("2025-03-04");  // W10: ticked
             x.trade("2025-03-11");  // W11: not answered
             x.trade("2025-03-18");  // W12: ticked, but the current week
             x.in.goals.checks[{"w", "2025-W10"}] = true;
             x.in.goals.checks[{"w", "2025-W12"}] = true;
             x.in.goals.checks[{"w", "2025-W09"}] = true;  // no trades that week: never looked at
         },
         {"2025-03-09 weekly:2025-W10"}},
        {"a late weekly recap goal", "goal-getter",
         [](Data& x) {
             x.goal("r", "weekly", "weeklyRecap", "2025-01-01T00:00:00+00:00");
             x.trade("2025-03-04");
             // Written on March 20, eleven days after W10 ended on March 9, so the recap goal
             // counts as missed and the traded week gives no step.
             x.recap("weekly", "2025-W10").written = "2025-03-20";
         },
         {}},
    };
    for (const auto& c : cases) {
        Data data;
        c.fill(data);
        // at() throws when the id has no counter, so a mistyped id fails the test instead of
        // passing against an empty one.
        EXPECT_EQ(step_texts(progress(data).at(c.id)), c.steps) << c.name;
    }
}

TEST(AchievementProgress, forty_screenshots_step_forty_times_today) {
    Data data;
    // Only a number of screenshots is stored, without dates, so all forty steps fall on today.
    // Forty is enough for the bronze tier but not for silver.
    data.in.screenshot_count = 40;
    auto counters = progress(data);
    EXPECT_EQ(step_texts(counters.at("screenshot-pro")), std::vector<std::string>(40, "2025-03-20"));
    EXPECT_EQ(earned(data.in, "screenshot-pro-bronze"), "screenshot-pro-bronze 2025-03-20");
    EXPECT_EQ(earned(data.in, "screenshot-pro-silver"), "");
}
