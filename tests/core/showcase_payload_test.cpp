/*
 * Checks the payload that build_showcase makes from plain inputs and a list of stored unlocks:
 * achievement progress, visible cards, unseen medals and the journalling streak. The builders fill
 * ShowcaseInputs by hand; where stored rows matter, cards and unlocks are inserted with raw SQL,
 * read back through list_showcase_cards and read_showcase_achievements, and then passed in.
 * Progress is compared as dumped JSON text, so the expected strings show current and target just
 * as the payload carries them. A full progress bar and a stored unlock are separate facts, and
 * several cases rely on the difference.
 */
#include <gtest/gtest.h>

#include "quillmark/showcase.h"
#include "trades_fixture.h"

using namespace quillmark;
using quillmark::testing::TradeDb;

namespace {

// Dereferences the parsed date unchecked, so pass only literals that parse_date can read.
NaiveDate d(const char* text) { return *parse_date(text); }

// Builds a winning trade whose journal flag decides only whether notes are written. No stop,
// mindset or plan answer is set here, so a test that depends on one of those has to set it itself,
// as the sniper and stop-respecter cases do.
Trade trade(std::int64_t row, std::string day, bool journal = true, std::vector<std::string> mistakes = {}) {
    Trade t;
    t.row_index = row;
    t.day = std::move(day);
    t.symbol = "ES";
    t.side = "Long";
    t.net_pnl = 10;
    t.outcome = TradeOutcome::Win;
    t.breakeven_amount_cents = 0;
    if (journal) t.notes = "followed the plan";
    t.mistakes = std::move(mistakes);
    return t;
}

// The went_well text is filled in whatever the focus answer is, so nullopt stands for a recap that
// was written but left the focus question unanswered.
Recap daily(std::string key, std::optional<std::string> focus) {
    Recap r;
    r.period = "daily";
    r.period_key = std::move(key);
    r.focus_check = std::move(focus);
    r.went_well = "patience";
    return r;
}

Recap monthly(std::string key, std::string notes) {
    Recap r;
    r.period = "monthly";
    r.period_key = std::move(key);
    r.notes = std::move(notes);
    return r;
}

// ASSERT_TRUE in a void helper leaves only the helper: after a failed insert the calling test runs
// on, already marked as failed. The values are stored as given, which lets a test plant broken
// settings or a pinned value of 2.
void add_card(Database& db, const char* id, const char* kind, const char* reference, std::int64_t pinned,
              std::int64_t auto_added, std::int64_t removed, const char* settings = "{}") {
    ASSERT_TRUE(db.execute("INSERT INTO showcase_cards(id,kind,style,reference,settings,note,pinned,auto,removed,created) "
                           "VALUES (?1,?2,'',?3,?4,'',?5,?6,?7,'2025-03-10T08:00:00+00:00')",
                           {std::string(id), std::string(kind), std::string(reference), std::string(settings), pinned,
                            auto_added, removed}));
}

void add_unlock(Database& db, const char* id, const char* unlocked, std::int64_t seen) {
    ASSERT_TRUE(db.execute("INSERT INTO showcase_achievements(id,unlocked,seen) VALUES (?1,?2,?3)",
                           {std::string(id), std::string(unlocked), seen}));
}

// The result refers into payload, so payload has to outlive it. An unknown id throws, which gtest
// reports as a failed test, instead of handing back an empty entry that could satisfy a null
// check.
const Json& entry(const Json& payload, std::string_view id) {
    for (const Json& e : payload["achievements"])
        if (e["id"] == id) return e;
    throw std::logic_error("no entry");
}

std::string progress(const Json& payload, std::string_view id) { return entry(payload, id)["progress"].dump(); }

std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (const auto& item : object.items()) out.push_back(item.key());
    return out;
}

// The streak counts back from today. The default is the Friday of ISO week 2025-W11, the week that
// starts on 10 March.
ShowcaseInputs inputs_with(std::vector<Trade> trades, const char* today = "2025-03-14") {
    ShowcaseInputs inputs;
    inputs.goals.trades = std::move(trades);
    inputs.goals.today = d(today);
    return inputs;
}

}  // namespace

TEST(ShowcasePayload, members_in_order_with_every_achievement) {
    ShowcaseInputs inputs = inputs_with({});
    Json payload = build_showcase(inputs, {});
    EXPECT_EQ(keys(payload), (std::vector<std::string>{"achievements", "cards", "new", "streak"}))
        << "read_showcase appends xp after these";
    // Stops here on a size mismatch, because the loop below indexes the payload by catalogue
    // position.
    ASSERT_EQ(payload["achievements"].size(), ACHIEVEMENTS.size());
    for (std::size_t i = 0; i < ACHIEVEMENTS.size(); ++i)
        EXPECT_EQ(payload["achievements"][i]["id"], ACHIEVEMENTS[i].id) << i;
    EXPECT_EQ(payload["cards"], Json::array());
    EXPECT_EQ(payload["new"], Json::array());
    EXPECT_EQ(payload["streak"], 0);
    EXPECT_EQ(progress(payload, "clean-week"), R"({"current":0,"target":5})");
}

