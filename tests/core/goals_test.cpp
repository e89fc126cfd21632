// Personal goals: the version rule, goal states, views, streaks, the calendar and the commitment grade over
// inputs built in memory, and the goal writes over a fresh database.
#include <gtest/gtest.h>

#include "quillmark/goal_writes.h"
#include "quillmark/goals.h"
#include "quillmark/metrics.h"
#include "quillmark/periods.h"
#include "quillmark/settings.h"
#include "quillmark/trades.h"
#include "trades_fixture.h"

using namespace quillmark;
using quillmark::testing::TradeDb;

namespace {

// The parse result is dereferenced unchecked, so the text must be a real, zero-padded date; a typo
// here is undefined behaviour, not a failed assertion.
NaiveDate day(const char* text) { return *parse_date(text); }
NaiveDateTime at(const char* date, int hour) { return NaiveDateTime{day(date)} + std::chrono::hours{hour}; }

// The id doubles as the label, and the creation date is the start of 2024, so a goal without
// versions already applies on the later dates the tests look at. Weight, position and the enabled
// flag keep their defaults.
PersonalGoal goal(const char* id, const char* period, const char* kind, std::vector<GoalVersion> versions = {}) {
    PersonalGoal g;
    g.id = id;
    g.period = period;
    g.kind = kind;
    g.label = id;
    g.created = "2024-01-01T00:00:00+00:00";
    g.versions = std::move(versions);
    return g;
}

// The same text goes into the date and the entry time, so both sources of the trading day agree.
// One filled plan field is enough for the goal rules to treat the trade as journalled.
Trade trade_on(const char* entry, double pnl, const char* account = "A", bool journalled = false) {
    Trade t;
    t.symbol = "NQ";
    t.side = "Long";
    t.account = account;
    t.date = t.entry_time = entry;
    t.net_pnl = pnl;
    if (journalled) t.plan_followed = "yes";
    return t;
}

// One non-blank answer makes the recap count as filled in. Whether it was on time depends on the
// written date, which stays at its default when none is passed.
Recap recap(const char* period, const char* key, const char* written = nullptr) {
    Recap r;
    r.period = period;
    r.period_key = key;
    r.went_well = "Patient";
    if (written) r.written = written;
    return r;
}

}  // namespace

// The latest version row on or before the date decides. With rows from 2024-01-01 (on) and
// 2024-03-01 (off), 2024-02-29 still reads the first row, 2024-03-01 reads the second, and
// 2023-12-31 precedes both, so nothing applies.
TEST(GoalVersions, version_presence_and_start_rules) {
    PersonalGoal versioned = goal("g", "daily", "custom", {{"2024-01-01", true, 2}, {"2024-03-01", false, 2}});
    PersonalGoal heavy = goal("h", "daily", "custom", {{"2024-01-01", true, 5}});
    PersonalGoal light = goal("l", "daily", "custom", {{"2024-01-01", true, 0}});
    PersonalGoal plain = goal("p", "daily", "custom");
    plain.created = "2024-05-10 09:30:00";
    // A zero on the goal itself means no weight was chosen and falls back by kind: 2 for custom, 3
    // for journal. A zero in a version row is different, because it is clamped up to 1, just as 5
    // is clamped down to 3.
    plain.weight = 0;
    PersonalGoal seeded = plain;
    seeded.kind = "journal";
    PersonalGoal off = plain;
    off.enabled = false;
    struct Case {
        const PersonalGoal* goal;
        const char* date;
        bool applies;
        std::int64_t weight;
    };
    const Case cases[] = {
        {&versioned, "2024-02-29", true, 2}, {&versioned, "2024-03-01", false, 0}, {&versioned, "2023-12-31", false, 0},
        {&heavy, "2024-02-01", true, 3},     {&light, "2024-02-01", true, 1},      {&plain, "2024-05-09", false, 0},
        {&plain, "2024-05-10", true, 2},     {&seeded, "2024-05-10", true, 3},     {&off, "2024-06-01", false, 0},
    };
    for (const auto& c : cases) {
        auto version = goal_version_at(*c.goal, day(c.date));
        EXPECT_EQ(version.applies, c.applies) << c.goal->id << " " << c.date;
        // Weight means something only while the goal applies, so the zeros in the other rows are
        // not compared.
        if (c.applies) EXPECT_EQ(version.weight, c.weight) << c.goal->id << " " << c.date;
    }
    // The deletion date is exclusive: the goal still exists on 2024-05-09 and is gone from
    // 2024-05-10 itself, whatever its versions or enabled flag say.
    PersonalGoal removed = plain;
    removed.deleted = "2024-05-10";
    EXPECT_TRUE(goal_present_on(removed, day("2024-05-09")));
    EXPECT_FALSE(goal_present_on(removed, day("2024-05-10")));
    EXPECT_FALSE(goal_version_at(removed, day("2024-06-01")).applies);
    // The start is the first version's date, or the date part of the creation time when there are
    // no versions.
    EXPECT_EQ(format_date(*goal_start_key(versioned)), "2024-01-01");
    EXPECT_EQ(format_date(*goal_start_key(plain)), "2024-05-10");
}

