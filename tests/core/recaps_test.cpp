/*
 * Checks how recaps are validated, stored, listed and summarised, using tables of cases and a test
 * database that each storage test opens for itself. A recap passes from a period key through the
 * upsert's checks into the store, where the day's journal entry is kept in step with it, and comes
 * back through reads, lists and removals. The storage tests are sequences: each save depends on
 * what the earlier ones left behind, so their steps cannot be reordered. The pure helpers for
 * snippets, answer lines and focus are tested on values built in memory.
 */
#include <gtest/gtest.h>

#include "quillmark/settings.h"
#include "quillmark/journal.h"
#include "quillmark/periods.h"
#include "quillmark/recaps.h"
#include "quillmark/trades.h"
#include "trades_fixture.h"

using namespace quillmark;
using quillmark::testing::TradeDb;

namespace {

// The date handed to saves as the current day, which becomes a recap's written date. Keys later
// than this are still accepted, as the list test shows with May recaps.
const NaiveDate TODAY = *parse_date("2024-03-10");

// Sets nothing but the period and key, so unless a test adds text the recap has no content.
Recap recap(const char* period, const char* key) {
    Recap r;
    r.period = period;
    r.period_key = key;
    return r;
}

// Folds a range or its error message into one string, so a single expected column serves valid and
// invalid keys.
std::string range_text(const Result<PeriodRange>& range) {
    if (!range) return range.error().display();
    return format_date(range->start) + ".." + format_date(range->end);
}

}  // namespace

TEST(PeriodKeys, ranges_and_messages) {
    struct Case {
        const char* period;
        const char* key;
        const char* expected;
    };
    // 2020 has a week 53 and 2021 does not, so the same number is valid in one year alone. Week 1
    // of 2025 begins in December 2024. Numbers must have their exact width, hence W5 and W005 both
    // fail. The period name is checked before the key and is case-sensitive, so a nonsense key
    // under "yearly" gets the period message.
    const Case cases[] = {
        {"weekly", "2020-W53", "2020-12-28..2021-01-03"},
        {"weekly", "2021-W53", "Invalid weekly period: 2021-W53"},
        {"weekly", "2025-W01", "2024-12-30..2025-01-05"},
        {"weekly", "2024-W5", "Invalid weekly period: 2024-W5"},
        {"weekly", "2024-W005", "Invalid weekly period: 2024-W005"},
        {"weekly", "2024-W00", "Invalid weekly period: 2024-W00"},
        {"monthly", "2024-02", "2024-02-01..2024-02-29"},
        {"monthly", "2024-13", "Invalid monthly period: 2024-13"},
        {"monthly", "2024-2", "Invalid monthly period: 2024-2"},
        {"daily", "2024-02-29", "2024-02-29..2024-02-29"},
        {"daily", "2024-02-30", "Invalid daily period: 2024-02-30"},
        {"daily", "2024-3-7", "Invalid daily period: 2024-3-7"},
        {"daily", "+2024-03-07", "Invalid daily period: +2024-03-07"},
        {"Daily", "2024-03-07", "Period must be daily, weekly or monthly"},
        {"yearly", "nonsense", "Period must be daily, weekly or monthly"},
    };
    for (const auto& c : cases) EXPECT_EQ(range_text(parse_period_key(c.period, c.key)), c.expected) << c.key;
}

