#pragma once
// How the strategy figures write one trade: its date and time texts and its outcome.
#include <string>

#include "quillmark/json.h"
#include "quillmark/json_writing.h"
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
// Opens a trade's point in a list written as text: `{"rowIndex":…,"date":…,"x":…`, after a comma
// unless it is the first.
inline void append_point_head(std::string& out, const Trade& trade, bool first) {
    out += first ? "{\"rowIndex\":" : ",{\"rowIndex\":";
    append_json_integer(out, trade.row_index);
    out += ",\"date\":";
    append_json_quoted(out, date_text(trade));
    out += ",\"x\":";
    append_json_quoted(out, time_text(trade));
}
// "win", "breakeven", "loss", or null when the P&L does not resolve.
inline Json outcome_json(const Trade& trade) {
    auto outcome = effective_outcome(trade);
    return outcome ? Json(std::string(outcome_text(*outcome))) : Json(nullptr);
}

}  // namespace quillmark::strategy_page