// The week keys used below are ISO weeks: W09 is 26 February to 3 March, W10 is 4 to 10 March, and
// W11, which holds today, is 11 to 17 March.
TEST(GoalStates, applicability_kinds_lateness_and_checks) {
    GoalInputs inputs;
    inputs.today = day("2024-03-13");  // a Wednesday
    // The two losses on Monday differ only in account and journalling. The unjournalled one in
    // account B keeps both the day's journal goal and the W11 loss review open, while W10's only
    // loss is journalled. Saturday's trade is a win, so it leaves the W10 loss review alone.
    inputs.trades = {trade_on("2024-03-09 10:00:00", 5),                     // Saturday
                     trade_on("2024-03-11 10:00:00", -10, "A", true),         // Monday
                     trade_on("2024-03-11 11:00:00", -10, "B"),
                     trade_on("2024-03-04 10:00:00", -5, "A", true)};
    inputs.goal_list = {goal("auto-journal", "daily", "journal"), goal("auto-daily-recap", "daily", "dailyRecap"),
                        goal("g-day", "daily", "custom"), goal("auto-weekly-recap", "weekly", "weeklyRecap"),
                        goal("auto-review-losses", "weekly", "reviewLosses"), goal("g-week", "weekly", "custom")};
    // The third argument is the day the recap was written, and it separates done from late. The
    // daily recap for 2024-03-04 comes one day later and is in time; the one for 2024-03-11 comes
    // two days later and is late.
    inputs.recap_list = {recap("daily", "2024-03-04", "2024-03-05"), recap("daily", "2024-03-11", "2024-03-13"),
                         recap("weekly", "2024-W10", "2024-03-13"), recap("weekly", "2024-W09", "2024-03-14"),
                         recap("weekly", "2024-W05", "2024-02-05")};
    // A stored check, ticked or crossed, makes a past period count even without trades, and for
    // other goals too. The tick on 2024-03-06 turns that day's recap goal to notDone, while
    // 2024-03-05 has no check and stays notApplicable. The journal goal still needs trades, as
    // there is nothing to journal without them.
    inputs.checks = {{{"g-day", "2024-03-06"}, true}, {{"g-day", "2024-03-20"}, true}, {{"g-week", "2024-W10"}, false},
                     {{"g-day", "2024-03-12"}, false}};
    GoalContext context = build_goal_context(inputs);
    // Goals are looked up by id and the pointer is used unchecked, so each case must name a goal
    // in the list and a key that parses for that goal's period.
    auto state = [&](const char* id, const char* key) {
        const PersonalGoal* found = nullptr;
        for (const auto& g : inputs.goal_list)
            if (g.id == id) found = &g;
        PeriodRange range = *parse_period_key(found->period, key);
        return std::string(goal_state_text(goal_state(context, *found, key, range.start, range.end)));
    };
    struct Case {
        const char* goal;
        const char* key;
        const char* state;
    };
    const Case cases[] = {
        {"auto-journal", "2024-03-09", "notApplicable"},   // weekend day off, trades or not
        {"g-day", "2024-03-20", "notApplicable"},          // future, even with a tick
        {"auto-journal", "2024-03-13", "notApplicable"},   // today without trades
        {"auto-daily-recap", "2024-03-13", "notDone"},
        {"g-day", "2024-03-13", "notDone"},
        {"g-day", "2024-03-06", "done"},                   // applies only through its tick
        {"auto-journal", "2024-03-06", "notApplicable"},
        {"auto-daily-recap", "2024-03-06", "notDone"},
        {"auto-daily-recap", "2024-03-05", "notApplicable"},  // past, no trades, no check
        {"g-day", "2024-03-12", "failed"},
        {"auto-journal", "2024-03-11", "notDone"},
        {"auto-journal", "2024-03-04", "done"},
        {"auto-daily-recap", "2024-03-04", "done"},           // written the next day
        {"auto-daily-recap", "2024-03-11", "late"},           // written two days later
        {"auto-weekly-recap", "2024-W10", "done"},            // written on the Wednesday after
        {"auto-weekly-recap", "2024-W09", "notApplicable"},   // no trades, not current, no check
        {"auto-weekly-recap", "2024-W05", "notApplicable"},   // a closed recap alone makes no period apply
        {"auto-weekly-recap", "2024-W11", "notDone"},
        {"auto-review-losses", "2024-W11", "notDone"},
        {"auto-review-losses", "2024-W10", "done"},
        {"g-week", "2024-W10", "failed"},
        {"g-week", "2024-W11", "notDone"},
    };
    for (const auto& c : cases) EXPECT_EQ(state(c.goal, c.key), c.state) << c.goal << " " << c.key;

    // Turning the cross into a tick completes W10: its recap, loss review and custom goal are all
    // done, giving 3 of 3. In W11 all three are still open, giving 0 of 3.
    inputs.checks[{"g-week", "2024-W10"}] = true;
    EXPECT_EQ(count_period_goals(inputs, "weekly", "2024-W10").value(), (std::pair<std::int64_t, std::int64_t>{3, 3}));
    EXPECT_EQ(count_period_goals(inputs, "weekly", "2024-W11").value(), (std::pair<std::int64_t, std::int64_t>{0, 3}));
    EXPECT_EQ(count_period_goals(inputs, "weekly", "2024-W99").error().display(), "Invalid weekly period: 2024-W99");

    // With weekends switched on, the unjournalled Saturday trade makes the journal goal apply,
    // where the same key gave notApplicable above.
    inputs.daily_goals_weekends = true;
    GoalContext weekends = build_goal_context(inputs);
    PeriodRange saturday = *parse_period_key("daily", "2024-03-09");
    EXPECT_EQ(goal_state(weekends, inputs.goal_list[0], "2024-03-09", saturday.start, saturday.end), GoalState::NotDone);
}

