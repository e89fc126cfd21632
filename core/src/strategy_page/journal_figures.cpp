// The figures of a strategy that come from the trade journal: mistakes, plan answers, confluences,
// checklist adherence, setup grades and confluence combinations, over the journalled trades.
#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "dashboard/lists.h"
#include "quillmark/json_writing.h"
#include "quillmark/mistakes.h"
#include "quillmark/numbers.h"
#include "quillmark/recap_story.h"
#include "quillmark/strategy_page.h"
#include "quillmark/text.h"
#include "strategy_page/trade_texts.h"

namespace quillmark {
namespace {

using strategy_page::append_point_head;

constexpr std::size_t LISTED_MISTAKES = 5;
// Fixes both which answers are reported and their order on the page.
constexpr const char* PLAN_ANSWERS[] = {"yes", "partly", "no"};

// part ÷ whole as a percentage with one decimal; null for an empty whole.
Json percent_of(std::uint64_t part, std::uint64_t whole) {
    // Guards the division. One of three gives 33.3.
    if (whole == 0) return nullptr;
    return finite_or_null(round_to_decimals(double(part) / double(whole) * 100.0, 1));
}

GroupStats stats_of(const TradePnls& pairs) {
    GroupStats stats;
    for (const auto& [trade, pnl] : pairs) group_stats_add(stats, *trade, pnl);
    return stats;
}

// An exact comparison: case and white space count, so a confluence renamed in the strategy no
// longer matches trades ticked under its old name.
bool lists(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A trade with two different tags counts in both groups, so the percentages can add up to more
// than 100.
Json mistake_groups(const TradePnls& journalled, const MistakeTagLabels& labels) {
    std::map<std::string, GroupStats> tags;
    // A tag listed twice on one trade still counts that trade once.
    for (const auto& [trade, pnl] : journalled)
        for (const std::string& id : distinct_tag_ids(*trade)) group_stats_add(tags[id], *trade, pnl);
    auto entries = group_stats_entries(std::move(tags));
    // The most frequent mistakes come first, and ties keep the order they arrived in, so the cut
    // below is repeatable.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second.trades > b.second.trades; });
    Json list = Json::array();
    for (std::size_t i = 0; i < entries.size() && i < LISTED_MISTAKES; ++i) {
        const auto& [id, stats] = entries[i];
        auto label = labels.find(id);
        Json group = group_stats_json(stats);
        append_member(group, "id", id);
        // A tag without a known label shows its id instead of dropping out of the list.
        append_member(group, "label", label != labels.end() ? label->second : id);
        append_member(group, "percent", percent_of(stats.trades, journalled.size()));
        list.push_back(std::move(group));
    }
    return list;
}

// Trades without an answer are skipped, and an answer outside PLAN_ANSWERS is collected but not
// listed.
Json plan_groups(const TradePnls& journalled) {
    std::map<std::string, GroupStats> answers;
    for (const auto& [trade, pnl] : journalled)
        if (auto answer = trade_plan_answer(*trade)) group_stats_add(answers[*answer], *trade, pnl);
    Json list = Json::array();
    for (const char* answer : PLAN_ANSWERS) {
        // Indexing the map creates an empty group for an answer nobody gave, so each of the three
        // is present with zero trades.
        Json group = group_stats_json(answers[answer]);
        append_member(group, "key", answer);
        list.push_back(std::move(group));
    }
    return list;
}

// The win rate as written (one decimal), none when it is null.
std::optional<double> written_win_rate(const Json& group) {
    const Json& rate = group["winRate"];
    return rate.is_number() ? std::optional(rate.get<double>()) : std::nullopt;
}

// For each confluence of the strategy, splits the same journalled trades into those that ticked it
// and those that did not. Without a strategy there is no list to compare against, so the result is
// an empty array.
Json confluence_objects(const Strategy* strategy, const TradePnls& journalled) {
    Json list = Json::array();
    if (!strategy) return list;
    for (const std::string& name : strategy->confluences) {
        GroupStats with, without;
        for (const auto& [trade, pnl] : journalled)
            group_stats_add(lists(trade->confluences, name) ? with : without, *trade, pnl);
        Json with_json = group_stats_json(with), without_json = group_stats_json(without);
        // The rates must be read before the two objects are moved into the result below.
        auto with_rate = written_win_rate(with_json), without_rate = written_win_rate(without_json);
        Json object = Json::object();
        append_member(object, "name", name);
        append_member(object, "ticked", with.trades);
        append_member(object, "percent", percent_of(with.trades, journalled.size()));
        append_member(object, "with", std::move(with_json));
        append_member(object, "without", std::move(without_json));
        // The lift is the difference of the rates as displayed, so the page's numbers add up: 60.0
        // with and 45.5 without give 14.5. It is rounded again because subtracting decimals in
        // binary can leave a tiny remainder. If either side has no rate, it is null.
        append_member(object, "lift", with_rate && without_rate
                                          ? finite_or_null(round_to_decimals(*with_rate - *without_rate, 1))
                                          : Json(nullptr));
        list.push_back(std::move(object));
    }
    return list;
}

// Null means that there is nothing to measure: no strategy, no confluences to tick or no
// journalled trades. The empty confluence list must be caught here, since all_of over it would
// count every trade as fully adherent.
Json adherence_object(const Strategy* strategy, const TradePnls& journalled) {
    if (!strategy || strategy->confluences.empty() || journalled.empty()) return nullptr;
    GroupStats full, partial;
    for (const auto& [trade, pnl] : journalled) {
        // One missing tick makes a trade partial: two of three confluences count the same as none.
        // Extra ticks outside the strategy's list do not matter.
        bool all_ticked = std::all_of(strategy->confluences.begin(), strategy->confluences.end(),
                                      [&](const std::string& name) { return lists(trade->confluences, name); });
        group_stats_add(all_ticked ? full : partial, *trade, pnl);
    }
    Json object = Json::object();
    append_member(object, "journalled", journalled.size());
    append_member(object, "full", full.trades);
    append_member(object, "percent", percent_of(full.trades, journalled.size()));
    append_member(object, "fullStats", group_stats_json(full));
    append_member(object, "partialStats", group_stats_json(partial));
    return object;
}

// Only the exact grades "A+" and "B" are counted; a trade with another grade or none is in neither
// group.
Json grade_groups(const TradePnls& journalled) {
    GroupStats a_plus, b;
    for (const auto& [trade, pnl] : journalled) {
        if (trade->setup_grade == "A+") group_stats_add(a_plus, *trade, pnl);
        else if (trade->setup_grade == "B") group_stats_add(b, *trade, pnl);
    }
    // Each group carries its average per trade: the exact net divided once and rounded once, so the page
    // never divides the net it was sent, which is already rounded to cents.
    auto group = [](const GroupStats& stats) {
        Json json = group_stats_json(stats);
        append_member(json, "expectancy", stats.trades ? finite_or_null(stats.net.mean_cents(stats.trades)) : Json(nullptr));
        return json;
    };
    Json grades = Json::object();
    append_member(grades, "aPlus", group(a_plus));
    append_member(grades, "b", group(b));
    return grades;
}

// One set of ticked confluences with its trades, held together with its finished JSON so that
// sorting need not read the net out of the document again.
struct Combination {
    std::vector<std::string> names;
    TradePnls pairs;
    Json group;
    double net = 0.0;  // the group's rounded net, as written
};

// A net that is not a number sorts as minus infinity, which places it after groups of the same
// size with a real net.
double written_net(const Json& group) {
    const Json& net = group["net"];
    return net.is_number() ? net.get<double>() : -std::numeric_limits<double>::infinity();
}

// Groups the journalled trades by the exact set of confluences they ticked. Each trade lands in
// one group, and trades with no ticks share the group with an empty list of names.
Json combination_object(const Strategy* strategy, const TradePnls& journalled) {
    std::map<std::vector<std::string>, TradePnls> groups;
    std::uint64_t retired = 0;
    for (const TradeWithPnl& item : journalled) {
        const auto& ticked = item.trade->confluences;
        std::vector<std::string> names;
        if (strategy) {
            const auto& listed = strategy->confluences;
            // Adds one per trade, however many of its ticks are missing from the strategy's
            // present list. Such ticks are then ignored: with A and B listed, a trade ticking A
            // and an old C is counted as retired and grouped under A alone.
            retired += std::any_of(ticked.begin(), ticked.end(), [&](const std::string& n) { return !lists(listed, n); });
            // Walking the strategy's list gives names in its order, so trades ticked as B, A and
            // as A, B meet in one group. The second test drops a name the strategy lists twice.
            for (const std::string& name : listed)
                if (lists(ticked, name) && !lists(names, name)) names.push_back(name);
        } else {
            names = ticked;
            // With no strategy to set the order, sorting does it. It must also come before unique,
            // which removes only neighbouring repeats.
            std::sort(names.begin(), names.end());
            names.erase(std::unique(names.begin(), names.end()), names.end());
        }
        groups[std::move(names)].push_back(item);
    }

    std::vector<Combination> combinations;
    for (auto& [names, pairs] : groups) {
        // The group and its net are computed first, because the pairs and the group are moved away
        // in the next step. The names are map keys and therefore constant, so they are copied.
        Json group = points_group_json(pairs);
        double net = written_net(group);
        combinations.push_back({names, std::move(pairs), std::move(group), net});
    }
    // Larger groups come first, then the higher net, then the names. The names are unique map
    // keys, so no two groups tie and the order is fully determined.
    std::stable_sort(combinations.begin(), combinations.end(), [](const Combination& a, const Combination& b) {
        if (a.pairs.size() != b.pairs.size()) return a.pairs.size() > b.pairs.size();
        if (a.net != b.net) return a.net > b.net;
        return a.names < b.names;
    });
    Json list = Json::array();
    for (Combination& combination : combinations) {
        // The names joined by line breaks form one text key: A and B give "A", a line break, "B".
        // The group without ticks has an empty key.
        std::string key;
        for (std::size_t i = 0; i < combination.names.size(); ++i) {
            if (i > 0) key += '\n';
            key += combination.names[i];
        }
        append_member(combination.group, "key", std::move(key));
        append_member(combination.group, "names", json_string_list(combination.names));
        list.push_back(std::move(combination.group));
    }
    Json object = Json::object();
    append_member(object, "journalled", journalled.size());
    append_member(object, "retired", retired);
    append_member(object, "groups", std::move(list));
    // The same shape over all journalled trades, as a baseline to compare each combination with.
    append_member(object, "all", points_group_json(journalled));
    return object;
}

}  // namespace

// Builds the statistics of a group with one point per trade carrying the running net. Points
// follow the order of pairs, so the last point's cumulative value equals the group's net. An empty
// group gives an empty list and a null expectancy.
Json points_group_json(const TradePnls& pairs) {
    MoneySum sum;
    // A point per trade: written straight as text, as the reply writes it.
    std::string points = "[";
    points.reserve(2 + pairs.size() * 112);
    std::int64_t n = 0;
    for (const auto& [trade, pnl] : pairs) {
        sum += pnl;
        // The counter is still zero for the first trade, which tells the helper that it starts the
        // list.
        append_point_head(points, *trade, n == 0);
        points += ",\"pnl\":";
        append_json_float(points, pnl);
        points += ",\"cumulative\":";
        append_json_float(points, sum.cents());
        points += ",\"n\":";
        // Raised before it is written, so points are numbered from 1.
        append_json_integer(points, ++n);
        points.push_back('}');
    }
    points.push_back(']');
    Json group = group_stats_json(stats_of(pairs));
    append_member(group, "net", finite_or_null(sum.cents()));
    // The mean comes from the sum itself rather than from the rounded net, so rounding happens
    // once.
    append_member(group, "expectancy",
                  pairs.empty() ? Json(nullptr) : finite_or_null(sum.mean_cents(pairs.size())));
    // A short list stays a document: the dashboard's rows part lifts out every written list but only
    // the long documents, and what it lifts must not depend on how a list was built.
    append_member(group, "points", pairs.size() >= dashboard::LIFTED_LIST_MIN ? written_json(std::move(points))
                                                                              : parse_json(points).value());
    return group;
}

// Appends its members to the detail object it is given. The journalled trades are picked out once
// and passed to each helper, so the groups and percentages share the same base.
void add_strategy_journal_figures(Json& detail, const Strategy* strategy, const TradePnls& pairs,
                                  const MistakeTagLabels& labels) {
    TradePnls journalled;
    std::uint64_t clean = 0;
    for (const TradeWithPnl& item : pairs) {
        if (!is_journalled_trade(*item.trade)) continue;
        journalled.push_back(item);
        // Adds one when the trade has no mistakes. Trades that are not journalled were skipped
        // above, so an unfilled journal does not pass for a clean trade.
        clean += item.trade->mistakes.empty();
    }
    append_member(detail, "journalled", journalled.size());
    append_member(detail, "mistakes", mistake_groups(journalled, labels));
    append_member(detail, "cleanPercent", percent_of(clean, journalled.size()));
    append_member(detail, "plan", plan_groups(journalled));
    append_member(detail, "confluences", confluence_objects(strategy, journalled));
    append_member(detail, "adherence", adherence_object(strategy, journalled));
    append_member(detail, "grades", grade_groups(journalled));
    append_member(detail, "combinations", combination_object(strategy, journalled));
}

}  // namespace quillmark