TEST(ShowcasePayload, odd_stored_cards_and_unlocks_never_fail) {
    TradeDb fixture;
    Database& db = fixture.db();
    // The settings text breaks off inside a literal and pinned is 2. The card must still come
    // through, with settings null and pinned true.
    add_card(db, "settings-not-json", "trade", "1", 2, 0, 0, "{\"hide\": tru");
    add_card(db, "removed", "lesson", "1", 0, 0, 1);
    // The inputs hold no trade with row 99, so this card has nothing to point at and is left out
    // of the payload.
    add_card(db, "deleted-trade", "trade", "99", 0, 0, 0);
    // ISO year 2025 has 52 weeks, so W60 names no week and the card is dropped. The W11 card below
    // stays, although the inputs hold no recap for that week.
    add_card(db, "bad-week", "weekly", "2025-W60", 0, 1, 0);
    add_card(db, "week", "weekly", "2025-W11", 0, 1, 0);
    add_unlock(db, "first-card", "2025-03-01", 0);
    add_unlock(db, "long-gone-medal", "2025-03-02", 0);
    // Stored habit ids carry the tier as a suffix. Platinum is not in the catalogue, so this row
    // neither shows up as new nor lifts the journaler tier above bronze.
    add_unlock(db, "journaler-platinum", "2025-03-03", 0);
    add_unlock(db, "journaler-bronze", "2025-03-04", 0);
    add_unlock(db, "sniper", "2025-03-05", 1);

    // The trade goes into the inputs and not into the database, since build_showcase is given no
    // database and can resolve card references only against its arguments.
    ShowcaseInputs inputs = inputs_with({trade(1, "2025-03-10")});
    inputs.cards = list_showcase_cards(db).value();
    Json payload = build_showcase(inputs, read_showcase_achievements(db).value());

    ASSERT_EQ(payload["cards"].size(), 2u) << payload["cards"].dump();
    const Json& first = payload["cards"][0];
    EXPECT_EQ(first["id"], "settings-not-json");
    EXPECT_TRUE(first["settings"].is_null());
    EXPECT_EQ(first["pinned"], true);
    EXPECT_EQ(payload["cards"][1]["id"], "week");
    EXPECT_EQ(payload["new"], Json::array({"first-card", "journaler-bronze"}))
        << "ids outside the catalogue and seen ones stay out";
    EXPECT_EQ(entry(payload, "journaler")["tier"], "bronze");
    EXPECT_EQ(entry(payload, "sniper")["unlocked"], "2025-03-05");
    // Only 10 March counts. The days from 11 to 14 March have no trades, so they neither add to
    // the streak nor break it.
    EXPECT_EQ(payload["streak"], 1);
}

// Card a is automatic and c is removed, which leaves b, d and e as cards added by hand. Collector
// reaches 2 with these three, so being added by hand is not enough to count there. The first-card
// bar stops at its target of 1, and lesson-learned sees b but not c.
TEST(ShowcasePayload, card_counts_skip_removed_and_automatic_cards) {
    TradeDb fixture;
    Database& db = fixture.db();
    add_card(db, "a", "trade", "1", 0, 1, 0);
    add_card(db, "b", "lesson", "1", 0, 0, 0);
    add_card(db, "c", "lesson", "1", 0, 0, 1);
    add_card(db, "d", "trade", "1", 0, 0, 0);
    add_card(db, "e", "weekly", "2025-W11", 0, 0, 0);
    ShowcaseInputs inputs = inputs_with({trade(1, "2025-03-10")});
    inputs.cards = list_showcase_cards(db).value();
    Json payload = build_showcase(inputs, {});
    EXPECT_EQ(progress(payload, "collector"), R"({"current":2,"target":25})");
    EXPECT_EQ(progress(payload, "first-card"), R"({"current":1,"target":1})");
    EXPECT_EQ(progress(payload, "lesson-learned"), R"({"current":1,"target":5})");
    EXPECT_EQ(payload["cards"].size(), 4u) << "automatic cards still show";
}

