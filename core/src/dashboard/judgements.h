#pragma once
// The dashboard's judgement sections: the cost of mistakes with its comparison period and 30-day
// trend, and the strategy page with its confluence view.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dashboard/view.h"

namespace quillmark::dashboard {

// What the cost-of-mistakes section reads of the view.
struct MistakeCostInputs {
    const TradeBook& book;
    const TradeRefs& view;      // the view's trades, in view order
    const TradePnls& list;      // the view's dated, resolved trades
    const std::string& selector;
    const StrategySet& set;
    DashboardRange range_kind;
    const DayRange& range;
    std::optional<double> equity_start;
    NaiveDate today;
};

// `mistake_cost` of the view against its previous period, then equityStart, period and
// previousTags; for all time `trend` is the last 30 days against the 30 before them. Without the
// points, `points` is null (see mistake_cost).
Json mistake_cost_section(const MistakeCostInputs& in, const MistakeTagLabels& labels, bool with_points = true);

// `tag_summary` of the view, with `confluenceView` when the filter asks for one.
Json strategy_page_section(const TradePnls& list, const std::vector<Strategy>& strategies,
                           const MistakeTagLabels& labels, const std::vector<SessionWindow>& windows,
                           const std::optional<ConfluenceView>& confluence_view);

}  // namespace quillmark::dashboard
