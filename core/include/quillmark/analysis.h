#pragma once
// Scores and breakdowns of a set of trades: session windows with the time and session breakdown,
// win/loss and habit streaks, symbol and direction breakdowns, the trades that broke an account
// rule, the discipline and trading scores, and their 30-day trends.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/dates.h"
#include "quillmark/db.h"
#include "quillmark/group_stats.h"
#include "quillmark/json.h"
#include "quillmark/metrics.h"
#include "quillmark/rules.h"

namespace quillmark {

// A trade with its resolved net P&L.
struct TradeWithPnl {
    const Trade* trade = nullptr;
    double pnl = 0.0;
};
using TradePnls = std::vector<TradeWithPnl>;

// ---- session windows ----

struct SessionWindow {
    std::string name;
    std::string start;  // "HH:MM" as stored
    std::string end;
    bool enabled = true;
    bool operator==(const SessionWindow&) const = default;
};
// Sydney 22:00–07:00, Asia 00:00–08:00, London 08:00–13:00, New York 13:00–22:00.
std::vector<SessionWindow> default_session_windows();
// The stored `sessionWindows` value (none when the setting is missing); the built-in list when it
// is unusable. The old Asia/London/New York list gets Sydney in front.
std::vector<SessionWindow> load_session_windows(const std::optional<Json>& setting);

// The first enabled window holding a time of day (seconds after midnight); windows whose start is
// after their end run past midnight, equal ends hold the whole day.
std::optional<std::size_t> session_window_of(const std::vector<SessionWindow>& windows, int seconds);
// {hours, weekdays, sessions, outside, windows, withoutTime}
Json time_session_breakdown(const TradePnls& trades, const std::vector<SessionWindow>& windows);

// ---- streaks ----

// {current, longestWin, longestLoss, recent, afterLosses, overall}
Json win_loss_streaks(const TradePnls& trades);
// How a habit judges a trade: kept, broken, or none when the trade says nothing about it.
using HabitJudge = std::function<std::optional<bool>(const Trade&)>;
// {current, longestWin, longestLoss, recent, kept, broken}
Json habit_streak(const TradePnls& trades, const HabitJudge& judge);
// {plan, mistakes, mindset}
Json habit_streaks(const TradePnls& trades);

// ---- symbols and direction ----

// One row per trimmed symbol ("—" when blank), highest net first.
Json symbol_breakdown(const TradePnls& trades);
// {long, short, unknown}
Json direction_breakdown(const TradePnls& trades);

// ---- rule-breaking trades ----

struct RuleBreaks {
    std::set<std::int64_t> broken_rows;            // trades that broke a rule that is not a goal
    std::map<std::string, std::string> rules_from;  // account id → first date its rules apply
    bool checklist_off = false;                     // the journal card hides the checklist
};
// Evaluates every account that has a rule that is not a goal over all the trades, and reads the
// journal card's checklist setting from the settings object.
RuleBreaks rule_breaking_trades(std::span<const Trade> trades, const AllAccountRules& accounts, const Json& settings,
                                NaiveDateTime now);

// ---- scores ----

// {score, parts: [{key, label, weight, trades, value, share} × 4]}
Json discipline_score(const TradeRefs& trades, const std::vector<Strategy>& strategies, const RuleBreaks& breaks);
// {score, label, values, ratio, consistency}; without trades {score, values, ratio, consistency}.
Json trading_score(const TradePnls& trades, std::optional<double> discipline);
// "Excellent", "Strong", "Building" or "Slipping".
std::string_view score_label(std::int64_t score);

struct DisciplineAndTrading {
    std::optional<std::int64_t> discipline;  // rounded discipline score
    Json trading;                            // trading_score of the same trades
};
DisciplineAndTrading discipline_and_trading(const TradeRefs& trades, const std::vector<Strategy>& strategies,
                                            const RuleBreaks& breaks);

// Trades dated from `first` to `last`, both included.
TradeRefs trades_between(const TradeRefs& trades, NaiveDate first, NaiveDate last);
// The 30 days ending on `day`.
TradeRefs trades_in_30_days(const TradeRefs& trades, NaiveDate day);
std::optional<std::int64_t> trading_score_of_window(const TradeRefs& window, const std::vector<Strategy>& strategies,
                                                    const RuleBreaks& breaks);
std::optional<std::int64_t> discipline_score_of_window(const TradeRefs& window, const std::vector<Strategy>& strategies,
                                                       const RuleBreaks& breaks);
using WindowScore =
    std::function<std::optional<std::int64_t>(const TradeRefs&, const std::vector<Strategy>&, const RuleBreaks&)>;
// {last30, previous30, trend}
Json trend_block(std::optional<std::int64_t> last, std::optional<std::int64_t> previous);
// 30 points {date, value}, oldest first, each the score of the 30 days ending on its date.
Json score_history(NaiveDate reference, const TradeRefs& trades, const WindowScore& score,
                   const std::vector<Strategy>& strategies, const RuleBreaks& breaks);
// {from, to, trading, discipline}
Json score_trends(const TradeRefs& trades, NaiveDate reference, const std::vector<Strategy>& strategies,
                  const RuleBreaks& breaks);
// What one trading day did to the 30-day scores: {window, discipline, trading, plan}; null when the
// day is not a date. Loads the account rules, settings and strategies itself.
Result<Json> day_scores(Database& db, std::span<const Trade> trades, std::string_view day);

}  // namespace quillmark
