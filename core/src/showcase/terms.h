#pragma once
// Small judgements the achievement rules and the progress counters share.
#include <ranges>
#include <vector>

#include "quillmark/trade.h"
#include "quillmark/trades.h"

namespace quillmark::showcase_terms {

// A plan answer "no" fails; "yes" or "partly" passes; without either the trade fails only on a risk answer
// of false.
inline bool passes_plan_check(const Trade& trade) {
    if (trade.plan_followed == "no") return false;
    if (trade.plan_followed == "yes" || trade.plan_followed == "partly") return true;
    return trade.risk_followed != false;
}

// Every trade of the day has journal content.
inline bool fully_journalled(const std::vector<const Trade*>& trades) {
    return std::ranges::all_of(trades, [](const Trade* t) { return trade_has_journal(*t); });
}

}  // namespace quillmark::showcase_terms
