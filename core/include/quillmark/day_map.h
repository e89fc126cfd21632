#pragma once
// Trades grouped by trading day, and the small per-period readings that recap cards, achievements and
// showcase cards share.
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmark/dates.h"
#include "quillmark/json.h"
#include "quillmark/periods.h"
#include "quillmark/trade.h"

namespace quillmark {

// Date -> that day's trades by entry time text (the date text without one), then row index.
using DayMap = std::map<NaiveDate, std::vector<const Trade*>>;

// A trade's day: `day`, else the first 10 characters of its entry time or date; none unless a date.
std::optional<NaiveDate> trade_day_of(const Trade& trade);
// Every trade whose day reads as a date, grouped by it; the map points into `trades`.
DayMap trades_by_day(const std::vector<Trade>& trades);
// The trades of the dates from `start` to `end`, both included, dates ascending.
std::vector<const Trade*> trades_between(const DayMap& days, NaiveDate start, NaiveDate end);
// The week 7 days earlier, or the whole calendar month before the month of `start`.
PeriodRange previous_period_range(std::string_view period, NaiveDate start, NaiveDate end);
// The mistake tag most trades carry (a tag listed twice counts once), ties to the first tag in byte order.
std::optional<std::pair<std::string, std::int64_t>> top_mistake_tag(const std::vector<const Trade*>& trades);
// Trading days counted back from `date` (or the latest day before it) while every trade has journal content.
std::int64_t journal_streak_days(const DayMap& days, NaiveDate date);
// The mean grade level of the journalled trades with mindset tracking on, one decimal; none without a level.
std::optional<double> average_grade_level(const std::vector<const Trade*>& trades);
// {now, previous, change}: change only when both are present.
Json comparison_json(std::optional<std::int64_t> now, std::optional<std::int64_t> previous);

}  // namespace quillmark
