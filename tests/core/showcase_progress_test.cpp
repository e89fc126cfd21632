// The progress refresh on a real database: what it stores once, what it never re-creates, and what
// survives a failure.
#include <gtest/gtest.h>

#include "quillmark/showcase_progress.h"
#include "trades_fixture.h"

using namespace quillmark;
using quillmark::testing::sample_trade;
using quillmark::testing::TradeDb;

namespace {

// Tuesday 11 March 2025, 10:00 local.
ShowcaseClock clock_at(std::string utc = "2025-03-11T09:00:00+00:00") {
    // The local time fixes the day the refresh treats as today, while the separate UTC text is
    // what lands in created and awarded. Passing another utc therefore changes the stamps but not
    // the day.
    return {parse_datetime_any("2025-03-11 10:00:00").value(), std::move(utc)};
}

// Fills in the plan and mindset answers on top of the fixture's sample trade. An empty mindset
// costs the trade its award unless the journal card setting switches that field off. The exit at
// 23:00 stays later than the entry times used here.
Trade journalled(std::string day, std::string mindset = "calm", std::string time = "09:30:00") {
    Trade t = sample_trade();
    t.date = t.entry_time = day + " " + time;
    t.exit_time = day + " 23:00:00";
    t.plan_followed = "yes";
    t.mindset = std::move(mindset);
    return t;
}

void exec(Database& db, const std::string& sql) {
    auto done = db.execute_batch(sql);
    ASSERT_TRUE(done) << sql << ": " << done.error().display();
}

// A query that yields no number gives -1, so it cannot pass for a real count of 0.
std::int64_t count(Database& db, const std::string& sql) { return db.query_int(sql).value().value_or(-1); }

// Only the first column is read, which is why the queries below join their fields with ||. The
// check is an EXPECT because a gtest ASSERT needs a function that returns void.
std::vector<std::string> column(Database& db, const std::string& sql) {
    std::vector<std::string> out;
    EXPECT_TRUE(db.query(sql, {}, [&](const Row& row) -> Status {
        out.push_back(row.get_text(0));
        return {};
    }));
    return out;
}

// A week and a month with closed recaps, two journalled trades and one daily goal ticked on its day.
void seed_reviewed_week(Database& db, TradeDb& fixture) {
    // Both trades fall on one day in week 10, so they bring two trade awards but a single day
    // award.
    fixture.add(journalled("2025-03-04"));
    fixture.add(journalled("2025-03-04", "calm", "10:30:00"));
    // The text in went_well is what closes both recaps. The month is saved on 1 March, yet its
    // award is dated 28 February, the last day of the period.
    exec(db, R"sql(
        INSERT INTO recaps(period,period_key,went_well,updated) VALUES
          ('weekly','2025-W10','Kept to the plan','2025-03-09T18:00:00+00:00'),
          ('monthly','2025-02','Quiet month','2025-03-01T18:00:00+00:00');
        INSERT INTO personal_goals(id,period,kind,label,enabled,position,created)
          VALUES ('g1','daily','custom','Stretch',1,0,'2025-03-01T08:00:00+00:00');
        INSERT INTO goal_checks(goal_id,period_key,done,updated) VALUES ('g1','2025-03-04',1,'2025-03-04T20:00:00+00:00');
    )sql");
}

EarnedAchievement earned(std::string id, std::string date, std::optional<AchievementSource> source = std::nullopt) {
    return {std::move(id), std::move(date), std::move(source)};
}

ShowcaseCard stored_card(std::string id, std::string kind, std::string style, std::string reference, bool removed) {
    ShowcaseCard card;
    card.id = std::move(id);
    card.kind = std::move(kind);
    card.style = std::move(style);
    card.reference = std::move(reference);
    card.removed = removed;
    return card;
}

// The went_well text is what makes the recap count as closed; a Recap with only a period and a key
// leads to no cards.
Recap closed_recap(std::string period, std::string key) {
    Recap recap;
    recap.period = std::move(period);
    recap.period_key = std::move(key);
    recap.went_well = "Good";
    return recap;
}

}  // namespace

