#pragma once
// What mistakes cost: each mistake tag's cost, net result and trades over a period, as donut slices.
#include <string>
#include <vector>

#include "quillmark/analysis.h"
#include "quillmark/journal_tags.h"
#include "quillmark/json.h"

namespace quillmark {

// The ids of the trade's `mistakes` list, each once, in first-seen order.
std::vector<std::string> distinct_tag_ids(const Trade& trade);
// {cost, slices, tags}: per tag {id, label, cost, net, share, trades, rowIndices}; the four costliest
// slices and "Other" once six or more tags cost something.
Json mistake_cost_donut(const TradePnls& trades, const MistakeTagLabels& labels);

}  // namespace quillmark
