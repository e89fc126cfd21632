#pragma once
// Per-trade scores and R values, and the summary of a selection of trades.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/json.h"
#include "quillmark/trade.h"

namespace quillmark {

struct TradeScores {
    double tilt_score = 0.0;
    double discipline_score = 0.0;
    double overall_score = 0.0;
};

struct TradeRValues {
    std::optional<double> realized_r;
    std::optional<double> planned_rr;
    std::optional<std::string> stop_warning;
};

// The loader's outcome, else the outcome under the built-in breakeven rule.
std::optional<TradeOutcome> effective_outcome(const Trade& trade);
TradeScores trade_scores(const Trade& trade);
// {tiltScore, disciplineScore, overallScore}
Json trade_scores_json(const TradeScores& scores);
// R of the result and planned reward-to-risk from a stop, or a warning about a stop on the wrong side.
TradeRValues trade_r_values(std::string_view side, std::optional<double> entry, std::optional<double> exit,
                            std::optional<double> stop, std::optional<double> target);
TradeRValues trade_r_values_of(const Trade& trade);
// {realizedR, plannedRR, stopWarning}
Json trade_r_values_json(const TradeRValues& values);
// {trades, resolved, unresolved, netPnl, wins, losses, breakeven, winRate, avgWin, avgLoss, profitFactor, expectancy}
Json summarize_trades(const std::vector<const Trade*>& trades);

}  // namespace quillmark
