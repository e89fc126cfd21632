/*
 * Decides which personal goals count in a day, week or month and what state each one is in.
 * build_goal_context turns the loaded inputs into ordered lookups by trade day, recap and manual
 * check, and the other functions answer from those lookups. goals_for_period picks the goals in
 * force, goal_state first asks goal_applies_in_period and then judges by the goal's kind, and
 * count_period_goals adds the results up. The context keeps pointers into its GoalInputs, so those
 * inputs must outlive it and stay unchanged while it is in use.
 */
#include <chrono>

#include "quillmark/goals.h"
#include "quillmark/metrics.h"
#include "quillmark/periods.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

bool is_weekend(NaiveDate day) {
    std::chrono::weekday weekday{day};
    return weekday == std::chrono::Saturday || weekday == std::chrono::Sunday;
}

// An outcome stored on the trade wins; otherwise it is worked out with default breakeven settings,
// not with settings the user may have saved.
std::optional<TradeOutcome> outcome_of(const Trade& trade) {
    if (trade.outcome) return trade.outcome;
    return pnl::outcome(trade, BreakevenSettings{});
}

// Both ends are inclusive. lower_bound finds the first trade day not before start, so one
// comparison with end is enough.
bool has_trade_date_within(const GoalContext& context, NaiveDate start, NaiveDate end) {
    auto first = context.trade_dates.lower_bound(start);
    return first != context.trade_dates.end() && *first <= end;
}

}  // namespace

std::string_view goal_state_text(GoalState state) {
    switch (state) {
        case GoalState::Done: return "done";
        case GoalState::Failed: return "failed";
        case GoalState::NotDone: return "notDone";
        case GoalState::Late: return "late";
        case GoalState::NotApplicable: break;
    }
    return "notApplicable";
}

// Trades whose day key doesn't parse are left out of the day lookups. If two recaps share a period
// and key, the later one in the list is kept.
GoalContext build_goal_context(const GoalInputs& inputs) {
    GoalContext context;
    context.inputs = &inputs;
    for (const Trade& trade : inputs.trades) {
        if (auto day = parse_date(trade_day_key(trade))) context.trades_by_day[*day].push_back(&trade);
    }
    // The map yields its days in ascending order, so hinting at the end keeps each insert cheap.
    for (const auto& [day, trades] : context.trades_by_day) context.trade_dates.insert(context.trade_dates.end(), day);
    for (const Recap& recap : inputs.recap_list) context.recap_index[{recap.period, recap.period_key}] = &recap;
    std::map<std::string_view, std::string_view> periods;
    for (const PersonalGoal& goal : inputs.goal_list) periods.emplace(goal.id, goal.period);
    // A check marks its period as touched whether it says done or not; the answer itself is read
    // later in goal_state. Checks for goals missing from the list are skipped.
    for (const auto& [key, done] : inputs.checks) {
        auto found = periods.find(key.first);
        if (found == periods.end()) continue;
        if (found->second == "daily") {
            if (auto day = parse_date(key.second)) context.checked_days.insert(*day);
        } else if (found->second == "weekly") {
            context.checked_weeks.insert(key.second);
        } else if (found->second == "monthly") {
            context.checked_months.insert(key.second);
        }
    }
    return context;
}

// A past period uses the version in force on its date, while a later date is capped at today, so a
// running or future period uses today's version and weight. The returned pointers refer into
// inputs.goal_list.
std::vector<WeightedGoal> goals_for_period(const GoalInputs& inputs, std::string_view period, NaiveDate date) {
    NaiveDate on = std::min(date, inputs.today);
    std::vector<WeightedGoal> goals;
    for (const PersonalGoal& goal : inputs.goal_list) {
        if (goal.period != period) continue;
        auto version = goal_version_at(goal, on);
        if (version.applies) goals.push_back({&goal, version.weight});
    }
    return goals;
}

// The order of the tests matters: a switched-off weekend day is refused even if it has trades, and
// a period that starts after today is refused before anything else is looked up. After that a
// trade, today falling inside the range, or a manual check is each enough.
bool goal_applies_in_period(const GoalContext& context, std::string_view period, std::string_view key, NaiveDate start,
                            NaiveDate end) {
    const GoalInputs& inputs = *context.inputs;
    if (period == "daily" && !inputs.daily_goals_weekends && is_weekend(start)) return false;
    if (start > inputs.today) return false;
    if (has_trade_date_within(context, start, end)) return true;
    if (start <= inputs.today && inputs.today <= end) return true;
    if (period == "weekly") return context.checked_weeks.contains(std::string(key));
    if (period == "daily") return context.checked_days.contains(start);
    return context.checked_months.contains(std::string(key));
}