TEST(ProgressRefresh, stores_cards_and_awards_once) {
    TradeDb fixture;
    Database& db = fixture.db();
    seed_reviewed_week(db, fixture);

    auto first = refresh_showcase_progress(db, clock_at());
    ASSERT_TRUE(first) << first.error().display();
    EXPECT_EQ((*first)["achievements"].size(), ACHIEVEMENTS.size());
    // The columns auto and created are joined without a space, so 12025-03-11 reads as auto 1
    // followed by the year 2025. Sorting by rowid exposes the order of insertion: the month before
    // the week, and results before process.
    EXPECT_EQ(column(db, "SELECT id||' '||settings||' '||auto||created FROM showcase_cards ORDER BY rowid"),
              (std::vector<std::string>{
                  R"(monthly-results-2025-02 {"hideMoney":false} 12025-03-11T09:00:00+00:00)",
                  R"(monthly-process-2025-02 {"hideMoney":false} 12025-03-11T09:00:00+00:00)",
                  R"(weekly-results-2025-W10 {"hideMoney":false} 12025-03-11T09:00:00+00:00)",
                  R"(weekly-process-2025-W10 {"hideMoney":false} 12025-03-11T09:00:00+00:00)",
              }));
    // Each trade gives 5 and their shared day 10, the month 50, the week 25 and the ticked goal 5.
    // Achievement awards are left out here because the join below checks them together with their
    // unlocks.
    EXPECT_EQ(column(db, "SELECT kind||' '||xp||' '||date FROM xp_events WHERE kind<>'achievement' ORDER BY rowid"),
              (std::vector<std::string>{"trade 5 2025-03-04", "trade 5 2025-03-04", "day 10 2025-03-04",
                                        "recap 50 2025-02-28", "recap 25 2025-03-09", "goal 5 2025-03-04"}));
    // Each unlock is stored with its earned date and awarded in the same call.
    EXPECT_EQ(column(db, "SELECT a.id||' '||a.unlocked||' '||a.seen||' '||x.xp||' '||x.date FROM showcase_achievements a "
                         "JOIN xp_events x ON x.key='achievement:'||a.id ORDER BY a.rowid"),
              (std::vector<std::string>{"first-import 2025-03-04 0 20 2025-03-04", "goal-setter 2025-03-01 0 20 2025-03-01",
                                        "first-entry 2025-03-04 0 20 2025-03-04", "week-one 2025-03-09 0 50 2025-03-09",
                                        "month-one 2025-02-28 0 50 2025-02-28", "all-done 2025-03-04 0 50 2025-03-04"}));
    // The date column says when something was earned, while awarded holds the UTC stamp of the
    // refresh that stored it, the same on each row.
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM xp_events WHERE awarded<>'2025-03-11T09:00:00+00:00'"), 0);

    // Nothing is new the second time, a card the user removed included: not even an attempt to insert.
    exec(db, R"sql(
        UPDATE showcase_cards SET removed=1 WHERE id='weekly-results-2025-W10';
        CREATE TRIGGER no_cards BEFORE INSERT ON showcase_cards BEGIN SELECT RAISE(ABORT, 'card inserted'); END;
        CREATE TRIGGER no_unlocks BEFORE INSERT ON showcase_achievements BEGIN SELECT RAISE(ABORT, 'unlock inserted'); END;
    )sql");
    // The triggers abort the first insert into either table, so a successful result shows that
    // none was attempted.
    auto second = refresh_showcase_progress(db, clock_at("2025-03-11T09:05:00+00:00"));
    ASSERT_TRUE(second) << second.error().display();
    // Six activity awards plus six achievement awards, unchanged since the first call.
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM xp_events"), 12);
    // The removed card keeps its row, and the refresh must go on finding it there. If removal
    // deleted the row, the next refresh would see a closed week without a card and add it again.
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM showcase_cards"), 4);
}

TEST(ProgressRefresh, failing_xp_insert_keeps_the_cards_already_stored) {
    TradeDb fixture;
    Database& db = fixture.db();
    seed_reviewed_week(db, fixture);
    // Refusing inserts into xp_events alone lets the refresh get through cards and unlocks before
    // it fails.
    exec(db, "CREATE TRIGGER refuse_xp BEFORE INSERT ON xp_events BEGIN SELECT RAISE(ABORT, 'xp refused'); END;");

    auto result = refresh_showcase_progress(db, clock_at());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "Database error: xp refused");
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM showcase_cards WHERE auto=1"), 4);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM xp_events"), 0);

    // The unlocks survive as well: they are stored before the XP insert fails and are not rolled
    // back with it.
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM showcase_achievements"), 6);

    exec(db, "DROP TRIGGER refuse_xp;");
    // This refresh has no new unlocks to store, yet all 12 awards arrive. Achievement awards must
    // therefore also cover unlocks stored earlier; if they followed only fresh unlocks, the
    // failure above would have cost six of them for good.
    ASSERT_TRUE(refresh_showcase_progress(db, clock_at()));
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM xp_events"), 12);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM showcase_cards"), 4);
}

