// Strategy details: one statistics card per strategy of the view, and "Untagged", each with its
// running P&L line and the trades that make it up.
#include <algorithm>
#include <compare>

#include "dashboard/sections.h"
#include "quillmark/metrics.h"
#include "quillmark/numbers.h"
#include "quillmark/text.h"
#include "quillmark/trade_scores.h"
#include "quillmark/trades.h"

namespace quillmark::dashboard {
namespace {

struct Group {
    std::vector<double> pnls;
    std::vector<const Trade*> trades;  // position i belongs to pnls[i]
};

// The P&L of the group's trades with the given outcome, in list order.
std::vector<double> outcome_pnls(const Group& group, TradeOutcome outcome) {
    std::vector<double> pnls;
    for (std::size_t i = 0; i < group.trades.size(); ++i)
        if (effective_outcome(*group.trades[i]) == outcome) pnls.push_back(group.pnls[i]);
    return pnls;
}

Json mean_or_null(const std::vector<double>& values) {
    if (values.empty()) return nullptr;
    double sum = 0.0;
    for (double value : values) sum += value;
    return cents_or_null(sum / double(values.size()));
}

std::string strategy_color(const std::vector<Strategy>& strategies, const std::string& key) {
    for (const Strategy& strategy : strategies)
        if (trim_unicode(strategy.name) == key) return strategy.color;
    return "";
}

Json point(const Trade& trade, double pnl, const Json& cumulative) {
    Json p = Json::object();
    p.get_ref<Json::object_t&>().reserve(8);
    append(p, "rowIndex", trade.row_index);
    append(p, "date", trade_day_key(trade));
    append(p, "x", trade.entry_time.empty() ? trade.date : trade.entry_time);
    append(p, "symbol", trade.symbol);
    append(p, "side", parse_side(trade.side));
    append(p, "pnl", finite_or_null(pnl));
    append(p, "outcome", outcome_json(trade));
    append(p, "cumulative", cumulative);
    return p;
}

Json card(const std::string& name, const Group& group, const std::vector<Strategy>& strategies) {
    const std::vector<double> wins = outcome_pnls(group, TradeOutcome::Win);
    const std::vector<double> losses = outcome_pnls(group, TradeOutcome::Loss);
    double gross_win = 0.0, gross_loss = 0.0, net = 0.0;
    std::optional<double> best, worst;
    const std::size_t trades = group.pnls.size();
    Json series = Json::array();
    series.get_ref<Json::array_t&>().reserve(trades);
    for (double pnl : group.pnls) {
        if (pnl > 0)
            gross_win += pnl;
        else
            gross_loss -= pnl;
        net += pnl;
        series.get_ref<Json::array_t&>().push_back(cents_or_null(net));
        if (std::isnan(pnl)) continue;
        if (!best || pnl > *best) best = pnl;
        if (!worst || pnl < *worst) worst = pnl;
    }
    const std::size_t decided = wins.size() + losses.size();
    Json out = Json::object();
    append(out, "name", name);
    append(out, "color", strategy_color(strategies, name));
    append(out, "trades", trades);
    append(out, "wins", wins.size());
    append(out, "losses", losses.size());
    append(out, "breakeven", trades - decided);
    append(out, "winRate",
           decided ? finite_or_null(round_to_decimals(double(wins.size()) / double(decided) * 100.0, 1)) : Json());
    append(out, "net", cents_or_null(net));
    append(out, "grossWin", cents_or_null(gross_win));
    append(out, "grossLoss", cents_or_null(gross_loss));
    append(out, "profitFactor", gross_loss > 0 ? cents_or_null(gross_win / gross_loss) : Json());
    append(out, "noLosses", gross_loss == 0.0 && gross_win > 0);
    append(out, "avgWin", mean_or_null(wins));
    append(out, "avgLoss", mean_or_null(losses));
    append(out, "expectancy", cents_or_null(net / double(trades)));
    append(out, "best", best ? finite_or_null(*best) : Json());
    append(out, "worst", worst ? finite_or_null(*worst) : Json());
    Json points = Json::array();
    points.get_ref<Json::array_t&>().reserve(trades);
    for (std::size_t i = 0; i < trades; ++i) points.push_back(point(*group.trades[i], group.pnls[i], series[i]));
    append(out, "series", std::move(series));
    append(out, "points", std::move(points));
    return out;
}

double net_of_card(const Json& card) {
    auto found = card.find("net");
    return found != card.end() && found->is_number() ? found->get<double>() : 0.0;
}

}  // namespace

Json strategy_details(const TradePnls& list, const std::vector<Strategy>& strategies) {
    std::map<std::string, Group> groups;
    for (const auto& [trade, pnl] : list) {
        std::string key = trim_unicode(trade->setup);
        Group& group = groups[key.empty() ? std::string("Untagged") : std::move(key)];
        group.pnls.push_back(pnl);
        group.trades.push_back(trade);
    }
    Json out = Json::array();
    auto& cards = out.get_ref<Json::array_t&>();
    cards.reserve(groups.size());
    for (const auto& [name, group] : groups) cards.push_back(card(name, group, strategies));
    // Highest net first under the IEEE total order, so -0 comes after +0; equal nets keep name order.
    std::stable_sort(cards.begin(), cards.end(), [](const Json& a, const Json& b) {
        return std::strong_order(net_of_card(a), net_of_card(b)) > 0;
    });
    return out;
}

}  // namespace quillmark::dashboard
