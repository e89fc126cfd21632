/*
 * Exercises the daily journal against a fresh database per test: reading days, saving them,
 * scoring chosen trades and editing the journal fields of one trade. Notes of a day can live in
 * the journal table or in a daily recap, and the tests pin which of the two is read and written.
 * Rows are planted with plain SQL where a test needs a state that the save functions would not
 * leave behind, and table contents are compared as text.
 */
#include <gtest/gtest.h>

#include "quillmark/journal.h"
#include "quillmark/trades.h"
#include "trades_fixture.h"

using namespace quillmark;
using quillmark::testing::TradeDb;
using quillmark::testing::sample_trade;

namespace {

// Leaves the written column out, so it starts as NULL, which the save test relies on. A failed
// ASSERT in here ends only this helper, not the calling test.
void add_recap(TradeDb& store, const char* period, const char* key, const char* notes) {
    auto done = store.db().execute("INSERT INTO recaps(period,period_key,notes,updated) VALUES (?1,?2,?3,'t')",
                                   {period, key, notes});
    ASSERT_TRUE(done) << done.error().display();
}

// Ends each column with a bar and each row with a newline, and spells out NULL so that it differs
// from an empty string. EXPECT is used because ASSERT cannot return from a function that yields a
// value.
std::string table_text(TradeDb& store, const char* sql) {
    std::string out;
    auto done = store.db().query(sql, {}, [&](const Row& row) -> Status {
        for (int i = 0; i < row.column_count(); ++i) out += (row.is_null(i) ? "NULL" : row.get_text(i)) + "|";
        out += "\n";
        return {};
    });
    EXPECT_TRUE(done);
    return out;
}

}  // namespace

TEST(JournalDays, daily_recaps_stand_for_the_notes_of_their_day) {
    TradeDb store;
    EXPECT_EQ(dump_json(read_journal(store.db()).value()), "[]");
    // Inserted out of date order, so the expected output also proves the sorting.
    ASSERT_TRUE(store.db().execute("INSERT INTO journal VALUES ('2024-01-10','ten','calm'),('2024-01-05','five',''),"
                                   "('2024-01-07','seven','tilted')"));
    add_recap(store, "daily", "2024-01-07", "");         // empty recap notes hide the row's notes
    add_recap(store, "daily", "2024-01-06", "recap six");  // a recap-only day
    // Weekly and monthly recaps must not show up as days.
    add_recap(store, "weekly", "2024-W01", "week");
    add_recap(store, "monthly", "2024-01", "month");
    EXPECT_EQ(dump_json(read_journal(store.db()).value()),
              R"([{"date":"2024-01-05","dailyNotes":"five","emotionalState":""},)"
              R"({"date":"2024-01-06","dailyNotes":"recap six","emotionalState":""},)"
              R"({"date":"2024-01-07","dailyNotes":"","emotionalState":"tilted"},)"
              R"({"date":"2024-01-10","dailyNotes":"ten","emotionalState":"calm"}])");
}

TEST(JournalDays, save_refuses_bad_dates_and_long_notes_and_writes_nothing) {
    TradeDb store;
    struct Case {
        const char* date;
        std::string notes;
        const char* message;
        // Defaults to a valid state, so that only the rows about emotional states have to give
        // one.
        std::string emotional_state = "calm";
    };
    // The explicit length of 5 keeps the trailing NUL in the string; built from a plain literal,
    // it would stop at "calm" and be valid. 2024-02-30 has the right shape but is no calendar day.
    const Case cases[] = {
        {"2024-02-30", "x", "A valid local YYYY-MM-DD date is required"},
        {"2024-2-03", "x", "A valid local YYYY-MM-DD date is required"},
        {"+024-02-03", "x", "A valid local YYYY-MM-DD date is required"},
        {"2024-02-03 ", "x", "A valid local YYYY-MM-DD date is required"},
        {" 2024-02-03", "x", "A valid local YYYY-MM-DD date is required"},
        {"2024-02-03x", "x", "A valid local YYYY-MM-DD date is required"},
        {"yesterday", "x", "A valid local YYYY-MM-DD date is required"},
        {"2024-02-03", std::string(5001, 'n'), "Recap fields are limited to 5000 characters"},
        {"2024-02-03", std::string("calm\0", 5), "Recap fields cannot hold control characters"},
        {"2024-02-03", "calm\x07", "Recap fields cannot hold control characters"},
        {"2024-02-03", "x", "Emotional states cannot hold control characters", std::string("calm\0", 5)},
        {"2024-02-03", "x", "Emotional states cannot hold control characters", "calm\x1b"},
    };
    for (const auto& c : cases) {
        auto saved = save_daily_journal(store.db(), c.date, c.notes, c.emotional_state);
        ASSERT_FALSE(saved) << c.date;
        EXPECT_EQ(saved.error().display(), c.message) << c.date;
    }
    // One check after the loop covers all refusals, since a single stray write would leave a row.
    EXPECT_EQ(table_text(store, "SELECT * FROM journal"), "");
    std::string limit;
    // Each of these characters takes two bytes in UTF-8, so 10000 bytes are accepted: the limit
    // counts characters, not bytes.
    for (int i = 0; i < 5000; ++i) limit += "\u00e9";
    EXPECT_TRUE(save_daily_journal(store.db(), "2024-02-03", limit, ""));
}