TEST(ProgressRefresh, an_earned_trade_gets_its_card_unless_the_user_kept_or_removed_one) {
    struct Case {
        const char* stored;  // the card stored for the winning trade beforehand, if any
        std::vector<std::string> trade_cards;
    };
    // The values are positional and follow the column order of showcase_cards; the three numbers
    // before the date are pinned, auto and removed. A removed card stays removed, and a lesson
    // already using the id trade-4 keeps its kind. Only when no card is stored does the refresh
    // add one, with auto 1.
    const Case cases[] = {
        {nullptr, {"trade-4 trade 1 0"}},
        {"INSERT INTO showcase_cards VALUES ('trade-4','trade','','4','{}','',0,0,1,'2025-03-06T00:00:00+00:00')",
         {"trade-4 trade 0 1"}},
        {"INSERT INTO showcase_cards VALUES ('trade-4','lesson','','4','{}','',0,0,0,'2025-03-06T00:00:00+00:00')",
         {"trade-4 lesson 0 0"}},
    };
    for (const auto& c : cases) {
        // Each case needs its own database, since a refresh leaves cards, unlocks and awards
        // behind that would decide the next result.
        TradeDb fixture;
        Database& db = fixture.db();
        // Two red days, then a green one: a comeback earned with the winning trade (row 4).
        for (const char* day : {"2025-03-03", "2025-03-04", "2025-03-05"}) {
            Trade t = journalled(day);
            // Here day is a plain char pointer, and == between two of those compares addresses.
            // Wrapping one side in a string_view makes it compare the text.
            t.net_pnl = std::string_view(day) == "2025-03-05" ? 120 : -60;
            fixture.add(t);
        }
        if (c.stored) exec(db, c.stored);
        ASSERT_TRUE(refresh_showcase_progress(db, clock_at()));
        const char* label = c.stored ? c.stored : "no card";
        EXPECT_EQ(column(db, "SELECT id||' '||kind||' '||auto||' '||removed FROM showcase_cards WHERE reference='4'"),
                  c.trade_cards)
            << label;
        // The medal, its date and its 50 XP are the same in all three cases, so removing or
        // replacing the card costs the user nothing.
        EXPECT_EQ(column(db, "SELECT unlocked||' '||xp FROM showcase_achievements JOIN xp_events "
                             "ON key='achievement:comeback' WHERE id='comeback'"),
                  std::vector<std::string>{"2025-03-05 50"})
            << label;
    }
}

TEST(ProgressRefresh, journal_card_mindset_setting_decides_trade_awards) {
    struct Case {
        const char* setting;  // null: no setting stored
        std::int64_t trade_awards;
    };
    // The trade has a plan answer but no mindset. It earns its award only when the setting holds
    // mindset as a JSON false; a missing setting, a 0 or a setting about another field all leave
    // the mindset required.
    const Case cases[] = {
        {nullptr, 0},
        {R"({"mindset":false})", 1},
        {R"({"mindset":true})", 0},
        {R"({"mindset":0})", 0},
        {R"({"plan":false})", 0},
    };
    for (const auto& c : cases) {
        TradeDb fixture;
        fixture.add(journalled("2025-03-04", ""));
        if (c.setting) fixture.set_setting("journalCardFields", c.setting);
        ASSERT_TRUE(refresh_showcase_progress(fixture.db(), clock_at()));
        EXPECT_EQ(count(fixture.db(), "SELECT COUNT(*) FROM xp_events WHERE kind='trade'"), c.trade_awards)
            << (c.setting ? c.setting : "no setting");
    }
}

