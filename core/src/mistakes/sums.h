#pragma once
// The cost of mistakes is added in exact sums of whole cents (MoneySum), so no figure stops at a limit
// however many trades it adds; these compare such sums and hold each tag's share of the cost.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "quillmark/mistakes.h"
#include "quillmark/numbers.h"

namespace quillmark::mistakes {

// -1, 0 or 1 as `a` is below, equal to or above `b`.
inline int compare(const MoneySum& a, const MoneySum& b) {
    MoneySum difference = a;
    difference -= b;
    return difference.is_negative() ? -1 : difference.is_positive() ? 1 : 0;
}

// |sum|.
inline MoneySum magnitude(const MoneySum& sum) {
    if (!sum.is_negative()) return sum;
    MoneySum negated;
    negated -= sum;
    return negated;
}

// The amount of a trade's P&L in whole cents, as its figure is shown.
inline MoneySum whole_cents_of(double pnl) { return MoneySum(pnl).rounded_to_cents(); }

// One mistake tag's cost (what its losing trades lost) and net P&L, each mistake trade's P&L split
// evenly over its distinct tags, each in whole cents.
struct TagCost {
    std::string id, label;
    MoneySum cost, net;
    std::set<std::int64_t> rows;
};
// Every tag of the trades, costliest first (then the lowest net, then the label).
std::vector<TagCost> tag_costs(const TradePnls& trades, const MistakeTagLabels& labels);
// The donut of mistake_cost_donut drawn from the tags of tag_costs.
Json donut_json(const std::vector<TagCost>& tags);

}  // namespace quillmark::mistakes
