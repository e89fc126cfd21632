#pragma once
// Running results of a group of trades (per hour, session, symbol, strategy, habit ...) and their
// JSON form.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "quillmark/json.h"
#include "quillmark/numbers.h"

namespace quillmark {

struct Trade;

struct GroupStats {
    std::uint64_t trades = 0;
    std::uint64_t wins = 0;
    std::uint64_t losses = 0;
    MoneySum net;
    MoneySum gross_profit;  // sum of the positive P&L
    MoneySum gross_loss;    // sum of the magnitudes of the negative P&L
    MoneySum win_total;     // sum of the P&L of wins
    MoneySum loss_total;    // sum of the magnitudes of the P&L of losses
};

// Adds one trade with its P&L; wins and losses follow the trade's effective outcome.
void group_stats_add(GroupStats& stats, const Trade& trade, double pnl);
// {trades, wins, losses, breakeven, pnl, winRate, profitFactor, noLosses, avgWin, avgLoss}
Json group_stats_json(const GroupStats& stats);
// The groups of a map keyed by text, in ascending byte order of the keys.
std::vector<std::pair<std::string, GroupStats>> group_stats_entries(std::map<std::string, GroupStats> groups);

}  // namespace quillmark