TEST(RecapStore, refusals_come_in_order_and_store_nothing) {
    TradeDb store;
    // 5000 letters and one emoji make 5001 characters, one over the limit.
    std::string astral(5000, 'a');
    astral += "\U0001F600";
    struct Case {
        Recap recap;
        const char* message;
    };
    std::vector<Case> cases;
    // Takes the recap by value, so the shared variable can be changed for the next case without
    // touching the stored ones.
    auto add = [&](Recap r, const char* message) { cases.push_back({std::move(r), message}); };
    // A weekly recap with rating 9 breaks two rules and must report the range. Once the rating is
    // 3, the rule that ratings are daily shows.
    Recap r = recap("weekly", "2024-W10");
    r.rating = 9;
    add(r, "Rating must be from 1 to 5");
    r.rating = 3;
    add(r, "Ratings apply to daily recaps");
    r = recap("daily", "2024-03-08");
    r.rating = 0;
    add(r, "Rating must be from 1 to 5");
    // The key is unpadded and the rating out of range; the key is reported, so it is checked
    // first.
    r = recap("daily", "2024-3-8");
    r.rating = 9;
    add(r, "Invalid daily period: 2024-3-8");
    r = recap("daily", "2024-03-08");
    r.focus_check = "Yes";
    add(r, "Focus answer must be yes, partly or no");
    r = recap("monthly", "2024-03");
    r.focus_check = "yes";
    add(r, "Focus answers apply to daily recaps");
    // Runs the same three refusals on each text field through a pointer to member, so a field left
    // out of the checks would fail here.
    for (std::string Recap::*text : {&Recap::went_well, &Recap::improve, &Recap::focus, &Recap::notes}) {
        r = recap("daily", "2024-03-08");
        r.*text = astral;
        add(r, "Recap fields are limited to 5000 characters");
        // The explicit length keeps the trailing NUL; built from the literal alone, the string
        // would stop at "calm" and be valid.
        r.*text = std::string("calm\0", 5);
        add(r, "Recap fields cannot hold control characters");
        r.*text = "line\x1b[2J";
        add(r, "Recap fields cannot hold control characters");
    }
    for (const auto& c : cases) {
        auto saved = upsert_recap(store.db(), c.recap, TODAY);
        ASSERT_FALSE(saved) << c.message;
        EXPECT_EQ(saved.error().display(), c.message);
    }
    // Comes after all refusals on the same store, proving that none of them left a row behind.
    EXPECT_TRUE(read_recaps(store.db())->empty());
    r = recap("weekly", "2024-W10");
    // An empty answer means no answer, so it is accepted on a weekly recap where "yes" would be
    // refused.
    r.focus_check = "";
    // Exactly 5000 characters but 5003 bytes in UTF-8, so the limit has to count characters. Tabs
    // and line breaks in the notes below are the control characters that are allowed.
    r.went_well = std::string(4999, 'a') + "\U0001F600";
    r.notes = "Waited\tfor the open\r\nthen sized down\n";
    EXPECT_TRUE(upsert_recap(store.db(), r, TODAY));
}

TEST(RecapStore, written_is_stamped_once_and_focus_answers_stay_unless_given) {
    TradeDb store;
    // Saving is what closes a recap: an empty one gets its written date and counts as closed
    // without having content.
    auto empty = upsert_recap(store.db(), recap("daily", "2024-03-08"), TODAY);
    ASSERT_TRUE(empty) << empty.error().display();
    EXPECT_EQ(empty->written, "2024-03-10");
    EXPECT_TRUE(is_closed(*empty));
    EXPECT_FALSE(recap_has_content(*empty));

    Recap answered = recap("daily", "2024-03-08");
    answered.went_well = "Waited";
    answered.focus_check = "partly";
    answered.legacy = true;
    // Saved two days later, yet the first written date stays. The legacy flag sent by the caller
    // is not stored.
    auto saved = upsert_recap(store.db(), answered, *parse_date("2024-03-12"));
    EXPECT_EQ(saved->written, "2024-03-10");
    EXPECT_EQ(saved->focus_check, "partly");
    EXPECT_FALSE(saved->legacy);
    // An unset answer keeps the stored one, while an empty string clears it. Callers depend on
    // that difference to save other fields without losing the answer.
    answered.focus_check.reset();
    EXPECT_EQ(upsert_recap(store.db(), answered, TODAY)->focus_check, "partly");
    answered.focus_check = "";
    EXPECT_EQ(dump_json(recap_to_json(*upsert_recap(store.db(), answered, TODAY))).find("\"focusCheck\":null") !=
                  std::string::npos,
              true);

    // A recap with content keeps a missing written date.
    ASSERT_TRUE(store.db().execute("UPDATE recaps SET written=NULL"));
    EXPECT_FALSE(upsert_recap(store.db(), answered, TODAY)->written);
}

