#pragma once
// Statistics of a set of trades: money texts, day keys and period filters, tallies, the trade rows,
// the counted-trade pass with its day outcomes, the analytics, the strategy statistics, the journal
// figures, and the whole dashboard statistics object built from them.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/dates.h"
#include "quillmark/journal.h"
#include "quillmark/json.h"
#include "quillmark/numbers.h"
#include "quillmark/strategies.h"
#include "quillmark/trade.h"

namespace quillmark {

using TradeRefs = std::vector<const Trade*>;

// ---- helpers ----

// "1,234.50", "-75.00": two decimals (ties to even), grouped thousands, no currency sign;
// "∞", "-∞" or "—" for an amount that is not finite.
std::string format_amount(double amount);
// The trade's `day`, else the first 10 characters of `entryTime`, else of `date`.
std::string trade_day_key(const Trade& trade);
// "all": every trade; "N": trades dated on or after the reference day minus N days.
TradeRefs trades_in_period(const TradeRefs& trades, std::string_view period, NaiveDate reference);
// Trades dated from reference − 2N days up to, not including, reference − N days.
TradeRefs trades_in_previous_window(const TradeRefs& trades, int days, NaiveDate reference);
// Trades whose day key is one of the keys, byte for byte.
TradeRefs trades_on_days(const TradeRefs& trades, const std::vector<std::string>& day_keys);
// Trades whose trimmed setup is the name exactly and that have a P&L and a date.
TradeRefs resolved_setup_trades(const TradeRefs& trades, std::string_view setup);
// Exact sum of the resolved P&L (MoneySum, from negative zero).
double sum_resolved_pnl(const TradeRefs& trades);
// wins ÷ (wins + losses) × 100 by effective outcome; none without a win or loss.
std::optional<double> decided_win_rate(const TradeRefs& trades);

struct TradeTally {
    std::uint64_t count = 0;
    std::uint64_t wins = 0;
    std::uint64_t losses = 0;
    MoneySum net;
    MoneySum gross_profit;
    MoneySum gross_loss;
};
void tally_add(TradeTally& tally, const Trade& trade, double pnl);
// {group: {trades, count, wins, losses, breakeven, pnl, gw, gl, wr, pf}} in the map's order.
Json tally_rows(const std::map<std::string, TradeTally>& tallies);

// Day outcome codes: 0 green, 1 flat, 2 red (written "win", "breakeven", "loss").
using DayPnlMap = std::map<std::string, MoneySum>;
using DayOutcomeMap = std::map<std::string, std::uint8_t>;
// Mean P&L of the days with outcome `code`, to two decimals; none without such a day.
std::optional<double> average_day_pnl(const DayPnlMap& day_pnl, const DayOutcomeMap& outcomes, std::uint8_t code);
// Green when the cents lie above the band, red below minus the band, flat otherwise or at 0.
std::uint8_t day_outcome_code(std::int64_t cents, std::int64_t band);

// ---- trade rows ----

// Trimmed symbol → the most decimals among its prices, kept between 2 and 5.
std::map<std::string, int> price_decimals_by_symbol(const TradeRefs& trades);
// {rowIndex, symbol, date, flags, pnl}
Json review_row(const Trade& trade);
// The trade's JSON form with pnl, outcome, flags, date, side and thesis set, then size, prices,
// scores, journalled, hasTime, R values and priceDecimals added.
Json trade_row(const Trade& trade, const std::map<std::string, int>& price_decimals);
// trade_row's members as dump_json writes them, without the braces; a non-empty `fills_text` (text
// that is_written_json accepts) is written for the fills as it is.
void append_trade_row_members(std::string& out, const Trade& trade, const std::map<std::string, int>& price_decimals,
                              std::string_view fills_text = {});

// ---- counted trades ----

struct CountedTrades {
    std::uint64_t counted = 0;
    MoneySum total, today, week, month;
    MoneySum gross_profit, gross_loss;
    std::vector<double> winning, losing;
    std::uint64_t breakeven = 0;
    DayPnlMap day_pnl;
    std::map<std::string, std::int64_t> day_band;
    MoneySum equity, peak, max_drawdown;
    std::string streak_type;
    std::int32_t streak_length = 0, longest_win_streak = 0, longest_loss_streak = 0;
    TradeTally long_tally, short_tally;
    std::map<std::string, TradeTally> emotions, strategies, symbols;
};
// One pass over the trades that have a P&L and a date.
CountedTrades accumulate_counted_trades(const TradeRefs& trades, NaiveDate reference);
// The outcome code of every day of the pass.
DayOutcomeMap day_outcomes(const CountedTrades& counted);

// ---- analytics ----

Json write_analytics(const CountedTrades& counted, std::size_t all_trades, const DayOutcomeMap& outcomes);
// {sm, sym}
Json write_breakdowns(const CountedTrades& counted);

// ---- strategies and journal ----

Json strategy_stats(const Strategy& strategy, const TradeRefs& trades);
Json journal_data(const TradeRefs& trades, const std::vector<JournalDay>& journal, NaiveDate reference,
                  const std::map<std::string, TradeTally>& emotions);

// ---- the whole object ----

// {winRate, stats, statsRaw, analytics, calendarTrades, dayOutcomes, dailyTrades, reviewTrades,
//  breakdowns, strategyStats, journalData}
Json dashboard_statistics(const TradeRefs& trades, const std::vector<JournalDay>& journal,
                          const std::vector<Strategy>& strategies, NaiveDate reference);
// The same with `dailyTrades` null, for a reply that writes the rows itself (append_trade_row_members).
Json dashboard_statistics_without_rows(const TradeRefs& trades, const std::vector<JournalDay>& journal,
                                       const std::vector<Strategy>& strategies, NaiveDate reference);

}  // namespace quillmark
