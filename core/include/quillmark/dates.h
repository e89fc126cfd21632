#pragma once
// Zone-less calendar dates and date-times, the trading day, and period keys and labels.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "quillmark/json.h"

namespace quillmark {

// A calendar date without a zone.
using NaiveDate = std::chrono::sys_days;
// A date and time of day without a zone (a wall-clock reading), to the microsecond.
using NaiveDateTime = std::chrono::sys_time<std::chrono::microseconds>;
// A trading-day start: time of day after midnight.
using TimeOfDay = std::chrono::seconds;

// "YYYY-MM-DD", the whole text, a real calendar date.
std::optional<NaiveDate> parse_date(std::string_view text);
std::string format_date(NaiveDate date);
// "YYYY-MM-DD HH:MM:SS" (fraction only when non-zero is the caller's business; this writes seconds).
std::string format_datetime(NaiveDateTime moment);
// The date and time read by the computer's clock in its local zone.
NaiveDateTime local_now();
NaiveDate local_today();

// The trading day of a moment under a start (none or midnight: the calendar day).
NaiveDate trading_date(NaiveDateTime moment, std::optional<TimeOfDay> start);
// `tradingDayStart` from the settings object ("HH:MM"); none for missing, malformed or 00:00.
std::optional<TimeOfDay> read_trading_day_start(const Json& settings);
// Today's trading day in the computer's local zone.
NaiveDate current_trading_date(const Json& settings);
// Tolerant reader of stored timestamps ("YYYY-MM-DD[ T]HH:MM[:SS[.f]]", a bare date, or a date prefix).
std::optional<NaiveDateTime> parse_datetime_any(std::string_view text);

// First and last date of a period key ("daily" %Y-%m-%d, "weekly" ISO %G-W%V, "monthly" %Y-%m).
std::optional<std::pair<NaiveDate, NaiveDate>> period_range(std::string_view period, std::string_view key);
// The key of the period that holds a date.
std::string period_key(std::string_view period, NaiveDate date);
// "Mon 3 Mar 2025", "Week 10 · 3–9 Mar 2025", "March 2025"; the key itself when unreadable.
std::string period_label(std::string_view period, std::string_view key);

}  // namespace quillmark