TEST(RecapStore, a_first_daily_recap_with_blank_notes_keeps_the_day_note_and_removal_clears_the_day) {
    TradeDb store;
    // The day note must exist before the first recap is saved, since that first save is the one
    // that takes it over.
    ASSERT_TRUE(save_daily_journal(store.db(), "2024-03-08", "Patient all day", "calm"));
    Recap blank = recap("daily", "2024-03-08");
    // Blank means whitespace too, not just an empty string.
    blank.notes = " \n";
    EXPECT_EQ(upsert_recap(store.db(), blank, TODAY)->notes, "Patient all day");
    EXPECT_EQ(load_journal(store.db())->at(0).daily_notes, "Patient all day");
    // Later saves store the notes as given.
    EXPECT_EQ(upsert_recap(store.db(), blank, TODAY)->notes, " \n");

    ASSERT_TRUE(upsert_recap(store.db(), recap("weekly", "2024-W10"), TODAY));
    // Removing a weekly recap must not touch the journal of the days inside it.
    ASSERT_TRUE(remove_recap(store.db(), "weekly", "2024-W10"));
    EXPECT_EQ(load_journal(store.db())->at(0).emotional_state, "calm");
    ASSERT_TRUE(remove_recap(store.db(), "daily", "2024-03-08"));
    // Removing a recap that does not exist also succeeds.
    ASSERT_TRUE(remove_recap(store.db(), "daily", "2024-03-09"));
    EXPECT_TRUE(read_recaps(store.db())->empty());
    auto days = load_journal_days(store.db()).value();
    // The day's row survives the removal with its note and mood emptied.
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].daily_notes, "");
    EXPECT_EQ(days[0].emotional_state, "");
}

TEST(RecapStore, decoding_refuses_wrong_kinds) {
    struct Case {
        const char* json;
        const char* message;  // null when it decodes
    };
    // Null is accepted for the rating but not for the notes, and unknown members are ignored. 256
    // is the first integer too large for an unsigned byte.
    const Case cases[] = {
        {R"({"period":"daily","rating":null,"unknown":1})", nullptr},
        {R"({"notes":null})", "Invalid data: invalid type: null, expected a string"},
        {R"({"rating":256})", "Invalid data: invalid value: integer `256`, expected u8"},
        {R"({"rating":-1})", "Invalid data: invalid value: integer `-1`, expected u8"},
        {R"({"rating":2.5})", "Invalid data: invalid type: floating point `2.5`, expected u8"},
        {R"({"legacy":"yes"})", "Invalid data: invalid type: string \"yes\", expected a boolean"},
        {R"({"focusCheck":1})", "Invalid data: invalid type: integer `1`, expected a string"},
    };
    for (const auto& c : cases) {
        auto decoded = decode_recap(Json::parse(c.json));
        EXPECT_EQ(decoded.has_value(), c.message == nullptr) << c.json;
        // The error may be read only when decoding failed, so a case that decodes unexpectedly is
        // caught by the line above instead.
        if (c.message && !decoded) EXPECT_EQ(decoded.error().display(), c.message) << c.json;
    }
}

