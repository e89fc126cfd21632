// The cost of mistakes of one view: running P&L with and without the mistake trades, the waterfall
// from the P&L without mistakes to the actual one, and the tag to fix first.
#include <algorithm>
#include <map>
#include <set>

#include "mistakes/cents.h"
#include "quillmark/numbers.h"
#include "quillmark/json_writing.h"
#include "quillmark/mistakes.h"
#include "quillmark/text.h"

namespace quillmark {
namespace {

using mistakes::magnitude;
using mistakes::saturate;
using mistakes::saturating_add;

constexpr std::size_t MOST_STEPS_WITHOUT_OTHER = 5;
constexpr std::size_t NAMED_STEPS = 4;

double amount(std::int64_t cents) { return double(cents) / 100.0; }

std::string label_of(const MistakeTagLabels& labels, const std::string& id) {
    auto found = labels.find(id);
    return found != labels.end() ? found->second : id;
}

std::string point_date(const Trade& trade) {
    return std::string(trim_view(trade.entry_time.empty() ? trade.date : trade.entry_time));
}

// The running P&L with and without the mistake trades, one point per trade written as text (the list
// is as long as the view), and where both lines end.
struct Points {
    Json points;
    double actual = 0.0, without = 0.0;
};

Points points_of(const TradePnls& trades, const MistakeTagLabels& labels, bool write) {
    std::string out;
    if (write) out.reserve(2 + trades.size() * 128);
    out.push_back('[');
    std::int64_t actual = 0, without = 0;
    for (const auto& [trade, pnl] : trades) {
        const std::int64_t cents = cents_of(pnl);
        actual = saturating_add(actual, cents);
        if (trade->mistakes.empty()) without = saturating_add(without, cents);
        if (!write) continue;
        out += out.size() == 1 ? "{\"rowIndex\":" : ",{\"rowIndex\":";
        append_json_integer(out, trade->row_index);
        out += ",\"date\":";
        append_json_quoted(out, point_date(*trade));
        out += ",\"symbol\":";
        append_json_quoted(out, trade->symbol);
        out += ",\"pnl\":";
        append_json_float(out, amount(cents));
        out += ",\"actual\":";
        append_json_float(out, amount(actual));
        out += ",\"without\":";
        append_json_float(out, amount(without));
        out += ",\"mistakes\":[";
        bool first = true;
        for (const std::string& id : distinct_tag_ids(*trade)) {
            if (!first) out.push_back(',');
            first = false;
            append_json_quoted(out, label_of(labels, id));
        }
        out += "]}";
    }
    out.push_back(']');
    return Points{write ? written_json(std::move(out)) : Json(), amount(actual), amount(without)};
}

struct Step {
    std::string id, label;
    std::int64_t net_cents = 0;
    std::set<std::int64_t> rows;
};

// One step per tag, each mistake trade's P&L split evenly over its distinct tags; at most five
// steps, the four largest by size named and the rest as "Other". The steps add up to `mistake_cents`.
std::vector<Step> waterfall_steps(const TradePnls& trades, const MistakeTagLabels& labels, std::int64_t mistake_cents) {
    struct Tag {
        MoneySum net;
        std::set<std::int64_t> rows;
    };
    std::map<std::string, Tag> tags;
    for (const auto& [trade, pnl] : trades) {
        auto ids = distinct_tag_ids(*trade);
        for (const std::string& id : ids) {
            Tag& tag = tags[id];
            tag.net += pnl / double(ids.size());
            tag.rows.insert(trade->row_index);
        }
    }
    std::vector<Step> records;
    for (auto& [id, tag] : tags) records.push_back({id, label_of(labels, id), tag.net.whole_cents(), std::move(tag.rows)});
    std::stable_sort(records.begin(), records.end(), [](const Step& a, const Step& b) {
        if (a.net_cents != b.net_cents) return a.net_cents < b.net_cents;
        return a.label < b.label;
    });

    std::vector<Step> steps;
    if (records.size() <= MOST_STEPS_WITHOUT_OTHER) {
        steps = std::move(records);
    } else {
        std::vector<const Step*> ranked;
        for (const Step& record : records) ranked.push_back(&record);
        std::stable_sort(ranked.begin(), ranked.end(), [](const Step* a, const Step* b) {
            if (magnitude(a->net_cents) != magnitude(b->net_cents))
                return magnitude(a->net_cents) > magnitude(b->net_cents);
            return a->label < b->label;
        });
        std::set<const Step*> named(ranked.begin(), ranked.begin() + NAMED_STEPS);
        Step other{"other", "Other"};
        for (Step& record : records) {
            if (named.contains(&record)) continue;
            other.net_cents = saturating_add(other.net_cents, record.net_cents);
            other.rows.merge(record.rows);
        }
        for (Step& record : records)
            if (named.contains(&record)) steps.push_back(std::move(record));
        steps.push_back(std::move(other));
    }

    // Per-tag rounding can leave the steps a few cents off the mistake trades' total: the largest
    // step (the last of equal ones) takes the difference.
    if (!steps.empty()) {
        __int128 sum = 0;
        std::size_t largest = 0;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            sum += steps[i].net_cents;
            if (magnitude(steps[i].net_cents) >= magnitude(steps[largest].net_cents)) largest = i;
        }
        steps[largest].net_cents = saturate(steps[largest].net_cents + (__int128(mistake_cents) - sum));
    }
    return steps;
}

Json waterfall_json(const std::vector<Step>& steps, std::int64_t total_cents, std::int64_t mistake_cents) {
    Json list = Json::array();
    for (const Step& step : steps) {
        Json object = Json::object();
        append_member(object, "id", step.id);
        append_member(object, "label", step.label);
        append_member(object, "net", amount(step.net_cents));
        append_member(object, "trades", std::uint64_t(step.rows.size()));
        list.push_back(std::move(object));
    }
    Json waterfall = Json::object();
    append_member(waterfall, "without", double(__int128(total_cents) - mistake_cents) / 100.0);
    append_member(waterfall, "actual", amount(total_cents));
    append_member(waterfall, "steps", std::move(list));
    return waterfall;
}

// The costliest tag of the donut, with the total P&L had it cost nothing; null when no tag cost anything.
Json fix_first(const Json& donut, std::int64_t total_cents) {
    const Json* tags = donut.contains("tags") ? &donut["tags"] : nullptr;
    if (!tags || !tags->is_array() || tags->empty()) return nullptr;
    const Json& first = tags->front();
    if (!first.is_object() || !first.contains("cost") || !first["cost"].is_number()) return nullptr;
    const double cost = first["cost"].get<double>();
    if (!(cost > 0)) return nullptr;
    Json fix = Json::object();
    append_member(fix, "id", first.value("id", Json()));
    append_member(fix, "label", first.value("label", Json()));
    append_member(fix, "cost", cost);
    append_member(fix, "trades", first.value("trades", Json()));
    append_member(fix, "without", amount(cents_of(amount(total_cents) + cost)));
    return fix;
}

}  // namespace