// Today has four trades and one of them is journalled, which leaves two pending in account A and
// one in B. The two days before are fully journalled and ticked, so the streaks have something to
// count.
TEST(GoalViews, tallies_pending_journals_and_streaks) {
    GoalInputs inputs;
    inputs.today = day("2024-03-13");  // Wednesday
    inputs.trades = {trade_on("2024-03-11 10:00:00", 5, "A", true), trade_on("2024-03-12 10:00:00", 5, "A", true),
                     trade_on("2024-03-13 09:00:00", 5, "B"), trade_on("2024-03-13 09:10:00", 5, "A"),
                     trade_on("2024-03-13 09:20:00", 5, "A"), trade_on("2024-03-13 09:30:00", 5, "A", true),
                     trade_on("2024-03-16 10:00:00", 5, "C")};
    inputs.goal_list = {goal("auto-journal", "daily", "journal"), goal("g-day", "daily", "custom"),
                        goal("auto-daily-recap", "daily", "dailyRecap")};
    // The version row switches this goal off from the start of the year, even though its own
    // enabled flag keeps the default.
    inputs.goal_list[2].versions = {{"2024-01-01", false, 2}};
    inputs.checks = {{{"g-day", "2024-03-11"}, true}, {{"g-day", "2024-03-12"}, true}};
    GoalContext context = build_goal_context(inputs);

    Json today = build_period_view(context, "daily", "2024-03-13").value();
    EXPECT_EQ(today["current"], true);
    // Journalled trades are left out of the count, and A comes before B although B's trade is
    // first in the input.
    EXPECT_EQ(dump_json(today["goals"][0]["pending"]), R"([{"accountId":"A","count":2},{"accountId":"B","count":1}])");
    // Today's goal is unticked but still open, so it neither adds to the streak nor ends it;
    // 2024-03-12 and 2024-03-11 give 2.
    EXPECT_EQ(today["goals"][1]["streak"], 2);
    EXPECT_EQ(today["goals"].size(), 2u);  // the recap goal is switched off
    // Neither listed goal sets a weight, so each is worth the default 2 and the day offers 4
    // points. An open goal is counted as neither done nor failed.
    EXPECT_EQ(dump_json(Json{today["done"], today["failed"], today["total"], today["points"], today["pointsTotal"]}),
              "[0,0,2,0,4]");
    // Passing no goal asks for the streak of the whole period, where a day counts only when its
    // applicable goals are all done.
    EXPECT_EQ(goal_streak(context, "daily", nullptr), 2u);

    // A cross on the current day is final, unlike an open goal, so the streak drops to 0 at once
    // despite the two complete days before it.
    inputs.checks[{"g-day", "2024-03-13"}] = false;
    GoalContext crossed = build_goal_context(inputs);
    EXPECT_EQ(goal_streak(crossed, "daily", nullptr), 0u);

    inputs.today = day("2024-03-16");  // a Saturday: the weekend does not break the streak
    inputs.checks[{"g-day", "2024-03-13"}] = true;
    // Every trade must be journalled for 2024-03-13 to count as complete; the tick alone would
    // leave the journal goal unmet.
    for (auto& t : inputs.trades) t.plan_followed = "yes";
    GoalContext saturday = build_goal_context(inputs);
    Json weekend = build_period_view(saturday, "daily", "2024-03-16").value();
    // A weekend day off has no goals to total, and an empty day is reported as not complete rather
    // than trivially complete.
    EXPECT_EQ(dump_json(Json{weekend["weekendOff"], weekend["applicable"], weekend["total"], weekend["complete"]}),
              "[true,false,0,false]");
    // Going back from Saturday, the Friday and Thursday have neither trades nor checks and are
    // skipped, so the 13th, 12th and 11th give 3.
    EXPECT_EQ(goal_streak(saturday, "daily", nullptr), 3u);
    // The key has the right shape but names no real date, so the whole view is refused instead of
    // moving to a nearby day.
    EXPECT_EQ(build_period_view(saturday, "daily", "2024-02-30").error().display(), "Invalid daily period: 2024-02-30");
}

// Both goals share each day, so the ticks alone decide its state: two on the 11th, one on the
// 12th, one today, and a single cross on the 4th.
TEST(GoalsCalendar, day_states_totals_and_neighbours) {
    GoalInputs inputs;
    inputs.today = day("2024-03-13");
    inputs.trades = {trade_on("2024-03-11 10:00:00", 5), trade_on("2024-03-12 10:00:00", 5),
                     trade_on("2024-03-09 10:00:00", 5)};
    inputs.goal_list = {goal("g-one", "daily", "custom"), goal("g-two", "daily", "custom")};
    inputs.checks = {{{"g-one", "2024-03-11"}, true}, {{"g-two", "2024-03-11"}, true}, {{"g-one", "2024-03-12"}, true},
                     {{"g-one", "2024-03-13"}, true}, {{"g-one", "2024-03-04"}, false}};
    // Without a month the calendar shows the one containing today, here March 2024.
    Json month = build_goals_calendar(inputs, std::nullopt).value();
    // The days array starts at the first of the month, so day d is at index d - 1.
    auto state_of = [&](int d) { return month["days"][d - 1]["state"].get<std::string>(); };
    EXPECT_EQ(state_of(11), "complete");
    EXPECT_EQ(state_of(12), "partial");
    // One of two goals is done, as on the 12th, but today's other goal can still be met, so the
    // day is open and not yet partial.
    EXPECT_EQ(state_of(13), "open");
    // There are no trades on the 4th; the cross on one goal makes the day count for both, and
    // neither is done.
    EXPECT_EQ(state_of(4), "missed");
    EXPECT_EQ(state_of(9), "none");  // a weekend day off
    EXPECT_EQ(state_of(14), "future");
    // Four days apply with two goals each, giving 8, and 2 + 1 + 1 + 0 are done, hence 50 percent.
    // The offset 4 places 1 March, a Friday, in a week that starts on Monday. There is no next
    // month because the current one is the last that can be shown.
    EXPECT_EQ(dump_json(Json{month["done"], month["total"], month["percent"], month["completeDays"],
                             month["applicableDays"], month["weekdayOffset"], month["previous"], month["next"]}),
              R"([4,8,50.0,1,4,4,"2024-02",null])");
    Json february = build_goals_calendar(inputs, std::string("2024-02")).value();
    EXPECT_EQ(february["next"], "2024-03");
    // Nothing applied in February, so the percentage is null and not 0, which would read as a
    // month of misses.
    EXPECT_EQ(february["percent"], nullptr);
    EXPECT_EQ(build_goals_calendar(inputs, std::string("2024-13")).error().display(), "Invalid monthly period: 2024-13");
}

