/*
 * Works out streaks of results and habits, and breakdowns by symbol and direction, as JSON. Both
 * kinds of streak share one path: a judge turns each trade into true, false or none, RunTracker
 * joins equal verdicts into runs, and recent_trades applies the same judge to the tail of the
 * list. The trades must come in oldest first, because runs, their dates and the losses-in-a-row
 * count all follow list order.
 */
#include <algorithm>
#include <cmath>
#include <compare>

#include "metrics/metrics_internal.h"
#include "quillmark/analysis.h"
#include "quillmark/numbers.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

constexpr std::size_t RECENT_TRADES = 20;

struct Run {
    std::int64_t length = 0;
    std::string start, end;
};

Json run_json(const Run& run) {
    Json json = Json::object();
    metrics::append_member(json, "length", run.length);
    metrics::append_member(json, "start", run.start);
    metrics::append_member(json, "end", run.end);
    return json;
}

// Runs of kept (true) and broken (false) trades; trades judged none are passed over.
class RunTracker {
public:
    // Extends the current run when the verdict repeats, otherwise starts a new one of length 1.
    // The longest run is a copy, refreshed each time the current one outgrows it. The comparison
    // is strict, so of two equally long runs the earlier stays: after win, win, loss, win, win,
    // longestWin still carries the dates of the first two.
    void add(bool kept, const std::string& day) {
        if (current_ && current_kept_ == kept) {
            ++current_->length;
            current_->end = day;
        } else {
            current_ = Run{1, day, day};
            current_kept_ = kept;
        }
        std::optional<Run>& longest = kept ? longest_kept_ : longest_broken_;
        if (!longest || current_->length > longest->length) longest = current_;
    }

    // {current, longestWin, longestLoss}
    void write(Json& out) const {
        // Stays null when no trade was judged, as do the longest runs of a kind that never
        // occurred.
        Json current = nullptr;
        if (current_) {
            current = run_json(*current_);
            metrics::append_member(current, "type", current_kept_ ? "win" : "loss");
        }
        metrics::append_member(out, "current", std::move(current));
        metrics::append_member(out, "longestWin", longest_kept_ ? run_json(*longest_kept_) : Json(nullptr));
        metrics::append_member(out, "longestLoss", longest_broken_ ? run_json(*longest_broken_) : Json(nullptr));
    }

private:
    std::optional<Run> current_, longest_kept_, longest_broken_;
    bool current_kept_ = false;
};

std::optional<bool> result_of(const Trade& trade) {
    if (trade.outcome == TradeOutcome::Win) return true;
    if (trade.outcome == TradeOutcome::Loss) return false;
    return std::nullopt;
}

// The last trades of the list, oldest first, each {result, date, pnl}.
template <typename Judge>
Json recent_trades(const TradePnls& trades, const Judge& judge) {
    Json recent = Json::array();
    // With 25 trades this starts at index 5; with 20 or fewer it starts at 0, which also keeps the
    // unsigned subtraction from wrapping.
    std::size_t first = trades.size() > RECENT_TRADES ? trades.size() - RECENT_TRADES : 0;
    for (std::size_t i = first; i < trades.size(); ++i) {
        auto judged = judge(*trades[i].trade);
        Json row = Json::object();
        // Unjudged trades are listed as "even" here, although the runs skip them.
        metrics::append_member(row, "result", !judged ? "even" : *judged ? "win" : "loss");
        metrics::append_member(row, "date", trade_day_key(*trades[i].trade));
        metrics::append_member(row, "pnl", finite_or_null(round_money(trades[i].pnl)));
        recent.push_back(std::move(row));
    }
    return recent;
}

bool has_plan_answer(const Trade& trade) {
    return trade.plan_followed == "yes" || trade.plan_followed == "partly" || trade.plan_followed == "no" ||
           trade.risk_followed.has_value();
}

// The plan answer outranks the risk answer: "no" with the risk rule followed is still broken, and
// "partly" breaks the habit too. The risk answer counts only when the plan has none of the three
// answers, and may itself be none.
std::optional<bool> plan_kept(const Trade& trade) {
    if (trade.plan_followed == "yes") return true;
    if (trade.plan_followed == "partly" || trade.plan_followed == "no") return false;
    return trade.risk_followed;
}

// An empty mistake list counts as kept only if the trade has a plan or risk answer; otherwise
// every unanswered trade would lengthen the streak.
std::optional<bool> no_mistakes(const Trade& trade) {
    if (!has_plan_answer(trade)) return std::nullopt;
    return trade.mistakes.empty();
}

