#pragma once
// Recaps: the trader's written review of a day, an ISO week or a month, in table `recaps`.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quillmark/dates.h"
#include "quillmark/db.h"
#include "quillmark/error.h"
#include "quillmark/json.h"

namespace quillmark {

struct Recap {
    std::string period;      // "daily", "weekly" or "monthly"
    std::string period_key;  // "2024-03-05", "2024-W10" or "2024-03"
    std::optional<std::int64_t> rating;  // 1..5, daily only
    std::string went_well;
    std::string improve;
    std::string focus;
    std::string notes;  // for a daily recap also the day's journal note
    std::optional<std::string> focus_check;  // "yes", "partly", "no"; none when unanswered
    std::string updated;  // UTC, RFC 3339 with "+00:00"
    std::optional<std::string> written;  // local date of the first save
    bool legacy = false;  // made in memory from a journal day, never stored
    std::string legacy_emotional_state;
};

// {period, periodKey, rating, wentWell, improve, focus, notes, focusCheck, updated, written, legacy,
// legacyEmotionalState}
Json recap_to_json(const Recap& recap);
// Every stored recap, by period then key (text order).
Result<std::vector<Recap>> read_recaps(Database& db);

// A rating, or an answer with text other than white space.
bool recap_has_content(const Recap& recap);
// Has content, or has been written (a recap saved empty is closed).
bool is_closed(const Recap& recap);

// The `recap` argument of save_recap: every member optional; texts must be strings, `rating` an integer
// from 0 to 255 or null, `focusCheck` and `written` strings or null, `legacy` a boolean.
Result<Recap> decode_recap(const Json& value);
// Checks, stamps and stores one recap; `today` is the local calendar date. Answers the stored record.
Result<Recap> upsert_recap(Database& db, const Recap& recap, NaiveDate today);
// Removes a recap; a daily one also empties that date's journal row. Succeeds when none is stored.
Status remove_recap(Database& db, std::string_view period, std::string_view period_key);

// save_recap(recap): {"success": true, "recap": the stored record}
Result<Json> save_recap(Database& db, const Recap& recap, NaiveDate today);
// delete_recap(period, periodKey): {"success": true}
Result<Json> delete_recap(Database& db, std::string_view period, std::string_view period_key);

}  // namespace quillmark