TEST(ShowcasePayload, clean_weeks) {
    const char* week[] = {"2025-03-10", "2025-03-11", "2025-03-12", "2025-03-13", "2025-03-14"};
    struct Case {
        const char* name;
        std::vector<Trade> extra;
        const char* expected;
    };
    // Each case adds its trades to five journalled weekdays, 10 to 14 March. One tag in that week
    // drops it to 0. An unjournalled trade costs only its own day, so 5 becomes 4, and on a sixth
    // day it takes nothing from the five already counted. The last case tags Monday 17 March, and
    // the earlier week still supplies the 5.
    const Case cases[] = {
        {"five journalled days", {}, R"({"current":5,"target":5})"},
        {"one tagged trade", {trade(9, "2025-03-12", true, {"fomo"})}, R"({"current":0,"target":5})"},
        {"a sixth day unjournalled", {trade(9, "2025-03-15", false)}, R"({"current":5,"target":5})"},
        {"a day with one unjournalled trade", {trade(9, "2025-03-12", false)}, R"({"current":4,"target":5})"},
        {"a tag in another week", {trade(9, "2025-03-17", true, {"fomo"})}, R"({"current":5,"target":5})"},
    };
    for (const auto& c : cases) {
        std::vector<Trade> trades;
        for (std::size_t i = 0; i < std::size(week); ++i) trades.push_back(trade(static_cast<std::int64_t>(i + 1), week[i]));
        trades.insert(trades.end(), c.extra.begin(), c.extra.end());
        Json payload = build_showcase(inputs_with(trades, "2025-03-20"), {});
        EXPECT_EQ(progress(payload, "clean-week"), c.expected) << c.name;
        // Even at 5 of 5 the entry stays locked, because the unlocked date comes from the stored
        // unlocks and none are passed in.
        EXPECT_TRUE(entry(payload, "clean-week")["unlocked"].is_null()) << c.name;
    }

    // 10 March has one trade with notes and one without, so only 11 March counts: a day needs
    // notes on all its trades.
    std::vector<Trade> trades{trade(1, "2025-03-10"), trade(2, "2025-03-10", false), trade(3, "2025-03-11")};
    DayMap days = trades_by_day(trades);
    EXPECT_EQ(clean_week_days(days, {d("2025-03-10"), d("2025-03-11")}), 1u);
}

TEST(ShowcasePayload, focus_runs_and_closed_months) {
    struct Case {
        const char* name;
        std::vector<Recap> recaps;
        const char* focus;
        const char* monthly;
    };
    // Progress takes the longest run of yes answers, not the latest: yes, yes, partly, yes gives 2
    // although the final run is 1. Missing and empty answers are passed over, so in the second
    // case 3 and 6 March join into a run of 2. Blank notes and a month 13 do not count as closed
    // months, which leaves 1. In the last case seven answers and four months are shown as 5 and 3,
    // the targets.
    const Case cases[] = {
        {"yes yes partly yes",
         {daily("2025-03-03", "yes"), daily("2025-03-04", "yes"), daily("2025-03-05", "partly"),
          daily("2025-03-06", "yes")},
         R"({"current":2,"target":5})", R"({"current":0,"target":3})"},
        {"an unanswered day does not break the run, key order counts",
         {daily("2025-03-06", "yes"), daily("2025-03-04", std::nullopt), daily("2025-03-03", "yes"),
          daily("2025-03-05", ""), monthly("2025-01", "kept size"), monthly("2025-02", " "), monthly("2025-13", "x")},
         R"({"current":2,"target":5})", R"({"current":1,"target":3})"},
        {"seven in a row",
         {daily("2025-03-01", "yes"), daily("2025-03-02", "yes"), daily("2025-03-03", "yes"), daily("2025-03-04", "yes"),
          daily("2025-03-05", "yes"), daily("2025-03-06", "yes"), daily("2025-03-07", "yes"),
          monthly("2025-01", "a"), monthly("2025-02", "b"), monthly("2025-03", "c"), monthly("2025-04", "d")},
         R"({"current":5,"target":5})", R"({"current":3,"target":3})"},
    };
    for (const auto& c : cases) {
        ShowcaseInputs inputs = inputs_with({});
        inputs.goals.recap_list = c.recaps;
        Json payload = build_showcase(inputs, {});
        EXPECT_EQ(progress(payload, "focus-kept"), c.focus) << c.name;
        EXPECT_EQ(progress(payload, "monthly-closer"), c.monthly) << c.name;
    }
}

TEST(ShowcasePayload, streak_counts_back_from_today) {
    std::vector<Trade> trades{trade(1, "2025-03-10", false), trade(2, "2025-03-11"), trade(3, "2025-03-12"),
                              trade(4, "2025-03-20")};
    struct Case {
        const char* today;
        std::int64_t streak;
    };
    // An unjournalled trading day ends the count, days without trades are passed over and trades
    // after today are ignored. From 12 March the count takes the 12th and 11th and stops at the
    // 10th, giving 2. On the 19th nothing has been traded since, so it is still 2, and the
    // journalled 20th makes it 3.
    const Case cases[] = {{"2025-03-09", 0}, {"2025-03-10", 0}, {"2025-03-12", 2}, {"2025-03-19", 2}, {"2025-03-20", 3}};
    for (const auto& c : cases)
        EXPECT_EQ(build_showcase(inputs_with(trades, c.today), {})["streak"], c.streak) << c.today;
}

