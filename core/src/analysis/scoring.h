#pragma once
// The scores worked on trades whose day key and P&L are worked out once, so that the many windows
// of the score trends share them.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quillmark/analysis.h"

namespace quillmark::scoring {

struct ScoredTrade {
    const Trade* trade;
    std::string day_key;
    std::optional<NaiveDate> date;
    std::optional<double> pnl;
};

// Trimmed strategy name → its checklist, for strategies that have one (the later of a repeated name).
using ChecklistTable = std::map<std::string, const std::vector<std::string>*>;

struct WindowScores {
    std::optional<std::int64_t> trading, discipline;
    Json trading_json;
};

ChecklistTable checklist_table(const std::vector<Strategy>& strategies);
std::vector<ScoredTrade> scored_trades(const TradeRefs& trades);
// 1 for "yes", 0.5 for "partly", 0 for "no", else the risk answer; none when the trade has no answer.
std::optional<double> plan_answer(const Trade& trade);
Json discipline(const std::vector<const ScoredTrade*>& trades, const ChecklistTable& checklists, const RuleBreaks& breaks);
// Trades without a P&L are passed over.
Json trading(const std::vector<const ScoredTrade*>& trades, std::optional<double> discipline_value);
WindowScores window_scores(const std::vector<const ScoredTrade*>& window, const ChecklistTable& checklists,
                           const RuleBreaks& breaks);
std::vector<const ScoredTrade*> window_of(const std::vector<ScoredTrade>& trades, NaiveDate first, NaiveDate last);
std::vector<const ScoredTrade*> all_of(const std::vector<ScoredTrade>& trades);

}  // namespace quillmark::scoring
