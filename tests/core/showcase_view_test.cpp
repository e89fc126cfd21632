/*
 * Checks the JSON that showcase cards and achievement entries are turned into, mostly by comparing
 * runs of the dumped text, so key order and number format are pinned as well as values. Small
 * builders make trades, cards and earned records with fixed defaults. Each test indexes its trades
 * by row, and the card tests by day too, and passes these to achievement_entries or card_to_json.
 * Trades must be fully edited before the indexes are built, as the tests do. Card tables go
 * through check_cards, which also checks what plain cards have in common.
 */
#include <span>

#include <gtest/gtest.h>

#include "quillmark/showcase.h"

using namespace quillmark;

namespace {

// Builds an NQ trade whose outcome follows from the sign of pnl. The side is free text on purpose:
// the tests pass "flat" and "sell" to see how it is read when shown.
Trade trade(std::int64_t row, std::string day, std::optional<double> pnl, std::string side = "Long") {
    Trade t;
    t.row_index = row;
    t.day = std::move(day);
    t.symbol = "NQ";
    t.side = std::move(side);
    t.net_pnl = pnl;
    // Exactly zero is a breakeven, and without a pnl the outcome keeps its default. The outcome is
    // fixed here, so a test that changes breakeven_amount_cents later leaves it as it was; the
    // period cards show that the recap works out its own.
    if (pnl) t.outcome = *pnl > 0 ? TradeOutcome::Win : *pnl < 0 ? TradeOutcome::Loss : TradeOutcome::Breakeven;
    t.breakeven_amount_cents = 0;
    return t;
}

// Fills in the journal part of a trade. Plan and mistakes vary while the mindset stays "calm", so
// differences in the process figures come from the first two alone.
Trade journalled(Trade t, std::string plan, std::vector<std::string> mistakes = {}) {
    t.plan_followed = std::move(plan);
    t.mindset = "calm";
    t.mistakes = std::move(mistakes);
    return t;
}

// Returns a reference into ACHIEVEMENTS, not a copy. An unknown id throws, so a mistyped id in a
// case fails the test instead of comparing against some other entry.
const AchievementDef& def(std::string_view id) {
    for (const auto& d : ACHIEVEMENTS)
        if (d.id == id) return d;
    throw std::logic_error("no such achievement");
}

// Makes a card with JSON null settings and a fixed creation time, which lets a whole card be
// compared as text.
ShowcaseCard card(std::string kind, std::string reference, std::string style = "") {
    ShowcaseCard c;
    c.id = "c1";
    c.kind = std::move(kind);
    c.reference = std::move(reference);
    c.style = std::move(style);
    c.settings = nullptr;
    c.created = "2025-03-10T08:00:00+00:00";
    return c;
}

// Lists the keys in the order the object yields them. The expected lists are not alphabetical, so
// the comparisons hold only while Json keeps insertion order.
std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (const auto& item : object.items()) out.push_back(item.key());
    return out;
}

// Makes a record that has a source and a fixed date. The case for a record without a source builds
// its EarnedAchievement directly.
EarnedAchievement earned(std::string id, std::string kind, std::string reference) {
    return {std::move(id), "2025-03-07", AchievementSource{std::move(kind), std::move(reference)}};
}

// One card and the text it should give; badges, rows and days are shared by all cases of a table.
struct CardCase {
    const char* name;
    ShowcaseCard card;
    const char* expected;  // a run of the card's JSON text; "" when the card is not shown
};

// Runs each card through card_to_json with the last three arguments empty. Since no case here has
// the style "process", the figures of that name must be absent, and "month" must close the object.
void check_cards(std::span<const CardCase> cases, const BadgesMap& badges, const TradesByRow& rows, const DayMap& days) {
    for (const auto& c : cases) {
        auto view = card_to_json(c.card, badges, rows, days, {}, {}, {});
        // A card that must not be shown is done here, because the checks below dereference the
        // view.
        if (!*c.expected) {
            EXPECT_FALSE(view) << c.name;
            continue;
        }
        // ASSERT leaves only this helper: the remaining cases are skipped, but the calling test
        // goes on.
        ASSERT_TRUE(view) << c.name;
        EXPECT_FALSE(view->contains("process")) << c.name;
        // Compact output with non-ASCII characters left as they are, so the dashes and dots in
        // labels match the literals in the cases.
        std::string dump = view->dump(-1, ' ', false);
        EXPECT_NE(dump.find(c.expected), std::string::npos) << c.name << ": " << dump;
        EXPECT_EQ(keys(*view).back(), "month") << c.name;
    }
}

}  // namespace