// The nine trading days cover all of W12 and Monday to Thursday of W13. Today has no trade but
// still counts, because daily custom goals apply on the current weekday.
TEST(Commitment, shares_labels_today_and_most_missed) {
    GoalInputs inputs;
    inputs.today = day("2024-03-29");  // Friday
    for (const char* d : {"2024-03-18", "2024-03-19", "2024-03-20", "2024-03-21", "2024-03-22", "2024-03-25",
                          "2024-03-26", "2024-03-27", "2024-03-28"})
        inputs.trades.push_back(trade_on((std::string(d) + " 10:00:00").c_str(), 5));
    inputs.goal_list = {goal("g-a", "daily", "custom"), goal("g-b", "daily", "custom"), goal("g-week", "weekly", "custom")};
    // The other goals keep position 0, so the daily goal with the higher position comes first in
    // the list. This keeps list order from passing for position order in the most missed result.
    inputs.goal_list[0].position = 1;
    // g-a done on every day but two, g-b done on every day but two: equal rates and misses, lower position wins.
    for (const auto& t : inputs.trades) {
        std::string key = t.date.substr(0, 10);
        // The comparison stores a cross, not a missing check, on the excluded days, so those days
        // are failed outright.
        inputs.checks[{"g-a", key}] = key != "2024-03-19" && key != "2024-03-20";
        inputs.checks[{"g-b", key}] = key != "2024-03-25" && key != "2024-03-26";
    }
    inputs.checks[{"g-a", "2024-03-29"}] = true;
    // W12 is finished and crossed, so it counts as 0. W13 has no check and is still running, so it
    // stays out of the weekly average.
    inputs.checks[{"g-week", "2024-W12"}] = false;
    GoalContext context = build_goal_context(inputs);
    Json commitment = build_commitment(context);
    // Only daily goals count here: one of the two is done, worth 2 of 4 points, and the weekly
    // goal adds nothing to the total.
    EXPECT_EQ(dump_json(commitment["today"]), R"({"points":2,"total":4})");
    // The window is 30 days including today, so it starts 29 days before 2024-03-29. The streak is
    // 2 from the 28th and 27th: today is still open and g-b is crossed on the 26th.
    EXPECT_EQ(dump_json(Json{commitment["score"], commitment["label"], commitment["previous"], commitment["trend"],
                             commitment["from"], commitment["streak"]}),
              R"([50,"Building",null,null,"2024-02-29",2])");
    // Daily completion is the mean of the day scores: six days at 100 and four at 50 make 800 over
    // 10 days, or 80. Monthly is null because no monthly goal exists.
    EXPECT_EQ(dump_json(commitment["completion"]), R"({"daily":80,"weekly":0,"monthly":null})");
    // The monthly part has nothing to score, so its share passes to the other two, at 62.5 and
    // 37.5 percent. Each is rounded separately, which is why 63 and 38 add up to 101. The score
    // uses the exact shares: 80 * 0.625 + 0 * 0.375 = 50.
    EXPECT_EQ(dump_json(commitment["parts"]),
              R"([{"period":"daily","completion":80,"count":10,"share":63},)"
              R"({"period":"weekly","completion":0,"count":1,"share":38},)"
              R"({"period":"monthly","completion":null,"count":0,"share":null}])");
    // The applied count is 9 and not 10, since today's open g-b is neither met nor missed yet.
    EXPECT_EQ(dump_json(commitment["mostMissed"]), R"({"id":"g-b","label":"g-b","missed":2,"applied":9})");
    EXPECT_EQ(commitment["series"].size(), 30u);
    // Index 0 is 2024-02-29, so index 19 is 19 March, when only g-b was done.
    EXPECT_EQ(dump_json(commitment["series"][19]), R"({"date":"2024-03-19","value":50})");
    // A Saturday off is a gap in the series, not a zero.
    EXPECT_EQ(dump_json(commitment["series"][23]), R"({"date":"2024-03-23","value":null})");
    // Today's open goal can still be met, so only the done one counts.
    EXPECT_EQ(dump_json(commitment["series"][29]), R"({"date":"2024-03-29","value":100})");
    // The last history entry is today's overall score, 50, while the last series entry is only
    // today's own day value, 100.
    EXPECT_EQ(commitment["history"][29]["value"], 50);
    EXPECT_EQ(commitment["insight"], nullptr);
}

namespace {

// Each instance owns a fresh database and a clock that tests can move. Saves use the current value
// of the clock, so setting it between calls plays out edits made on different days.
struct GoalStore {
    TradeDb store;
    NaiveDateTime now = at("2024-03-13", 10);

    Result<Json> save(GoalSave save) { return write_personal_goal(store.db(), save, now); }
    // Rows are joined in date order as "date on|off weight; ", so one string comparison checks the
    // number of rows, their order and their content.
    std::string versions(const std::string& id) {
        std::string out;
        auto done = store.db().query(
            "SELECT effective_from,enabled,weight FROM goal_versions WHERE goal_id=?1 ORDER BY effective_from", {id},
            [&](const Row& row) -> Status {
                out += row.get_text(0) + (row.get_int(1) ? " on " : " off ") + std::to_string(row.get_int(2)) + "; ";
                return {};
            });
        EXPECT_TRUE(done);
        return out;
    }
    // A query that yields no value gives -1, which no real row count can equal.
    std::int64_t count(const char* sql) { return store.db().query_int(sql).value().value_or(-1); }
};

// No id is set, so saving the result creates a goal; tests fill in the id to edit an existing one.
GoalSave new_goal(const char* label, const char* period = "daily") {
    GoalSave save;
    save.period = period;
    save.label = label;
    return save;
}

}  // namespace

