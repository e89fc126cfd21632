/*
 * Turns trades into numbers for display: behaviour scores for one trade, R multiples from its
 * prices, and a money summary over many. Both the scores and the summary ask effective_outcome
 * whether a trade was a win, so the win bonus and the win count agree. The R values depend only on
 * side and prices. Nothing here changes a trade or keeps running state, and the JSON functions
 * write null where a value is absent.
 */
#include <cmath>

#include "quillmark/numbers.h"
#include "quillmark/trade_scores.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

bool positive_price(const std::optional<double>& v) { return v && std::isfinite(*v) && *v > 0.0; }


Json optional_number(const std::optional<double>& v) { return v ? finite_or_null(*v) : Json(nullptr); }

}  // namespace

// A trade with its own breakeven amount keeps its stored outcome, even an empty one. The built-in
// settings apply only when both the amount and the outcome are absent.
std::optional<TradeOutcome> effective_outcome(const Trade& trade) {
    if (trade.breakeven_amount_cents || trade.outcome) return trade.outcome;
    static const BreakevenSettings BUILT_IN{};
    return pnl::outcome(trade, BUILT_IN);
}

TradeScores trade_scores(const Trade& trade) {
    double tilt = trade.emotional_state.empty() || trade.emotional_state == "Revenge" || trade.emotional_state == "FOMO"
                      ? 0.0
                      : 100.0;
    // An unanswered risk question earns 10, between 20 for yes and 0 for no. Entry 4 and exit 3
    // with no answer give 32 + 24 + 10 = 66.
    double risk_bonus = !trade.risk_followed ? 10.0 : *trade.risk_followed ? 20.0 : 0.0;
    double discipline =
        ((trade.entry_quality / 5.0) * 100.0) * 0.4 + ((trade.exit_quality / 5.0) * 100.0) * 0.4 + risk_bonus;
    double win_bonus = effective_outcome(trade) == TradeOutcome::Win ? 30.0 : 0.0;

    std::optional<double> plan;
    if (trade.plan_followed == "yes") plan = 100.0;
    else if (trade.plan_followed == "partly") plan = 50.0;
    else if (trade.plan_followed == "no") plan = 0.0;
    std::optional<double> mindset;
    if (trade.mindset == "calm") mindset = 100.0;
    else if (trade.mindset == "hesitant") mindset = 70.0;
    else if (trade.mindset == "impulsive") mindset = 30.0;
    else if (trade.mindset == "tilted") mindset = 0.0;
    // A recognised answer replaces the computed score outright; other text leaves it standing.
    // Plan "partly" and mindset "calm" on a win give 17.5 + 35 + 30 = 82.5.
    if (plan) discipline = *plan;
    if (mindset) tilt = *mindset;
    return {tilt, discipline, (discipline * 0.35 + tilt * 0.35) + win_bonus};
}

Json trade_scores_json(const TradeScores& scores) {
    Json json = Json::object();
    json["tiltScore"] = finite_or_null(scores.tilt_score);
    json["disciplineScore"] = finite_or_null(scores.discipline_score);
    json["overallScore"] = finite_or_null(scores.overall_score);
    return json;
}

TradeRValues trade_r_values(std::string_view side, std::optional<double> entry, std::optional<double> exit,
                            std::optional<double> stop, std::optional<double> target) {
    TradeRValues values;
    if (!positive_price(entry) || !positive_price(stop)) return values;
    std::string parsed = parse_side(side);
    double direction = parsed == "Long" ? 1.0 : parsed == "Short" ? -1.0 : 0.0;
    // An unknown side must leave here, or the zero direction would fail the risk test below and
    // yield a stop warning.
    if (direction == 0.0) return values;
    double risk = *entry - *stop;
    // Multiplying by direction makes risk positive when the stop is on the losing side. Long 100
    // with stop 95 and exit 110 gives 10 / 5 = 2R; short 50 with stop 52 and exit 47 gives 3 / 2 =
    // 1.5R. A losing exit gives a negative R.
    if (risk * direction > 0.0) {
        if (positive_price(exit)) values.realized_r = round_to_cents((*exit - *entry) * direction / std::fabs(risk));
        if (positive_price(target)) values.planned_rr = round_to_cents(std::fabs((*target - *entry) / risk));
        return values;
    }
    if (*stop == *entry)
        values.stop_warning = "Stop is at the entry price. If this is a trailed stop, enter your initial stop for an accurate R.";
    else if (direction > 0)
        values.stop_warning = "Stop is above entry for a long. If this is a trailed stop, enter your initial stop for an accurate R.";
    else
        values.stop_warning = "Stop is below entry for a short. If this is a trailed stop, enter your initial stop for an accurate R.";
    return values;
}

TradeRValues trade_r_values_of(const Trade& trade) {
    return trade_r_values(trade.side, trade.entry, trade.exit, trade.initial_stop, trade.target);
}

Json trade_r_values_json(const TradeRValues& values) {
    Json json = Json::object();
    json["realizedR"] = optional_number(values.realized_r);
    json["plannedRR"] = optional_number(values.planned_rr);
    json["stopWarning"] = values.stop_warning ? Json(*values.stop_warning) : Json(nullptr);
    return json;
}

Json summarize_trades(const std::vector<const Trade*>& trades) {
    std::int64_t resolved = 0, wins = 0, losses = 0;
    MoneySum net = MoneySum::from_negative_zero(), win_sum, loss_sum, gross_profit, gross_loss;
    for (const Trade* trade : trades) {
        auto pnl = resolved_trade_pnl(*trade);
        if (!pnl) continue;
        ++resolved;
        net += *pnl;
        // Gross totals follow the sign of the amount, not the outcome, so a breakeven trade that
        // made 2 still adds to gross profit.
        if (*pnl > 0) gross_profit += *pnl;
        else gross_loss -= *pnl;
        auto outcome = effective_outcome(*trade);
        if (outcome == TradeOutcome::Win) {
            ++wins;
            win_sum += *pnl;
        } else if (outcome == TradeOutcome::Loss) {
            ++losses;
            loss_sum += *pnl;
        }
    }
    Json summary = Json::object();
    summary["trades"] = static_cast<std::int64_t>(trades.size());
    summary["resolved"] = resolved;
    summary["unresolved"] = static_cast<std::int64_t>(trades.size()) - resolved;
    summary["netPnl"] = finite_or_null(net.value());
    summary["wins"] = wins;
    summary["losses"] = losses;
    // Holds every resolved trade that is neither win nor loss; these are left out of winRate but
    // count in expectancy.
    summary["breakeven"] = resolved - wins - losses;
    summary["winRate"] = wins + losses ? finite_or_null(static_cast<double>(wins) / static_cast<double>(wins + losses) * 100.0)
                                       : Json(nullptr);
    summary["avgWin"] = wins ? finite_or_null(win_sum.value() / static_cast<double>(wins)) : Json(nullptr);
    summary["avgLoss"] = losses ? finite_or_null(-std::fabs(loss_sum.value() / static_cast<double>(losses))) : Json(nullptr);
    // Readers must accept a number, the infinity string when there are profits but no losses, or
    // null when there are neither.
    if (gross_loss > 0) summary["profitFactor"] = finite_or_null(gross_profit / gross_loss);
    else if (gross_profit > 0) summary["profitFactor"] = "∞";
    else summary["profitFactor"] = nullptr;
    summary["expectancy"] = resolved ? finite_or_null(net.value() / static_cast<double>(resolved)) : Json(nullptr);
    return summary;
}

}  // namespace quillmark
