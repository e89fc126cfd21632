#pragma once
// Recaps: the trader's written review of a day, an ISO week or a month, in table `recaps`.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace quillmark
