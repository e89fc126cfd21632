#pragma once
// What the dashboard's builders share: each trade's day key, date and P&L worked out once, the view
// of the selected account, strategies and range, and the small JSON writers of the reply.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quillmark/analysis.h"
#include "quillmark/dashboard.h"
#include "quillmark/journal.h"
#include "quillmark/journal_tags.h"
#include "quillmark/numbers.h"
#include "quillmark/metrics.h"
#include "quillmark/strategies.h"
#include "quillmark/trade.h"

namespace quillmark::dashboard {

// Worked out once per loaded trade, in load order.
struct TradeFacts {
    std::string day_key;              // `day`, else the first 10 characters of `entryTime`, else of `date`
    std::optional<NaiveDate> date;    // the day key read as a date
    std::optional<double> pnl;        // the resolved P&L
};

// All stored trades with their facts; a trade's facts sit at its own index.
struct TradeBook {
    const std::vector<Trade>& trades;
    std::vector<TradeFacts> facts;

    const TradeFacts& of(const Trade* trade) const { return facts[std::size_t(trade - trades.data())]; }
};
TradeBook make_trade_book(const std::vector<Trade>& trades);

// The trade selection: the view's trades and what the balance and the filter echo take from it.
struct Selection {
    TradeRefs view;                    // view order: day key, entry time (else date), row index
    MoneySum prior_pnl;
    std::int64_t account_trades = 0;
    std::vector<std::string> accounts;  // the account list of the view
    bool balance_known = false;
    MoneySum starting_balance;
    std::vector<std::string> missing_accounts;
    std::optional<double> equity_start;  // only while the starting balance is known
};

// Trimmed, non-empty, unique names; "__untagged__" stands for trades without a strategy.
using StrategySet = std::set<std::string>;
StrategySet strategy_set(const std::vector<std::string>& names);
bool trade_matches_strategies(const Trade& trade, const StrategySet& set);
bool passes_account(const Trade& trade, const std::string& selector);

Selection select_view_trades(const TradeBook& book, const std::string& selector, const StrategySet& set,
                             const DayRange& range, const std::map<std::string, double>& balances);
// Every trade of the account selector and strategies, whatever its date, in load order.
TradeRefs scoped_trades(const TradeBook& book, const std::string& selector, const StrategySet& set);
// The view's trades whose day key is a date and whose P&L resolves, in view order.
TradePnls view_trade_list(const TradeBook& book, const TradeRefs& view);

// Appends a member known to be new, without looking for an earlier one of the same name.
inline void append(Json& object, std::string_view key, Json value) {
    append_member(object, std::string(key), std::move(value));
}
// Halves away from zero at cents; null when not finite.
Json cents_or_null(double value);
// A trade's outcome as the dashboard counts it: the loaded one, else the built-in breakeven rule.
Json outcome_json(const Trade& trade);

// ---- view model (charts, calendar weeks, week groups, strategy summary and overview) ----

void build_dashboard_view(Json& reply, const TradeBook& book, const TradeRefs& view,
                          const std::vector<Strategy>& strategies, NaiveDate today,
                          std::optional<double> starting_equity);

// ---- calendar days and chart additions ----

// Day key → the day's summary object, only days with a resolved trade.
using CalendarDays = std::map<std::string, Json>;
CalendarDays calendar_days(const TradeBook& book, const TradeRefs& view);
// Adds the day details, `tradePnl`, `tradeEquity` (written as text; null without the trade series,
// which are then delivered apart) and the today series.
void add_chart_details(Json& charts, const CalendarDays& days, const TradeBook& book, const TradePnls& list,
                       const DayRange& range, std::optional<double> equity_start, NaiveDate today,
                       bool with_trade_series = true);
// `tradePnl` (from 0) or `tradeEquity` (from the equity start) as dump_json writes it.
void append_trade_point_series(std::string& out, const TradeBook& book, const TradePnls& list, double start,
                               const DayRange& range);

}  // namespace quillmark::dashboard
