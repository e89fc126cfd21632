/*
 * Measures how well goals are kept and builds the JSON report of it. period_completion gives the
 * done share of one day, week or month, or nothing when no goal counts. week_goal_score averages
 * those shares by kind of period over a date range and blends the averages by weight, and
 * build_commitment calls it for the current window, the one before, and a rolling window per day.
 * The separation of "no value" from 0 runs through the whole chain and ends as null in the JSON.
 */
#include <chrono>
#include <cmath>
#include <limits>

#include "quillmark/goals.h"
#include "quillmark/numbers.h"
#include "quillmark/periods.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

using std::chrono::days;

// They add up to 1. When a kind of period has no value, the blend is divided by the weights that
// remain, so the missing kind does not count as zero.
constexpr double DAILY_WEIGHT = 0.5, WEEKLY_WEIGHT = 0.3, MONTHLY_WEIGHT = 0.2;

// Half away from zero; NaN is 0 and values past the range saturate.
std::int64_t whole(double value) {
    if (std::isnan(value)) return 0;
    double rounded = std::round(value);
    // The limit is 2^63, one above the largest int64, which a double cannot hold exactly. Casting
    // a value at or past it would be undefined, hence >= and not >.
    if (rounded >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

Json percent_or_null(const std::optional<double>& fraction) {
    return fraction ? Json(whole(*fraction * 100)) : Json(nullptr);
}

// The weighted share of the period's counted goals that are done; none when nothing counts.
std::optional<double> period_completion(const GoalContext& context, std::string_view period, std::string_view key,
                                        NaiveDate first, NaiveDate last) {
    if (!goal_applies_in_period(context, period, key, first, last)) return std::nullopt;
    const GoalInputs& inputs = *context.inputs;
    // A period that includes today or ends later is still running, so its goals that are merely
    // not done yet are left out of the count. With weight 2 done and weight 1 not done, the result
    // is 2/2 while running and 2/3 once the period is over.
    bool running = last >= inputs.today;
    std::int64_t done = 0, counted = 0;
    for (const auto& [goal, weight] : goals_for_period(inputs, period, last)) {
        auto start = goal_start_key(*goal);
        // A goal that starts after the period's first day is skipped for that whole period; one
        // that starts on the first day counts.
        if (start && *start > first) continue;
        GoalState state = goal_state(context, *goal, key, first, last);
        if (state == GoalState::Done) {
            done += weight;
            counted += weight;
        } else if (state == GoalState::NotApplicable) {
            continue;
        } else if (!running || state != GoalState::NotDone) {
            counted += weight;
        }
    }
    // Nothing countable gives no value rather than 0, so the period stays out of the averages.
    if (counted <= 0) return std::nullopt;
    return static_cast<double>(done) / static_cast<double>(counted);
}

// Looks only at days with a trade or a check, plus today when it is in range; other days add no
// value and do not pull the average down. The set merges days found in both sources and keeps the
// result in date order.
std::vector<std::pair<NaiveDate, double>> day_completion_values(const GoalContext& context, NaiveDate first,
                                                                NaiveDate last) {
    std::set<NaiveDate> candidates;
    for (auto it = context.trade_dates.lower_bound(first); it != context.trade_dates.end() && *it <= last; ++it)
        candidates.insert(*it);
    for (auto it = context.checked_days.lower_bound(first); it != context.checked_days.end() && *it <= last; ++it)
        candidates.insert(*it);
    NaiveDate today = context.inputs->today;
    if (first <= today && today <= last) candidates.insert(today);
    std::vector<std::pair<NaiveDate, double>> values;
    for (NaiveDate day : candidates)
        if (auto value = period_completion(context, "daily", format_date(day), day, day)) values.emplace_back(day, *value);
    return values;
}

std::optional<double> mean(double sum, std::uint64_t count) {
    if (count == 0) return std::nullopt;
    return sum / static_cast<double>(count);
}

// Tests the counts, not the averages, so a kind of period whose average is 0 still carries its
// weight. Days and weeks without months give 0.8.
double weight_sum(const CompletionSummary& summary) {
    return (summary.days ? DAILY_WEIGHT : 0) + (summary.weeks ? WEEKLY_WEIGHT : 0) + (summary.months ? MONTHLY_WEIGHT : 0);
}

// Tallies daily goals over trading days from first up to yesterday; today is left out because it
// can still be completed.
Json most_missed(const GoalContext& context, NaiveDate first) {
    const GoalInputs& inputs = *context.inputs;
    struct Tally {
        const PersonalGoal* goal = nullptr;
        std::int64_t applied = 0, done = 0;
    };
    std::map<std::string, Tally> tallies;
    for (auto it = context.trade_dates.lower_bound(first); it != context.trade_dates.end() && *it < inputs.today; ++it) {
        std::string key = format_date(*it);
        for (const auto& [goal, weight] : goals_for_period(inputs, "daily", *it)) {
            GoalState state = goal_state(context, *goal, key, *it, *it);
            if (state == GoalState::NotApplicable) continue;
            Tally& tally = tallies[goal->id];
            tally.goal = goal;
            ++tally.applied;
            if (state == GoalState::Done) ++tally.done;
        }
    }
    const Tally* worst = nullptr;
    for (const auto& [id, tally] : tallies) {
        // A goal needs at least 5 applicable days and one miss to be named, and must still apply
        // today.
        if (tally.applied < 5 || tally.done >= tally.applied || !goal_version_at(*tally.goal, inputs.today).applies)
            continue;
        if (!worst) {
            worst = &tally;
            continue;
        }
        double rate = static_cast<double>(tally.done) / static_cast<double>(tally.applied);
        double worst_rate = static_cast<double>(worst->done) / static_cast<double>(worst->applied);
        std::int64_t missed = tally.applied - tally.done, worst_missed = worst->applied - worst->done;
        // The lowest done rate wins, then the larger number of misses, then the lower position. 6
        // of 10 and 3 of 5 have equal rates, so the first is worse with 4 misses against 2.
        bool worse = rate < worst_rate ||
                     (rate == worst_rate && (missed > worst_missed ||
                                             (missed == worst_missed && tally.goal->position < worst->goal->position)));
        if (worse) worst = &tally;
    }
    if (!worst) return nullptr;
    return Json{{"id", worst->goal->id},
                {"label", worst->goal->label},
                {"missed", worst->applied - worst->done},
                {"applied", worst->applied}};
}

// Compares the average result of weeks with high and low goal scores. It covers the whole trade
// history, not the 30-day window, and takes just the finished weeks that contain a trade.
Json commitment_insight(const GoalContext& context) {
    const GoalInputs& inputs = *context.inputs;
    std::set<std::string> weeks;
    for (NaiveDate day : context.trade_dates) weeks.insert(period_key("weekly", day));
    std::int64_t scored = 0, high = 0, low = 0;
    MoneySum high_pnl, low_pnl;
    for (const auto& key : weeks) {
        auto range = parse_period_key("weekly", key);
        if (!range || range->end >= inputs.today) continue;
        auto values = day_completion_values(context, range->start, range->end);
        double day_sum = 0;
        for (const auto& [day, value] : values) day_sum += value;
        auto weekly = period_completion(context, "weekly", key, range->start, range->end);
        double weights = (values.empty() ? 0 : DAILY_WEIGHT) + (weekly ? WEEKLY_WEIGHT : 0);
        if (weights == 0) continue;
        // Blends days and weeks without months. A daily average of 0.9 and a weekly share of 0.6
        // give (0.45 + 0.18) / 0.8, a score of 78.75.
        double total = (values.empty() ? 0 : DAILY_WEIGHT * day_sum / static_cast<double>(values.size())) +
                       (weekly ? WEEKLY_WEIGHT * *weekly : 0);
        double score = total / weights * 100;
        MoneySum pnl;
        for (auto it = context.trades_by_day.lower_bound(range->start);
             it != context.trades_by_day.end() && it->first <= range->end; ++it)
            for (const Trade* trade : it->second)
                if (auto value = resolved_trade_pnl(*trade)) pnl += *value;
        ++scored;
        // Weeks from 50 to 80 inclusive count as scored but join neither group.
        if (score > 80) {
            ++high;
            high_pnl += pnl;
        } else if (score < 50) {
            ++low;
            low_pnl += pnl;
        }
    }
    // Too few weeks give null instead of a shaky comparison. The minimum of 2 per group also keeps
    // the averages below from dividing by zero.
    if (scored < 8 || high < 2 || low < 2) return nullptr;
    auto average = [](const MoneySum& sum, std::int64_t count) {
        return finite_or_null(sum.mean_cents(static_cast<std::uint64_t>(count)));
    };
    return Json{{"weeks", scored},
                {"highWeeks", high},
                {"lowWeeks", low},
                {"highAvgPnl", average(high_pnl, high)},
                {"lowAvgPnl", average(low_pnl, low)}};
}

}  // namespace

// Works for a range of any length. Weeks and months that merely overlap the range are judged over
// their full span, so one that crosses a border counts in both neighbouring ranges.
CompletionSummary week_goal_score(const GoalContext& context, NaiveDate first, NaiveDate last) {
    CompletionSummary summary;
    NaiveDate today = context.inputs->today;

    double sum = 0;
    for (const auto& [day, value] : day_completion_values(context, first, last)) {
        sum += value;
        ++summary.days;
    }
    summary.daily = mean(sum, summary.days);

    std::set<std::string> week_keys(context.checked_weeks.begin(), context.checked_weeks.end());
    // The week that contains first can begin up to 6 days earlier, and a trade in that earlier
    // part still brings the week in. Keys that fall outside the range, including those from
    // checked_weeks, are dropped in the loop below.
    for (auto it = context.trade_dates.lower_bound(first - days{6}); it != context.trade_dates.end() && *it <= last; ++it)
        week_keys.insert(period_key("weekly", *it));
    if (first <= today && today <= last) week_keys.insert(period_key("weekly", today));
    sum = 0;
    for (const auto& key : week_keys) {
        auto range = parse_period_key("weekly", key);
        if (!range || range->end < first || range->start > last) continue;
        if (auto value = period_completion(context, "weekly", key, range->start, range->end)) {
            sum += *value;
            ++summary.weeks;
        }
    }
    summary.weekly = mean(sum, summary.weeks);

    sum = 0;
    std::chrono::year_month_day first_day{first};
    // Visits each month the range touches, starting from the first of the month that contains
    // first. The step to the next month uses the parsed range, so a key that fails to parse has to
    // end the loop.
    for (NaiveDate month = std::chrono::sys_days{first_day.year() / first_day.month() / 1}; month <= last;) {
        std::string key = period_key("monthly", month);
        auto range = parse_period_key("monthly", key);
        if (!range) break;
        if (auto value = period_completion(context, "monthly", key, range->start, range->end)) {
            sum += *value;
            ++summary.months;
        }
        month = range->end + days{1};
    }
    summary.monthly = mean(sum, summary.months);

    double weights = weight_sum(summary);
    // With daily 0.8, weekly 0.5 and no month, the blend is (0.4 + 0.15) / 0.8, which rounds to
    // 69. Without any value the score stays empty.
    if (weights > 0) {
        double total = (summary.daily ? DAILY_WEIGHT * *summary.daily : 0) +
                       (summary.weekly ? WEEKLY_WEIGHT * *summary.weekly : 0) +
                       (summary.monthly ? MONTHLY_WEIGHT * *summary.monthly : 0);
        summary.score = whole(total / weights * 100);
    }
    return summary;
}

Json build_commitment(const GoalContext& context) {
    const GoalInputs& inputs = *context.inputs;
    // Both ends are included, so this window has 30 days, and the earlier one, from 59 to 30 days
    // ago, has 30 as well without sharing a day.
    NaiveDate today = inputs.today, first = today - days{29};
    CompletionSummary window = week_goal_score(context, first, today);
    CompletionSummary before = week_goal_score(context, today - days{59}, today - days{30});

    auto optional_int = [](const std::optional<std::int64_t>& value) { return value ? Json(*value) : Json(nullptr); };
    Json commitment = Json::object();
    commitment["score"] = optional_int(window.score);
    Json label = nullptr;
    if (window.score) {
        std::int64_t score = *window.score;
        label = score >= 90 ? "Excellent" : score >= 75 ? "Strong" : score >= 50 ? "Building" : "Slipping";
    }
    commitment["label"] = std::move(label);
    commitment["previous"] = optional_int(before.score);
    // The change in points needs both scores: 72 after 80 gives -8.
    commitment["trend"] = window.score && before.score ? Json(*window.score - *before.score) : Json(nullptr);
    commitment["from"] = format_date(first);
    commitment["to"] = format_date(today);

    std::int64_t points = 0, total = 0;
    std::string today_key = format_date(today);
    std::vector<WeightedGoal> daily_goals = goals_for_period(inputs, "daily", today);
    for (const auto& [goal, weight] : daily_goals) {
        GoalState state = goal_state(context, *goal, today_key, today, today);
        if (state == GoalState::NotApplicable) continue;
        // Unlike period_completion, goals not done yet count towards the total here, so the pair
        // shows what is still to earn today.
        total += weight;
        if (state == GoalState::Done) points += weight;
    }
    commitment["today"] = Json{{"points", points}, {"total", total}};

    commitment["completion"] = Json{{"daily", percent_or_null(window.daily)},
                                    {"weekly", percent_or_null(window.weekly)},
                                    {"monthly", percent_or_null(window.monthly)}};
    double weights = weight_sum(window);
    Json parts = Json::array();
    const std::tuple<const char*, std::optional<double>, std::uint64_t, double> rows[] = {
        {"daily", window.daily, window.days, DAILY_WEIGHT},
        {"weekly", window.weekly, window.weeks, WEEKLY_WEIGHT},
        {"monthly", window.monthly, window.months, MONTHLY_WEIGHT},
    };
    // A row with a nonzero count has its weight in weights, so the division is never by zero.
    // Shares are rounded one by one and need not add up to 100: days and weeks alone give 63 and
    // 38.
    for (const auto& [period, average, count, weight] : rows) {
        parts.push_back(Json{{"period", period},
                             {"completion", percent_or_null(average)},
                             {"count", count},
                             {"share", count ? Json(whole(weight * 100 / weights)) : Json(nullptr)}});
    }
    commitment["parts"] = std::move(parts);

    std::map<NaiveDate, double> values;
    for (const auto& [day, value] : day_completion_values(context, first, today)) values[day] = value;
    Json series = Json::array(), history = Json::array();
    // Both lists get one entry per day of the window, null where there is no value, so their dates
    // line up. Each history entry scores the 30 days ending on that day afresh, and the last one
    // equals the score above.
    for (NaiveDate day = first; day <= today; day += days{1}) {
        auto value = values.find(day);
        series.push_back(Json{{"date", format_date(day)},
                              {"value", value == values.end() ? Json(nullptr) : Json(whole(value->second * 100))}});
        history.push_back(Json{{"date", format_date(day)},
                               {"value", optional_int(week_goal_score(context, day - days{29}, day).score)}});
    }
    commitment["series"] = std::move(series);
    commitment["history"] = std::move(history);
    // Null when no daily goal exists today, to keep that apart from a streak of 0.
    commitment["streak"] = daily_goals.empty() ? Json(nullptr) : Json(goal_streak(context, "daily", nullptr));
    commitment["mostMissed"] = most_missed(context, first);
    commitment["insight"] = commitment_insight(context);
    return commitment;
}

}  // namespace quillmark
