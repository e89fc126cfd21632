/*
 * Folds a list of trades into one CountedTrades and writes its totals as JSON.
 * accumulate_counted_trades hands each trade that has a P&L and a readable day to count_trade, in
 * list order; equity, drawdown and streaks depend on that order. day_outcomes then turns the day
 * sums and bands into codes, and write_analytics needs those codes together with the same
 * CountedTrades they came from.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "metrics/metrics_internal.h"
#include "quillmark/metrics.h"
#include "quillmark/numbers.h"
#include "quillmark/text.h"
#include "quillmark/trade_scores.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace metrics {

namespace {

// Sunday is 0 in c_encoding, so adding 6 modulo 7 makes Monday 0 and Sunday 6: a Sunday goes back
// six days to the Monday before it, and a Monday stays put.
NaiveDate week_monday(NaiveDate day) {
    unsigned since_monday = (std::chrono::weekday{day}.c_encoding() + 6) % 7;
    return day - std::chrono::days{since_monday};
}

}  // namespace

// The caller must pass a resolved P&L and the date parsed from `key`; neither is checked here.
// Each call adds to the totals, so a trade passed twice counts twice.
void count_trade(CountedTrades& counted, const Trade& trade, double pnl, const std::string& key, NaiveDate day,
                 NaiveDate reference) {
    using std::chrono::year_month_day;
    ++counted.counted;
    counted.total += pnl;
    if (day == reference) counted.today += pnl;
    // The week is the reference day's own week from its Monday, as the week chart draws it; a later
    // day (a trade dated ahead) counts too, as it does there.
    if (day >= week_monday(reference)) counted.week += pnl;
    // Year and month must both match, so the same month of another year stays out, while a later
    // day in the reference month counts.
    year_month_day ymd{day}, ref{reference};
    if (ymd.year() == ref.year() && ymd.month() == ref.month()) counted.month += pnl;

    counted.day_pnl[key] += pnl;
    // A new day starts at the largest integer so that the first trade's band replaces it. The day
    // ends with the smallest band among its trades: 500 then 300 gives 300, and a trade without a
    // band pulls it to 0.
    auto [band, added] = counted.day_band.try_emplace(key, std::numeric_limits<std::int64_t>::max());
    band->second = std::min(band->second, trade.breakeven_amount_cents.value_or(0));

    // Losses are subtracted, so gross_loss grows as a positive figure: a P&L of -50 adds 50.
    if (pnl <= 0) counted.gross_loss -= pnl;
    // A missing outcome lands in breakeven as well, so wins, losses and breakeven add up to the
    // counted trades.
    auto outcome = effective_outcome(trade);
    if (outcome == TradeOutcome::Win) counted.winning.push_back(pnl);
    else if (outcome == TradeOutcome::Loss) counted.losing.push_back(pnl);
    else ++counted.breakeven;

    // A trade without an emotion gets no entry, whereas a missing setup or symbol gets a
    // placeholder name; the strategy and symbol counts therefore add up to the counted trades, and
    // the emotion counts need not.
    std::string emotion = trim_unicode(trade.emotional_state);
    if (!emotion.empty()) tally_add(counted.emotions[emotion], trade, pnl);
    std::string setup = trim_unicode(trade.setup);
    tally_add(counted.strategies[setup.empty() ? "(untagged)" : setup], trade, pnl);
    tally_add(counted.symbols[trade.symbol.empty() ? "--" : trade.symbol], trade, pnl);
    // A side that parses to neither text joins neither tally, so long and short together can be
    // fewer than the counted trades.
    std::string side = parse_side(trade.side);
    if (side == "Long") tally_add(counted.long_tally, trade, pnl);
    else if (side == "Short") tally_add(counted.short_tally, trade, pnl);

    if (pnl > 0) counted.gross_profit += pnl;
    counted.equity += pnl;
    if (counted.equity.value() > counted.peak.value()) counted.peak = counted.equity;
    // Works on a copy because the subtraction would otherwise change the peak. P&Ls of 100, -30,
    // -50 and 40 bring equity to 100, 70, 20 and 60; the deepest fall from the peak of 100 is 80.
    MoneySum drawdown = counted.peak;
    drawdown -= counted.equity;
    if (drawdown.value() > counted.max_drawdown.value()) counted.max_drawdown = drawdown;

    // A breakeven trade neither extends nor ends a streak: win, breakeven, win is a streak of two.
    if (outcome == TradeOutcome::Win || outcome == TradeOutcome::Loss) {
        std::string type(outcome_text(*outcome));
        if (type == counted.streak_type) ++counted.streak_length;
        else {
            counted.streak_type = type;
            counted.streak_length = 1;
        }
        // Relies on outcome_text giving exactly "win" for a win; with other text, wins would raise
        // the longest loss streak.
        std::int32_t& longest = type == "win" ? counted.longest_win_streak : counted.longest_loss_streak;
        longest = std::max(longest, counted.streak_length);
    }
}

}  // namespace metrics

namespace {

// Breakeven trades are not part of the base. Two wins and one loss give 66.7; with nothing decided
// the rate is null, not 0.
Json one_decimal_rate(std::uint64_t wins, std::uint64_t losses) {
    if (wins + losses == 0) return nullptr;
    return finite_or_null(round_to_decimals(double(wins) / double(wins + losses) * 100.0, 1));
}

// The mean to cents from the exact sum; 0 without a value.
double mean_or_zero(const std::vector<double>& values) {
    if (values.empty()) return 0.0;
    MoneySum sum;
    for (double v : values) sum += v;
    return sum.mean_cents(values.size());
}

// The largest (or smallest) value, passing over values that are not numbers; 0 without one.
template <typename Better>
double extreme_or_zero(const std::vector<double>& values, Better better) {
    // Starting empty instead of at 0 lets the first number in unopposed, so the largest of -5 and
    // -2 is -2. On equal values the earlier one stays.
    std::optional<double> found;
    for (double v : values)
        if (!std::isnan(v) && (!found || better(v, *found))) found = v;
    return found.value_or(0.0);
}

std::vector<double> day_values(const DayPnlMap& day_pnl) {
    std::vector<double> values;
    values.reserve(day_pnl.size());
    for (const auto& [day, pnl] : day_pnl) values.push_back(pnl.value());
    return values;
}

}  // namespace

CountedTrades accumulate_counted_trades(const TradeRefs& trades, NaiveDate reference) {
    CountedTrades counted;
    for (const Trade* trade : trades) {
        // Both tests come before count_trade, so a skipped trade leaves no trace in the totals and
        // shows up just in excludedTrades.
        auto pnl = resolved_trade_pnl(*trade);
        if (!pnl) continue;
        std::string key = trade_day_key(*trade);
        auto day = parse_date(key);
        if (!day) continue;
        metrics::count_trade(counted, *trade, *pnl, key, *day, reference);
    }
    return counted;
}

DayOutcomeMap day_outcomes(const CountedTrades& counted) {
    DayOutcomeMap outcomes;
    for (const auto& [day, pnl] : counted.day_pnl) {
        // Without a band the limit is 0, which makes a day flat at exactly zero cents and nowhere
        // else.
        auto band = counted.day_band.find(day);
        outcomes.emplace_hint(outcomes.end(), day,
                              day_outcome_code(pnl.whole_cents(), band == counted.day_band.end() ? 0 : band->second));
    }
    return outcomes;
}

Json write_analytics(const CountedTrades& counted, std::size_t all_trades, const DayOutcomeMap& outcomes) {
    std::uint64_t green = 0, flat = 0, red = 0;
    for (const auto& [day, code] : outcomes) {
        green += code == 0;
        flat += code == 1;
        red += code == 2;
    }
    // 999 marks profit without any loss and is printed below as "∞", as is a real ratio of 999 or
    // more. Profit of 300 against losses of 120 gives 2.5; no profit and no loss give 0.
    double pf = counted.gross_loss > 0 ? counted.gross_profit / counted.gross_loss : counted.gross_profit > 0 ? 999.0 : 0.0;
    std::vector<double> days = day_values(counted.day_pnl);
    auto larger = [](double a, double b) { return a > b; };
    auto smaller = [](double a, double b) { return a < b; };
    auto optional_number = [](std::optional<double> v) { return metrics::number_or_null(v); };

    Json a = Json::object();
    // Appending does not look for an existing key, so each name may be added just once.
    auto add = [&](const char* key, Json value) { metrics::append_member(a, key, std::move(value)); };
    add("totalTrades", counted.counted);
    add("allTrades", std::uint64_t(all_trades));
    // Unsigned subtraction: all_trades must be at least the counted number, or the result wraps to
    // a huge value.
    add("excludedTrades", std::uint64_t(all_trades) - counted.counted);
    add("tradingDays", std::uint64_t(counted.day_pnl.size()));
    add("wins", std::uint64_t(counted.winning.size()));
    add("losses", std::uint64_t(counted.losing.size()));
    add("breakeven", counted.breakeven);
    add("greenDays", green);
    add("flatDays", flat);
    add("redDays", red);
    add("profitFactor", pf >= 999.0 ? Json("∞") : finite_or_null(round_to_decimals(pf, 1)));
    add("avgWin", format_amount(mean_or_zero(counted.winning)));
    // Losing P&Ls keep their sign, so avgLoss and largestLoss normally read negative while
    // grossLoss is positive; the largest loss is hence the smallest value.
    add("avgLoss", format_amount(mean_or_zero(counted.losing)));
    add("largestWin", format_amount(extreme_or_zero(counted.winning, larger)));
    add("largestLoss", format_amount(extreme_or_zero(counted.losing, smaller)));
    add("grossProfit", format_amount(counted.gross_profit));
    add("grossLoss", format_amount(counted.gross_loss));
    add("maxDrawdown", format_amount(counted.max_drawdown));
    add("bestDay", format_amount(extreme_or_zero(days, larger)));
    add("worstDay", format_amount(extreme_or_zero(days, smaller)));
    // Unlike the formatted amounts around them, these two are plain numbers, or null when no day
    // has the code (0 green, 2 red).
    add("avgGreenDay", optional_number(average_day_pnl(counted.day_pnl, outcomes, 0)));
    add("avgRedDay", optional_number(average_day_pnl(counted.day_pnl, outcomes, 2)));
    add("currentStreak", counted.streak_length);
    add("currentStreakType", counted.streak_type);
    add("longestWinStreak", counted.longest_win_streak);
    add("longestLossStreak", counted.longest_loss_streak);
    add("longTrades", counted.long_tally.count);
    add("longWins", counted.long_tally.wins);
    add("longPnl", format_amount(counted.long_tally.net));
    add("longWinRate", one_decimal_rate(counted.long_tally.wins, counted.long_tally.losses));
    add("longLosses", counted.long_tally.losses);
    add("shortTrades", counted.short_tally.count);
    add("shortWins", counted.short_tally.wins);
    add("shortPnl", format_amount(counted.short_tally.net));
    add("shortWinRate", one_decimal_rate(counted.short_tally.wins, counted.short_tally.losses));
    add("shortLosses", counted.short_tally.losses);
    return a;
}

Json write_breakdowns(const CountedTrades& counted) {
    Json breakdowns = Json::object();
    metrics::append_member(breakdowns, "sm", tally_rows(counted.strategies));
    metrics::append_member(breakdowns, "sym", tally_rows(counted.symbols));
    return breakdowns;
}

}  // namespace quillmark
