/*
 * Holds the shared steps behind the statistics: amounts as text, trades picked by day or setup,
 * and the sums and tallies made from them. Picking by period, window or setup goes through
 * trade_day_key and parse_date, so a trade without a readable date drops out, except for the
 * period "all". The selected lists point at the caller's trades and keep their order. tally_add
 * fills the tallies that tally_rows turns into JSON, and day_outcome_code defines the codes that
 * average_day_pnl filters by.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "metrics/metrics_internal.h"
#include "quillmark/metrics.h"
#include "quillmark/numbers.h"
#include "quillmark/text.h"
#include "quillmark/trade_scores.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

// Day counts beyond this leave the calendar that day keys can hold (years 0 to 9999) anyway.
constexpr long long MAX_DAY_SPAN = 4'000'000;

std::optional<NaiveDate> day_of(const Trade& trade) { return parse_date(trade_day_key(trade)); }

}  // namespace

std::string format_amount(double amount) {
    if (std::isnan(amount)) return "—";
    if (std::isinf(amount)) return amount < 0 ? "-∞" : "∞";
    // Cents as every money figure shows them (halves away from zero on the decimal value): 0.125 reads
    // "0.13", and an average of -62,465.075, stored a hair under the half, reads "-62,465.08".
    const double rounded = round_money(std::fabs(amount));
    // The largest double has 309 digits before the point, so with two decimals it still fits this
    // buffer.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 2);
    std::string_view digits(buffer, ec == std::errc{} ? static_cast<std::size_t>(end - buffer) : 0);
    std::size_t point = digits.find('.');
    std::string_view whole = digits.substr(0, point), decimals = digits.substr(point + 1);
    std::string text;
    text.reserve(digits.size() + digits.size() / 3 + 2);
    if (amount < 0) text += '-';
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains: 1234567.891 becomes
        // "1,234,567.89". The test on i keeps "123" from starting with one.
        if (i > 0 && (whole.size() - i) % 3 == 0) text += ',';
        text += whole[i];
    }
    text += '.';
    text += decimals;
    return text;
}

// The first filled field wins. day and day_key are returned whole, the other two cut to ten
// characters, so "2024-03-05T14:30" gives "2024-03-05". The result may be empty or no date at all;
// callers that need a date must parse it.
std::string trade_day_key(const Trade& trade) {
    if (!trade.day.empty()) return trade.day;
    if (!trade.day_key.empty()) return trade.day_key;
    if (!trade.entry_time.empty()) return take_chars(trade.entry_time, 10);
    return take_chars(trade.date, 10);
}

// With a reference of 2024-03-31, "30" keeps days from 2024-03-01 on, with no upper end, so trades
// dated ahead stay in. A minus sign moves the cut-off past the reference. Text that is not a whole
// number selects nothing.
TradeRefs trades_in_period(const TradeRefs& trades, std::string_view period, NaiveDate reference) {
    if (period == "all") return trades;
    std::string_view digits = period;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    long long days = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), days);
    // On overflow from_chars leaves `days` at 0, which would cut at the reference day itself; such
    // input gets the longest span instead.
    if (ec != std::errc{} || days > MAX_DAY_SPAN) days = MAX_DAY_SPAN;
    if (negative) days = -days;
    NaiveDate cut_off = reference - std::chrono::days(days);
    TradeRefs selected;
    for (const Trade* trade : trades)
        if (auto day = day_of(*trade); day && *day >= cut_off) selected.push_back(trade);
    return selected;
}

// The window ends just before the day where trades_in_period starts for the same count, so no
// trade falls in both. Seven days before 15 March means 1 to 7 March, as 8 March belongs to the
// current period. Zero or negative days give an empty window.
TradeRefs trades_in_previous_window(const TradeRefs& trades, int days, NaiveDate reference) {
    long long span = std::clamp<long long>(days, -MAX_DAY_SPAN, MAX_DAY_SPAN);
    NaiveDate first = reference - std::chrono::days(2 * span), end = reference - std::chrono::days(span);
    TradeRefs selected;
    for (const Trade* trade : trades)
        if (auto day = day_of(*trade); day && first <= *day && *day < end) selected.push_back(trade);
    return selected;
}

// Compares key text without parsing, so keys must be spelled as trade_day_key returns them.
// Repeated keys do not repeat trades.
TradeRefs trades_on_days(const TradeRefs& trades, const std::vector<std::string>& day_keys) {
    std::set<std::string, std::less<>> keys(day_keys.begin(), day_keys.end());
    TradeRefs selected;
    if (keys.empty()) return selected;
    for (const Trade* trade : trades)
        if (keys.contains(trade_day_key(*trade))) selected.push_back(trade);
    return selected;
}

// `setup` must arrive trimmed, since trimming is done on the trade's side alone; an empty one
// selects the trades without a setup. The P&L and date tests match those of
// accumulate_counted_trades.
TradeRefs resolved_setup_trades(const TradeRefs& trades, std::string_view setup) {
    TradeRefs selected;
    for (const Trade* trade : trades)
        if (trim_unicode(trade->setup) == setup && resolved_trade_pnl(*trade) && day_of(*trade))
            selected.push_back(trade);
    return selected;
}

// Undated trades count here too, so the sum can differ from the counted total over the same list.
double sum_resolved_pnl(const TradeRefs& trades) {
    MoneySum sum = MoneySum::from_negative_zero();
    for (const Trade* trade : trades)
        if (auto pnl = resolved_trade_pnl(*trade)) sum += *pnl;
    return sum.value();
}

std::optional<double> decided_win_rate(const TradeRefs& trades) {
    std::uint64_t wins = 0, losses = 0;
    for (const Trade* trade : trades) {
        auto outcome = effective_outcome(*trade);
        wins += outcome == TradeOutcome::Win;
        losses += outcome == TradeOutcome::Loss;
    }
    if (wins + losses == 0) return std::nullopt;
    return double(wins) / double(wins + losses) * 100.0;
}

// Wins and losses follow the outcome, the gross figures the sign of the P&L. A zero P&L takes the
// loss branch and adds nothing.
void tally_add(TradeTally& tally, const Trade& trade, double pnl) {
    ++tally.count;
    auto outcome = effective_outcome(trade);
    tally.wins += outcome == TradeOutcome::Win;
    tally.losses += outcome == TradeOutcome::Loss;
    tally.net += pnl;
    if (pnl > 0) tally.gross_profit += pnl;
    else tally.gross_loss -= pnl;
}

Json tally_rows(const std::map<std::string, TradeTally>& tallies) {
    Json rows = Json::object();
    for (const auto& [name, tally] : tallies) {
        Json row = Json::object();
        metrics::append_member(row, "trades", tally.count);
        metrics::append_member(row, "count", tally.count);
        metrics::append_member(row, "wins", tally.wins);
        metrics::append_member(row, "losses", tally.losses);
        // Cannot wrap below zero: tally_add raises at most one of wins and losses for each trade
        // it counts.
        metrics::append_member(row, "breakeven", tally.count - tally.wins - tally.losses);
        metrics::append_member(row, "pnl", finite_or_null(tally.net));
        metrics::append_member(row, "gw", finite_or_null(tally.gross_profit));
        metrics::append_member(row, "gl", finite_or_null(tally.gross_loss));
        std::uint64_t decided = tally.wins + tally.losses;
        metrics::append_member(row, "wr", decided ? finite_or_null(double(tally.wins) / double(decided) * 100.0) : Json(nullptr));
        // Readers must accept a number or the text "∞" here; the latter means profit with no loss
        // to divide by.
        Json pf = tally.gross_loss > 0   ? finite_or_null(tally.gross_profit / tally.gross_loss)
                  : tally.gross_profit > 0 ? Json("∞")
                                           : Json(0);
        metrics::append_member(row, "pf", std::move(pf));
        metrics::append_member(rows, name, std::move(row));
    }
    return rows;
}

std::optional<double> average_day_pnl(const DayPnlMap& day_pnl, const DayOutcomeMap& outcomes, std::uint8_t code) {
    MoneySum sum = MoneySum::from_negative_zero();
    std::size_t kept = 0;
    for (const auto& [day, pnl] : day_pnl) {
        auto found = outcomes.find(day);
        if (found == outcomes.end() || found->second != code) continue;
        sum += pnl;
        ++kept;
    }
    if (kept == 0) return std::nullopt;
    return sum.mean_cents(kept);
}

// Codes are 0 green, 1 flat and 2 red. The band includes its ends: with 500, cents from -500 to
// 500 are flat, 501 is green and -501 red. A negative band is ignored, and testing its sign first
// also keeps -band from overflowing.
std::uint8_t day_outcome_code(std::int64_t cents, std::int64_t band) {
    if (cents == 0 || (band >= 0 && -band <= cents && cents <= band)) return 1;
    return cents > 0 ? 0 : 2;
}

}  // namespace quillmark