TEST(RecapList, lists_closed_recaps_newest_first_filtered_searched_and_paged) {
    TradeDb store;
    auto query = [&](RecapListQuery q) {
        auto reply = list_recaps(store.db(), q);
        EXPECT_TRUE(reply) << reply.error().display();
        return reply.value_or(Json());
    };
    // The offset is echoed back even when it lies beyond the end of the list.
    EXPECT_EQ(dump_json(query({std::nullopt, std::nullopt, 4, std::nullopt})),
              R"({"rows":[],"total":0,"offset":4,"hasMore":false})");

    Trade trade = quillmark::testing::sample_trade();
    trade.date = trade.entry_time = "2024-05-05 10:00:00";
    store.add(trade);
    auto save = [&](const char* period, const char* key, const char* notes) {
        Recap r = recap(period, key);
        r.notes = notes;
        // A failed assertion returns from this lambda alone, so the test goes on to the list
        // checks.
        ASSERT_TRUE(upsert_recap(store.db(), r, TODAY));
    };
    save("daily", "2024-05-05", "Sunday\r\n\n  second line");
    save("weekly", "2024-W18", "Week to 5 May");
    save("monthly", "2024-05", "May");
    save("daily", "2024-04-30", "Calm start");
    // This row has neither content nor a written date, so it is not closed and must stay out of
    // the total of five.
    ASSERT_TRUE(store.db().execute("INSERT INTO recaps(period,period_key,updated) VALUES ('daily','2024-04-29','t')"));
    // A day with just a journal entry is listed as well, marked as legacy.
    ASSERT_TRUE(save_daily_journal(store.db(), "2024-04-01", "Quiet day", "calm"));

    Json all = query({});
    std::string order;
    for (const auto& row : all["rows"]) order += row["periodKey"].get<std::string>() + "(" + row["month"].get<std::string>() + ") ";
    // Order follows the end of each period, newest first: May ends on the 31st, while week 18 and
    // the Sunday both end on 5 May, with the week placed before the day.
    EXPECT_EQ(order, "2024-05(2024-05) 2024-W18(2024-05) 2024-05-05(2024-05) 2024-04-30(2024-04) 2024-04-01(2024-04) ");
    EXPECT_EQ(all["total"], 5);
    EXPECT_EQ(all["rows"][2]["snippet"], "Sunday\n  second line");
    EXPECT_EQ(all["rows"][2]["netPnl"], 40.0);
    EXPECT_EQ(all["rows"][0]["trades"], 1);
    EXPECT_EQ(all["rows"][3]["trades"], 0);
    EXPECT_TRUE(all["rows"][4]["legacy"]);

    // The search ignores case and outer spaces. It finds "Calm start" and also 1 April, whose note
    // lacks the word but whose mood is "calm".
    Json calm = query({std::string("all"), std::string("  CALM "), 0, std::nullopt});
    EXPECT_EQ(calm["total"], 2);
    // A limit of 0 still returns one row. Of the three daily rows, offset 1 gives the middle one
    // and leaves one more.
    Json page = query({std::string("daily"), std::nullopt, 1, 0});
    EXPECT_EQ(dump_json(page["rows"][0]["periodKey"]), "\"2024-04-30\"");
    EXPECT_EQ(page["rows"].size(), 1u);
    EXPECT_TRUE(page["hasMore"]);
    EXPECT_EQ(list_recaps(store.db(), {std::string("Weekly"), std::nullopt, 0, std::nullopt}).error().display(),
              "Period must be daily, weekly or monthly");
}

TEST(RecapList, snippets_keep_non_blank_lines_up_to_200_characters) {
    std::string long_line(250, 'x');
    std::string with_space = std::string(198, 'y') + "  tail";
    // Exactly 200 characters pass unchanged, while 250 become 199 plus the ellipsis, 200 in all.
    // In the last case the cut at 199 ends on a space, which is trimmed before the ellipsis is
    // added.
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\n\n \t\nb\n", "a\nb"},
        {std::string(200, 'z'), std::string(200, 'z')},
        {long_line, std::string(199, 'x') + "\u2026"},
        {with_space, std::string(198, 'y') + "\u2026"},
    };
    for (const auto& [text, snippet] : cases) EXPECT_EQ(recap_snippet(text), snippet) << text.substr(0, 20);
}

