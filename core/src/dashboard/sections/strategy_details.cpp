// Strategy details: one statistics card per strategy of the view, and "Untagged", each with its
// running P&L line and the trades that make it up.
#include <algorithm>
#include <compare>

#include "dashboard/sections.h"
#include "quillmark/json_writing.h"
#include "quillmark/metrics.h"
#include "quillmark/numbers.h"
#include "quillmark/text.h"
#include "quillmark/trade_scores.h"
#include "quillmark/trades.h"

namespace quillmark::dashboard {
namespace {

// strategy_details appends to both vectors together, and outcome_pnls and card read them with one
// shared index, so adding to only one of them would break the pairing. The trades are borrowed
// pointers and must outlive the group.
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

// An empty list gives null instead of 0, so a group without winning trades shows no average win
// rather than an average of zero.
Json mean_or_null(const std::vector<double>& values) {
    if (values.empty()) return nullptr;
    MoneySum sum;
    for (double value : values) sum += value;
    return finite_or_null(sum.mean_cents(values.size()));
}

// The key was trimmed when the groups were formed, so each strategy name is trimmed before
// comparing. The first match wins if two names trim to the same text, and a key without a strategy
// gets an empty colour.
std::string strategy_color(const std::vector<Strategy>& strategies, const std::string& key) {
    for (const Strategy& strategy : strategies)
        if (trim_unicode(strategy.name) == key) return strategy.color;
    return "";
}

void append_outcome(std::string& out, const Trade& trade) {
    auto outcome = effective_outcome(trade);
    if (outcome) append_json_quoted(out, outcome_text(*outcome));
    else out += "null";
}

// Wins and losses are counted by effective outcome, but the gross sums go by the sign of the P&L.
// A trade of +5 judged breakeven therefore adds to grossWin without adding to wins.
Json card(const std::string& name, const Group& group, const std::vector<Strategy>& strategies) {
    const std::vector<double> wins = outcome_pnls(group, TradeOutcome::Win);
    const std::vector<double> losses = outcome_pnls(group, TradeOutcome::Loss);
    MoneySum gross_win, gross_loss, net;
    std::optional<double> best, worst;
    const std::size_t trades = group.pnls.size();
    // The running net and one point per trade, written as text: the lists are as long as the group.
    std::string series = "[", points = "[";
    // Two characters for the brackets plus a rough size per entry; a longer text still fits, at
    // the cost of another allocation.
    series.reserve(2 + trades * 12);
    points.reserve(2 + trades * 160);
    for (std::size_t i = 0; i < trades; ++i) {
        const double pnl = group.pnls[i];
        const Trade& trade = *group.trades[i];
        // Losses are subtracted, so gross_loss builds up as a positive amount: -50 and -30 give
        // 80. A zero P&L takes the else branch and changes nothing.
        if (pnl > 0)
            gross_win += pnl;
        else
            gross_loss -= pnl;
        net += pnl;
        const double cumulative = net.cents();
        if (i) series.push_back(',');
        append_json_float(series, cumulative);
        points += i ? ",{\"rowIndex\":" : "{\"rowIndex\":";
        append_json_integer(points, trade.row_index);
        points += ",\"date\":";
        append_json_quoted(points, trade_day_key(trade));
        points += ",\"x\":";
        append_json_quoted(points, trade.entry_time.empty() ? trade.date : trade.entry_time);
        points += ",\"symbol\":";
        append_json_quoted(points, trade.symbol);
        points += ",\"side\":";
        append_json_quoted(points, parse_side(trade.side));
        points += ",\"pnl\":";
        append_json_float(points, pnl);
        points += ",\"outcome\":";
        append_outcome(points, trade);
        points += ",\"cumulative\":";
        append_json_float(points, cumulative);
        points.push_back('}');
        // A NaN taken as the first best or worst would stay there, since every later comparison
        // with it is false.
        if (std::isnan(pnl)) continue;
        if (!best || pnl > *best) best = pnl;
        if (!worst || pnl < *worst) worst = pnl;
    }
    series.push_back(']');
    points.push_back(']');
    // Only wins and losses count towards the win rate. With 10 trades, 6 wins and 3 losses,
    // breakeven is 1 and the rate is 6 / 9, or 66.7; trades without an outcome also fall under
    // breakeven.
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
    append(out, "net", finite_or_null(net.cents()));
    append(out, "grossWin", finite_or_null(gross_win.cents()));
    append(out, "grossLoss", finite_or_null(gross_loss.cents()));
    // Without losses there is nothing to divide by, so the factor is null and noLosses tells a
    // group with only gains from one with no gains either. Gains of 300 against losses of 120 give
    // 2.5.
    append(out, "profitFactor", gross_loss > 0 ? finite_or_null(round_to_decimals(gross_win / gross_loss, 2)) : Json());
    append(out, "noLosses", gross_loss.is_zero() && gross_win.is_positive());
    append(out, "avgWin", mean_or_null(wins));
    append(out, "avgLoss", mean_or_null(losses));
    // The divisor is at least 1 here, because strategy_details creates a group only when it has a
    // trade to put in it.
    append(out, "expectancy", finite_or_null(net.mean_cents(trades)));
    append(out, "best", best ? finite_or_null(*best) : Json());
    append(out, "worst", worst ? finite_or_null(*worst) : Json());
    append(out, "series", written_json(std::move(series)));
    append(out, "points", written_json(std::move(points)));
    return out;
}

// A net that was written as null sorts as 0.
double net_of_card(const Json& card) {
    auto found = card.find("net");
    return found != card.end() && found->is_number() ? found->get<double>() : 0.0;
}

}  // namespace

Json strategy_details(const TradePnls& list, const std::vector<Strategy>& strategies) {
    std::map<std::string, Group> groups;
    for (const auto& [trade, pnl] : list) {
        std::string key = trim_unicode(trade->setup);
        // Trades whose setup is blank after trimming share the "Untagged" group with trades tagged
        // by that very word. The map keeps the groups in name order, which the stable sort below
        // relies on for equal nets.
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
