#pragma once
// The journal: notes and an emotional state per day (merged with daily recaps), each trade's journal
// answers, and the quiz summary.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/db.h"
#include "quillmark/error.h"
#include "quillmark/json.h"

namespace quillmark {

struct JournalDay {
    std::string date;  // "YYYY-MM-DD" as saved
    std::string daily_notes;
    std::string emotional_state;
};
// {date, dailyNotes, emotionalState}
Json journal_day_to_json(const JournalDay& day);

// Every row of table `journal`, by date.
Result<std::vector<JournalDay>> load_journal_days(Database& db);
// The journal days by date, where a daily recap's notes stand for the day's notes and a date with
// only a daily recap is a day with an empty emotional state.
Result<std::vector<JournalDay>> load_journal(Database& db);

// The trade fields save_trade_journal may change.
inline constexpr std::array<std::string_view, 19> TRADE_JOURNAL_KEYS{
    "setup",      "notes",         "thesis",      "entryThesis", "exitThesis",    "execution",       "emotionalState",
    "entryQuality", "exitQuality", "riskFollowed", "confluences", "planFollowed", "mistakes",        "mindset",
    "initialStop", "target",       "exitReason",  "context",     "outcomeOverride"};

// read_journal: the JSON array of load_journal
Result<Json> read_journal(Database& db);
// The checks save_daily_journal makes of its arguments before it touches the database, in its order;
// cheap enough to make before the command waits its turn.
Status check_daily_journal(std::string_view date_key, std::string_view daily_notes, std::string_view emotional_state);
// save_daily_journal(dateKey, dailyNotes, emotionalState): {"success": true}
Result<Json> save_daily_journal(Database& db, std::string_view date_key, const std::string& daily_notes,
                                const std::string& emotional_state);
// save_trade_journal(rowIndex, data): {"success": true}
Result<Json> save_trade_journal(Database& db, std::int64_t row_index, const Json& data);
// quiz_summary(rowIndices): {scores: {tiltScore, disciplineScore, overallScore}, totalPnl, unresolved}
Result<Json> quiz_summary(Database& db, const std::vector<std::int64_t>& row_indices);

}  // namespace quillmark
