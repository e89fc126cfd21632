/*
 * Judges lateness by comparing a recap's written date with a due date counted from the end of its
 * period; an unreadable key or date is not late.
 */
#include <chrono>

#include "quillmark/periods.h"
#include "quillmark/recaps.h"

namespace quillmark {

std::optional<NaiveDate> recap_due(const Recap& recap) {
    auto range = parse_period_key(recap.period, recap.period_key);
    if (!range) return std::nullopt;
    // A daily recap for 2024-03-08 is due on the 9th, and writing it that day is still on time.
    return range->end + std::chrono::days{recap.period == "daily" ? 1 : 3};
}

bool recap_written_late(const Recap& recap) {
    if (!recap.written) return false;
    auto due = recap_due(recap);
    auto written = parse_date(*recap.written);
    return due && written && *written > *due;
}

}  // namespace quillmark
