/*
 * Turns trades into a discipline score and a trading score, for a whole list, for 30-day windows
 * and as a 30-point history. Trades are first reduced to records holding day key, parsed date and
 * P&L; the scoring functions then work on pointers into that list, which must outlive them.
 * Discipline is computed first because it is one of the five parts of the trading score. A part
 * without data is left out of the average and written as null, not counted as zero.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "analysis/scoring.h"
#include "metrics/metrics_internal.h"
#include "quillmark/analysis.h"
#include "quillmark/numbers.h"
#include "quillmark/settings.h"
#include "quillmark/strategies.h"
#include "quillmark/text.h"
#include "quillmark/trade_scores.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

struct DisciplinePart {
    const char* key;
    const char* label;
    double weight;
};

// The position of a part is also its index in the sums and counts of discipline(), so reordering
// this table means changing the indexes there.
constexpr std::array<DisciplinePart, 4> DISCIPLINE_PARTS{{
    {"plan", "Plan followed", 40.0},
    {"rules", "Rules kept", 30.0},
    {"mistakes", "No mistakes", 20.0},
    {"checklist", "Checklist", 10.0},
}};

double one_decimal(double value) { return round_to_decimals(value, 1); }

// min(value, 100), where a quotient that is not a number also gives 100.
double capped_part(double value) { return value < 100.0 ? value : 100.0; }

// On overflow the result is pinned to the limit on the side of the true difference: the maximum if
// a is larger, else the minimum.
std::int64_t saturating_difference(std::int64_t a, std::int64_t b) {
    std::int64_t difference;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return a > b ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

namespace scoring {

// The table points into `strategies`, which must outlive it. Strategies with an empty checklist
// are left out, so their trades do not count toward the checklist part. If two names are equal
// after trimming, the later entry wins.
ChecklistTable checklist_table(const std::vector<Strategy>& strategies) {
    ChecklistTable table;
    for (const Strategy& strategy : strategies)
        if (!strategy.confluences.empty()) table.insert_or_assign(trim_unicode(strategy.name), &strategy.confluences);
    return table;
}

// Keeps each trade in its input order. One whose day key does not parse has no date: window_of
// drops it, all_of keeps it.
std::vector<ScoredTrade> scored_trades(const TradeRefs& trades) {
    std::vector<ScoredTrade> scored;
    scored.reserve(trades.size());
    for (const Trade* trade : trades) {
        ScoredTrade s{trade, trade_day_key(*trade), std::nullopt, resolved_trade_pnl(*trade)};
        s.date = parse_date(s.day_key);
        scored.push_back(std::move(s));
    }
    return scored;
}

// The plan answer takes precedence, and risk_followed is used only when it is none of the three
// words. Empty means the trade was not answered, which is different from "no".
std::optional<double> plan_answer(const Trade& trade) {
    if (trade.plan_followed == "yes") return 1.0;
    if (trade.plan_followed == "partly") return 0.5;
    if (trade.plan_followed == "no") return 0.0;
    if (trade.risk_followed) return *trade.risk_followed ? 1.0 : 0.0;
    return std::nullopt;
}

// Each part is the share of its trades that kept to it, and the score is the weighted average over
// the parts that have trades. Each part has its own count because a trade may qualify for some and
// not for others.
Json discipline(const std::vector<const ScoredTrade*>& trades, const ChecklistTable& checklists,
                const RuleBreaks& breaks) {
    std::array<double, 4> sums{};
    std::array<std::uint64_t, 4> counts{};
    for (const ScoredTrade* scored : trades) {
        const Trade& trade = *scored->trade;
        auto answer = plan_answer(trade);
        // A trade without a plan answer is left out of all four parts, so its mistakes or broken
        // rules do not lower the score either.
        if (!answer) continue;
        sums[0] += *answer;
        ++counts[0];
        // Rules count from the day the account first had one, and a row found in broken_rows
        // scores 0. The dates are compared as text, which needs the same year-first form on both
        // sides.
        if (auto from = breaks.rules_from.find(trade.account);
            from != breaks.rules_from.end() && scored->day_key >= from->second) {
            ++counts[1];
            sums[1] += breaks.broken_rows.contains(trade.row_index) ? 0.0 : 1.0;
        }
        ++counts[2];
        sums[2] += trade.mistakes.empty() ? 1.0 : 0.0;
        if (!breaks.checklist_off) {
            // A setup without a checklist is not counted. Otherwise every item must be ticked with
            // exactly the same text: three of four scores 0, not 0.75.
            if (auto list = checklists.find(trim_unicode(trade.setup)); list != checklists.end()) {
                ++counts[3];
                const auto& ticked = trade.confluences;
                bool all = std::all_of(list->second->begin(), list->second->end(), [&](const std::string& item) {
                    return std::find(ticked.begin(), ticked.end(), item) != ticked.end();
                });
                sums[3] += all ? 1.0 : 0.0;
            }
        }
    }
    // Take two trades answered "yes" and "partly", without mistakes, rules or checklists. The
    // weights in use are 40 + 20 = 60, the weighted sum is 1.5 * 40 / 2 + 2 * 20 / 2 = 50, and the
    // score is 50 / 60 * 100, or 83.3.
    double total_weight = 0.0, weighted = 0.0;
    for (std::size_t i = 0; i < DISCIPLINE_PARTS.size(); ++i)
        if (counts[i] > 0) total_weight += DISCIPLINE_PARTS[i].weight;
    for (std::size_t i = 0; i < DISCIPLINE_PARTS.size(); ++i)
        if (counts[i] > 0) weighted += sums[i] * DISCIPLINE_PARTS[i].weight / double(counts[i]);

    Json out = Json::object();
    metrics::append_member(out, "score",
                           total_weight > 0 ? finite_or_null(one_decimal(weighted / total_weight * 100.0)) : Json(nullptr));
    Json parts = Json::array();
    for (std::size_t i = 0; i < DISCIPLINE_PARTS.size(); ++i) {
        const DisciplinePart& part = DISCIPLINE_PARTS[i];
        Json row = Json::object();
        metrics::append_member(row, "key", part.key);
        metrics::append_member(row, "label", part.label);
        metrics::append_member(row, "weight", part.weight);
        metrics::append_member(row, "trades", counts[i]);
        // A part with data has added its weight to total_weight, so the share below never divides
        // by zero. With weights 40 and 20 in use the shares are 67 and 33; they are rounded one by
        // one and need not add up to 100.
        bool has_data = counts[i] > 0;
        metrics::append_member(row, "value",
                               has_data ? finite_or_null(one_decimal(sums[i] / double(counts[i]) * 100.0)) : Json(nullptr));
        metrics::append_member(row, "share",
                               has_data ? Json(round_to_int(part.weight / total_weight * 100.0)) : Json(nullptr));
        parts.push_back(std::move(row));
    }
    metrics::append_member(out, "parts", std::move(parts));
    return out;
}

// Averages up to five parts: win rate, profit factor, average win against average loss, share of
// green days, and the discipline value passed in. Trades without a P&L are ignored. The order of
// the parts is also the order of `values` in the output.
Json trading(const std::vector<const ScoredTrade*>& trades, std::optional<double> discipline_value) {
    std::uint64_t wins = 0, losses = 0;
    MoneySum win_sum, loss_sum, gross_profit, gross_loss;
    struct Day {
        MoneySum net;
        std::int64_t band = std::numeric_limits<std::int64_t>::max();
    };
    std::unordered_map<std::string_view, Day> days;
    std::size_t pairs = 0;
    for (const ScoredTrade* scored : trades) {
        if (!scored->pnl) continue;
        ++pairs;
        double pnl = *scored->pnl;
        // The gross sums go by the sign of the P&L, while the win and loss sums go by the trade's
        // outcome. A trade that is neither Win nor Loss can thus still affect the profit factor.
        if (pnl > 0) gross_profit += pnl;
        else if (pnl < 0) gross_loss -= pnl;
        auto outcome = effective_outcome(*scored->trade);
        if (outcome == TradeOutcome::Win) {
            ++wins;
            win_sum += pnl;
        } else if (outcome == TradeOutcome::Loss) {
            ++losses;
            loss_sum -= pnl;
        }
        // The map's keys are views of the day keys in the scored records, so those records must
        // live as long as the map.
        Day& day = days[scored->day_key];
        day.net += pnl;
        // The day takes the smallest breakeven amount among its trades, and a trade without one
        // counts as 0. Starting from the largest integer lets the first trade set it.
        day.band = std::min(day.band, scored->trade->breakeven_amount_cents.value_or(0));
    }

    Json out = Json::object();
    // With no P&L at all, even a known discipline value gives no trading score. This form has no
    // `label`, and its ratio is 0 rather than null.
    if (pairs == 0) {
        metrics::append_member(out, "score", nullptr);
        metrics::append_member(out, "values", Json::array({nullptr, nullptr, nullptr, nullptr, nullptr}));
        metrics::append_member(out, "ratio", 0);
        metrics::append_member(out, "consistency", nullptr);
        return out;
    }
    std::uint64_t green = 0, red = 0;
    for (const auto& [key, day] : days) {
        // Code 0 counts as green and 2 as red; a day with any other code is left out of the
        // consistency share.
        std::uint8_t code = day_outcome_code(day.net.whole_cents(), day.band);
        green += code == 0;
        red += code == 2;
    }
    // Profit without any loss has no quotient, so 4.0 stands in; from 3 upward the part is 100
    // anyway. With neither profit nor loss the factor is 0.
    double profit_factor = gross_loss > 0 ? gross_profit / gross_loss : gross_profit > 0 ? 4.0 : 0.0;
    double average_win = wins ? win_sum.value() / double(wins) : 0.0;
    // Without losses the divisor is 1, so the ratio becomes the average win itself: 250 gives a
    // ratio of 250 and a part capped at 100. With losses, an average win of 150 against an average
    // loss of 100 gives 1.5 and a part of 50.
    double average_loss = losses ? loss_sum.value() / double(losses) : 1.0;
    double ratio = average_win / average_loss;

    std::array<std::optional<double>, 5> parts{};
    if (wins + losses > 0) parts[0] = double(wins) / double(wins + losses) * 100.0;
    parts[1] = capped_part(profit_factor / 3.0 * 100.0);
    parts[2] = capped_part(ratio / 3.0 * 100.0);
    if (green + red > 0) parts[3] = double(green) / double(green + red) * 100.0;
    parts[4] = discipline_value;

    double sum = 0.0;
    int present = 0;
    for (const auto& part : parts)
        if (part) {
            sum += *part;
            ++present;
        }
    // The second and third parts are always set, so `present` is at least 2. Parts of 60, 50, 70
    // and 80 with no green or red day give 260 / 4 = 65. The sum uses unrounded parts, while
    // `values` shows them to one decimal.
    std::int64_t score = round_to_int(sum / present);
    Json values = Json::array();
    for (const auto& part : parts) values.push_back(part ? finite_or_null(one_decimal(*part)) : Json(nullptr));
    metrics::append_member(out, "score", score);
    metrics::append_member(out, "label", score_label(score));
    metrics::append_member(out, "values", std::move(values));
    metrics::append_member(out, "ratio", finite_or_null(round_to_decimals(ratio, 2)));
    metrics::append_member(out, "consistency", parts[3] ? finite_or_null(one_decimal(*parts[3])) : Json(nullptr));
    return out;
}

// discipline() must run first, as trading() takes its score as the fifth part. That part keeps its
// one decimal; only the value returned in `discipline` is rounded to a whole number.
WindowScores window_scores(const std::vector<const ScoredTrade*>& window, const ChecklistTable& checklists,
                           const RuleBreaks& breaks) {
    Json discipline_json = discipline(window, checklists, breaks);
    const Json& score = discipline_json["score"];
    std::optional<double> discipline_value;
    if (score.is_number()) discipline_value = score.get<double>();
    WindowScores scores;
    if (discipline_value) scores.discipline = round_to_int(*discipline_value);
    scores.trading_json = trading(window, discipline_value);
    // The score is null when the window has no P&L, which leaves `trading` empty.
    if (const Json& t = scores.trading_json["score"]; t.is_number_integer()) scores.trading = t.get<std::int64_t>();
    return scores;
}

// Both end dates are included, and trades without a parsed date never match. The result points
// into `trades`.
std::vector<const ScoredTrade*> window_of(const std::vector<ScoredTrade>& trades, NaiveDate first, NaiveDate last) {
    std::vector<const ScoredTrade*> window;
    for (const ScoredTrade& trade : trades)
        if (trade.date && first <= *trade.date && *trade.date <= last) window.push_back(&trade);
    return window;
}

std::vector<const ScoredTrade*> all_of(const std::vector<ScoredTrade>& trades) {
    std::vector<const ScoredTrade*> refs;
    refs.reserve(trades.size());
    for (const ScoredTrade& trade : trades) refs.push_back(&trade);
    return refs;
}

}  // namespace scoring

// The bounds are inclusive: 90 is Excellent and 89 is still Strong.
std::string_view score_label(std::int64_t score) {
    if (score >= 90) return "Excellent";
    if (score >= 75) return "Strong";
    if (score >= 50) return "Building";
    return "Slipping";
}

Json discipline_score(const TradeRefs& trades, const std::vector<Strategy>& strategies, const RuleBreaks& breaks) {
    auto scored = scoring::scored_trades(trades);
    return scoring::discipline(scoring::all_of(scored), scoring::checklist_table(strategies), breaks);
}

// Uses the P&L supplied with each trade instead of resolving it again. The date can stay empty
// because trading() groups by day key.
Json trading_score(const TradePnls& trades, std::optional<double> discipline) {
    std::vector<scoring::ScoredTrade> scored;
    scored.reserve(trades.size());
    for (const auto& [trade, pnl] : trades) scored.push_back({trade, trade_day_key(*trade), std::nullopt, pnl});
    return scoring::trading(scoring::all_of(scored), discipline);
}

DisciplineAndTrading discipline_and_trading(const TradeRefs& trades, const std::vector<Strategy>& strategies,
                                            const RuleBreaks& breaks) {
    auto scored = scoring::scored_trades(trades);
    auto scores = scoring::window_scores(scoring::all_of(scored), scoring::checklist_table(strategies), breaks);
    return {scores.discipline, std::move(scores.trading_json)};
}

// Both ends are included; a trade whose day key does not parse is left out and the rest keep their
// order.
TradeRefs trades_between(const TradeRefs& trades, NaiveDate first, NaiveDate last) {
    TradeRefs window;
    for (const Trade* trade : trades)
        if (auto day = parse_date(trade_day_key(*trade)); day && first <= *day && *day <= last) window.push_back(trade);
    return window;
}

// The day itself and the 29 before it make 30.
TradeRefs trades_in_30_days(const TradeRefs& trades, NaiveDate day) {
    return trades_between(trades, day - std::chrono::days(29), day);
}

// Takes its arguments in the form in which score_history calls `score`, as does
// discipline_score_of_window.
std::optional<std::int64_t> trading_score_of_window(const TradeRefs& window, const std::vector<Strategy>& strategies,
                                                    const RuleBreaks& breaks) {
    auto scored = scoring::scored_trades(window);
    return scoring::window_scores(scoring::all_of(scored), scoring::checklist_table(strategies), breaks).trading;
}

std::optional<std::int64_t> discipline_score_of_window(const TradeRefs& window, const std::vector<Strategy>& strategies,
                                                       const RuleBreaks& breaks) {
    auto scored = scoring::scored_trades(window);
    Json json = scoring::discipline(scoring::all_of(scored), scoring::checklist_table(strategies), breaks);
    if (!json["score"].is_number()) return std::nullopt;
    return round_to_int(json["score"].get<double>());
}

// The trend is the last value minus the previous one, so 80 after 75 gives 5. It is null when
// either is missing, since a missing score is not a zero.
Json trend_block(std::optional<std::int64_t> last, std::optional<std::int64_t> previous) {
    Json block = Json::object();
    metrics::append_member(block, "last30", last ? Json(*last) : Json(nullptr));
    metrics::append_member(block, "previous30", previous ? Json(*previous) : Json(nullptr));
    metrics::append_member(block, "trend",
                           last && previous ? Json(saturating_difference(*last, *previous)) : Json(nullptr));
    return block;
}

// Gives 30 points, oldest first, ending at `reference`. Each point scores the 30 days up to its
// own date, so the first one reaches back 58 days before `reference`.
Json score_history(NaiveDate reference, const TradeRefs& trades, const WindowScore& score,
                   const std::vector<Strategy>& strategies, const RuleBreaks& breaks) {
    Json history = Json::array();
    for (int k = 0; k < 30; ++k) {
        NaiveDate date = reference - std::chrono::days(29 - k);
        auto value = score(trades_in_30_days(trades, date), strategies, breaks);
        Json point = Json::object();
        metrics::append_member(point, "date", format_date(date));
        metrics::append_member(point, "value", value ? Json(*value) : Json(nullptr));
        history.push_back(std::move(point));
    }
    return history;
}

Json score_trends(const TradeRefs& trades, NaiveDate reference, const std::vector<Strategy>& strategies,
                  const RuleBreaks& breaks) {
    // Every day key is parsed and every P&L resolved once, for all 62 windows.
    auto scored = scoring::scored_trades(trades);
    auto checklists = scoring::checklist_table(strategies);
    // Borrows `scored` and `checklists` by reference, so it may only be used while both are alive.
    auto scores_of = [&](NaiveDate first, NaiveDate last) {
        return scoring::window_scores(scoring::window_of(scored, first, last), checklists, breaks);
    };
    using std::chrono::days;
    auto last = scores_of(reference - days(29), reference);
    // Days 59 to 30 before the reference: also 30 days, meeting the last window without sharing a
    // day with it.
    auto previous = scores_of(reference - days(59), reference - days(30));

    Json trading_history = Json::array(), discipline_history = Json::array();
    for (int k = 0; k < 30; ++k) {
        NaiveDate date = reference - days(29 - k);
        // One call gives both values, so the two histories have the same dates and cover the same
        // windows. At k = 29 the window is the same as that of `last`.
        auto window = scores_of(date - days(29), date);
        std::string text = format_date(date);
        for (auto [history, value] : {std::pair{&trading_history, window.trading}, {&discipline_history, window.discipline}}) {
            Json point = Json::object();
            metrics::append_member(point, "date", text);
            metrics::append_member(point, "value", value ? Json(*value) : Json(nullptr));
            history->push_back(std::move(point));
        }
    }
    Json trading_block = trend_block(last.trading, previous.trading);
    metrics::append_member(trading_block, "history", std::move(trading_history));
    Json discipline_block = trend_block(last.discipline, previous.discipline);
    metrics::append_member(discipline_block, "history", std::move(discipline_history));

    Json out = Json::object();
    metrics::append_member(out, "from", format_date(reference - days(29)));
    metrics::append_member(out, "to", format_date(reference));
    metrics::append_member(out, "trading", std::move(trading_block));
    metrics::append_member(out, "discipline", std::move(discipline_block));
    return out;
}

// Load failures are returned as errors, while a day that does not parse gives a JSON null. The
// loads come first, so their errors show even for a bad day. Rule breaks are found over all
// trades, not only those in the windows.
Result<Json> day_scores(Database& db, std::span<const Trade> trades, std::string_view day) {
    auto accounts = load_all_account_rules(db, trades);
    if (!accounts) return std::unexpected(accounts.error());
    auto settings = load_settings(db);
    if (!settings) return std::unexpected(settings.error());
    RuleBreaks breaks = rule_breaking_trades(trades, *accounts, *settings, local_now());
    auto strategies = load_strategies(db);
    if (!strategies) return std::unexpected(strategies.error());
    auto date = parse_date(day);
    if (!date) return Json(nullptr);

    TradeRefs refs;
    refs.reserve(trades.size());
    for (const Trade& trade : trades) refs.push_back(&trade);
    // Both windows are 30 days long, so the later one gains the given day and loses the oldest
    // one. A difference can therefore also come from the trades that dropped out.
    auto before = discipline_and_trading(trades_in_30_days(refs, *date - std::chrono::days(1)), *strategies, breaks);
    auto after = discipline_and_trading(trades_in_30_days(refs, *date), *strategies, breaks);

    std::uint64_t yes = 0, partly = 0, no = 0;
    // Formatting the parsed date again gives one fixed form to compare with the trades' day keys,
    // whatever the form of `day`.
    std::string key = format_date(*date);
    for (const Trade& trade : trades) {
        if (trade_day_key(trade) != key) continue;
        // Follows the same precedence as plan_answer, so the two must change together. Unanswered
        // trades are in none of the three counts.
        if (trade.plan_followed == "yes") ++yes;
        else if (trade.plan_followed == "partly") ++partly;
        else if (trade.plan_followed == "no") ++no;
        else if (trade.risk_followed) ++(*trade.risk_followed ? yes : no);
    }
    auto optional_int = [](std::optional<std::int64_t> v) { return v ? Json(*v) : Json(nullptr); };
    Json discipline = Json::object();
    metrics::append_member(discipline, "before", optional_int(before.discipline));
    metrics::append_member(discipline, "after", optional_int(after.discipline));
    Json trading = Json::object();
    metrics::append_member(trading, "before", before.trading["score"]);
    metrics::append_member(trading, "after", after.trading["score"]);
    metrics::append_member(trading, "valuesBefore", before.trading["values"]);
    metrics::append_member(trading, "valuesAfter", after.trading["values"]);
    Json plan = Json::object();
    metrics::append_member(plan, "yes", yes);
    metrics::append_member(plan, "partly", partly);
    metrics::append_member(plan, "no", no);

    Json out = Json::object();
    metrics::append_member(out, "window", 30);
    metrics::append_member(out, "discipline", std::move(discipline));
    metrics::append_member(out, "trading", std::move(trading));
    metrics::append_member(out, "plan", std::move(plan));
    return out;
}

}  // namespace quillmark
