/*
 * Exercises the experience-point code at two depths: pure functions that turn totals, trades,
 * recaps, unlocks and goal ticks into levels and events, and the ledger that stores those events.
 * Most checks compare event keys, because the key decides whether an award is new, and the order
 * of each expected list is part of the check. Builders at the top make minimal events and trades,
 * which the tests then change in one or two fields. The ledger tests open a fresh fixture database
 * apiece, so none relies on rows left by another.
 */
#include <gtest/gtest.h>

#include <limits>

#include "quillmark/xp.h"
#include "trades_fixture.h"

using namespace quillmark;
using quillmark::testing::TradeDb;

namespace {

// Fills XpEvent by position. Its first five members take strings, so swapping two of them in the
// struct would still compile and silently mix up the test data.
XpEvent event(std::string key, std::string kind, std::string date, std::int64_t xp = 5) {
    return XpEvent{std::move(key), std::move(kind), std::move(date), "label", "ref", xp};
}

std::vector<std::string> keys_of(const std::vector<XpEvent>& events) {
    std::vector<std::string> keys;
    for (const auto& e : events) keys.push_back(e.key);
    return keys;
}

// The answered plan question is what makes this trade count as journalled; tests clear it to get
// one that does not. The account stays unset, which is why keys built from it have an empty part,
// as in "trade:id::1".
Trade journalled_trade(std::string day, std::string trade_id = "") {
    Trade t;
    t.day = std::move(day);
    t.trade_id = std::move(trade_id);
    t.symbol = "ES";
    t.side = "Buy";
    t.plan_followed = "yes";
    return t;
}

}  // namespace

TEST(XpLevels, level_table_and_rounding) {
    struct Case {
        std::int64_t total;
        std::int64_t level, level_start, next_at;
        const char* rank;
        // Rounded to three decimals. At 124 points, 74 of the 75 points of level 2 are earned:
        // 0.98667, expected as 0.987. One point short of the largest total already rounds to 1.
        double progress;
    };
    // Each level costs 25 points more than the one before: 50 to reach level 2, 75 more for level
    // 3, 100 more for level 4. Level n therefore starts at 25*(n-1)*(n+2)/2, so level 10 starts at
    // 25*9*12/2 = 1350. The pairs 49/50 and 124/125 sit on both sides of a threshold.
    const Case cases[] = {
        {0, 1, 0, 50, "Rookie", 0},           {49, 1, 0, 50, "Rookie", 0.98},
        {50, 2, 50, 125, "Rookie", 0},        {124, 2, 50, 125, "Rookie", 0.987},
        {125, 3, 125, 225, "Rookie", 0},      {350, 5, 350, 500, "Apprentice", 0},
        {1350, 10, 1350, 1625, "Disciplined", 0}, {2975, 15, 2975, 3375, "Consistent", 0},
        {8100, 25, 8100, 8750, "Pro", 0},     {20475, 40, 20475, 21500, "Elite", 0},
        {-40, 1, 0, 50, "Rookie", 0},
        {std::numeric_limits<std::int64_t>::min(), 1, 0, 50, "Rookie", 0},
        // Totals a restored backup can bring: the thresholds pass the 64-bit range only beyond the last level,
        // which ends at the largest total.
        {4'000'000'000'000'000'000, 565'685'424, 3'999'999'993'646'814'975, 4'000'000'007'788'950'600, "Elite", 0.449},
        {5'000'000'000'000'000'000, 632'455'531, 4'999'999'991'561'843'625, 5'000'000'007'373'231'925, "Elite", 0.534},
        {std::numeric_limits<std::int64_t>::max() - 1, 858'993'458, 9'223'372'021'822'390'250,
         std::numeric_limits<std::int64_t>::max(), "Elite", 1},
        {std::numeric_limits<std::int64_t>::max(), 858'993'458, 9'223'372'021'822'390'250,
         std::numeric_limits<std::int64_t>::max(), "Elite", 1},
    };
    for (const auto& c : cases) {
        Json s = xp_level_summary(c.total);
        // Negative totals are reported as 0. The expected differences below need the clamped value
        // too: subtracting the smallest 64-bit integer from 50 would overflow.
        std::int64_t t = std::max<std::int64_t>(c.total, 0);
        EXPECT_EQ(s["total"], t) << c.total;
        EXPECT_EQ(s["level"], c.level) << c.total;
        EXPECT_EQ(s["rank"], c.rank) << c.total;
        EXPECT_EQ(s["levelStart"], c.level_start) << c.total;
        EXPECT_EQ(s["nextAt"], c.next_at) << c.total;
        EXPECT_EQ(s["into"], t - c.level_start) << c.total;
        EXPECT_EQ(s["toNext"], c.next_at - t) << c.total;
        EXPECT_DOUBLE_EQ(s["progress"].get<double>(), c.progress) << c.total;
    }
    // The exact text also fixes what lookups by name cannot show: the order of the members, and
    // that a progress of zero is written as 0.0 and not as 0.
    EXPECT_EQ(xp_level_summary(0).dump(),
              R"({"total":0,"level":1,"rank":"Rookie","levelStart":0,"nextAt":50,"into":0,"toNext":50,"progress":0.0})");
}

