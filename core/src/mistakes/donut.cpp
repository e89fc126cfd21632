/*
 * Splits each trade's P&L over its mistake tags, ranks the tags by cost and turns the ranking into
 * the donut's JSON. mistake_cost_donut passes the result of tag_costs straight to donut_json,
 * which relies on that costliest-first order when it folds the smaller slices into one. Amounts
 * stay in MoneySum until the JSON is written, so ranking and totals compare exact cents.
 */
#include "quillmark/mistakes.h"

#include <algorithm>
#include <map>
#include <set>

#include "mistakes/sums.h"
#include "quillmark/numbers.h"
#include "quillmark/trade_scores.h"

namespace quillmark {

namespace {

using mistakes::compare;
using mistakes::TagCost;

constexpr std::size_t KEPT_SLICES = 4;
constexpr std::size_t MOST_SLICES_WITHOUT_OTHER = 5;

Json tag_cost_json(const TagCost& tag, const MoneySum& total) {
    Json json = Json::object();
    json["id"] = tag.id;
    json["label"] = tag.label;
    json["cost"] = finite_or_null(tag.cost.cents());
    json["net"] = finite_or_null(tag.net.cents());
    // Without a positive total the share is 0, which avoids a division by zero; a cost of 45 in a
    // total of 90 gives 0.5.
    json["share"] = total.is_positive() ? finite_or_null(tag.cost.value() / total.value()) : Json(0.0);
    json["trades"] = std::uint64_t(tag.rows.size());
    json["rowIndices"] = Json(std::vector<std::int64_t>(tag.rows.begin(), tag.rows.end()));
    return json;
}

}  // namespace

std::vector<std::string> distinct_tag_ids(const Trade& trade) {
    // Sorted first because unique drops only neighbouring repeats: a, b, a becomes a, b, so the
    // P&L is split in two, not three.
    std::vector<std::string> ids = trade.mistakes;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::vector<TagCost> mistakes::tag_costs(const TradePnls& trades, const MistakeTagLabels& labels) {
    struct Accumulator {
        MoneySum cost, net;
        std::set<std::int64_t> rows;
    };
    std::map<std::string, Accumulator> accumulators;
    for (const auto& [trade, pnl] : trades) {
        auto ids = distinct_tag_ids(*trade);
        if (ids.empty()) continue;
        bool loss = effective_outcome(*trade) == TradeOutcome::Loss;
        double n = double(ids.size());
        for (const std::string& id : ids) {
            Accumulator& tag = accumulators[id];
            tag.net += pnl / n;
            // A loss of -90 over two tags adds 45 to each cost and -45 to each net. Other outcomes
            // change only the net, so a tag can end with no cost.
            if (loss) tag.cost -= pnl / n;
            tag.rows.insert(trade->row_index);
        }
    }

    std::vector<TagCost> tags;
    for (auto& [id, acc] : accumulators) {
        auto label = labels.find(id);
        // Rounding waits until all trades are added, so fractions of a cent from the splits don't
        // pile up.
        tags.push_back({id, label == labels.end() ? id : label->second, acc.cost.rounded_to_cents(),
                        acc.net.rounded_to_cents(), std::move(acc.rows)});
    }
    std::stable_sort(tags.begin(), tags.end(), [](const TagCost& a, const TagCost& b) {
        if (int by_cost = compare(a.cost, b.cost)) return by_cost > 0;
        if (int by_net = compare(a.net, b.net)) return by_net < 0;
        return a.label < b.label;
    });
    return tags;
}

Json mistake_cost_donut(const TradePnls& trades, const MistakeTagLabels& labels) {
    return mistakes::donut_json(mistakes::tag_costs(trades, labels));
}

Json mistakes::donut_json(const std::vector<TagCost>& tags) {
    MoneySum total;
    for (const TagCost& tag : tags) total += tag.cost;

    // A slice costs at least a cent.
    std::vector<TagCost> slices;
    for (const TagCost& tag : tags)
        if (tag.cost.is_positive()) slices.push_back(tag);
    // Five slices stay as they are; six become the four costliest plus one that joins the other
    // two.
    if (slices.size() > MOST_SLICES_WITHOUT_OTHER) {
        TagCost other{"other", "Other"};
        for (std::size_t i = KEPT_SLICES; i < slices.size(); ++i) {
            other.cost += slices[i].cost;
            other.net += slices[i].net;
            // The set keeps a trade once even when several of its tags are folded together.
            other.rows.insert(slices[i].rows.begin(), slices[i].rows.end());
        }
        slices.resize(KEPT_SLICES);
        slices.push_back(std::move(other));
    }

    Json out = Json::object();
    out["cost"] = finite_or_null(total.cents());
    out["slices"] = Json::array();
    for (const TagCost& slice : slices) out["slices"].push_back(tag_cost_json(slice, total));
    out["tags"] = Json::array();
    for (const TagCost& tag : tags) out["tags"].push_back(tag_cost_json(tag, total));
    return out;
}

}  // namespace quillmark
