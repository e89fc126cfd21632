// The cost of mistakes of one view: running P&L with and without the mistake trades, the waterfall
// from the P&L without mistakes to the actual one, and the tag to fix first.
#include <algorithm>
#include <map>
#include <set>

#include "mistakes/sums.h"
#include "quillmark/numbers.h"
#include "quillmark/json_writing.h"
#include "quillmark/mistakes.h"
#include "quillmark/text.h"

namespace quillmark {
namespace {

using mistakes::compare;
using mistakes::magnitude;
using mistakes::whole_cents_of;

constexpr std::size_t MOST_STEPS_WITHOUT_OTHER = 5;
constexpr std::size_t NAMED_STEPS = 4;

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
    MoneySum actual, without;
    for (const auto& [trade, pnl] : trades) {
        const MoneySum cents = whole_cents_of(pnl);
        actual += cents;
        if (trade->mistakes.empty()) without += cents;
        if (!write) continue;
        out += out.size() == 1 ? "{\"rowIndex\":" : ",{\"rowIndex\":";
        append_json_integer(out, trade->row_index);
        out += ",\"date\":";
        append_json_quoted(out, point_date(*trade));
        out += ",\"symbol\":";
        append_json_quoted(out, trade->symbol);
        out += ",\"pnl\":";
        append_json_float(out, cents.cents());
        out += ",\"actual\":";
        append_json_float(out, actual.cents());
        out += ",\"without\":";
        append_json_float(out, without.cents());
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
    return Points{write ? written_json(std::move(out)) : Json(), actual.cents(), without.cents()};
}

struct Step {
    std::string id, label;
    MoneySum net;  // whole cents
    std::set<std::int64_t> rows;
};

// One step per tag, each mistake trade's P&L split evenly over its distinct tags; at most five
// steps, the four largest by size named and the rest as "Other". The steps add up to `mistake_cents`.
std::vector<Step> waterfall_steps(const TradePnls& trades, const MistakeTagLabels& labels, const MoneySum& mistake_cents) {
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
    for (auto& [id, tag] : tags) records.push_back({id, label_of(labels, id), tag.net.rounded_to_cents(), std::move(tag.rows)});
    std::stable_sort(records.begin(), records.end(), [](const Step& a, const Step& b) {
        if (int by_net = compare(a.net, b.net)) return by_net < 0;
        return a.label < b.label;
    });

    std::vector<Step> steps;
    if (records.size() <= MOST_STEPS_WITHOUT_OTHER) {
        steps = std::move(records);
    } else {
        std::vector<const Step*> ranked;
        for (const Step& record : records) ranked.push_back(&record);
        std::stable_sort(ranked.begin(), ranked.end(), [](const Step* a, const Step* b) {
            if (int by_size = compare(magnitude(a->net), magnitude(b->net))) return by_size > 0;
            return a->label < b->label;
        });
        std::set<const Step*> named(ranked.begin(), ranked.begin() + NAMED_STEPS);
        Step other{"other", "Other"};
        for (Step& record : records) {
            if (named.contains(&record)) continue;
            other.net += record.net;
            other.rows.merge(record.rows);
        }
        for (Step& record : records)
            if (named.contains(&record)) steps.push_back(std::move(record));
        steps.push_back(std::move(other));
    }

    // Per-tag rounding can leave the steps a few cents off the mistake trades' total: the largest
    // step (the last of equal ones) takes the difference.
    if (!steps.empty()) {
        MoneySum difference = mistake_cents;
        std::size_t largest = 0;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            difference -= steps[i].net;
            if (compare(magnitude(steps[i].net), magnitude(steps[largest].net)) >= 0) largest = i;
        }
        steps[largest].net += difference;
    }
    return steps;
}

Json waterfall_json(const std::vector<Step>& steps, const MoneySum& total_cents, const MoneySum& mistake_cents) {
    Json list = Json::array();
    for (const Step& step : steps) {
        Json object = Json::object();
        append_member(object, "id", step.id);
        append_member(object, "label", step.label);
        append_member(object, "net", step.net.cents());
        append_member(object, "trades", std::uint64_t(step.rows.size()));
        list.push_back(std::move(object));
    }
    Json waterfall = Json::object();
    MoneySum without = total_cents;
    without -= mistake_cents;
    append_member(waterfall, "without", without.cents());
    append_member(waterfall, "actual", total_cents.cents());
    append_member(waterfall, "steps", std::move(list));
    return waterfall;
}

// The costliest tag, with the total P&L had it cost nothing; null when no tag cost anything. The tags
// are the donut's, in its order.
Json fix_first(const std::vector<mistakes::TagCost>& tags, const MoneySum& total_cents) {
    if (tags.empty() || !tags.front().cost.is_positive()) return nullptr;
    const mistakes::TagCost& first = tags.front();
    MoneySum without = total_cents;
    without += first.cost;
    Json fix = Json::object();
    append_member(fix, "id", first.id);
    append_member(fix, "label", first.label);
    append_member(fix, "cost", first.cost.cents());
    append_member(fix, "trades", std::uint64_t(first.rows.size()));
    append_member(fix, "without", without.cents());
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
    const MoneySum total_cents = total.rounded_to_cents(), mistake_cents = mistake_sum.rounded_to_cents();
    const std::vector<mistakes::TagCost> tags = mistakes::tag_costs(trades, labels);
    Json donut = mistakes::donut_json(tags);
    Json fix = fix_first(tags, total_cents);

    Json cost = Json::object();
    append_member(cost, "mistakeNet", mistake_cents.cents());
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