// Covers achievements without tiers. Progress and xp depend on the stored unlock, while sources
// come from the earned records, so a source can appear on an entry whose "unlocked" is null.
TEST(AchievementEntries, single_medals) {
    std::vector<Trade> trades{trade(7, "2025-03-07", 40), trade(8, "2025-03-07", -5, "flat")};
    auto rows = trades_by_row(trades);
    // Pairs are current count and target. An id that is missing here, such as "comeback", is
    // expected to read 0 of 1.
    ProgressTable progress{{"first-import", {0, 1}}, {"collector", {3, 25}}};
    struct Case {
        const char* name;
        const char* id;
        UnlockedMap unlocked;
        std::vector<EarnedAchievement> earned;
        const char* expected;  // the entry from "unlocked" on
    };
    const UnlockedMap first_import{{"first-import", {"first-import", "2025-03-01", false}}};
    const UnlockedMap sniper{{"sniper", {"sniper", "2025-03-07", true}}};
    // A stored unlock outranks the table: "first-import" stands at 0 of 1 there, yet reads 1 of 1
    // with 20 xp once stored. Trade 8 has a side that is neither long nor short, so its label
    // keeps an empty gap between the two spaces.
    const Case cases[] = {
        {"never unlocked", "first-import", {}, {},
         R"("unlocked":null,"progress":{"current":0,"target":1},"xp":0,"reward":20,"sources":[])"},
        {"counted from the table", "collector", {}, {},
         R"("unlocked":null,"progress":{"current":3,"target":25},"xp":0,"reward":50,"sources":[])"},
        {"missing from the table", "comeback", {}, {},
         R"("unlocked":null,"progress":{"current":0,"target":1},"xp":0,"reward":50,"sources":[])"},
        {"stored but no longer earned", "first-import", first_import, {},
         R"("unlocked":"2025-03-01","progress":{"current":1,"target":1},"xp":20,"reward":20,"sources":[])"},
        {"earned by a trade", "sniper", sniper, {earned("sniper", "trade", "7")},
         R"("unlocked":"2025-03-07","progress":{"current":1,"target":1},"xp":50,"reward":50,)"
         R"("sources":[{"kind":"trade","reference":"7","label":"NQ Long · 2025-03-07"}])"},
        {"trade of another side", "sniper", sniper, {earned("sniper", "trade", "8")},
         R"("unlocked":"2025-03-07","progress":{"current":1,"target":1},"xp":50,"reward":50,)"
         R"("sources":[{"kind":"trade","reference":"8","label":"NQ  · 2025-03-07"}])"},
        {"deleted trade", "sniper", sniper, {earned("sniper", "trade", "99")},
         R"("unlocked":"2025-03-07","progress":{"current":1,"target":1},"xp":50,"reward":50,)"
         R"("sources":[{"kind":"trade","reference":"99","label":null}])"},
        {"week, first record of the id wins", "red-but-ready", {},
         {earned("red-but-ready", "weekly", "2025-W10"), earned("red-but-ready", "weekly", "2025-W11")},
         R"("unlocked":null,"progress":{"current":0,"target":1},"xp":0,"reward":50,)"
         R"("sources":[{"kind":"weekly","reference":"2025-W10","label":"Week 10 · 3–9 Mar 2025"}])"},
        {"period key that no longer reads", "green-month", {}, {earned("green-month", "monthly", "2025-13")},
         R"("unlocked":null,"progress":{"current":0,"target":1},"xp":0,"reward":50,)"
         R"("sources":[{"kind":"monthly","reference":"2025-13","label":"2025-13"}])"},
        {"record without a source", "comeback", {}, {{"comeback", "2025-03-07", std::nullopt}},
         R"("unlocked":null,"progress":{"current":0,"target":1},"xp":0,"reward":50,"sources":[])"},
    };
    for (const auto& c : cases) {
        const AchievementDef& d = def(c.id);
        Json entry = achievement_entries(d, progress, c.unlocked, c.earned, rows);
        // Single medals carry "reward", which the tiered entries further down do not have.
        EXPECT_EQ(keys(entry), (std::vector<std::string>{"id", "group", "title", "hint", "tiers", "tier", "unlocked",
                                                         "progress", "xp", "reward", "sources"}))
            << c.name;
        EXPECT_EQ(entry["hint"], d.hint) << c.name;
        EXPECT_EQ(entry["tiers"], Json::array()) << c.name;
        EXPECT_TRUE(entry["tier"].is_null()) << c.name;
        std::string dump = entry.dump(-1, ' ', false);
        // Cuts the dump from the first "unlocked" to its end. That is the entry's own key only
        // because "tiers" is empty here; a tier object would bring an earlier match. The added
        // brace closes the entry, so nothing may follow "sources".
        EXPECT_EQ(dump.substr(dump.find("\"unlocked\"")), std::string(c.expected) + "}") << c.name;
    }
}

