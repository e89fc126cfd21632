#pragma once
// What mistakes cost: the running P&L with and without the trades that carry mistake tags, each tag's
// share of the cost as donut slices and waterfall steps, the tag to fix first, whether mistakes cost
// more or less than in the previous period, and when they tend to happen.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quillmark/numbers.h"
#include "quillmark/analysis.h"
#include "quillmark/dates.h"
#include "quillmark/journal_tags.h"
#include "quillmark/json.h"

namespace quillmark {

// The ids of the trade's `mistakes` list, each once, in ascending byte order.
std::vector<std::string> distinct_tag_ids(const Trade& trade);
// {cost, slices, tags}: per tag {id, label, cost, net, share, trades, rowIndices}; the four costliest
// slices and "Other" once six or more tags cost something.
Json mistake_cost_donut(const TradePnls& trades, const MistakeTagLabels& labels);

// {mistakeNet, mistakeTrades, actual, without, start, points, donut, waterfall, fixFirst, journalled,
// trend, pattern} of the view's trades; `previous` is null when the view has no previous period.
// Without the points, `points` is null: they are one per trade, delivered apart (mistake_cost_points).
Json mistake_cost(const TradePnls& trades, const TradePnls* previous, const MistakeTagLabels& labels,
                  bool with_points = true);
// The `points` of mistake_cost: the running P&L with and without the mistake trades, one per trade.
Json mistake_cost_points(const TradePnls& trades, const MistakeTagLabels& labels);

// A trade with a plan answer: `planFollowed` "yes", "partly" or "no", or an answered risk question.
bool is_journalled_trade(const Trade& trade);

struct MistakeSummary {
    std::uint64_t journalled = 0;
    std::uint64_t mistake_trades = 0;
    MoneySum mistake_net;  // summed P&L of the trades with mistake tags
};
MistakeSummary mistake_summary(const TradePnls& trades);

// {kind, amount, share, previousShare, oneIn, previousOneIn}; {kind: "none"} without a previous list,
// {kind: "first"} when nothing was journalled in it.
Json mistake_trend_card(const TradePnls& trades, const TradePnls* previous);
// The all-time card: the last 30 days against the 30 before them, ending with `window` "last30";
// {kind: "notEnough"} until the first trade is at least 59 days old or when nothing was journalled
// before. `first_day` is the trading day of the view's first trade (none when it is not a date).
Json mistake_trend_last_30_days(const TradePnls& trades, std::optional<NaiveDate> first_day, NaiveDate today);

// When a losing trade's loss was taken: its exit time, else its entry time.
struct LossTime {
    NaiveDateTime at;
    std::int64_t row_index = 0;
};
// The losing trades that have a loss time, in list order.
std::vector<LossTime> loss_times(const TradePnls& trades);
// For each mistake trade entered within 30 minutes after another trade's loss, those whole minutes,
// in list order.
std::vector<std::int64_t> minutes_after_loss(const TradePnls& mistake_trades, const std::vector<LossTime>& losses);
// When the mistakes happen: {kind: "few" | "afterLoss" | "time" | "weekday" | "strategy" | "none", ...}.
Json mistake_pattern(const TradePnls& trades, const TradePnls& mistake_trades);

}  // namespace quillmark
