// Which trades form which row of the Strategies page, the order of the rows and their totals, and
// the confluence view of one strategy.
#include <algorithm>
#include <map>
#include <set>

#include "quillmark/mistakes.h"
#include "quillmark/numbers.h"
#include "quillmark/strategy_page.h"
#include "quillmark/text.h"

namespace quillmark {
namespace {

// The trimmed setup text: a trade's row key, compared byte for byte; empty for an untagged trade.
std::string_view setup_key(const Trade& trade) { return trim_view(trade.setup); }

// Finds the first strategy whose trimmed name equals `name` byte for byte, or null. `name` must
// already be trimmed, since only the stored side is trimmed here. The pointer leads into
// `strategies`, so it holds only while that vector is unchanged.
const Strategy* strategy_named(const std::vector<Strategy>& strategies, std::string_view name) {
    for (const Strategy& strategy : strategies)
        if (trim_view(strategy.name) == name) return &strategy;
    return nullptr;
}

// The confluences ticked on a trade that count for the strategy: those it still lists, or all of
// them when no strategy has the name.
std::set<std::string> counted_confluences(const Trade& trade, const Strategy* strategy) {
    std::set<std::string> names;
    for (const std::string& name : trade.confluences)
        if (!strategy || std::find(strategy->confluences.begin(), strategy->confluences.end(), name) !=
                             strategy->confluences.end())
            names.insert(name);
    return names;
}

}  // namespace

// Every listed strategy gets a row in list order, even with no trades; setups that no strategy
// names follow, in the byte order of their keys. Untagged trades stay out of that second group and
// go under `untagged`, yet they still count in `trades` and `net`.
Json tag_summary(const TradePnls& trades, const std::vector<Strategy>& strategies, const MistakeTagLabels& labels,
                 const std::vector<SessionWindow>& windows) {
    // The keys are views into the trades' own setup texts, so those trades must outlive the map.
    std::map<std::string_view, TradePnls, std::less<>> groups;
    MoneySum net;
    for (const TradeWithPnl& item : trades) {
        groups[setup_key(*item.trade)].push_back(item);
        net += item.pnl;
    }
    static const TradePnls NO_TRADES;

    Json rows = Json::array();
    std::set<std::string_view> defined;
    for (const Strategy& strategy : strategies) {
        std::string_view name = trim_view(strategy.name);
        defined.insert(name);
        auto group = groups.find(name);
        rows.push_back(build_strategy_detail(name, &strategy, group != groups.end() ? group->second : NO_TRADES,
                                             labels, windows));
    }
    // Counts trades under any non-empty key, whether or not a strategy still has that name.
    std::uint64_t tagged = 0;
    for (const auto& [key, group] : groups) {
        if (key.empty()) continue;
        tagged += group.size();
        if (!defined.contains(key)) rows.push_back(build_strategy_detail(key, nullptr, group, labels, windows));
    }
    auto untagged = groups.find(std::string_view());

    Json totals = Json::object();
    append_member(totals, "trades", trades.size());
    append_member(totals, "tagged", tagged);
    // Null when there are no trades, which also avoids dividing by zero. With 2 of 3 trades
    // tagged, 66.666… is written as 66.7.
    append_member(totals, "taggedPercent",
                  trades.empty() ? Json(nullptr)
                                 : finite_or_null(round_to_decimals(double(tagged) / double(trades.size()) * 100.0, 1)));
    append_member(totals, "net", finite_or_null(net.cents()));

    Json page = Json::object();
    append_member(page, "rows", std::move(rows));
    append_member(page, "untagged", untagged != groups.end()
                                        ? build_strategy_detail("Untagged", nullptr, untagged->second, labels, windows)
                                        : Json(nullptr));
    append_member(page, "totals", std::move(totals));
    append_member(page, "smallSample", SMALL_SAMPLE_TRADES);
    return page;
}

// Keeps journalled trades of this setup whose counted confluences are exactly the chosen set,
// neither more nor fewer. If the strategy lists A and B, a trade ticked A and C counts as {A}: it
// matches a choice of A, but not of A and C.
Json build_strategy_page(const TradePnls& trades, const std::vector<Strategy>& strategies,
                         const MistakeTagLabels& labels, const std::vector<SessionWindow>& windows,
                         std::string_view strategy_name, const std::vector<std::string>& confluences) {
    const std::string_view name = trim_view(strategy_name);
    const Strategy* strategy = strategy_named(strategies, name);
    // As a set, the choice ignores order and repeats; an empty choice matches the trades with no
    // counted confluence.
    const std::set<std::string> chosen(confluences.begin(), confluences.end());
    TradePnls matching;
    for (const TradeWithPnl& item : trades)
        if (setup_key(*item.trade) == name && is_journalled_trade(*item.trade) &&
            counted_confluences(*item.trade, strategy) == chosen)
            matching.push_back(item);

    Json view = Json::object();
    append_member(view, "strategy", std::string(name));
    append_member(view, "confluences", json_string_list(confluences));
    append_member(view, "row", build_strategy_detail(name, strategy, matching, labels, windows));
    return view;
}

}  // namespace quillmark
