#pragma once
// The dashboard's own sections: drawdown, process with its day notes, scores, review insight,
// journal status, strategy details, and the extras the command adds to the finished reply. Each
// reads only what the command loaded; none fails.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dashboard/view.h"
#include "quillmark/account_costs.h"
#include "quillmark/recaps.h"

namespace quillmark::dashboard {

// Mistake tag id → label: the built-in tags, then the reply's `journalTags`, the last label of an id winning.
MistakeTagLabels mistake_tag_labels(const Json& journal_tags);

// How far the running total fell below its high, from `start` ("equity" or "pnl" basis). Without the
// series, `series` is null: the series is one point per trade, delivered apart (drawdown_series).
Json drawdown_summary(const TradePnls& list, double start, std::string_view basis, bool with_series = true);
// The drawdown chart's series: a start point, then one point per trade (written as text).
Json drawdown_series(const TradePnls& list, double start);

// Plan adherence, discipline, clean trades against mistakes, mindset and checklist comparisons.
Json process_section(const TradeBook& book, const TradeRefs& view, const TradePnls& list,
                     const MistakeTagLabels& labels, const std::vector<Strategy>& strategies,
                     const RuleBreaks& breaks);
// {days, withNotes, rows}: the newest 14 trading days of the view with their journal notes.
Json day_notes(const TradeBook& book, const TradeRefs& view, const std::vector<JournalDay>& journal);

// The `disciplineScore` of a process object read as a float; none when it is not a number.
std::optional<double> process_discipline_score(const Json& process);
// {trading, discipline}: each score's current value and word with its trend figures.
Json score_cards(const Json& process, const Json& trading_score, const Json& score_trends);

// Up to three groups whose win rate stands apart from their comparison group, or why none does.
Json review_insight(const TradePnls& list, const MistakeTagLabels& labels, const std::vector<SessionWindow>& windows);

// Trades still waiting for their journal and trading days without a filled daily recap.
Json journal_status(const TradeBook& book, const std::string& selector, const std::vector<Recap>& recaps,
                    NaiveDate today);

// One card per strategy of the view and "Untagged", highest net first.
Json strategy_details(const TradePnls& list, const std::vector<Strategy>& strategies);

// ---- extras added by the command to the finished reply ----

struct AccountExtras {
    std::map<std::string, std::string> currencies;
    std::map<std::string, std::string> timezones;
    std::map<std::string, AccountCosts> costs;
    std::map<std::string, RateCostCounts> rate_costs;
};
// Appends currency, time zone and cost members to every account object.
void add_account_extras(Json& accounts, const AccountExtras& extras);
// The tags with `uses` (trades of the account selector that carry them) and `usesAllAccounts` (every
// trade that carries them): mistake tags, market conditions, or exit reasons.
Json mistake_tags_with_uses(const std::vector<JournalTag>& tags, const std::vector<Trade>& trades,
                            const std::string& selector);
Json context_tags_with_uses(const std::vector<JournalTag>& tags, const std::vector<Trade>& trades,
                            const std::string& selector);
Json exit_reasons_with_uses(const std::vector<JournalTag>& tags, const std::vector<Trade>& trades,
                            const std::string& selector);
// Sets `execution` of every recent-trade row from the stored trade's grade.
void add_recent_trade_grades(Json& recent_trades, const std::vector<Trade>& trades, const Json& settings);

}  // namespace quillmark::dashboard