TEST(XpLevels, achievement_awards) {
    struct Case {
        const char* id;
        std::int64_t xp;  // 0: no award
        const char* label;
    };
    // Bronze, silver and gold earn 25, 75 and 150. A tiered id earns nothing without its tier,
    // with an empty one or with an unknown one, and neither does a tier added to an achievement
    // that has none, as in "sniper-gold".
    const Case cases[] = {
        {"first-card", 20, "First Card"},          {"sniper", 50, "Sniper"},
        {"journaler-silver", 75, "Journaler Silver"}, {"streak-bronze", 25, "Streak Bronze"},
        {"clean-execution-gold", 150, "Clean Execution Gold"},
        {"journaler", 0, ""},                      {"journaler-platinum", 0, ""},
        {"journaler-", 0, ""},                     {"unknown", 0, ""},
        {"sniper-gold", 0, ""},
    };
    for (const auto& c : cases) {
        auto award = achievement_award(c.id);
        if (c.xp == 0) {
            EXPECT_FALSE(award) << c.id;
            continue;
        }
        // Must stop the test when it fails, because the next lines read through the award.
        ASSERT_TRUE(award) << c.id;
        EXPECT_EQ(award->xp, c.xp) << c.id;
        EXPECT_EQ(award->label, c.label) << c.id;
    }
}

