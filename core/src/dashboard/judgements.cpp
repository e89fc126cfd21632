#include "dashboard/judgements.h"

#include "quillmark/mistakes.h"
#include "quillmark/strategy_page.h"

namespace quillmark::dashboard {

namespace {

// The scoped trades dated in the range (account and strategies as the view), dated and resolved,
// in view order.
TradePnls period_list(const MistakeCostInputs& in, const DayRange& range) {
    static const std::map<std::string, double> NO_BALANCES;
    return view_trade_list(in.book, select_view_trades(in.book, in.selector, in.set, range, NO_BALANCES).view);
}

// The earliest trading day among the view's dated trades.
std::optional<NaiveDate> first_trading_day(const MistakeCostInputs& in) {
    std::optional<NaiveDate> first;
    for (const Trade* trade : in.view)
        if (const auto& date = in.book.of(trade).date; date && (!first || *date < *first)) first = date;
    return first;
}

}  // namespace

Json mistake_cost_section(const MistakeCostInputs& in, const MistakeTagLabels& labels, bool with_points) {
    const DayRange previous_range = previous_dashboard_range(in.range_kind, in.range);
    std::optional<TradePnls> previous;
    if (previous_range) previous = period_list(in, previous_range);

    Json cost = mistake_cost(in.list, previous ? &*previous : nullptr, labels, with_points);
    append(cost, "equityStart", in.equity_start ? finite_or_null(*in.equity_start) : Json(nullptr));
    append(cost, "period", dashboard_period_words(in.range_kind, in.range));
    append(cost, "previousTags", previous ? mistake_cost_donut(*previous, labels)["tags"] : Json(nullptr));
    // All time has no previous period: the trend compares the last 30 days with the 30 before.
    if (in.range_kind == DashboardRange::All)
        cost["trend"] = mistake_trend_last_30_days(in.list, first_trading_day(in), in.today);
    return cost;
}

Json strategy_page_section(const TradePnls& list, const std::vector<Strategy>& strategies,
                           const MistakeTagLabels& labels, const std::vector<SessionWindow>& windows,
                           const std::optional<ConfluenceView>& confluence_view) {
    Json page = tag_summary(list, strategies, labels, windows);
    if (confluence_view)
        append(page, "confluenceView",
               build_strategy_page(list, strategies, labels, windows, confluence_view->strategy,
                                   confluence_view->confluences));
    return page;
}

}  // namespace quillmark::dashboard
