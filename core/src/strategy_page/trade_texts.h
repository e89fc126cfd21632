#pragma once
// How the strategy figures write one trade: its date and time texts and its outcome.
#include <string>

#include "quillmark/json.h"
#include "quillmark/metrics.h"
#include "quillmark/trade.h"
#include "quillmark/trade_scores.h"

namespace quillmark::strategy_page {

// `day`, else the first ten characters of `entryTime`, else of `date`.
inline std::string date_text(const Trade& trade) { return trade_day_key(trade); }
// The whole `entryTime`, else the whole `date`.
inline const std::string& time_text(const Trade& trade) {
    return trade.entry_time.empty() ? trade.date : trade.entry_time;
}
// "win", "breakeven", "loss", or null when the P&L does not resolve.
inline Json outcome_json(const Trade& trade) {
    auto outcome = effective_outcome(trade);
    return outcome ? Json(std::string(outcome_text(*outcome))) : Json(nullptr);
}

}  // namespace quillmark::strategy_page
