/*
 * Loads and saves a day's journal, saves the journal answers of one trade, and sums up scores and
 * P&L over a chosen set of trades. A day's notes can sit in two tables, its journal row and its
 * daily recap, and where both exist the recap's text wins. Loading merges the two by date, and
 * saving follows the same rule: notes go to the recap when the day has one and otherwise to the
 * journal row, while the emotional state goes to the journal row either way.
 */
#include <algorithm>
#include <cmath>
#include <map>

#include "quillmark/numbers.h"
#include "quillmark/control_characters.h"
#include "quillmark/dates.h"
#include "quillmark/journal.h"
#include "quillmark/recaps.h"
#include "quillmark/settings.h"
#include "quillmark/text.h"
#include "quillmark/trade_scores.h"
#include "quillmark/trades.h"
#include "recaps/answers.h"

namespace quillmark {

namespace {

Json success_reply() {
    Json reply = Json::object();
    reply["success"] = true;
    return reply;
}

// "YYYY-MM-DD" of a real date, in exactly that form (no sign, no one-digit field, nothing around it).
bool is_canonical_date(std::string_view text) {
    // Formatting the parsed date back and comparing it rejects a looser spelling such as 2024-3-5.
    // The exact form matters because the text itself is the key of the row.
    auto date = parse_date(text);
    return date && format_date(*date) == text;
}

// A daily recap that nobody has written into yet takes today as the date it was written.
Result<bool> recap_first_written_now(Database& db, std::string_view date_key, const std::string& new_notes) {
    // Stays false when the day has no daily recap, since the callback then never runs.
    bool first = false;
    QM_TRY(db.query("SELECT rating,went_well,improve,focus,notes,written FROM recaps "
                    "WHERE period='daily' AND period_key=?1",
                    {date_key}, [&](const Row& row) -> Status {
                        // Every answer must still be blank and the new notes not empty; stored
                        // notes of nothing but white space count as blank.
                        first = row.is_null(5) && !new_notes.empty() && row.is_null(0) && row.text_view(1).empty() &&
                                row.text_view(2).empty() && row.text_view(3).empty() &&
                                trim_unicode(row.text_view(4)).empty();
                        return {};
                    }));
    return first;
}

}  // namespace

Json journal_day_to_json(const JournalDay& day) {
    Json object = Json::object();
    object["date"] = day.date;
    object["dailyNotes"] = day.daily_notes;
    object["emotionalState"] = day.emotional_state;
    return object;
}

Result<std::vector<JournalDay>> load_journal_days(Database& db) {
    std::vector<JournalDay> days;
    QM_TRY(db.query("SELECT date,daily_notes,emotional_state FROM journal ORDER BY date", {}, [&](const Row& row) -> Status {
        days.push_back({row.get_text(0), row.get_text(1), row.get_text(2)});
        return {};
    }));
    return days;
}

// A day with journal notes "a", state "calm" and recap notes "b" comes out as "b" with "calm". A
// day with a recap alone gets an empty state. The map returns the days in date order.
Result<std::vector<JournalDay>> load_journal(Database& db) {
    QM_TRY_ASSIGN(rows, load_journal_days(db));
    std::map<std::string, JournalDay> days;
    for (auto& day : rows) {
        // The key is copied first because the day, its date included, is moved into the map.
        std::string key = day.date;
        days.insert_or_assign(std::move(key), std::move(day));
    }
    QM_TRY_ASSIGN(recaps, read_recaps(db));
    for (const Recap& recap : recaps) {
        if (recap.period != "daily") continue;
        auto [it, added] = days.try_emplace(recap.period_key, JournalDay{recap.period_key, recap.notes, ""});
        // Empty recap notes replace the journal's text too, so the recap decides whenever it
        // exists.
        if (!added) it->second.daily_notes = recap.notes;
    }
    std::vector<JournalDay> merged;
    merged.reserve(days.size());
    for (auto& [key, day] : days) merged.push_back(std::move(day));
    return merged;
}

Result<Json> read_journal(Database& db) {
    QM_TRY_ASSIGN(days, load_journal(db));
    Json list = Json::array();
    for (const auto& day : days) list.push_back(journal_day_to_json(day));
    return list;
}

Status check_daily_journal(std::string_view date_key, std::string_view daily_notes, std::string_view emotional_state) {
    if (!is_canonical_date(date_key)) return validation_error("A valid local YYYY-MM-DD date is required");
    // The notes may end up in a recap, so they must pass the check for recap answers.
    QM_TRY(check_recap_answer(daily_notes));
    if (holds_control_beyond_line_breaks(emotional_state))
        return validation_error("Emotional states cannot hold control characters");
    return {};
}

Result<Json> save_daily_journal(Database& db, std::string_view date_key, const std::string& daily_notes,
                                const std::string& emotional_state) {
    QM_TRY(check_daily_journal(date_key, daily_notes, emotional_state));
    // The lookup and the writes share one transaction, so notes and state are committed together;
    // a failed step returns before the commit.
    QM_TRY_ASSIGN(tx, Transaction::begin(db));
    QM_TRY_ASSIGN(has_recap, db.query_int("SELECT 1 FROM recaps WHERE period='daily' AND period_key=?1", {date_key}));
    if (has_recap) {
        // Must run before the update below, which overwrites the stored notes this test looks at.
        QM_TRY_ASSIGN(first_written, recap_first_written_now(db, date_key, daily_notes));
        // The written date is the machine's local day, while the updated stamp is UTC.
        QM_TRY(db.execute("UPDATE recaps SET written=CASE WHEN ?4 THEN date('now','localtime') ELSE written END,"
                          "notes=?2,updated=?3 WHERE period='daily' AND period_key=?1",
                          {date_key, daily_notes, utc_now_rfc3339(), first_written}));
        // On conflict just the state changes. Older notes in the journal row stay there, hidden
        // behind the recap's text when loaded.
        QM_TRY(db.execute("INSERT INTO journal VALUES (?1,'',?2) "
                          "ON CONFLICT(date) DO UPDATE SET emotional_state=excluded.emotional_state",
                          {date_key, emotional_state}));
    } else {
        QM_TRY(db.execute("INSERT INTO journal VALUES (?1,?2,?3) ON CONFLICT(date) DO UPDATE SET "
                          "daily_notes=excluded.daily_notes,emotional_state=excluded.emotional_state",
                          {date_key, daily_notes, emotional_state}));
    }
    QM_TRY(tx.commit());
    return success_reply();
}

// Passes a single row to the shared trade update, together with the list of keys a journal save
// may change. That list is built once, on the first call.
Result<Json> save_trade_journal(Database& db, std::int64_t row_index, const Json& data) {
    static const std::vector<std::string_view> allowed(TRADE_JOURNAL_KEYS.begin(), TRADE_JOURNAL_KEYS.end());
    QM_TRY(apply_trade_changes(db, {row_index}, data, allowed));
    return success_reply();
}

Result<Json> quiz_summary(Database& db, const std::vector<std::int64_t>& row_indices) {
    QM_TRY_ASSIGN(settings, load_settings(db));
    QM_TRY_ASSIGN(trades, load_trades_by_row(db, row_indices, settings));
    double tilt = 0, discipline = 0, overall = 0;
    MoneySum total_pnl;
    std::int64_t chosen = 0, unresolved = 0;
    for (const Trade& trade : trades) {
        ++chosen;
        TradeScores scores = trade_scores(trade);
        tilt += scores.tilt_score;
        discipline += scores.discipline_score;
        overall += scores.overall_score;
        // A trade without a resolved P&L adds nothing to the total and is counted as unresolved,
        // yet its scores still enter the averages.
        if (auto pnl = resolved_trade_pnl(trade)) total_pnl += *pnl;
        else ++unresolved;
    }
    // Scores of 70 and 75 average 72.5 and round to 73, as std::round takes halves away from zero.
    // With no trades the result is 0 rather than a division by zero.
    auto average = [&](double sum) { return chosen > 0 ? std::round(sum / static_cast<double>(chosen)) : 0.0; };
    Json scores = Json::object();
    scores["tiltScore"] = average(tilt);
    scores["disciplineScore"] = average(discipline);
    scores["overallScore"] = average(overall);
    Json reply = Json::object();
    reply["scores"] = std::move(scores);
    reply["totalPnl"] = finite_or_null(total_pnl.value());
    reply["unresolved"] = unresolved;
    return reply;
}

}  // namespace quillmark
