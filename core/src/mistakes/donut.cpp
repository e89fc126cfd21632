#include "quillmark/mistakes.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "mistakes/cents.h"
#include "quillmark/numbers.h"
#include "quillmark/trade_scores.h"

namespace quillmark {

namespace {

using mistakes::saturating_add;

constexpr std::size_t KEPT_SLICES = 4;
constexpr std::size_t MOST_SLICES_WITHOUT_OTHER = 5;

struct TagCost {
    std::string id, label;
    std::int64_t cost_cents = 0, net_cents = 0;
    std::set<std::int64_t> rows;
};

Json tag_cost_json(const TagCost& tag, std::int64_t total_cents) {
    Json json = Json::object();
    json["id"] = tag.id;
    json["label"] = tag.label;
    json["cost"] = finite_or_null(double(tag.cost_cents) / 100.0);
    json["net"] = finite_or_null(double(tag.net_cents) / 100.0);
    json["share"] = total_cents > 0 ? finite_or_null(double(tag.cost_cents) / double(total_cents)) : Json(0.0);
    json["trades"] = std::uint64_t(tag.rows.size());
    json["rowIndices"] = Json(std::vector<std::int64_t>(tag.rows.begin(), tag.rows.end()));
    return json;
}

}  // namespace

std::vector<std::string> distinct_tag_ids(const Trade& trade) {
    std::vector<std::string> ids = trade.mistakes;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

Json mistake_cost_donut(const TradePnls& trades, const MistakeTagLabels& labels) {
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
            if (loss) tag.cost -= pnl / n;
            tag.rows.insert(trade->row_index);
        }
    }

    std::vector<TagCost> tags;
    for (auto& [id, acc] : accumulators) {
        auto label = labels.find(id);
        tags.push_back({id, label == labels.end() ? id : label->second, acc.cost.whole_cents(),
                        acc.net.whole_cents(), std::move(acc.rows)});
    }
    std::stable_sort(tags.begin(), tags.end(), [](const TagCost& a, const TagCost& b) {
        if (a.cost_cents != b.cost_cents) return a.cost_cents > b.cost_cents;
        if (a.net_cents != b.net_cents) return a.net_cents < b.net_cents;
        return a.label < b.label;
    });
    std::int64_t total = 0;
    for (const TagCost& tag : tags) total = saturating_add(total, tag.cost_cents);

    std::vector<TagCost> slices;
    for (const TagCost& tag : tags)
        if (tag.cost_cents >= 1) slices.push_back(tag);
    if (slices.size() > MOST_SLICES_WITHOUT_OTHER) {
        TagCost other{"other", "Other"};
        for (std::size_t i = KEPT_SLICES; i < slices.size(); ++i) {
            other.cost_cents = saturating_add(other.cost_cents, slices[i].cost_cents);
            other.net_cents = saturating_add(other.net_cents, slices[i].net_cents);
            other.rows.insert(slices[i].rows.begin(), slices[i].rows.end());
        }
        slices.resize(KEPT_SLICES);
        slices.push_back(std::move(other));
    }

    Json out = Json::object();
    out["cost"] = finite_or_null(double(total) / 100.0);
    out["slices"] = Json::array();
    for (const TagCost& slice : slices) out["slices"].push_back(tag_cost_json(slice, total));
    out["tags"] = Json::array();
    for (const TagCost& tag : tags) out["tags"].push_back(tag_cost_json(tag, total));
    return out;
}

}  // namespace quillmark