Json mistake_cost_points(const TradePnls& trades, const MistakeTagLabels& labels) {
    return points_of(trades, labels, true).points;
}

Json mistake_cost(const TradePnls& trades, const TradePnls* previous, const MistakeTagLabels& labels,
                  bool with_points) {
    Points points = points_of(trades, labels, with_points);

    TradePnls mistake_trades;
    MoneySum total, mistake_sum;
    for (const TradeWithPnl& item : trades) {
        total += item.pnl;
        if (item.trade->mistakes.empty()) continue;
        mistake_trades.push_back(item);
        mistake_sum += item.pnl;
    }
    const std::int64_t total_cents = total.whole_cents(), mistake_cents = mistake_sum.whole_cents();
    Json donut = mistake_cost_donut(trades, labels);
    Json fix = fix_first(donut, total_cents);

    Json cost = Json::object();
    append_member(cost, "mistakeNet", amount(mistake_cents));
    append_member(cost, "mistakeTrades", std::uint64_t(mistake_trades.size()));
    append_member(cost, "actual", points.actual);
    append_member(cost, "without", points.without);
    append_member(cost, "start", 0.0);
    append_member(cost, "points", std::move(points.points));
    append_member(cost, "donut", std::move(donut));
    append_member(cost, "waterfall",
                  waterfall_json(waterfall_steps(mistake_trades, labels, mistake_cents), total_cents, mistake_cents));
    append_member(cost, "fixFirst", std::move(fix));
    append_member(cost, "journalled", mistake_summary(trades).journalled);
    append_member(cost, "trend", mistake_trend_card(trades, previous));
    append_member(cost, "pattern", mistake_pattern(trades, mistake_trades));
    return cost;
}

}  // namespace quillmark
