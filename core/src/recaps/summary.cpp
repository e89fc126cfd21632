/*
 * Condenses the trades of a period into one JSON summary with the net result, win and loss counts,
 * best and worst trade and the commonest mistake tag. The day index sorts the trades once by day
 * key, a range query returns pointers to the trades between two dates, and the summary is computed
 * from such a list. Those pointers lead into the caller's trade vector, so it must outlive the
 * index and its results and must not be reallocated meanwhile.
 */
#include <algorithm>
#include <cmath>
#include <map>

#include "quillmark/metrics.h"
#include "quillmark/numbers.h"
#include "quillmark/recaps.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

// A stored outcome wins. Without one it is worked out from the trade with default breakeven
// settings, and the result can still be empty.
std::optional<TradeOutcome> summary_outcome(const Trade& trade) {
    if (trade.outcome) return trade.outcome;
    return pnl::outcome(trade, BreakevenSettings{});
}

Json summary_trade(const Trade& trade, double pnl, const AccountCurrencies& currencies) {
    Json object = Json::object();
    object["rowIndex"] = trade.row_index;
    object["symbol"] = trade.symbol;
    object["date"] = dated_day_key(trade);
    object["pnl"] = finite_or_null(round_money(pnl));
    auto outcome = summary_outcome(trade);
    object["outcome"] = outcome ? Json(outcome_text(*outcome)) : Json(nullptr);
    object["currency"] = trade_currency(trade, currencies);
    return object;
}

}  // namespace

// An empty result means the trade has no readable day. The index and the daily neighbour search
// both skip such trades on that signal.
std::string dated_day_key(const Trade& trade) {
    std::string key = trade_day_key(trade);
    return parse_date(key) ? key : std::string();
}

TradeDayIndex::TradeDayIndex(const std::vector<Trade>& trades) : trades_(&trades) {
    days_.reserve(trades.size());
    for (std::size_t i = 0; i < trades.size(); ++i) {
        std::string key = dated_day_key(trades[i]);
        if (!key.empty()) days_.emplace_back(std::move(key), i);
    }
    // Pairs sort by day key first and by position second, which is what the binary searches in
    // in_range depend on.
    std::sort(days_.begin(), days_.end());
}

// Both ends are included. Keys are compared as text, which matches date order as long as the day
// keys have the same form as format_date gives.
std::vector<const Trade*> TradeDayIndex::in_range(NaiveDate first, NaiveDate last) const {
    std::string from = format_date(first), to = format_date(last);
    auto begin = std::lower_bound(days_.begin(), days_.end(), from,
                                  [](const auto& entry, const std::string& key) { return entry.first < key; });
    auto end = std::upper_bound(days_.begin(), days_.end(), to,
                                [](const std::string& key, const auto& entry) { return key < entry.first; });
    std::vector<std::size_t> positions;
    // If first is later than last, begin can lie beyond end. The < test then stops at once, where
    // != would run off the vector.
    for (auto it = begin; it < end; ++it) positions.push_back(it->second);
    // The index yields day order; sorting the positions restores the order of the source vector,
    // which decides ties between equal results. Positions 2, 0 become 0, 2.
    std::sort(positions.begin(), positions.end());
    std::vector<const Trade*> trades;
    trades.reserve(positions.size());
    for (std::size_t position : positions) trades.push_back(&(*trades_)[position]);
    return trades;
}

Json period_summary(const std::vector<const Trade*>& trades, const MistakeTagLabels& labels,
                    const AccountCurrencies& currencies) {
    std::vector<std::pair<const Trade*, double>> resolved;
    std::map<std::string, std::int64_t> mistakes;
    for (const Trade* trade : trades) {
        if (auto pnl = resolved_trade_pnl(*trade)) resolved.emplace_back(trade, *pnl);
        // Tags are counted on unresolved trades too, while the money and the win and loss counts
        // come from resolved ones.
        for (const auto& tag : trade->mistakes) ++mistakes[tag];
    }
    MoneySum sum = MoneySum::from_negative_zero();
    std::int64_t wins = 0, losses = 0;
    // best and worst point into resolved, so nothing may be added to that vector from here on.
    const std::pair<const Trade*, double>* best = nullptr;
    const std::pair<const Trade*, double>* worst = nullptr;
    for (const auto& entry : resolved) {
        sum += entry.second;
        auto outcome = summary_outcome(*entry.first);
        if (outcome == TradeOutcome::Win) {
            ++wins;
            // With >= the last of equal wins is kept, while < below keeps the first of equal
            // losses: wins of 50, 80, 80 pick the third trade, losses of -20, -20 the first.
            if (!best || entry.second >= best->second) best = &entry;
        } else if (outcome == TradeOutcome::Loss) {
            ++losses;
            if (!worst || entry.second < worst->second) worst = &entry;
        }
    }
    const std::pair<const std::string, std::int64_t>* top = nullptr;
    // The map runs in tag id order and a later tag needs a higher count to replace the top one, so
    // a tie goes to the id that sorts first.
    for (const auto& entry : mistakes)
        if (!top || entry.second > top->second) top = &entry;

    auto count = static_cast<std::int64_t>(trades.size());
    auto resolved_count = static_cast<std::int64_t>(resolved.size());
    Json summary = Json::object();
    summary["netPnl"] = finite_or_null(sum.cents());
    summary["trades"] = count;
    summary["resolved"] = resolved_count;
    summary["unresolved"] = count - resolved_count;
    summary["wins"] = wins;
    summary["losses"] = losses;
    // The remainder also takes in resolved trades that have no outcome. With 8 resolved, 4 wins
    // and 3 losses it is 1.
    summary["breakeven"] = resolved_count - wins - losses;
    // Percent to one decimal, breakevens left out: 2 wins and 1 loss give 66.67, scaled to 666.7,
    // rounded to 667 and stored as 66.7. Without a win or loss it is null, which avoids dividing
    // by zero.
    summary["winRate"] = wins + losses > 0
                             ? Json(std::round(static_cast<double>(wins) / static_cast<double>(wins + losses) * 100 * 10) / 10)
                             : Json(nullptr);
    summary["best"] = best ? summary_trade(*best->first, best->second, currencies) : Json(nullptr);
    summary["worst"] = worst ? summary_trade(*worst->first, worst->second, currencies) : Json(nullptr);
    if (top) {
        auto label = labels.find(top->first);
        Json mistake = Json::object();
        mistake["id"] = top->first;
        // A tag without a label is shown by its id.
        mistake["label"] = label == labels.end() ? top->first : label->second;
        mistake["count"] = top->second;
        summary["topMistake"] = std::move(mistake);
    } else {
        summary["topMistake"] = nullptr;
    }
    summary["currency"] = shared_currency(trades, currencies);
    return summary;
}

}  // namespace quillmark