TEST(XpLedger, insert_is_once_per_key_and_take_marks_by_kind) {
    TradeDb fixture;
    Database& db = fixture.db();
    std::vector<XpEvent> first{event("trade:a", "trade", "2025-03-07"), event("goal:2025-03-07:0", "goal", "2025-03-07"),
                               event("day:2025-03-06", "day", "2025-03-06", 10)};
    ASSERT_EQ(insert_xp_events(db, first, "2025-03-07T10:00:00+00:00").value(), 3);
    // A known key with other points is left as stored; the new one gets the later stamp.
    std::vector<XpEvent> second{event("trade:a", "trade", "2025-03-07", 99), event("trade:b", "trade", "2025-03-07")};
    ASSERT_EQ(insert_xp_events(db, second, "2025-03-07T09:00:00+00:00").value(), 1);
    // All three keys are stored by now, so the count of newly added events is 0 and a repeated
    // call does no harm.
    ASSERT_EQ(insert_xp_events(db, first, "2025-03-08T00:00:00+00:00").value(), 0);

    auto all = read_xp_events(db).value();
    // This is not the order of insertion. The event of 6 March leads although it was inserted
    // third, trade:b with its 09:00 stamp precedes the two stamped 10:00, and of those the goal
    // comes before trade:a.
    EXPECT_EQ(keys_of(all), (std::vector<std::string>{"day:2025-03-06", "trade:b", "goal:2025-03-07:0", "trade:a"}));
    EXPECT_EQ(all[3].xp, 5);

    struct Step {
        std::vector<std::string> kinds;
        std::vector<std::string> taken;
    };
    // The steps share one database, so each sees only what the earlier ones left unshown. Kinds
    // match by exact case: "Goal" takes nothing and marks nothing, so "goal" still finds its event
    // one step later and none after that. An empty list of kinds means every kind.
    const Step steps[] = {
        {{"Goal"}, {}},
        {{"goal"}, {"goal:2025-03-07:0"}},
        {{"goal"}, {}},
        {{}, {"day:2025-03-06", "trade:b", "trade:a"}},
        {{}, {}},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(keys_of(take_unshown_xp_events(db, steps[i].kinds).value()), steps[i].taken) << "step " << i;
}

TEST(XpLedger, failing_insert_keeps_nothing_of_the_call) {
    TradeDb fixture;
    Database& db = fixture.db();
    // In SQLite, RAISE(ABORT) undoes the statement it interrupts but leaves an open transaction
    // and its earlier statements in place. The trigger alone therefore cannot be relied on to
    // remove a row written by a previous statement.
    ASSERT_TRUE(db.execute_batch("CREATE TRIGGER refuse BEFORE INSERT ON xp_events WHEN NEW.key='bad' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    // The acceptable event comes first, so that something has to be undone when the second one is
    // refused.
    auto result = insert_xp_events(db, {event("good", "trade", "2025-03-07"), event("bad", "trade", "2025-03-07")});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "Database error: refused");
    EXPECT_TRUE(read_xp_events(db).value().empty());
}

TEST(XpAwards, trade_keys_and_labels) {
    struct Case {
        const char* name;
        Trade trade;
        const char* key;
        const char* label;
    };
    // The blanks around account, symbol and side are there to be trimmed, and the time carries a
    // "T" that the fallback key replaces with a space.
    auto base = [] {
        Trade t;
        t.account = " acc ";
        t.symbol = " es ";
        t.side = " Buy ";
        t.entry_time = "2025-03-07T09:31:00";
        t.entry = 4500.25;
        t.qty = 2;
        return t;
    };
    // Has both an id and a ticket, which shows that the id takes precedence.
    Trade by_id = base();
    by_id.trade_id = " 77 ";
    by_id.ticket = "T1";
    Trade by_ticket = base();
    by_ticket.ticket = " T1 ";
    // Also covers number formatting: a whole entry price is written without decimals, and a
    // missing quantity leaves the last part of the key empty, giving ":4500:" at the end.
    Trade no_side = base();
    no_side.side = "";
    no_side.symbol = "ES";
    no_side.entry = 4500;
    no_side.qty.reset();
    Trade no_symbol = base();
    no_symbol.symbol = "";
    Trade by_date = base();
    by_date.entry_time = "";
    by_date.date = "2025-03-07T10:00:00";
    // The fallback key joins account, time, symbol, side, entry and quantity. Symbol and side are
    // brought to one case there, ES and buy, while the label keeps the symbol as typed and turns
    // Buy into Long. Missing parts keep their colons, so the remaining parts stay in their places.
    const Case cases[] = {
        {"id", by_id, "trade:id:acc:77", "es Long journalled"},
        {"ticket", by_ticket, "trade:ticket:acc:T1", "es Long journalled"},
        {"fallback", base(), "trade:acc:2025-03-07 09:31:00:ES:buy:4500.25:2", "es Long journalled"},
        {"no side", no_side, "trade:acc:2025-03-07 09:31:00:ES::4500:", "ES journalled"},
        {"no symbol", no_symbol, "trade:acc:2025-03-07 09:31:00::buy:4500.25:2", " Long journalled"},
        {"date time", by_date, "trade:acc:2025-03-07 10:00:00:ES:buy:4500.25:2", "es Long journalled"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trade_award_key(c.trade), c.key) << c.name;
        EXPECT_EQ(trade_award_label(c.trade), c.label) << c.name;
    }
}

TEST(XpAwards, trades_days_recaps_bonus_and_achievements) {
    // Neither question is answered, so this trade earns nothing. It also costs its day the award:
    // trade 3 of 6 March counts, yet no "day:2025-03-06" is expected.
    Trade open = journalled_trade("2025-03-06", "4");
    open.plan_followed = "";
    // An answer counts whatever it says: the risk rule was not followed, but the question is
    // answered and the trade earns its event.
    Trade risk_only = journalled_trade("2025-03-07", "5");
    risk_only.plan_followed = "";
    risk_only.risk_followed = false;
    // Journalled, but without a valid day it yields neither a trade event nor a day event.
    Trade bad_day = journalled_trade("not a day", "6");
    // Trade 1 appears twice and so does its event below: the builder passes repeated keys on.
    std::vector<Trade> trades{journalled_trade("2025-03-07", "1"), journalled_trade("2025-03-07", "1"), open,
                              journalled_trade("2025-03-06", "3"), risk_only, bad_day};
    for (std::size_t i = 0; i < trades.size(); ++i) trades[i].row_index = static_cast<std::int64_t>(i + 1);

    // A recap earns its award with written text or with a written date. The daily one with just a
    // focus check earns nothing, and neither does the legacy one with just an emotional state.
    Recap weekly{.period = "weekly", .period_key = "2025-W10", .went_well = "calm"};
    Recap written{.period = "monthly", .period_key = "2025-03", .written = "2025-04-02"};
    Recap empty{.period = "daily", .period_key = "2025-03-07", .focus_check = "yes"};
    Recap legacy_mood{.period = "daily", .period_key = "2025-03-06", .legacy = true, .legacy_emotional_state = "Calm"};
    std::vector<UnlockedAchievement> unlocks{{"first-import", "2025-03-01"}, {"make-it-yours", "2025-03-02"},
                                             {"first-strategy", "2025-03-01"}, {"goal-setter", "2025-03-01"},
                                             {"mistake-tags", "2025-03-01"},  {"first-entry", "2025-03-05"},
                                             {"day-one", "2025-03-01"},       {"journaler-bronze", "2025-03-04"},
                                             {"not-in-catalogue", "2025-03-04"}};

    auto events = build_xp_events(trades, {weekly, written, empty, legacy_mood}, unlocks, false);
    std::vector<std::string> expected{"trade:id::1", "trade:id::1", "trade:id::3", "trade:id::5", "day:2025-03-07",
                                      "recap:weekly:2025-W10", "recap:monthly:2025-03"};
    for (const auto& u : unlocks)
        if (u.id != "not-in-catalogue") expected.push_back("achievement:" + u.id);
    EXPECT_EQ(keys_of(events), expected) << "seven start unlocks give no bonus";
    EXPECT_EQ(events[0].reference, "1");
    EXPECT_EQ(events[4].label, "Every trade on 2025-03-07 journalled");
    // Week 10 of 2025 runs from Monday 3 to Sunday 9 March, and a recap without a written date is
    // dated to the last day of its period. The monthly recap below has one and uses it.
    EXPECT_EQ(events[5], (XpEvent{"recap:weekly:2025-W10", "recap", "2025-03-09",
                                  "Weekly recap: Week 10 \u00b7 3\u20139 Mar 2025", "weekly:2025-W10", 25}));
    EXPECT_EQ(events[6].date, "2025-04-02");
    EXPECT_EQ(events[6].xp, 50);

    // The eighth and last unlock the bonus needs. The bonus is dated 5 March, the latest date
    // among the eight, although the unlock added last is from 3 March.
    unlocks.push_back({"first-card", "2025-03-03"});
    events = build_xp_events(trades, {}, unlocks, false);
    auto bonus = std::ranges::find(events, std::string("bonus:getting-started"), &XpEvent::key);
    ASSERT_NE(bonus, events.end());
    EXPECT_EQ(*bonus, (XpEvent{"bonus:getting-started", "bonus", "2025-03-05", "Getting started complete",
                               "getting-started", 50}));
    EXPECT_EQ((bonus + 1)->key, "achievement:first-import");

    // With the mindset required, a plan answer alone is not enough; a legacy emotional state is.
    Trade moody = journalled_trade("2025-03-08", "9");
    moody.emotional_state = "Frustrated";
    events = build_xp_events({journalled_trade("2025-03-07", "8"), moody}, {}, {}, true);
    // Trade 8 was the only one on 7 March, so that day earns no award either.
    EXPECT_EQ(keys_of(events), (std::vector<std::string>{"trade:id::9", "day:2025-03-08"}));
}

TEST(XpAwards, goal_ticks_count_five_a_day_and_at_most_a_day_late) {
    std::vector<PersonalGoal> goals;
    for (const char* id : {"a", "b", "c", "d", "e", "f"}) goals.push_back(PersonalGoal{.id = id, .period = "daily", .label = id});
    goals.push_back(PersonalGoal{.id = "w", .period = "weekly", .label = "week"});
    struct Case {
        const char* name;
        std::vector<DoneGoalCheck> ticks;
        std::vector<std::string> keys;
    };
    std::vector<DoneGoalCheck> six;
    for (const char* id : {"a", "b", "c", "d", "e", "f"}) six.push_back({id, "2025-03-07", "2025-03-07T20:00:00+00:00"});
    // The number in a key is the tick's place within its day, from 0 to 4, and not the goal's id,
    // so swapping goals cannot win more than five awards a day. Lateness compares the ticked day
    // with the stamp's date: 7 March ticked on the 8th counts, on the 9th it does not. In the cut
    // stamp, ten bytes end halfway through a two-byte character, which must be refused and not
    // split.
    const Case cases[] = {
        {"six on a day", six,
         {"goal:2025-03-07:0", "goal:2025-03-07:1", "goal:2025-03-07:2", "goal:2025-03-07:3", "goal:2025-03-07:4"}},
        {"a day late", {{"a", "2025-03-07", "2025-03-08T01:00:00+00:00"}}, {"goal:2025-03-07:0"}},
        {"two days late", {{"a", "2025-03-07", "2025-03-09T01:00:00+00:00"}}, {}},
        {"weekly goal", {{"w", "2025-03-07", "2025-03-07"}}, {}},
        {"unknown goal", {{"z", "2025-03-07", "2025-03-07"}}, {}},
        {"loose key", {{"a", "2025-3-7", "2025-03-07"}}, {}},
        {"short stamp", {{"a", "2025-03-07", "2025-03-0"}}, {}},
        {"stamp cut inside a character", {{"a", "2025-03-07", "2025-03-0\xC3\xA9"}}, {}},
        {"days in order", {{"b", "2025-03-08", "2025-03-08"}, {"a", "2025-03-07", "2025-03-07"}},
         {"goal:2025-03-07:0", "goal:2025-03-08:0"}},
    };
    for (const auto& c : cases) EXPECT_EQ(keys_of(goal_xp_events(goals, c.ticks)), c.keys) << c.name;
    auto events = goal_xp_events(goals, {{"c", "2025-03-07", "2025-03-07"}});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (XpEvent{"goal:2025-03-07:0", "goal", "2025-03-07", "Goal done: c", "2025-03-07", 5}));
}
