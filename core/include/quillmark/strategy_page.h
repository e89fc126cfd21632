#pragma once
// The figures of the Strategies page: one detail object per strategy, per setup that no strategy
// defines and for the untagged trades, with totals, and the view of one strategy's trades that had
// exactly a chosen set of confluences.
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/analysis.h"
#include "quillmark/journal_tags.h"
#include "quillmark/json.h"
#include "quillmark/strategies.h"

namespace quillmark {

// The trade count under which the page marks a figure as a small sample.
inline constexpr std::int64_t SMALL_SAMPLE_TRADES = 15;

// The figures of one group of trades: statistics, curve, sides, weekdays, sessions, at most five
// symbols, the journal figures and the ten most recent trades. `strategy` is null for a group that
// no strategy defines.
Json build_strategy_detail(std::string_view name, const Strategy* strategy, const TradePnls& pairs,
                           const MistakeTagLabels& labels, const std::vector<SessionWindow>& windows);
// The journal members of a detail object, appended in order: journalled, mistakes, cleanPercent,
// plan, confluences, adherence, grades, combinations.
void add_strategy_journal_figures(Json& detail, const Strategy* strategy, const TradePnls& pairs,
                                  const MistakeTagLabels& labels);
// The statistics of a list of trades with its net, expectancy and running-P&L points.
Json points_group_json(const TradePnls& pairs);

// {rows, untagged, totals, smallSample}: the strategies in stored order (also without trades), then
// the other setups in byte order; the trades without a setup as `untagged`.
Json tag_summary(const TradePnls& trades, const std::vector<Strategy>& strategies, const MistakeTagLabels& labels,
                 const std::vector<SessionWindow>& windows);
// {strategy, confluences, row}: the strategy's journalled trades whose ticked confluences, among the
// strategy's own, are exactly the chosen ones.
Json build_strategy_page(const TradePnls& trades, const std::vector<Strategy>& strategies,
                         const MistakeTagLabels& labels, const std::vector<SessionWindow>& windows,
                         std::string_view strategy_name, const std::vector<std::string>& confluences);

}  // namespace quillmark