std::optional<bool> calm_mindset(const Trade& trade) {
    auto mindset = trade_mindset(trade);
    if (!mindset) return std::nullopt;
    return *mindset == "calm";
}

}  // namespace

Json win_loss_streaks(const TradePnls& trades) {
    RunTracker runs;
    GroupStats after_losses, overall;
    int losses_in_a_row = 0;
    for (const auto& [trade, pnl] : trades) {
        // Tested before this trade's own result is counted, so the group holds trades entered
        // after at least two losses. For loss, loss, loss, win it takes the third and fourth
        // trades.
        if (losses_in_a_row >= 2) group_stats_add(after_losses, *trade, pnl);
        group_stats_add(overall, *trade, pnl);
        auto result = result_of(*trade);
        // A trade that is neither win nor loss matches neither branch, so it leaves the count
        // unchanged: loss, even, loss still makes two.
        if (result == true) losses_in_a_row = 0;
        else if (result == false) ++losses_in_a_row;
        // Tests whether there is a result, not whether it is a win; losses must reach the tracker
        // too.
        if (result) runs.add(*result, trade_day_key(*trade));
    }
    Json out = Json::object();
    runs.write(out);
    metrics::append_member(out, "recent", recent_trades(trades, result_of));
    metrics::append_member(out, "afterLosses", group_stats_json(after_losses));
    metrics::append_member(out, "overall", group_stats_json(overall));
    return out;
}

// Trades the judge gives none for enter neither group nor the runs, so kept and broken together
// can hold fewer trades than the list. The "win" and "loss" labels in the output stand for kept
// and broken.
Json habit_streak(const TradePnls& trades, const HabitJudge& judge) {
    RunTracker runs;
    GroupStats kept, broken;
    for (const auto& [trade, pnl] : trades) {
        auto judged = judge(*trade);
        if (!judged) continue;
        group_stats_add(*judged ? kept : broken, *trade, pnl);
        runs.add(*judged, trade_day_key(*trade));
    }
    Json out = Json::object();
    runs.write(out);
    metrics::append_member(out, "recent", recent_trades(trades, judge));
    metrics::append_member(out, "kept", group_stats_json(kept));
    metrics::append_member(out, "broken", group_stats_json(broken));
    return out;
}

Json habit_streaks(const TradePnls& trades) {
    Json out = Json::object();
    metrics::append_member(out, "plan", habit_streak(trades, plan_kept));
    metrics::append_member(out, "mistakes", habit_streak(trades, no_mistakes));
    metrics::append_member(out, "mindset", habit_streak(trades, calm_mindset));
    return out;
}

Json symbol_breakdown(const TradePnls& trades) {
    std::map<std::string, GroupStats> groups;
    for (const auto& [trade, pnl] : trades) {
        std::string key = trim_unicode(trade->symbol);
        // Symbols that are blank after trimming share one "—" group. Case is not folded here, so
        // "abc" and "ABC" stay apart.
        group_stats_add(groups[key.empty() ? "—" : key], *trade, pnl);
    }
    auto rows = group_stats_entries(std::move(groups));
    // A plain > on doubles would give no consistent order if a net were NaN, which the sort
    // requires. Being stable, it leaves equal nets in the order group_stats_entries returned.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        // Total order of doubles, higher net first.
        return std::strong_order(a.second.net.value(), b.second.net.value()) > 0;
    });
    Json out = Json::array();
    for (const auto& [symbol, stats] : rows) {
        Json row = group_stats_json(stats);
        metrics::append_member(row, "symbol", symbol);
        // The average per trade: the exact net divided once and rounded once, never the rounded net.
        metrics::append_member(row, "expectancy", finite_or_null(stats.net.mean_cents(stats.trades)));
        out.push_back(std::move(row));
    }
    return out;
}

// Trades whose side parses to neither "Long" nor "Short" are only counted; their P&L appears in
// neither group, so the two nets need not add up to the net of the whole list.
Json direction_breakdown(const TradePnls& trades) {
    GroupStats long_side, short_side;
    std::uint64_t unknown = 0;
    for (const auto& [trade, pnl] : trades) {
        std::string side = parse_side(trade->side);
        if (side == "Long") group_stats_add(long_side, *trade, pnl);
        else if (side == "Short") group_stats_add(short_side, *trade, pnl);
        else ++unknown;
    }
    Json out = Json::object();
    metrics::append_member(out, "long", group_stats_json(long_side));
    metrics::append_member(out, "short", group_stats_json(short_side));
    metrics::append_member(out, "unknown", unknown);
    return out;
}

}  // namespace quillmark