// Two goals are stored first: one as the target of refused edits, the other to occupy a
// suggestion. The row counts taken afterwards are the baseline that every refusal must leave
// unchanged.
TEST(GoalWrites, refusals_in_order_store_nothing) {
    GoalStore fx;
    auto made = fx.save(new_goal("Stop after two losses"));
    ASSERT_TRUE(made) << made.error().display();
    std::string id = (*made)["id"];
    GoalSave suggested = new_goal("No revenge");
    // The surrounding spaces are trimmed before storing, so the later duplicate without spaces is
    // still recognised.
    suggested.suggestion = " d-no-revenge ";
    ASSERT_EQ(fx.save(suggested).value()["suggestion"], "d-no-revenge");
    std::int64_t goals = fx.count("SELECT COUNT(*) FROM personal_goals");
    std::int64_t versions = fx.count("SELECT COUNT(*) FROM goal_versions");

    // The save is taken by value, so each case changes its own copy and the cases cannot affect
    // one another.
    auto with = [](GoalSave save, auto change) {
        change(save);
        return save;
    };
    // The label cases mark the limits: blank after trimming, 61 characters where 60 is the
    // maximum, and the control characters escape, delete and NUL. The NUL case passes its length
    // of 10 explicitly, because a plain literal would end at "Stop" and be accepted.
    struct Case {
        GoalSave save;
        const char* message;
    };
    // Several cases break more than one rule to fix the order of the checks: start, end, weight,
    // existence of the goal, then a changed period before the label. The first case has a bad
    // start, end and weight and reports only the start; the blank label with a changed period
    // reports the period.
    const Case cases[] = {
        {with(new_goal("x"), [](GoalSave& s) { s.starts = "2024-02-30"; s.ends = "bad"; s.weight = 9; }),
         "Start must be a date (YYYY-MM-DD)"},
        {with(new_goal("x"), [](GoalSave& s) { s.ends = "2024-3-1"; s.weight = 9; }), "End must be a date (YYYY-MM-DD)"},
        {with(new_goal("x"), [](GoalSave& s) { s.weight = 0; }), "Weight must be Low (1), Normal (2) or High (3)"},
        {with(new_goal("x"), [](GoalSave& s) { s.weight = 4; s.id = "g-unknown"; }),
         "Weight must be Low (1), Normal (2) or High (3)"},
        {with(new_goal("x"), [](GoalSave& s) { s.id = "g-unknown"; }), "Goal no longer exists"},
        {with(new_goal("  "), [&](GoalSave& s) { s.id = id; s.period = "weekly"; }),
         "Remove the goal and add a new one to change its period"},
        {with(new_goal(" \t "), [&](GoalSave& s) { s.id = id; }), "Labels need 1 to 60 characters"},
        {new_goal("x", "Daily"), "Period must be daily, weekly or monthly"},
        {new_goal(std::string(61, 'x').c_str()), "Labels need 1 to 60 characters"},
        {new_goal("Late\x1b[31m entry"), "Labels cannot hold control characters"},
        {new_goal("Late\x7f"), "Labels cannot hold control characters"},
        {with(new_goal("x"), [&](GoalSave& s) { s.id = id; s.label = std::string("Stop\0after", 10); }),
         "Labels cannot hold control characters"},
        {with(new_goal("x"), [](GoalSave& s) { s.suggestion = "d_no"; }), "Invalid suggestion"},
        {with(new_goal("x"), [](GoalSave& s) { s.suggestion = std::string(61, 'a'); }), "Invalid suggestion"},
        {with(new_goal("x"), [](GoalSave& s) { s.suggestion = "d-no-revenge"; }),
         "This suggestion is already one of your goals"},
    };
    for (const auto& c : cases) {
        auto saved = fx.save(c.save);
        ASSERT_FALSE(saved) << c.message;
        EXPECT_EQ(saved.error().display(), c.message);
    }
    EXPECT_EQ(fx.count("SELECT COUNT(*) FROM personal_goals"), goals);
    EXPECT_EQ(fx.count("SELECT COUNT(*) FROM goal_versions"), versions);
    // Row counts would miss an edit in place, so the label is read back as well.
    EXPECT_EQ(fx.store.db().query_text("SELECT label FROM personal_goals WHERE id=?1", {id}).value(),
              "Stop after two losses");

    // Default goals get their own refusal, because switching them off is the supported way to drop
    // them.
    EXPECT_EQ(remove_personal_goal(fx.store.db(), "auto-journal", fx.now).error().display(),
              "Default goals can be turned off but not removed");
    EXPECT_EQ(remove_personal_goal(fx.store.db(), "g-unknown", fx.now).error().display(), "Goal no longer exists");
    EXPECT_EQ(reorder_personal_goals(fx.store.db(), {id, "g-unknown"}).error().display(), "Goal no longer exists");
    // The first goal is daily and the second weekly; positions are only assigned among goals of
    // one period.
    EXPECT_EQ(reorder_personal_goals(fx.store.db(), {id, "auto-weekly-recap"}).error().display(),
              "Goals can only be reordered within one period");
    // An empty order is accepted as nothing to do.
    EXPECT_TRUE(reorder_personal_goals(fx.store.db(), {}));
}

TEST(GoalWrites, creating_editing_and_version_rows) {
    GoalStore fx;
    // Runs of whitespace become one space and the ends are trimmed, including the ideographic
    // space U+3000, which an ASCII-only check would miss.
    Json made = fx.save(new_goal("  Wait   for\u3000the  open ")).value();
    std::string id = made["id"];
    // The id is a two-character prefix followed by 12 hexadecimal digits, so the digit check
    // starts at index 2.
    EXPECT_EQ(id.size(), 14u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 2), std::string::npos);
    EXPECT_EQ(made["label"], "Wait for the open");
    EXPECT_EQ(made["weight"], 2);
    EXPECT_EQ(made["kind"], "custom");
    EXPECT_EQ(made["suggestion"], nullptr);
    // The member is missing altogether while the goal is live, unlike the suggestion, which is
    // present as null.
    EXPECT_FALSE(made.contains("deleted"));
    EXPECT_EQ(fx.versions(id), "2024-03-13 on 2; ");

    // Sixty accented letters take 120 bytes in UTF-8, so this passes only if the label limit
    // counts characters and not bytes.
    std::string accented;
    for (int i = 0; i < 60; ++i) accented += "\u00e9";
    EXPECT_TRUE(fx.save(new_goal(accented.c_str())));

    GoalSave later = new_goal("Later");
    later.starts = "2024-04-01";
    // An end before the start is raised to the start. The goal then lasts one day, 2024-04-01, and
    // the off row lands on the day after.
    later.ends = "2024-03-20";
    std::string later_id = fx.save(later).value()["id"];
    EXPECT_EQ(fx.versions(later_id), "2024-04-01 on 2; 2024-04-02 off 2; ");
    // There is no id here, so this creates a second goal. It starts switched off, so the off row
    // at its end would change nothing and is not written; the end survives as the deletion date,
    // 2024-04-02.
    later.enabled = false;
    Json off = fx.save(later).value();
    EXPECT_EQ(off["deleted"], "2024-04-02");
    EXPECT_EQ(fx.versions(off["id"]), "2024-04-01 off 2; ");

    GoalSave edit = new_goal("Wait for the open");
    edit.id = id;
    edit.enabled = false;
    ASSERT_TRUE(fx.save(edit));
    edit.enabled = true;
    ASSERT_TRUE(fx.save(edit));
    EXPECT_EQ(fx.versions(id), "2024-03-13 on 2; ");  // off and on again on one day leaves the day's row as it was
    // On a later day the changed weight adds a row from that day and leaves the 2024-03-13 row
    // alone, so earlier days keep the weight they were scored with.
    fx.now = at("2024-03-15", 10);
    edit.weight = 3;
    ASSERT_TRUE(fx.save(edit));
    edit.weight.reset();
    ASSERT_TRUE(fx.save(edit));  // no weight keeps the stored one: nothing changes
    EXPECT_EQ(fx.versions(id), "2024-03-13 on 2; 2024-03-15 on 3; ");

    GoalSave ending = new_goal("Ends");
    ending.ends = "2024-03-31";
    std::string ending_id = fx.save(ending).value()["id"];
    ending.id = ending_id;
    // Both rows are rewritten to weight 1: today's row because the edit falls on the day it
    // starts, and the closing off row because it carries the goal's weight too.
    ending.weight = 1;
    ASSERT_TRUE(fx.save(ending));
    EXPECT_EQ(fx.versions(ending_id), "2024-03-15 on 1; 2024-04-01 off 1; ");

    // For a default goal the period and the missing label are ignored, where a custom goal would
    // be refused for either. Only the enabled flag takes effect.
    GoalSave journal;
    journal.id = "auto-journal";
    journal.period = "monthly";
    journal.enabled = false;
    Json seeded = fx.save(journal).value();
    EXPECT_EQ(seeded["label"], "Journal today's trades");
    EXPECT_EQ(seeded["enabled"], false);
}