TEST(ProgressRefresh, new_progress_skips_what_is_stored_or_kept_by_hand) {
    const std::vector<UnlockedAchievement> unlocked{{"first-import", "2025-03-01", true}};
    // The key 2025-W9 lacks its leading zero and is not read as a week, a daily recap has no
    // cards, and W11 carries no text. Only W10, W09 and March are left to lead to cards.
    const std::vector<Recap> recaps{closed_recap("weekly", "2025-W10"), closed_recap("monthly", "2025-03"),
                                    closed_recap("weekly", "2025-W09"), closed_recap("weekly", "2025-W9"),
                                    closed_recap("daily", "2025-03-04"), Recap{"weekly", "2025-W11"}};
    // The removed results card of W10 blocks only itself, so the process card of that week is
    // still due. Trade 7 already has a lesson card and trade 8 a removed one, so neither gets
    // another.
    const std::vector<ShowcaseCard> cards{
        stored_card("weekly-results-2025-W10", "weekly", "results", "2025-W10", true),
        stored_card("trade-7", "lesson", "", "7", false),
        stored_card("trade-8", "trade", "", "8", true),
    };
    // Only first-import is already stored and skipped. Two medals name trade 9 and must share one
    // card, and a weekly source leads to no trade card.
    const std::vector<EarnedAchievement> list{
        earned("first-import", "2025-03-01"),
        earned("sniper", "2025-03-04", AchievementSource{"trade", "7"}),
        earned("comeback", "2025-03-05", AchievementSource{"trade", "8"}),
        earned("streak-bronze", "2025-03-06", AchievementSource{"trade", "9"}),
        earned("clean-execution-bronze", "2025-03-07", AchievementSource{"trade", "9"}),
        earned("red-but-ready", "2025-03-09", AchievementSource{"weekly", "2025-W10"}),
    };

    ProgressEvaluation result = new_progress(list, unlocked, recaps, cards, "2025-03-11T09:00:00+00:00");
    std::vector<std::string> unlock_ids, card_ids;
    for (const auto& u : result.unlocks) unlock_ids.push_back(u.id + " " + u.unlocked);
    // Trade cards have an empty style, which leaves two spaces in a row in the expected text.
    for (const auto& c : result.cards) card_ids.push_back(c.id + " " + c.kind + " " + c.style + " " + c.reference);
    EXPECT_EQ(unlock_ids, (std::vector<std::string>{"sniper 2025-03-04", "comeback 2025-03-05", "streak-bronze 2025-03-06",
                                                    "clean-execution-bronze 2025-03-07", "red-but-ready 2025-03-09"}));
    // Months come first, then weeks by start date, so W09 precedes W10 although it was passed
    // later, and trade cards come last.
    EXPECT_EQ(card_ids, (std::vector<std::string>{
                            "monthly-results-2025-03 monthly results 2025-03",
                            "monthly-process-2025-03 monthly process 2025-03",
                            "weekly-results-2025-W09 weekly results 2025-W09",
                            "weekly-process-2025-W09 weekly process 2025-W09",
                            "weekly-process-2025-W10 weekly process 2025-W10",
                            "trade-9 trade  9",
                        }));
    // Taking the last card relies on the order checked just above.
    const ShowcaseCard& trade_card = result.cards.back();
    EXPECT_EQ(trade_card.settings.dump(), R"({"details":true,"journal":true,"shot":true,"hideMoney":false})");
    EXPECT_TRUE(trade_card.auto_added);
    EXPECT_EQ(trade_card.created, "2025-03-11T09:00:00+00:00");

    ProgressEvaluation none = new_progress({earned("first-import", "2025-03-01")}, unlocked, {}, {}, "x");
    EXPECT_TRUE(none.unlocks.empty());
    EXPECT_TRUE(none.cards.empty());
}

TEST(ProgressRefresh, xp_activity_covers_a_year_and_this_week) {
    const NaiveDate today = parse_date("2025-03-12").value();  // a Wednesday
    // The key is built from date and amount, so the two events on 10 March get different keys.
    auto ev = [](std::string date, std::int64_t xp) { return XpEvent{date + std::to_string(xp), "trade", date, "", "", xp}; };
    // The amounts are powers of two, so a total tells which events went into it: 24 is 8 + 16, and
    // 56 is 8 + 16 + 32. The 1 falls a day before the window, the 64 belongs to tomorrow and the
    // 128 has no readable date.
    const std::vector<XpEvent> events{ev("2024-03-13", 1),  ev("2024-03-14", 2), ev("2025-03-09", 4),
                                      ev("2025-03-10", 8),  ev("2025-03-10", 16), ev("2025-03-12", 32),
                                      ev("2025-03-13", 64), ev("bad", 128)};
    Json activity = xp_activity(events, today);
    // The window is 52 full weeks with today as its last day. Going back 363 days from 12 March
    // 2025 gives 14 March 2024 at index 0.
    ASSERT_EQ(activity["days"].size(), 364u);
    EXPECT_EQ(activity["days"][0].dump(), R"({"date":"2024-03-14","xp":2})");
    EXPECT_EQ(activity["days"][361].dump(), R"({"date":"2025-03-10","xp":24})");
    EXPECT_EQ(activity["days"][363].dump(), R"({"date":"2025-03-12","xp":32})");
    // The week starts on Monday 10 March, so the 4 from Sunday stays out.
    EXPECT_EQ(activity["week"], 56);
    EXPECT_EQ(xp_activity(events, parse_date("2025-03-10").value())["week"], 24);  // a Monday
}

TEST(ProgressRefresh, achievements_read_the_settings_once) {
    TradeDb fixture;
    seed_reviewed_week(fixture.db(), fixture);
    Json reply;
    // Counts reads of the settings table while the lambda runs. The reply is moved out through the
    // captured reference so that it can be checked afterwards.
    EXPECT_EQ(quillmark::testing::count_table_reads(fixture, "settings", [&] {
                  auto read = read_achievements(fixture.db(), clock_at());
                  ASSERT_TRUE(read) << read.error().display();
                  reply = std::move(*read);
              }),
              1);
    // The activity ends on the clock's local day.
    EXPECT_EQ(reply["activity"]["days"].back()["date"], "2025-03-11");
}
