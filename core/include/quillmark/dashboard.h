#pragma once
// The dashboard: the view filter and its date ranges, and the one reply that the dashboard and
// several other pages draw, rebuilt from the stored data on every call.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmark/dates.h"
#include "quillmark/db.h"
#include "quillmark/error.h"
#include "quillmark/json.h"

namespace quillmark {

class HeldTrades;

enum class DashboardRange { All, Day, Week, Month, ThreeMonths, Custom };

// The strategy page's checklist view; it selects no trades.
struct ConfluenceView {
    std::string strategy;
    std::vector<std::string> confluences;
};

struct DashboardFilter {
    DashboardRange range = DashboardRange::All;
    std::optional<std::string> start;  // read only for a custom range
    std::optional<std::string> end;
    std::vector<std::string> strategies;  // "__untagged__" stands for trades without a strategy
    std::optional<ConfluenceView> confluence_view;
};

// The filter from its object or positional-array form; the error is the reader's reason text
// ("invalid type: ..., expected struct DashboardFilter", "unknown variant `year`, ...").
std::expected<DashboardFilter, std::string> read_dashboard_filter(const Json& value);
// "all", "day", "week", "month", "3m" or "custom": the name the reply echoes.
std::string_view dashboard_range_name(DashboardRange range);

// The first and last day of a range (none for "all"), or one of the three custom-range sentences.
using DayRange = std::optional<std::pair<NaiveDate, NaiveDate>>;
Result<DayRange> resolve_dashboard_range(const DashboardFilter& filter, NaiveDate today);
// The range just before a resolved one, for comparisons; none for "all".
DayRange previous_dashboard_range(DashboardRange range, const DayRange& days);
// "All time", "Today, Sat 12 Dec 2026", "This week, 7 Dec – 13 Dec 2026", "December 2026", ...
std::string dashboard_range_label(DashboardRange range, const DayRange& days);
// "7 Dec – 13 Dec 2026", or one day alone.
std::string date_span_text(NaiveDate first, NaiveDate last);
// {current, previous, unit}: "this week", "last week", "week", ...
Json dashboard_period_words(DashboardRange range, const DayRange& days);

// The whole reply for an account selector ("all" when none) and a filter, at a moment of the local
// clock (the trading date and the rule evaluation both follow from it), as JSON text: the rows of every
// trade are written straight into it, never built as a document. Reads only. With `held`, the trades
// are taken from (and left in) it when it holds them at the current data version.
Result<std::string> dashboard_reply_text(Database& db, const std::optional<std::string>& account_id,
                                         const std::optional<DashboardFilter>& filter, NaiveDateTime now,
                                         HeldTrades* held = nullptr);
// The same at the computer's current local time: the `dashboard` command.
Result<std::string> dashboard_command_text(Database& db, const std::optional<std::string>& account_id,
                                           const std::optional<DashboardFilter>& filter, HeldTrades* held = nullptr);
// pick_insight: one of the insight cards of that reply, picked by choose_insight with `fraction`
// (drawn at random when not given); null when there is none. With `held`, as dashboard_reply_text.
Result<Json> pick_insight(Database& db, const std::optional<std::string>& exclude,
                          const std::optional<std::string>& account_id, const std::optional<DashboardFilter>& filter,
                          NaiveDateTime now, std::optional<double> fraction = std::nullopt,
                          HeldTrades* held = nullptr);

}  // namespace quillmark