// Covers an achievement with bronze, silver and gold at 25, 100 and 500 trades. Which tiers count
// as reached is read from the stored unlocks, not from the current count.
TEST(AchievementEntries, habits_follow_the_stored_tiers) {
    std::vector<Trade> trades{trade(7, "2025-03-07", 40)};
    auto rows = trades_by_row(trades);
    // The pair has a const key because that is the element type of the map, and the id serves both
    // as key and inside the value.
    auto unlock = [](const char* id, const char* date) {
        return std::pair<const std::string, UnlockedAchievement>{id, {id, date, false}};
    };
    struct Case {
        const char* name;
        // Current count and target as the progress table holds them. The target is not taken over:
        // {30, 100} with nothing stored still gives 25.
        std::pair<std::uint64_t, std::uint64_t> table;
        UnlockedMap unlocked;
        Json tier;
        Json unlocked_date;
        // Progress is against the lowest tier not yet stored, with the count capped at its target,
        // so 30 trades read 25 of 25 before bronze is stored and 30 of 100 after.
        std::uint64_t current, target;
        std::int64_t xp;
        const char* hint;
    };
    // Xp adds up the stored tiers: 25 for bronze, 75 for silver and 250 for all three, which
    // leaves 150 for gold. With silver alone the tier shown is silver, but the next goal falls
    // back to bronze, so 120 trades read 25 of 25.
    const Case cases[] = {
        {"nothing stored", {30, 100}, {}, nullptr, nullptr, 25, 25, 0, "Journal 25 trades"},
        {"below bronze", {3, 25}, {}, nullptr, nullptr, 3, 25, 0, "Journal 25 trades"},
        {"bronze stored", {30, 100}, {unlock("journaler-bronze", "2025-03-01")}, "bronze", "2025-03-01", 30, 100, 25,
         "Journal 100 trades"},
        {"silver without bronze", {120, 500}, {unlock("journaler-silver", "2025-03-02")}, "silver", "2025-03-02", 25, 25, 75,
         "Journal 25 trades"},
        {"all three", {500, 500},
         {unlock("journaler-bronze", "2025-03-01"), unlock("journaler-silver", "2025-03-02"),
          unlock("journaler-gold", "2025-03-03")}, "gold", "2025-03-03", 500,
         500, 250, "Journal 500 trades"},
    };
    for (const auto& c : cases) {
        ProgressTable progress{{"journaler", c.table}};
        Json entry = achievement_entries(def("journaler"), progress, c.unlocked, {}, rows);
        EXPECT_EQ(keys(entry), (std::vector<std::string>{"id", "group", "title", "hint", "tiers", "tier", "unlocked",
                                                         "progress", "xp", "sources"}))
            << c.name;
        EXPECT_EQ(entry["tier"], c.tier) << c.name;
        EXPECT_EQ(entry["unlocked"], c.unlocked_date) << c.name;
        EXPECT_EQ(entry["progress"]["current"], c.current) << c.name;
        EXPECT_EQ(entry["progress"]["target"], c.target) << c.name;
        EXPECT_EQ(entry["xp"], c.xp) << c.name;
        EXPECT_EQ(entry["hint"], c.hint) << c.name;
        // The tier count must be right before the silver tier is read by its index.
        ASSERT_EQ(entry["tiers"].size(), 3u) << c.name;
        // Silver states its own worth of 75 xp whether or not it is unlocked. Its source stays
        // null even when unlocked, because no earned records are passed in.
        EXPECT_EQ(entry["tiers"][1].dump(),
                  std::string(R"({"tier":"silver","id":"journaler-silver","target":100,"hint":"Journal 100 trades",)") +
                      (c.unlocked.contains("journaler-silver") ? R"("unlocked":"2025-03-02",)" : R"("unlocked":null,)") +
                      R"("xp":75,"source":null})")
            << c.name;
        EXPECT_EQ(entry["sources"], Json::array()) << c.name;
    }
}