GoalState daily_recap_state(const GoalContext& context, std::string_view key, std::string_view period) {
    auto found = context.recap_index.find({std::string(period), std::string(key)});
    if (found == context.recap_index.end() || !is_closed(*found->second)) return GoalState::NotDone;
    if (recap_written_late(*found->second)) return GoalState::Late;
    return GoalState::Done;
}

std::pair<std::int64_t, std::int64_t> losing_trades_reviewed(const GoalContext& context, NaiveDate start, NaiveDate end) {
    std::int64_t reviewed = 0, losing = 0;
    for (auto it = context.trades_by_day.lower_bound(start); it != context.trades_by_day.end() && it->first <= end; ++it) {
        for (const Trade* trade : it->second) {
            if (outcome_of(*trade) != TradeOutcome::Loss) continue;
            ++losing;
            if (trade_has_journal(*trade)) ++reviewed;
        }
    }
    return {reviewed, losing};
}

// NotApplicable takes a goal out of the totals altogether, while NotDone, Failed and Late keep it
// in them as unfulfilled.
GoalState goal_state(const GoalContext& context, const PersonalGoal& goal, std::string_view key, NaiveDate start,
                     NaiveDate end) {
    if (!goal_applies_in_period(context, goal.period, key, start, end)) return GoalState::NotApplicable;
    const std::string& kind = goal.kind;
    if (kind == "journal") {
        auto day = context.trades_by_day.find(start);
        if (day == context.trades_by_day.end() || day->second.empty()) return GoalState::NotApplicable;
        // One trade without a journal is enough to leave the day undone.
        for (const Trade* trade : day->second)
            if (!trade_has_journal(*trade)) return GoalState::NotDone;
        return GoalState::Done;
    }
    if (kind == "dailyRecap") return daily_recap_state(context, key, "daily");
    if (kind == "weeklyRecap" || kind == "monthlyReview") {
        std::string_view period = kind == "weeklyRecap" ? "weekly" : "monthly";
        // Without trades in the range a recap isn't demanded, but one that was closed anyway still
        // earns its Done or Late.
        if (has_trade_date_within(context, start, end)) return daily_recap_state(context, key, period);
        auto found = context.recap_index.find({goal.period, std::string(key)});
        if (found != context.recap_index.end() && is_closed(*found->second))
            return daily_recap_state(context, key, period);
        return GoalState::NotApplicable;
    }
    if (kind == "reviewLosses") {
        // With three losing trades and two reviewed the goal is NotDone; with no losing trade
        // there is nothing to review, so it drops out.
        auto [reviewed, losing] = losing_trades_reviewed(context, start, end);
        if (losing == 0) return GoalState::NotApplicable;
        return reviewed == losing ? GoalState::Done : GoalState::NotDone;
    }
    // Remaining kinds depend on the manual check: no entry means not answered yet, a false entry
    // means an explicit failure.
    auto check = context.inputs->checks.find({goal.id, std::string(key)});
    if (check == context.inputs->checks.end()) return GoalState::NotDone;
    return check->second ? GoalState::Done : GoalState::Failed;
}

Result<std::pair<std::int64_t, std::int64_t>> count_period_goals(const GoalInputs& inputs, std::string_view period,
                                                                 std::string_view key) {
    return count_period_goals(build_goal_context(inputs), period, key);
}

// The goals are those in force at the end of the range, capped at today. Four goals in states
// Done, Late, NotDone and NotApplicable give the pair 1 and 3.
Result<std::pair<std::int64_t, std::int64_t>> count_period_goals(const GoalContext& context, std::string_view period,
                                                                 std::string_view key) {
    QM_TRY_ASSIGN(range, parse_period_key(period, key));
    std::int64_t done = 0, total = 0;
    for (const auto& [goal, weight] : goals_for_period(*context.inputs, period, range.end)) {
        GoalState state = goal_state(context, *goal, key, range.start, range.end);
        if (state == GoalState::Done) ++done;
        if (state != GoalState::NotApplicable) ++total;
    }
    return std::pair{done, total};
}

}  // namespace quillmark