// Removal depends on history. A goal created today and never checked is erased; one with a check
// or with earlier days is kept and marked, so past periods can still be scored.
TEST(GoalWrites, removal_erases_or_marks_and_reorder_sets_positions) {
    GoalStore fx;
    std::string fresh = fx.save(new_goal("Fresh")).value()["id"];
    std::string older = fx.save(new_goal("Older")).value()["id"];
    std::string ticked = fx.save(new_goal("Ticked")).value()["id"];
    ASSERT_TRUE(set_goal_check(fx.store.db(), ticked, "2024-03-13", true, fx.now));
    ASSERT_TRUE(remove_personal_goal(fx.store.db(), fresh, fx.now));
    ASSERT_TRUE(remove_personal_goal(fx.store.db(), ticked, fx.now));
    // The prefix filter leaves the default goals out, so the 2 are the older and the ticked goal.
    EXPECT_EQ(fx.count("SELECT COUNT(*) FROM personal_goals WHERE id LIKE 'g-%'"), 2);
    EXPECT_EQ(fx.store.db().query_text("SELECT deleted FROM personal_goals WHERE id=?1", {ticked}).value(), "2024-03-13");
    // A marked goal counts as gone for further writes, even though its row is still there.
    EXPECT_EQ(remove_personal_goal(fx.store.db(), ticked, fx.now).error().display(), "Goal no longer exists");

    fx.now = at("2024-03-14", 10);
    ASSERT_TRUE(remove_personal_goal(fx.store.db(), older, fx.now));
    // The removal also closes the versions with an off row from the removal day, leaving the
    // earlier day as it was.
    EXPECT_EQ(fx.versions(older), "2024-03-13 on 2; 2024-03-14 off 2; ");

    // Positions follow the order of the list, and reading sorts by them, so the recap now comes
    // ahead of the journal goal.
    ASSERT_TRUE(reorder_personal_goals(fx.store.db(), {"auto-daily-recap", "auto-journal"}));
    auto goals = read_personal_goals(fx.store.db()).value();
    EXPECT_EQ(goals[0].id, "auto-daily-recap");
    EXPECT_EQ(goals[1].id, "auto-journal");
}