// The hint text is built from the tier's target, so a target of 1 needs "1 week" where 4 gives "4
// weeks".
TEST(AchievementEntries, a_target_of_one_reads_in_the_singular) {
    std::vector<Trade> trades;
    auto rows = trades_by_row(trades);
    struct Case {
        const char* id;
        std::size_t tier;
        const char* hint;
    };
    // In "1 of your strategies" the noun stays plural although the number is 1, so the singular
    // cannot be applied blindly to each hint.
    const Case cases[] = {
        {"goal-getter", 0, "Hit every weekly goal in 1 week"},
        {"goal-getter", 1, "Hit every weekly goal in 4 weeks"},
        {"strategy-builder", 0, "Take 20 trades or more with 1 of your strategies"},
        {"streak", 0, "Journal every trade for 10 trading days in a row"},
    };
    for (const auto& c : cases) {
        Json entry = achievement_entries(def(c.id), {}, {}, {}, rows);
        EXPECT_EQ(entry["tiers"][c.tier]["hint"], c.hint) << c.id << " " << c.tier;
    }
    // With nothing unlocked, the entry's own hint is that of its first tier and needs the same
    // singular form.
    EXPECT_EQ(achievement_entries(def("goal-getter"), {}, {}, {}, rows)["hint"], "Hit every weekly goal in 1 week");
}

// A tier shows its source only if the tier is also stored as unlocked. Bronze is both earned and
// stored, silver only earned.
TEST(AchievementEntries, tier_sources_come_from_unlocked_tiers_only) {
    std::vector<Trade> trades;
    auto rows = trades_by_row(trades);
    UnlockedMap unlocked{{"recap-ritual-bronze", {"recap-ritual-bronze", "2025-02-02", false}}};
    std::vector<EarnedAchievement> records{earned("recap-ritual-bronze", "weekly", "2025-W05"),
                                           earned("recap-ritual-silver", "weekly", "2025-W13")};
    Json entry = achievement_entries(def("recap-ritual"), {}, unlocked, records, rows);
    // Week 5 of 2025 runs from Monday 27 January to Sunday 2 February, so the label names both
    // months, unlike "3–9 Mar", which names its month once.
    EXPECT_EQ(entry["tiers"][0]["source"].dump(),
              R"({"kind":"weekly","reference":"2025-W05","label":"Week 5 · 27 Jan – 2 Feb 2025"})");
    EXPECT_TRUE(entry["tiers"][1]["source"].is_null()) << "earned but not stored";
    EXPECT_EQ(entry["sources"].dump(),
              R"([{"kind":"weekly","reference":"2025-W05","label":"Week 5 · 27 Jan – 2 Feb 2025","tier":"bronze"}])");
    EXPECT_EQ(entry["progress"].dump(), R"({"current":0,"target":12})") << "a missing count reads 0 against silver";

    // Elements that tier_sources must pass over: a plain string and a tier without a source. The
    // third has a source with only a kind, which is kept as it is with the tier added at its end.
    Json odd = Json::array({Json("text"), Json::object({{"tier", "gold"}}),
                            Json::object({{"tier", "gold"}, {"source", Json::object({{"kind", "weekly"}})}})});
    auto sources = tier_sources(odd);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].dump(), R"({"kind":"weekly","tier":"gold"})");
}

