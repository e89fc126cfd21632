#pragma once
// Pieces shared by the statistics files: appending JSON members without a key search, and the
// one-trade step of the counted-trade pass.
#include <string>
#include <utility>

#include "quillmark/json.h"
#include "quillmark/metrics.h"

namespace quillmark::metrics {

// Appends a member the caller knows is new (no search over the keys already there).
using quillmark::append_member;

// The counted-trade step for one trade with its P&L `pnl`, day key `key` and date `day`.
void count_trade(CountedTrades& counted, const Trade& trade, double pnl, const std::string& key, NaiveDate day,
                 NaiveDate reference);

// A number, or null when it is missing or not finite.
inline Json number_or_null(const std::optional<double>& value) {
    return value ? finite_or_null(*value) : Json(nullptr);
}

}  // namespace quillmark::metrics

#include <map>
#include <optional>

#include "quillmark/trades.h"

namespace quillmark::metrics {

// The full row and, when the trade has flags, the review row.
std::pair<Json, std::optional<Json>> trade_rows(const Trade& trade, const ResolvedPnl& resolved,
                                                const std::string& day_key,
                                                const std::map<std::string, int>& price_decimals);
// The review row alone, when the trade has flags.
std::optional<Json> review_row_of(const Trade& trade, const ResolvedPnl& resolved, const std::string& day_key);

}  // namespace quillmark::metrics
