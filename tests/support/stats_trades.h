#pragma once
// In-memory trades for the statistics and score tests, with the outcome the loader would derive
// under the built-in breakeven rule.
#include <optional>
#include <string>
#include <vector>

#include "quillmark/breakeven.h"
#include "quillmark/metrics.h"
#include "quillmark/trades.h"

namespace quillmark::testing {

// A long trade on `day` with net P&L `pnl` (none: unresolved), loaded with breakeven cents 0.
inline Trade stat_trade(const std::string& day, std::optional<double> pnl, const std::string& side = "Long") {
    Trade trade;
    trade.day = day;
    trade.side = side;
    trade.symbol = "ES";
    trade.net_pnl = pnl;
    trade.outcome = pnl::outcome(trade, BreakevenSettings{});
    trade.breakeven_amount_cents = 0;
    return trade;
}

inline TradeRefs refs_of(const std::vector<Trade>& trades) {
    TradeRefs refs;
    for (const Trade& trade : trades) refs.push_back(&trade);
    return refs;
}

}  // namespace quillmark::testing