TEST(ShowcasePayload, badges_come_from_stored_unlocks_that_have_a_source) {
    Trade sniper = trade(4, "2025-03-11");
    // A long from 100 with its stop at 99 risks 1 point, and the exit at 103 gains 3. Together
    // with the plan and mindset answers below, that is enough to earn sniper.
    sniper.entry = 100;
    sniper.exit = 103;
    sniper.initial_stop = 99;
    sniper.plan_followed = "yes";
    sniper.mindset = "calm";
    // The card is a lesson on trade 4, while the medal's source has kind trade. The badge still
    // lands on this card, so a differing kind does not prevent it.
    ShowcaseCard shown;
    shown.id = "c1";
    shown.kind = "lesson";
    shown.reference = "4";
    shown.created = "2025-03-12T08:00:00+00:00";
    struct Case {
        const char* name;
        std::vector<UnlockedAchievement> unlocked;
        const char* badges;
        const char* note;
    };
    // Sources and progress are worked out from the trades and are the same in both cases; only the
    // stored list turns sniper into a badge. The stored first-import adds no badge to this card.
    const Case cases[] = {
        {"earned, not yet stored", {}, "[]", "a medal names its source before it is stored"},
        {"stored", {{"sniper", "2025-03-11", false}, {"first-import", "2025-03-11", false}}, R"(["sniper"])", ""},
    };
    for (const auto& c : cases) {
        ShowcaseInputs inputs = inputs_with({trade(1, "2025-03-10"), sniper});
        inputs.cards = {shown};
        Json payload = build_showcase(inputs, c.unlocked);
        ASSERT_EQ(payload["cards"].size(), 1u) << c.name;
        EXPECT_EQ(payload["cards"][0]["badges"].dump(), c.badges) << c.name;
        EXPECT_EQ(entry(payload, "sniper")["sources"].dump(),
                  R"([{"kind":"trade","reference":"4","label":"ES Long · 2025-03-11"}])")
            << c.name << " " << c.note;
        EXPECT_EQ(progress(payload, "sniper"), R"({"current":1,"target":1})") << c.name << ": earned shows full";
        EXPECT_EQ(progress(payload, "first-card"), R"({"current":1,"target":1})") << c.name;
    }
}

TEST(ShowcasePayload, habit_progress_points_at_the_next_tier) {
    // Habit unlocks are stored one row per tier, under ids such as stop-respecter-bronze.
    auto stored = [](std::initializer_list<const char*> tiers) {
        std::vector<UnlockedAchievement> rows;
        for (const char* tier : tiers) rows.push_back({std::string("stop-respecter-") + tier, "2025-03-01", true});
        return rows;
    };
    struct Case {
        std::size_t stops;
        std::vector<UnlockedAchievement> unlocked;
        const char* expected;
    };
    // The tiers sit at 25, 100 and 250. The bar aims at the first tier that is not stored, and
    // current is capped at that target. So 25 stops stay at 25 of 25 until bronze is stored, and
    // then read 25 of 100. With silver stored but bronze missing, 101 stops still aim at bronze.
    // Once gold is stored too, the bar stays full at 250.
    const Case cases[] = {
        {24, {}, R"({"current":24,"target":25})"},
        {25, {}, R"({"current":25,"target":25})"},
        {25, stored({"bronze"}), R"({"current":25,"target":100})"},
        {101, stored({"silver"}), R"({"current":25,"target":25})"},
        {300, stored({"bronze", "silver"}), R"({"current":250,"target":250})"},
        {300, stored({"bronze", "silver", "gold"}), R"({"current":250,"target":250})"},
    };
    for (const auto& c : cases) {
        std::vector<Trade> trades;
        for (std::size_t i = 0; i < c.stops; ++i) {
            // These trades carry no notes and share one day. Only the stop set on the next line
            // makes them count, once per trade.
            Trade t = trade(static_cast<std::int64_t>(i + 1), "2025-03-10", false);
            t.initial_stop = 99;
            trades.push_back(std::move(t));
        }
        Json payload = build_showcase(inputs_with(std::move(trades)), c.unlocked);
        EXPECT_EQ(progress(payload, "stop-respecter"), c.expected) << c.stops << " stops, " << c.unlocked.size();
    }
}