// Trade and lesson cards both refer to a trade by row number and show the same trade block, taken
// from the trade as it is now.
TEST(ShowcaseCardView, trade_and_lesson_cards) {
    // 40.004 comes out as 40.0, so money is rounded to cents. Rows 8 and 9 have no day and get a
    // date below.
    std::vector<Trade> trades{trade(7, "2025-03-07", 40.004), trade(8, "", -12.5, "sell"), trade(9, "", 5)};
    trades[0].entry_time = "2025-03-07T09:35:10";
    trades[0].setup = "  ORB \t";
    // Blanks and tabs around the setup must be gone in the card, which shows "ORB".
    trades[0].entry = 100;
    trades[0].exit = 102;
    // With entry 100 and stop 99 the risk is 1 point, and the exit at 102 gains 2, hence a
    // realizedR of 2.0. The other trades have no such prices and give null.
    trades[0].initial_stop = 99;
    trades[1].date = "2025-03-06";
    // The last character takes two bytes, the seventh and eighth. A month taken as the first seven
    // bytes would split it, so the month must be null while the date itself is kept whole.
    trades[2].date = "2025-1\xC3\xA9";
    auto rows = trades_by_row(trades);
    auto days = trades_by_day(trades);
    // Badges are looked up by kind and reference together: the weekly entry also has reference "7"
    // and must not show on the card of trade 7.
    BadgesMap badges{{{"trade", "7"}, {"sniper", "stop-respecter-bronze"}}, {{"weekly", "7"}, {"red-but-ready"}}};

    ShowcaseCard shown = card("trade", "7");
    shown.pinned = true;
    shown.note = "textbook";
    // Settings are handed through untouched. The pnl is still in the JSON with hideMoney set, so
    // hiding it is left to whoever reads the card.
    shown.settings = Json::object({{"hideMoney", true}});
    auto json = card_to_json(shown, badges, rows, days, {}, {}, {});
    ASSERT_TRUE(json);
    EXPECT_EQ(json->dump(),
              R"({"id":"c1","kind":"trade","style":"","reference":"7","settings":{"hideMoney":true},"note":"textbook",)"
              R"("pinned":true,"auto":false,"removed":false,"created":"2025-03-10T08:00:00+00:00",)"
              R"("badges":["sniper","stop-respecter-bronze"],)"
              R"("trade":{"symbol":"NQ","side":"Long","date":"2025-03-07","time":"09:35","pnl":40.0,"outcome":"win",)"
              R"("setup":"ORB","realizedR":2.0,"currency":"USD"},"month":"2025-03"})");

    // A lesson takes the badges stored under "trade" for its row. The reference "07" gives no card
    // although it would parse as 7, because only the plain form of a row number counts.
    const CardCase cases[] = {
        {"lesson whose trade is now a win", card("lesson", "7"),
         R"("badges":["sniper","stop-respecter-bronze"],"trade":{"symbol":"NQ","side":"Long","date":"2025-03-07",)"
         R"("time":"09:35","pnl":40.0,"outcome":"win",)"},
        {"date without a time", card("trade", "8"),
         R"("badges":[],"trade":{"symbol":"NQ","side":"Short","date":"2025-03-06","time":"","pnl":-12.5,)"
         R"("outcome":"loss","setup":"","realizedR":null,"currency":"USD"},"month":"2025-03"})"},
        {"date cut inside a character", card("trade", "9"),
         "\"badges\":[],\"trade\":{\"symbol\":\"NQ\",\"side\":\"Long\",\"date\":\"2025-1\xC3\xA9\",\"time\":\"\","
         "\"pnl\":5.0,\"outcome\":\"win\",\"setup\":\"\",\"realizedR\":null,\"currency\":\"USD\"},\"month\":null}"},
        {"deleted trade", card("trade", "99"), ""},
        {"reference not a plain row number", card("trade", "07"), ""},
    };
    check_cards(cases, badges, rows, days);
}

