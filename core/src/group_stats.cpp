/*
 * Adds up the trades of a group and turns the sums into JSON. Callers pass each trade with its P&L
 * to group_stats_add, then hand the sums to group_stats_json. Gross profit and loss follow the
 * sign of the P&L, while wins and losses follow effective_outcome, so the two need not agree.
 */
#include "quillmark/group_stats.h"

#include <cmath>

#include "quillmark/numbers.h"
#include "quillmark/trade.h"
#include "quillmark/trade_scores.h"

namespace quillmark {

void group_stats_add(GroupStats& stats, const Trade& trade, double pnl) {
    ++stats.trades;
    stats.net += pnl;
    if (pnl > 0.0) stats.gross_profit += pnl;
    else if (pnl < 0.0) stats.gross_loss -= pnl;
    auto outcome = effective_outcome(trade);
    if (outcome == TradeOutcome::Win) {
        ++stats.wins;
        stats.win_total += pnl;
    } else if (outcome == TradeOutcome::Loss) {
        ++stats.losses;
        stats.loss_total -= pnl;
    }
}

Json group_stats_json(const GroupStats& stats) {
    auto ratio = [](double numerator, double denominator) { return numerator / denominator; };
    std::uint64_t decided = stats.wins + stats.losses;
    Json json = Json::object();
    json["trades"] = stats.trades;
    json["wins"] = stats.wins;
    json["losses"] = stats.losses;
    json["breakeven"] = stats.trades - stats.wins - stats.losses;
    json["pnl"] = finite_or_null(stats.net.cents());
    // Breakeven trades do not count: 3 wins, 1 loss and 6 breakeven give 75.0.
    json["winRate"] = decided ? finite_or_null(round_to_decimals(ratio(double(stats.wins), double(decided)) * 100.0, 1))
                              : Json(nullptr);
    json["profitFactor"] = !stats.gross_loss.is_zero()
                               ? finite_or_null(round_to_decimals(ratio(stats.gross_profit, stats.gross_loss), 2))
                               : Json(nullptr);
    json["noLosses"] = stats.gross_loss.is_zero() && stats.gross_profit.is_positive() && stats.trades > 0;
    json["avgWin"] = stats.wins ? finite_or_null(stats.win_total.mean_cents(stats.wins)) : Json(nullptr);
    // loss_total is kept positive, so losses of 50 and 30 add up to 80, and the minus sign makes
    // the average negative again.
    json["avgLoss"] =
        stats.losses ? finite_or_null(-stats.loss_total.mean_cents(stats.losses)) : Json(nullptr);
    return json;
}

std::vector<std::pair<std::string, GroupStats>> group_stats_entries(std::map<std::string, GroupStats> groups) {
    std::vector<std::pair<std::string, GroupStats>> entries;
    entries.reserve(groups.size());
    // Map keys are const; extracting the node lets the key be moved, and taking the first each
    // time keeps ascending order.
    while (!groups.empty()) {
        auto node = groups.extract(groups.begin());
        entries.emplace_back(std::move(node.key()), node.mapped());
    }
    return entries;
}

}  // namespace quillmark
