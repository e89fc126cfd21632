// Drawdown and recovery: every fall of the running total below its high, the deepest and the
// current one, and the series the drawdown chart draws.
#include <fmt/format.h>

#include "dashboard/sections.h"
#include "quillmark/json_writing.h"
#include "quillmark/metrics.h"
#include "quillmark/numbers.h"

namespace quillmark::dashboard {
namespace {

// A value this close below the high still counts as the high.
constexpr double TOLERANCE = 1e-9;

// One fall below a high. The three positions count points on the path: 0 is the starting value and
// i is the total after trade i, which is list[i - 1]. `recovery` has a meaning only once
// `recovered` is set.
struct Episode {
    bool recovered = false;
    std::size_t recovery = 0;
    std::size_t peak = 0;
    double peak_value = 0.0;
    std::size_t trough = 0;
    double trough_value = 0.0;
};

// What every episode description needs from the walk: `last` is the final running total and `n`
// the trade count. The list is held by reference, so a Context must not outlive the call that
// built it.
struct Context {
    const TradePnls& list;
    double last;
    bool equity;
    std::size_t n;
};

// Null on the "pnl" basis and for a high of zero or less, which also keeps the division valid. A
// fall of 50 from a high of 1100 gives 4.55.
Json percent_or_null(bool equity, double amount, double peak) {
    if (!equity || !(peak > 0.0)) return nullptr;
    return finite_or_null(round_to_decimals(amount / peak * 100.0, 2));
}

// Position 0 is the starting value and belongs to no trade, so its date is null.
Json date_json(const Context& ctx, std::size_t index) {
    return index == 0 ? Json() : Json(trade_day_key(*ctx.list[index - 1].trade));
}

Json episode_object(const Context& ctx, const Episode& episode) {
    const double depth = episode.peak_value - episode.trough_value;
    const Json peak_date = date_json(ctx, episode.peak);
    // Used only for a recovered episode; `recovery` is still 0 in an open one, so the difference
    // means nothing there.
    const std::size_t trades = episode.recovery - episode.peak;
    Json recovery_days = nullptr;
    std::string note;
    if (!episode.recovered) {
        // `peak_date` is null when the high is the starting value, so it may be read as a string
        // only for a later peak.
        const std::string tail = episode.peak == 0 ? std::string(" at the start of this range")
                                                   : fmt::format(" set on {}", peak_date.get<std::string>());
        note = fmt::format("Not recovered. The latest value is {} below the high of {}{}.",
                           format_amount(episode.peak_value - ctx.last), format_amount(episode.peak_value), tail);
    } else if (episode.peak == 0) {
        note = fmt::format(
            "Recovered after {} trades. The high was the starting value of this range, so no calendar duration is "
            "shown.",
            trades);
    } else {
        auto from = parse_date(peak_date.get<std::string>());
        auto to = parse_date(trade_day_key(*ctx.list[episode.recovery - 1].trade));
        if (from && to) {
            const auto days = (*to - *from).count();
            recovery_days = days;
            note = days == 0 ? fmt::format("Recovered the same day, after {} trades.", trades)
                             : fmt::format("Recovered in {} calendar days ({} trades).", days, trades);
        } else {
            note = "Recovered; the dates are not readable, so no duration is shown.";
        }
    }
    Json object = Json::object();
    append(object, "depth", cents_or_null(depth));
    append(object, "percent", percent_or_null(ctx.equity, depth, episode.peak_value));
    append(object, "peakValue", cents_or_null(episode.peak_value));
    append(object, "peakDate", peak_date);
    append(object, "troughValue", cents_or_null(episode.trough_value));
    append(object, "troughDate", date_json(ctx, episode.trough));
    append(object, "recovered", episode.recovered);
    append(object, "recoveryDate", episode.recovered ? date_json(ctx, episode.recovery) : Json());
    append(object, "recoveryDays", std::move(recovery_days));
    append(object, "recoveryTrades", episode.recovered ? Json(trades) : Json());
    // Counted from the high to the end of the list: with 10 trades and the high at position 7,
    // this is 3.
    append(object, "tradesSincePeak", episode.recovered ? Json() : Json(ctx.n - episode.peak));
    append(object, "note", std::move(note));
    return object;
}

}  // namespace

// One point per trade after the start, written as text: the list is as long as the view.
Json drawdown_series(const TradePnls& list, double start) {
    std::string out;
    out.reserve(64 + list.size() * 72);
    // The start point is always written, so every trade's point can begin with a comma and an
    // empty list still gives a valid array.
    out += "[{\"x\":\"Start\",\"date\":null,\"y\":0.0,\"start\":true}";
    MoneySum running = start;
    double high = start;
    for (const auto& [trade, pnl] : list) {
        running += pnl;
        const double value = running.value();
        // The high is raised before the difference is taken, so a new high plots as 0 and y is
        // never positive.
        high = std::max(high, value);
        out += ",{\"x\":";
        append_json_quoted(out, trade->entry_time.empty() ? trade->date : trade->entry_time);
        out += ",\"date\":";
        append_json_quoted(out, trade_day_key(*trade));
        out += ",\"y\":";
        append_json_float(out, round_money(value - high));
        out += ",\"start\":false}";
    }
    out.push_back(']');
    return written_json(std::move(out));
}

Json drawdown_summary(const TradePnls& list, double start, std::string_view basis, bool with_series) {
    const std::size_t n = list.size();
    Json out = Json::object();
    // This early result carries only these four members; a reader must check `status` before using
    // the others.
    if (n < 2) {
        append(out, "status", "insufficient");
        append(out, "basis", basis);
        append(out, "trades", n);
        append(out, "message", "Drawdown needs at least two trades with P&L in the current filters.");
        return out;
    }

    // One walk of the path: the running peak and the episodes in the order they start.
    std::vector<Episode> episodes;
    std::size_t peak = 0;
    double peak_value = start, value = start;
    bool falling = false;
    Episode open;
    MoneySum running = start;
    for (std::size_t i = 1; i <= n; ++i) {
        running += list[i - 1].pnl;
        value = running.value();
        // Start 1000 with P&L +100, -50, +20, +40 gives 1100, 1050, 1070, 1110. The peak is
        // position 1, the fall opens at 2 with its trough there, 3 is no lower, and 4 closes it:
        // depth 50, recovered after 3 trades.
        if (value >= peak_value - TOLERANCE) {
            if (falling) {
                open.recovered = true;
                open.recovery = i;
                episodes.push_back(open);
            }
            // Merely matching the high moves the peak too, so the next episode is dated from the
            // latest trade that stood at the high.
            peak = i;
            peak_value = value;
            falling = false;
        } else if (!falling) {
            open = Episode{false, 0, peak, peak_value, i, value};
            falling = true;
        } else if (value < open.trough_value) {
            open.trough = i;
            open.trough_value = value;
        }
    }
    // A fall still open at the end goes in last, so only the final episode can be unrecovered;
    // `currentEpisode` relies on this.
    if (falling) episodes.push_back(open);

    // Points into `episodes`, which must not grow from here on. The strict comparison keeps the
    // earliest of equally deep falls.
    const Episode* deepest = nullptr;
    for (const Episode& episode : episodes)
        if (!deepest || episode.peak_value - episode.trough_value > deepest->peak_value - deepest->trough_value)
            deepest = &episode;
    const double current = std::max(peak_value - value, 0.0);
    const bool none = !deepest || !(deepest->peak_value - deepest->trough_value > TOLERANCE);
    const bool equity = basis == "equity";
    const Context ctx{list, value, equity, n};

    // Describes where the path ends, not the deepest fall: "unrecovered" can stand beside a `max`
    // episode that did recover.
    append(out, "status", none ? "none" : current > TOLERANCE ? "unrecovered" : "recovered");
    append(out, "basis", basis);
    append(out, "trades", n);
    append(out, "current", cents_or_null(current));
    append(out, "currentPercent", percent_or_null(equity, current, peak_value));
    append(out, "currentPeakValue", cents_or_null(peak_value));
    append(out, "currentPeakDate", date_json(ctx, peak));
    append(out, "max", none ? Json() : episode_object(ctx, *deepest));
    append(out, "currentEpisode",
           !episodes.empty() && !episodes.back().recovered ? episode_object(ctx, episodes.back()) : Json());
    append(out, "episodes", episodes.size());
    append(out, "series", with_series ? drawdown_series(list, start) : Json());
    append(out, "message", none ? "No drawdown: every trade closed at or above the previous high." : "");
    return out;
}

}  // namespace quillmark::dashboard