// Two equal best trades resolve to the later one and two equal worst trades to the earlier one,
// which is why the row indexes are kept when the trades are added.
TEST(PeriodSummary, counts_rates_and_picks_ties) {
    TradeDb store;
    auto add = [&](double net, std::vector<std::string> mistakes, const char* day = "2024-03-05 09:31:00") {
        Trade trade = quillmark::testing::sample_trade();
        trade.date = trade.entry_time = day;
        trade.net_pnl = net;
        trade.mistakes = std::move(mistakes);
        return store.add(trade);
    };
    add(120, {"oversized"});
    std::int64_t later_best = add(120, {"chased-entry", "oversized"});
    std::int64_t first_worst = add(-50, {"chased-entry"});
    add(-50, {});
    add(0, {"c-gone"});
    // Lies a day past the range, so it must not reach the count of five.
    add(10, {}, "2024-03-07 09:00:00");
    auto trades = load_trades(store.db(), load_settings(store.db()).value()).value();
    TradeDayIndex days(trades);
    Json summary = period_summary(days.in_range(*parse_date("2024-03-05"), *parse_date("2024-03-06")), {}, {});
    EXPECT_EQ(summary["trades"], 5);
    // Two wins and two losses give 50; the breakeven trade is left out of the division, which
    // would otherwise yield 40.
    EXPECT_EQ(summary["winRate"], 50.0);
    EXPECT_EQ(summary["breakeven"], 1);
    EXPECT_EQ(summary["best"]["rowIndex"], later_best);
    EXPECT_EQ(summary["worst"]["rowIndex"], first_worst);
    // Both tags occur twice in the range. With no labels passed in, the tag itself serves as the
    // label.
    EXPECT_EQ(dump_json(summary["topMistake"]), R"({"id":"chased-entry","label":"chased-entry","count":2})");
    EXPECT_EQ(dump_json(period_summary({}, {}, {})),
              R"({"netPnl":-0.0,"trades":0,"resolved":0,"unresolved":0,"wins":0,"losses":0,"breakeven":0,)"
              R"("winRate":null,"best":null,"worst":null,"topMistake":null,"currency":""})");
}

TEST(RecapAnswers, previous_focus_lines_and_repeats) {
    auto daily = [](const char* key, const char* focus) {
        Recap r = recap("daily", key);
        r.focus = focus;
        return r;
    };
    std::vector<Recap> friday_only{daily("2024-03-07", "old"), daily("2024-03-08", " Wait for the open ")};
    std::vector<Recap> with_sunday = friday_only;
    // Sunday's recap has a blank focus but is still the latest one before Monday, so it hides
    // Friday's focus instead of letting the search go further back.
    with_sunday.push_back(daily("2024-03-10", " "));
    EXPECT_EQ(dump_json(previous_day_focus(friday_only, "2024-03-11", false)), R"({"from":"2024-03-08","text":"Wait for the open"})");
    EXPECT_EQ(previous_day_focus(with_sunday, "2024-03-11", false), nullptr);
    // With weekend goals on, the previous day is Sunday itself, which has no recap here.
    EXPECT_EQ(previous_day_focus(friday_only, "2024-03-11", true), nullptr);
    EXPECT_EQ(previous_day_focus(friday_only, "2024-3-11", false), nullptr);

    EXPECT_EQ(answer_lines("one\r\n\r\n  two  \r\n"), (std::vector<std::string>{"one", "two"}));

    Recap a = recap("daily", "2024-03-01"), b = a, c = a, d = a;
    a.went_well = "Patience\nPatience\nSizing";
    b.went_well = "patience ";
    c.went_well = "PATIENCE\nsizing";
    d.went_well = "Only once";
    // Lines count once per recap and ignore case and outer spaces: "Patience" is in three recaps
    // although the first holds it twice. The first spelling is shown, and a line found in one
    // recap is dropped.
    EXPECT_EQ(dump_json(repeated_lines({&a, &b, &c, &d}, &Recap::went_well)),
              R"([{"text":"Patience","count":3},{"text":"Sizing","count":2}])");
}