// Recap cards sum the trades of a day, ISO week or month. The outcome compares the rounded sum
// with the narrowest breakeven band among those trades.
TEST(ShowcaseCardView, period_cards) {
    std::vector<Trade> trades{trade(1, "2024-12-31", 0.3), trade(2, "2025-03-04", 0.30), trade(3, "2025-03-05", 0.20),
                              trade(4, "2025-03-12", 0.004), trade(5, "2025-03-18", -0.2)};
    // Bands are in cents: 1.00 for trade 2, 0.10 for trade 3 and 0 for the rest. Week 10 sums to
    // 0.50, a win against 0.10 that would be a breakeven against 1.00.
    trades[1].breakeven_amount_cents = 100;
    trades[2].breakeven_amount_cents = 10;
    trades[4].breakeven_amount_cents = 0;
    auto rows = trades_by_row(trades);
    auto days = trades_by_day(trades);
    // The second key has the week's reference under the wrong kind, so "sniper" must not appear on
    // the weekly card.
    BadgesMap badges{{{"weekly", "2025-W10"}, {"red-but-ready"}}, {{"trade", "2025-W10"}, {"sniper"}}};
    // March sums 0.30, 0.20, 0.004 and -0.2 to 0.304, shown as 0.3. Week 1 of 2025 starts on 30
    // December but belongs to January, where its Thursday falls. A period without trades still
    // gives a card, with zero trades and no currency, whereas a key that does not read gives none.
    const CardCase cases[] = {
        {"week with the narrowest band 0.10", card("weekly", "2025-W10"),
         R"("badges":["red-but-ready"],"recap":{"label":"Week 10 · 3–9 Mar 2025","start":"2025-03-03",)"
         R"("end":"2025-03-09","pnl":0.5,"outcome":"win","trades":2,"currency":"USD"},"month":"2025-03"})"},
        {"gain of 0.30 within a band of 1.00", card("daily", "2025-03-04"), R"("pnl":0.3,"outcome":"breakeven")"},
        {"gain of 0.004", card("daily", "2025-03-12"),
         R"("badges":[],"recap":{"label":"Wed 12 Mar 2025","start":"2025-03-12","end":"2025-03-12","pnl":0.0,)"
         R"("outcome":"breakeven","trades":1,"currency":"USD"},"month":"2025-03"})"},
        {"day whose trades are gone", card("daily", "2025-03-11"),
         R"("badges":[],"recap":{"label":"Tue 11 Mar 2025","start":"2025-03-11","end":"2025-03-11","pnl":0.0,)"
         R"("outcome":"breakeven","trades":0,"currency":""},"month":"2025-03"})"},
        {"loss of 0.20 against band 0", card("daily", "2025-03-18"), R"("outcome":"loss","trades":1,"currency":"USD"},"month":"2025-03"})"},
        {"week whose Thursday is in January", card("weekly", "2025-W01"),
         R"("start":"2024-12-30","end":"2025-01-05","pnl":0.3,"outcome":"win","trades":1,"currency":"USD"},"month":"2025-01"})"},
        {"first week of 2024", card("weekly", "2024-W01"), R"("trades":0,"currency":""},"month":"2024-01"})"},
        {"month", card("monthly", "2025-03"),
         R"("recap":{"label":"March 2025","start":"2025-03-01","end":"2025-03-31","pnl":0.3,"outcome":"win",)"
         R"("trades":4,"currency":"USD"},"month":"2025-03"})"},
        {"month 13", card("monthly", "2025-13"), ""},
        {"loose daily key", card("daily", "2025-3-7"), ""},
        {"unknown kind", card("yearly", "2025"), ""},
    };
    check_cards(cases, badges, rows, days);
}

// Trades 1 and 2 followed the plan, trade 3 did not and has a mistake, and trade 4 has no journal
// entry. Each expected figure follows from these four.
TEST(ShowcaseCardView, process_figures_compare_with_the_period_before) {
    std::vector<Trade> trades{journalled(trade(1, "2025-03-05", 10), "yes"),
                              journalled(trade(2, "2025-03-10", 10), "yes"),
                              journalled(trade(3, "2025-03-11", -10), "no", {"fomo"}),
                              trade(4, "2025-03-12", 5)};
    auto rows = trades_by_row(trades);
    auto days = trades_by_day(trades);
    // Builds a card in the "process" style and returns just that block as text. "month" must stay
    // the last key even with the extra block present.
    auto process = [&](const char* kind, const char* key) {
        auto view = card_to_json(card(kind, key, "process"), {}, rows, days, {}, {}, {});
        EXPECT_TRUE(view) << key;
        EXPECT_EQ(keys(*view).back(), "month") << key;
        return view ? (*view)["process"].dump() : std::string();
    };
    // One trade that kept the plan scores 5.0 and 100. No trades lie in the week before, so there
    // is no change to state.
    EXPECT_EQ(process("weekly", "2025-W10"),
              R"({"journalStreak":1,"execution":5.0,"discipline":100,"disciplineChange":null})");
    // Trades 2 and 3 score 5 and 1, mean 3.0, and one of two kept the plan, so 50 against 100 the
    // week before gives -50. Trade 4 is left out of both figures but ends the streak.
    EXPECT_EQ(process("weekly", "2025-W11"),
              R"({"journalStreak":0,"execution":3.0,"discipline":50,"disciplineChange":-50})");
    // Without trades of its own a period has no discipline, so the change is null too, even though
    // the week before has a figure.
    EXPECT_EQ(process("weekly", "2025-W12"),
              R"({"journalStreak":0,"execution":null,"discipline":null,"disciplineChange":null})");
    // The streak of 3 counts 5, 10 and 11 March: days without trades between them do not break it.
    EXPECT_EQ(process("daily", "2025-03-11"),
              R"({"journalStreak":3,"execution":1.0,"discipline":0,"disciplineChange":-100})")
        << "a daily card is compared with its month up to the day before";
    EXPECT_EQ(process("monthly", "2025-04"),
              R"({"journalStreak":0,"execution":null,"discipline":null,"disciplineChange":null})");
    auto plain = card_to_json(card("weekly", "2025-W11", "Process"), {}, rows, days, {}, {}, {});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->contains("process")) << "the style is compared exactly";
}