// Today is Wednesday 2024-03-13 in W11. The cases run in order against one database, so the later
// ones build on checks already stored.
TEST(GoalChecks, ticks_crosses_clears_and_refusals) {
    GoalStore fx;
    std::string daily = fx.save(new_goal("Daily")).value()["id"];
    std::string weekly = fx.save(new_goal("Weekly", "weekly")).value()["id"];
    // Success and failure are both turned into text, so the table can list either in a single
    // column.
    auto check = [&](const std::string& id, const char* key, std::optional<bool> done) {
        auto result = set_goal_check(fx.store.db(), id, key, done, fx.now);
        return result ? std::string("ok") : result.error().display();
    };
    struct Case {
        std::string id;
        const char* key;
        std::optional<bool> done;
        const char* answer;
    };
    // A default goal is refused before its key is even parsed, which the nonsense key shows. The
    // current week may be ticked before it ends, but W12 has not started. The last two cases write
    // the same key, so the cross replaces the tick.
    const Case cases[] = {
        {"g-unknown", "2024-03-13", true, "Goal no longer exists"},
        {"auto-journal", "nonsense", true, "Default goals are ticked from your journal and recaps"},
        {daily, "2024-03", true, "Invalid daily period: 2024-03"},
        {daily, "2024-3-13", true, "Invalid daily period: 2024-3-13"},
        {daily, "2024-03-14", true, "Goals cannot be ticked for a future period"},
        {weekly, "2024-W12", true, "Goals cannot be ticked for a future period"},
        {weekly, "2024-W11", true, "ok"},
        {daily, "2024-03-13", true, "ok"},
        {daily, "2024-03-13", false, "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(check(c.id, c.key, c.done), c.answer) << c.id << " " << c.key;
    auto checks = read_goal_checks(fx.store.db()).value();
    // Three accepted writes leave two rows, since the daily key was written twice.
    EXPECT_EQ(checks.size(), 2u);
    // A cross is stored as false rather than removed, which keeps it distinct from a period with
    // no answer.
    EXPECT_FALSE(checks.at({daily, "2024-03-13"}));
    EXPECT_EQ(read_done_goal_checks(fx.store.db()).value().size(), 1u);
    // An empty value deletes the check, and repeating it succeeds although there is nothing left
    // to delete.
    EXPECT_EQ(check(daily, "2024-03-13", std::nullopt), "ok");
    EXPECT_EQ(check(daily, "2024-03-13", std::nullopt), "ok");
    EXPECT_EQ(read_goal_checks(fx.store.db()).value().size(), 1u);
}

// With a trading day that starts at 18:00, the evening already belongs to tomorrow's trading date.
TEST(GoalChecks, an_evening_trading_day_moves_today_for_every_goal_write) {
    GoalStore fx;
    // Settings are stored as JSON text, so the value carries its own quotes. It must be in place
    // before the first save, which already dates its version row by the trading day.
    fx.store.set_setting("tradingDayStart", "\"18:00\"");
    fx.now = at("2024-03-10", 20);  // Sunday evening: trading date Monday 2024-03-11
    std::string daily = fx.save(new_goal("Daily")).value()["id"];
    EXPECT_EQ(fx.versions(daily), "2024-03-11 on 2; ");
    std::string weekly = fx.save(new_goal("Weekly", "weekly")).value()["id"];
    // The calendar day is now a past trading day and Monday is today, so both may be ticked.
    for (const char* key : {"2024-03-10", "2024-03-11"})
        EXPECT_TRUE(set_goal_check(fx.store.db(), daily, key, true, fx.now)) << key;
    EXPECT_TRUE(set_goal_check(fx.store.db(), weekly, "2024-W10", true, fx.now));
    // W11 begins on Monday the 11th, so it is already the current week on Sunday evening, while
    // W10 has become a past one.
    EXPECT_TRUE(set_goal_check(fx.store.db(), weekly, "2024-W11", true, fx.now));
    EXPECT_EQ(set_goal_check(fx.store.db(), daily, "2024-03-12", true, fx.now).error().display(),
              "Goals cannot be ticked for a future period");

    // Removed on the trading date: gone for that date's saves at once.
    ASSERT_TRUE(remove_personal_goal(fx.store.db(), daily, fx.now));
    // The goal is new today, but its ticks keep the row from being erased, so the deletion date
    // can be read back.
    EXPECT_EQ(fx.store.db().query_text("SELECT deleted FROM personal_goals WHERE id=?1", {daily}).value(), "2024-03-11");
    GoalSave edit = new_goal("Daily");
    edit.id = daily;
    EXPECT_EQ(fx.save(edit).error().display(), "Goal no longer exists");

    auto status = read_goals_status(fx.store.db(), {}, fx.now);
    ASSERT_TRUE(status) << status.error().display();
    EXPECT_EQ((*status)["today"], "2024-03-11");
    EXPECT_EQ((*status)["currentWeek"], "2024-W11");
}

// The trade on Tuesday 2024-03-05 makes W10 (4 to 10 March) worth a recap. It is due from that
// week's Friday, the 8th, to the Wednesday after it, the 13th, both included.
TEST(GoalsStatus, due_recaps_follow_the_writing_window) {
    GoalInputs inputs;
    inputs.trades = {trade_on("2024-03-05 10:00:00", 5)};
    inputs.goal_list = {goal("auto-weekly-recap", "weekly", "weeklyRecap")};
    // This recap exists but holds only whitespace, so it must not satisfy the goal.
    Recap blank;
    blank.period = "weekly";
    blank.period_key = "2024-W10";
    blank.went_well = blank.improve = " \n";
    struct Case {
        const char* today;
        const char* due;
    };
    const Case cases[] = {
        {"2024-03-07", "[]"},       {"2024-03-08", R"(["2024-W10"])"}, {"2024-03-10", R"(["2024-W10"])"},
        {"2024-03-11", R"(["2024-W10"])"}, {"2024-03-13", R"(["2024-W10"])"}, {"2024-03-14", "[]"},
    };
    // Each call sets today on the shared inputs and rebuilds the status, so changes to trades or
    // recaps between calls take effect.
    auto due_keys = [&](const char* today) {
        inputs.today = day(today);
        Json keys = Json::array();
        Json status = build_goals_status(inputs, {}).value();
        for (const auto& entry : status["due"]) keys.push_back(entry["key"]);
        return dump_json(keys);
    };
    for (const auto& c : cases) EXPECT_EQ(due_keys(c.today), c.due) << c.today;
    inputs.recap_list = {blank};
    EXPECT_EQ(due_keys("2024-03-09"), R"(["2024-W10"])");
    // Any one non-blank field is enough; the notes alone take the week off the due list.
    inputs.recap_list[0].notes = "Only notes";
    EXPECT_EQ(due_keys("2024-03-09"), "[]");
    // Without trades the week needs no recap, so nothing is due even inside the window.
    inputs.trades.clear();
    inputs.recap_list.clear();
    EXPECT_EQ(due_keys("2024-03-09"), "[]");
}

// Every week has a single trading day, so that Monday's score is the score of the whole week.
TEST(Commitment, insight_needs_eight_finished_weeks_two_high_and_two_low) {
    GoalInputs inputs;
    inputs.today = day("2024-03-13");
    inputs.goal_list = {goal("g-a", "daily", "custom"), goal("g-b", "daily", "custom")};
    // Weeks from Monday 2024-01-01: three kept in full, two missed, three half kept (a score of 50, neither).
    const char* kinds = "HHHLLNNN";
    NaiveDate monday = day("2024-01-01");
    for (int week = 0; week < 8; ++week, monday += std::chrono::days{7}) {
        std::string key = format_date(monday);
        char kind = kinds[week];
        // The half-kept weeks earn 7, an amount that would visibly shift the averages of 100 and
        // -50 if such a week were grouped with the high or low ones.
        inputs.trades.push_back(trade_on((key + " 10:00:00").c_str(), kind == 'H' ? 100 : kind == 'L' ? -50 : 7));
        // Letter H ticks both goals for 100, L crosses both for 0, and N ticks only the first for
        // 50.
        inputs.checks[{"g-a", key}] = kind != 'L';
        inputs.checks[{"g-b", key}] = kind == 'H';
    }
    GoalContext context = build_goal_context(inputs);
    EXPECT_EQ(dump_json(build_commitment(context)["insight"]),
              R"({"weeks":8,"highWeeks":3,"lowWeeks":2,"highAvgPnl":100.0,"lowAvgPnl":-50.0})");
    // Dropping the last trade leaves seven weeks with trading. The eighth week's checks remain,
    // but they do not make up for the missing trade, so there is no insight.
    inputs.trades.pop_back();
    GoalContext seven = build_goal_context(inputs);
    EXPECT_EQ(build_commitment(seven)["insight"], nullptr);
}

// The version starts on Wednesday of W10. That week is ticked but was not covered from its Monday,
// so it is left out of the score instead of counting as kept.
TEST(Commitment, a_goal_counts_from_the_first_whole_period_after_its_start) {
    GoalInputs inputs;
    inputs.today = day("2024-03-20");
    inputs.trades = {trade_on("2024-03-05 10:00:00", 5), trade_on("2024-03-12 10:00:00", 5)};
    inputs.goal_list = {goal("g-week", "weekly", "custom", {{"2024-03-06", true, 2}})};
    inputs.checks = {{{"g-week", "2024-W10"}, true}, {{"g-week", "2024-W11"}, true}};
    GoalContext context = build_goal_context(inputs);
    CompletionSummary started_midweek = week_goal_score(context, day("2024-03-04"), day("2024-03-10"));
    EXPECT_EQ(started_midweek.weeks, 0u);
    // With no counted week the score is empty, not 0, so callers must test it before use.
    EXPECT_FALSE(started_midweek.score);
    CompletionSummary next_week = week_goal_score(context, day("2024-03-11"), day("2024-03-17"));
    EXPECT_EQ(next_week.weeks, 1u);
    EXPECT_EQ(next_week.score, 100);
}

TEST(GoalsStatus, each_goal_carries_the_date_its_first_version_counts_from) {
    GoalInputs inputs;
    inputs.today = day("2024-03-12");
    // The goal runs for one day, tomorrow, and its deletion date is still ahead of today, so it
    // stays in the list.
    PersonalGoal one_day = goal("g-one", "daily", "custom", {{"2024-03-13", true, 2}, {"2024-03-14", false, 2}});
    one_day.deleted = "2024-03-14";
    // A later weight change must not move the reported date: the earliest row wins, not the
    // current one.
    PersonalGoal changed = goal("g-changed", "weekly", "custom", {{"2024-01-08", true, 2}, {"2024-02-05", true, 3}});
    // Without versions the date is null; the creation date is not used in its place.
    PersonalGoal unversioned = goal("auto-journal", "daily", "journal");
    PersonalGoal gone = goal("g-gone", "daily", "custom", {{"2024-03-11", true, 2}});
    gone.deleted = "2024-03-12";
    inputs.goal_list = {one_day, changed, unversioned, gone};
    Json goals = build_goals_status(inputs, {}).value()["goals"];
    struct Case {
        const char* id;
        const char* first_from;  // JSON text
    };
    const Case cases[] = {{"g-one", R"("2024-03-13")"}, {"g-changed", R"("2024-01-08")"}, {"auto-journal", "null"}};
    ASSERT_EQ(goals.size(), std::size(cases));  // a goal removed today is left out
    for (std::size_t i = 0; i < goals.size(); ++i) {
        EXPECT_EQ(goals[i]["id"], cases[i].id);
        EXPECT_EQ(dump_json(goals[i]["firstFrom"]), cases[i].first_from) << cases[i].id;
    }
    // The stored members keep their order; the new one comes last.
    EXPECT_EQ(dump_json(goals[0]),
              R"({"id":"g-one","period":"daily","kind":"custom","label":"g-one","enabled":true,"position":0,)"
              R"("created":"2024-01-01T00:00:00+00:00","weight":2,"suggestion":null,"deleted":"2024-03-14",)"
              R"("firstFrom":"2024-03-13"})");
}

// The narrowed month read is compared with a full read filtered by trading day, once for each day
// start, because the start decides which month a trade at the edge belongs to.
TEST(GoalsCalendar, a_month_read_takes_only_the_trades_of_its_days_and_answers_as_a_full_read) {
    struct Case {
        const char* trading_day_start;  // JSON text, or none
    };
    // Evening and morning starts move trades near midnight and the month's edges into the next or
    // previous trading day.
    const Case cases[] = {{nullptr}, {R"("18:00")"}, {R"("09:30")"}};
    for (const auto& c : cases) {
        TradeDb store;
        if (c.trading_day_start) store.set_setting("tradingDayStart", c.trading_day_start);
        // At an 18:00 start, the trade of 2024-03-31 19:30 counts for 1 April and leaves March. At
        // 09:30, the one of 2024-03-01 09:00 counts for 29 February, while that of 2024-04-01
        // 08:00 counts for 31 March and joins March.
        for (const char* entry : {"2024-02-29 10:00:00", "2024-03-01 09:00:00", "2024-03-15 12:00:00", "2024-03-31 19:30:00",
                                  "2024-04-01 08:00:00", "2024-04-02 11:00:00"})
            store.add(trade_on(entry, 5, "A", std::string_view(entry) == "2024-03-15 12:00:00"));
        // With no entry time, only the date field can place this trade, so a read that selects by
        // entry time alone would lose it.
        Trade date_only = trade_on("", -5);
        date_only.date = "2024-03-20";
        store.add(date_only);
        // This date cannot be parsed, so the trade belongs to no month and must not make either
        // read fail.
        Trade unreadable = trade_on("", 1);
        unreadable.date = "soon";
        store.add(unreadable);
        NaiveDateTime now = at("2024-04-10", 10);
        Json settings = load_settings(store.db()).value();
        std::vector<Trade> all = load_trades(store.db(), settings).value();
        GoalInputs full = load_goal_inputs(store.db(), now).value();
        for (const char* month : {"2024-02", "2024-03", "2024-04"}) {
            std::string label = std::string(c.trading_day_start ? c.trading_day_start : "midnight") + " " + month;
            auto range = parse_period_key("monthly", month).value();
            // Row indexes are collected in load order and compared as sequences, so a missing,
            // extra or reordered trade fails the test.
            std::vector<std::int64_t> expected, kept;
            for (const Trade& trade : all)
                if (auto d = parse_date(trade_day_key(trade)); d && *d >= range.start && *d <= range.end)
                    expected.push_back(trade.row_index);
            std::vector<Trade> of_days = load_trades_of_days(store.db(), settings, range.start, range.end).value();
            for (const Trade& trade : of_days) kept.push_back(trade.row_index);
            EXPECT_EQ(kept, expected) << label;
            // Comparing the dumped text covers every member of the calendar and their order, not
            // just the totals.
            EXPECT_EQ(dump_json(read_goals_calendar(store.db(), std::string(month), now).value()),
                      dump_json(build_goals_calendar(full, std::string(month)).value()))
                << label;
        }
        EXPECT_EQ(read_goals_calendar(store.db(), std::string("2024-13"), now).error().display(),
                  "Invalid monthly period: 2024-13");
    }
}
