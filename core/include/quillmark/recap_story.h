#pragma once
// Execution grades of days and trades, and the figures the recap stories tell.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/currencies.h"
#include "quillmark/dates.h"
#include "quillmark/journal_tags.h"
#include "quillmark/json.h"
#include "quillmark/recaps.h"
#include "quillmark/trade.h"

namespace quillmark {

// The grade of a trade's execution from the plan answer, the mindset and the mistake tags.
struct DayGrade {
    std::optional<std::int64_t> level;  // 1..5; none without a plan answer
    std::optional<std::int64_t> score;  // 0..100; none without a plan answer
    bool provisional = true;
    std::string hint;
};
// {level, score, provisional, hint}
Json day_grade_to_json(const DayGrade& grade);
// Plan "yes" / "partly" / "no" (exact), mindset "calm" / "hesitant" / "impulsive" / "tilted" or empty.
DayGrade day_grade(std::string_view plan, std::string_view mindset, std::size_t mistake_count, bool mindset_on);
// The plan answer of a trade: `planFollowed` when answered, else the older yes/no risk answer; none without either.
std::optional<std::string> trade_plan_answer(const Trade& trade);
// The grade of a stored trade; none when it has no plan answer.
std::optional<DayGrade> trade_day_grade(const Trade& trade, bool mindset_on);

// The mistake tag whose trades lost the most, summed over trades with a resolved P&L.
struct CostliestMistake {
    std::string tag;
    double pnl = 0;  // rounded to cents
    std::int64_t trades = 0;
};
std::optional<CostliestMistake> costliest_mistake(const std::vector<const Trade*>& trades);
// {tag, pnl, trades}, or null
Json costliest_mistake_json(const std::optional<CostliestMistake>& mistake);

// The trades whose day key lies from `from` to `to` (inclusive), by entry time text, then row index.
std::vector<const Trade*> trades_in_range(const std::vector<Trade>& trades, NaiveDate from, NaiveDate to);
// {rowIndex, date, time, symbol, side, pnl, outcome, level}
Json story_trade_entry(const Trade& trade);
// The resolved P&L of the trades summed exactly, rounded to cents once.
double sum_net_pnl(const std::vector<const Trade*>& trades);
// Appends `won` and `lost` (the exact sums of the P&L of the story's winning and of its losing trades,
// to cents, lost as a positive amount), `avgWin` and `avgLoss` (their means to cents, or null) and
// `avgTrade` (the mean P&L of every trade with one, to cents, or null), so a card reads them as the
// story's `pnl` is read rather than from the trades' rounded P&Ls.
void append_won_lost(Json& story, const std::vector<const Trade*>& trades);
// Trades opened at most 5 min 59 s after (or 59 s before) a losing trade ended, among neighbours in time order.
std::int64_t count_quick_reentries(const std::vector<const Trade*>& trades);
// The story of one trading day; null when the key is not a date. `scores` is the caller's to add.
Json build_day_story(const std::vector<Trade>& trades, std::string_view day_key, const MistakeTagLabels& labels);

// "win", "breakeven" or "loss" of a group of trades: their summed P&L against the narrowest breakeven band
// among them (a trade without one counts as 0).
std::string_view group_outcome(const std::vector<const Trade*>& trades);
// The winning trade with the largest resolved P&L (the earlier of equals) as the stories show it, or null.
Json best_winning_trade(const std::vector<const Trade*>& trades);
// {clean, journalled, rate}: journalled trades, and those of them that kept their plan without a mistake tag.
Json clean_trade_counts(const std::vector<const Trade*>& trades);
// The label of a mistake tag, or the tag itself when the map lacks it.
std::string mistake_label_for(const MistakeTagLabels& labels, const std::string& tag);
// The share of counted trades that kept their plan ("partly" counts half), one decimal; none when no trade counts.
std::optional<double> plan_kept_percent(const std::vector<const Trade*>& trades);
// The mean grade level of the journalled trades, rounded; none when no trade has one.
std::optional<std::int64_t> trades_grade_level(const std::vector<const Trade*>& trades);

// At most three focuses for the next period, from the story's figures: [{key, label, why}].
struct WeekFigures {
    Json improve_lines = Json::array();  // the story's repeated improve lines
    Json top_mistake = nullptr;          // {tag, label, count, pnl} or null
    std::int64_t quick_reentries = 0;
    std::int64_t trades = 0;
    std::int64_t trading_days = 0;
    std::int64_t busiest_day = 0;
    std::int64_t impulsive = 0;
};
Json build_week_suggestions(const WeekFigures& figures);

// The story of a range of days against a previous range: {period, days, pnl, outcome, trades, tradeList,
// bestTrade, bestDay, worstDay, discipline, topMistake, clean, previousClean, quickReentries, impulsive,
// suggestions, recapped, answers, repeated}. `recaps` are every recap, stored and legacy.
Json build_week_story(std::string_view period, const std::vector<Trade>& trades, const std::vector<Recap>& recaps,
                      NaiveDate from, NaiveDate to, NaiveDate previous_from, NaiveDate previous_to,
                      const MistakeTagLabels& labels, bool daily_goals_weekends);
// The week story of a week against the seven days before.
Json build_week_story_at(const std::vector<Trade>& trades, const std::vector<Recap>& recaps, NaiveDate from,
                         NaiveDate to, const MistakeTagLabels& labels, bool daily_goals_weekends);
// The week story of a month against the month before, with the month's weekly recap answers, its weeks
// clipped to the month and the equity figures {before, previous, previousPnl}.
Json build_month_story(const std::vector<Trade>& trades, const std::vector<Recap>& recaps, NaiveDate month_start,
                       NaiveDate month_end, const MistakeTagLabels& labels, bool daily_goals_weekends);

// Ends each money figure of a story built over the days from `from` to `to` with the currency of the
// trades it adds up (`shared_currency`): the story itself, its days, weeks, best and worst day, top and
// costliest mistake and equity; each trade entry and the best trade with its own.
void add_story_currencies(Json& story, const std::vector<Trade>& trades, NaiveDate from, NaiveDate to,
                          const AccountCurrencies& currencies);

// Ends a monthly story's `equity` with its line, each value one exact sum rounded once to cents, as the
// dashboard's equity is: `start` (the starting balance plus every P&L before the month; 0 without a
// balance), `closes` (the close of each of the story's days) and `previousCloses` (last month's days
// added to the same start).
void add_month_equity_line(Json& story, const std::vector<Trade>& trades, std::optional<double> balance,
                           NaiveDate month_start);

// The summed starting balances of every account that has a trade; none without trades or when an account
// has no starting balance.
std::optional<double> sum_starting_balances(const std::vector<Trade>& trades,
                                            const std::map<std::string, double>& balances);

}  // namespace quillmark