TEST(JournalDays, save_writes_the_row_or_the_daily_recap) {
    TradeDb store;
    ASSERT_TRUE(save_daily_journal(store.db(), "2024-03-01", "first", "calm"));
    ASSERT_TRUE(save_daily_journal(store.db(), "2024-03-01", "second", "tilted"));
    // Saving the same date again replaces its row instead of adding one.
    EXPECT_EQ(table_text(store, "SELECT * FROM journal"), "2024-03-01|second|tilted|\n");

    // An empty recap takes the notes and today's date as written; a later save keeps that date.
    add_recap(store, "daily", "2024-03-02", "");
    ASSERT_TRUE(save_daily_journal(store.db(), "2024-03-02", "", "calm"));
    // Empty notes do not count as writing, so the date stays NULL.
    EXPECT_EQ(table_text(store, "SELECT notes,written FROM recaps WHERE period_key='2024-03-02'"), "|NULL|\n");
    ASSERT_TRUE(save_daily_journal(store.db(), "2024-03-02", "day note", "calm"));
    std::string today = *store.db().query_text("SELECT date('now','localtime')").value();
    EXPECT_EQ(table_text(store, "SELECT notes,written FROM recaps WHERE period_key='2024-03-02'"),
              "day note|" + today + "|\n");
    // Moves the date into the past; otherwise a save that wrongly stamped today again would go
    // unnoticed.
    ASSERT_TRUE(store.db().execute("UPDATE recaps SET written='2020-01-01'"));
    ASSERT_TRUE(save_daily_journal(store.db(), "2024-03-02", "other", "hesitant"));
    EXPECT_EQ(table_text(store, "SELECT notes,written FROM recaps"), "other|2020-01-01|\n");
    // With a recap present the notes go there, and the journal row holds just the emotional state.
    EXPECT_EQ(table_text(store, "SELECT * FROM journal WHERE date='2024-03-02'"), "2024-03-02||hesitant|\n");
}

TEST(JournalDays, quiz_summary_averages_each_chosen_trade_once) {
    TradeDb store;
    auto empty = quiz_summary(store.db(), {});
    // With no trades chosen the averages are zero instead of a division by zero, and stay floats
    // in the JSON.
    EXPECT_EQ(dump_json(*empty),
              R"({"scores":{"tiltScore":0.0,"disciplineScore":0.0,"overallScore":0.0},"totalPnl":0.0,"unresolved":0})");
    Trade unresolved = sample_trade();
    // No net_pnl and a side that is neither long nor short: the trade is counted as unresolved and
    // adds nothing to the total.
    unresolved.net_pnl.reset();
    unresolved.side = "sideways";
    std::int64_t a = store.add(sample_trade());
    std::int64_t b = store.add(unresolved);
    // The repeated id must count once, or the total would be 80 instead of 40, and 999, which
    // matches no stored trade, is skipped without an error.
    auto summary = quiz_summary(store.db(), {a, a, b, 999});
    ASSERT_TRUE(summary) << summary.error().display();
    EXPECT_EQ((*summary)["totalPnl"], 40.0);
    EXPECT_EQ((*summary)["unresolved"], 1);
    EXPECT_TRUE((*summary)["scores"]["overallScore"].is_number_float());
}

TEST(JournalDays, trade_journal_changes_only_journal_keys) {
    TradeDb store;
    std::int64_t row = store.add(sample_trade());
    auto refused = save_trade_journal(store.db(), row, Json::parse(R"({"notes":"n","symbol":"ES"})"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "Field not editable: symbol");
    EXPECT_EQ(save_trade_journal(store.db(), row, Json::array()).error().display(), "Expected a journal object");
    ASSERT_TRUE(save_trade_journal(store.db(), row, Json::parse(R"({"notes":"n","planFollowed":"partly"})")));
    auto trades = select_trades(store.db()).value();
    EXPECT_EQ(trades[0].notes, "n");
    // The refused request asked for ES, so this also shows that it left the symbol untouched.
    EXPECT_EQ(trades[0].symbol, "NQ");
}
