// The day map and the per-period readings built on it.
#include <algorithm>
#include <map>
#include <set>

#include "quillmark/day_map.h"
#include "quillmark/metrics.h"
#include "quillmark/numbers.h"
#include "quillmark/recap_story.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"

namespace quillmark {
namespace {

// Groups trades by calendar day and derives period readings from the groups: ranges, the top
// mistake, the journal streak and the average grade. The day map holds pointers into the vector
// given to trades_by_day, so that vector must outlive the map and stay unchanged. Range and streak
// lookups rely on the map being ordered by date. Within a day, trades are ordered by entry time,
// or by their date text when no entry time is set.
std::string_view time_text(const Trade& trade) { return trade.entry_time.empty() ? trade.date : trade.entry_time; }

bool all_journalled(const std::vector<const Trade*>& trades) {
    return std::ranges::all_of(trades, [](const Trade* t) { return trade_has_journal(*t); });
}

}  // namespace

std::optional<NaiveDate> trade_day_of(const Trade& trade) {
    return parse_date(trade_day_key(trade));
}

// Trades whose day cannot be parsed are left out, so no reading built on the map sees them.
DayMap trades_by_day(const std::vector<Trade>& trades) {
    DayMap days;
    for (const auto& trade : trades)
        if (auto day = trade_day_of(trade)) days[*day].push_back(&trade);
    for (auto& [day, list] : days)
        std::ranges::stable_sort(list, [](const Trade* a, const Trade* b) {
            // The times are compared as text, and equal ones fall back on the row index, which
            // keeps the order independent of the input's.
            auto ta = time_text(*a), tb = time_text(*b);
            return ta != tb ? ta < tb : a->row_index < b->row_index;
        });
    return days;
}

// Both ends are included, and a reversed range gives an empty list.
std::vector<const Trade*> trades_between(const DayMap& days, NaiveDate start, NaiveDate end) {
    std::vector<const Trade*> out;
    if (end < start) return out;
    for (auto it = days.lower_bound(start); it != days.end() && it->first <= end; ++it)
        out.insert(out.end(), it->second.begin(), it->second.end());
    return out;
}

// Weekly ranges move back seven days. Any other period gets the whole calendar month before start,
// whatever end is: a start of 1 March 2024 gives 1 to 29 February.
PeriodRange previous_period_range(std::string_view period, NaiveDate start, NaiveDate end) {
    using std::chrono::days;
    if (period == "weekly") return {start - days{7}, end - days{7}};
    NaiveDate last = start - days{1};
    std::chrono::year_month_day ymd{last};
    return {NaiveDate{ymd.year() / ymd.month() / 1}, last};
}

std::optional<std::pair<std::string, std::int64_t>> top_mistake_tag(const std::vector<const Trade*>& trades) {
    std::map<std::string, std::int64_t> counts;
    for (const Trade* trade : trades) {
        // The set counts a tag once per trade, even if the trade lists it twice.
        std::set<std::string> tags(trade->mistakes.begin(), trade->mistakes.end());
        for (const auto& tag : tags) ++counts[tag];
    }
    std::optional<std::pair<std::string, std::int64_t>> top;
    for (const auto& [tag, count] : counts)  // byte order, so the first of equals stays
        if (!top || count > top->second) top = {tag, count};
    return top;
}

// Counts back over days that have trades, from the last one on or before date. Days without trades
// are not in the map and do not break the run: a journalled Friday and Monday give 2.
std::int64_t journal_streak_days(const DayMap& days, NaiveDate date) {
    std::int64_t streak = 0;
    for (auto it = std::make_reverse_iterator(days.upper_bound(date)); it != days.rend(); ++it) {
        if (!all_journalled(it->second)) break;
        ++streak;
    }
    return streak;
}

// Only journalled trades with a grade level count, and without one there is no average rather than
// 0. Levels 4, 5 and 5 give 14 / 3, rounded to 4.7.
std::optional<double> average_grade_level(const std::vector<const Trade*>& trades) {
    std::int64_t sum = 0, count = 0;
    for (const Trade* trade : trades) {
        if (!trade_has_journal(*trade)) continue;
        auto grade = trade_day_grade(*trade, true);
        if (!grade || !grade->level) continue;
        sum += *grade->level;
        ++count;
    }
    if (count == 0) return std::nullopt;
    return round_to_decimals(static_cast<double>(sum) / static_cast<double>(count), 1);
}

// The change needs both sides: 5 now and 3 before give 2, while a missing side leaves it null
// rather than treating it as 0.
Json comparison_json(std::optional<std::int64_t> now, std::optional<std::int64_t> previous) {
    Json out = Json::object();
    out["now"] = now ? Json(*now) : Json(nullptr);
    out["previous"] = previous ? Json(*previous) : Json(nullptr);
    out["change"] = now && previous ? Json(*now - *previous) : Json(nullptr);
    return out;
}

}  // namespace quillmark
