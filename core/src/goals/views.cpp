/*
 * Builds the JSON for one goal period and counts how many periods in a row had their goals done.
 * Both paths turn a period key into a date range, take the goals that goals_for_period gives for
 * the range's last day and ask goal_state about each, so a view and a streak judge a goal alike.
 * The view adds the recap and a summary of the range's trades. The GoalContext supplies all of
 * this and is only read here.
 */
#include <algorithm>
#include <chrono>

#include "quillmark/goals.h"
#include "quillmark/periods.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

bool is_weekend(NaiveDate day) {
    std::chrono::weekday weekday{day};
    return weekday == std::chrono::Saturday || weekday == std::chrono::Sunday;
}

// Counts the day's trades without a journal per account. Null stands both for a day without trades
// and for one where every trade has its journal, so a non-null answer is never an empty list.
Json pending_journals(const GoalContext& context, NaiveDate day) {
    auto found = context.trades_by_day.find(day);
    if (found == context.trades_by_day.end()) return nullptr;
    std::map<std::string, std::int64_t> counts;
    for (const Trade* trade : found->second)
        if (!trade_has_journal(*trade)) ++counts[trade->account];
    if (counts.empty()) return nullptr;
    Json list = Json::array();
    for (const auto& [account, count] : counts) list.push_back(Json{{"accountId", account}, {"count", count}});
    return list;
}

// The trades of the days from `start` to `end` in the order they were loaded.
std::vector<const Trade*> trades_between(const GoalContext& context, NaiveDate start, NaiveDate end) {
    std::vector<const Trade*> trades;
    for (auto it = context.trades_by_day.lower_bound(start); it != context.trades_by_day.end() && it->first <= end; ++it)
        trades.insert(trades.end(), it->second.begin(), it->second.end());
    std::sort(trades.begin(), trades.end());  // one vector holds them all, so addresses follow load order
    return trades;
}

}  // namespace

Result<Json> build_period_view(const GoalContext& context, std::string_view period, std::string_view key) {
    QM_TRY_ASSIGN(range, parse_period_key(period, key));
    const GoalInputs& inputs = *context.inputs;
    Json goals = Json::array();
    std::uint64_t done = 0, failed = 0, total = 0;
    std::int64_t points = 0, points_total = 0;
    for (const auto& [goal, weight] : goals_for_period(inputs, period, range.end)) {
        GoalState state = goal_state(context, *goal, key, range.start, range.end);
        if (state == GoalState::Done) {
            ++done;
            points += weight;
        }
        if (state == GoalState::Failed || state == GoalState::Late) ++failed;
        // A goal that does not apply is still listed but stays out of the totals. With weights 1,
        // 2 and 3, the first two done and the third late, the view shows done 2, failed 1, total 3
        // and points 3 of 6.
        if (state != GoalState::NotApplicable) {
            ++total;
            points_total += weight;
        }
        Json entry = Json::object();
        entry["id"] = goal->id;
        entry["kind"] = goal->kind;
        entry["label"] = goal->label;
        entry["custom"] = goal->kind == "custom";
        entry["weight"] = weight;
        entry["state"] = goal_state_text(state);
        // The streak is counted back from today, whichever period the view shows.
        entry["streak"] = goal->kind == "custom" ? Json(goal_streak(context, period, &goal->id)) : Json(nullptr);
        Json losing = nullptr;
        if (goal->kind == "reviewLosses") {
            auto [reviewed, count] = losing_trades_reviewed(context, range.start, range.end);
            if (count > 0) losing = Json{{"reviewed", reviewed}, {"total", count}};
        }
        entry["losing"] = std::move(losing);
        entry["pending"] =
            goal->kind == "journal" && state != GoalState::Done ? pending_journals(context, range.start) : Json(nullptr);
        goals.push_back(std::move(entry));
    }

    Json recap = nullptr;
    auto found = context.recap_index.find({std::string(period), std::string(key)});
    // A recap that is not closed is shown as null, the same as none.
    if (found != context.recap_index.end() && is_closed(*found->second)) {
        const Recap& stored = *found->second;
        recap = Json::object();
        recap["rating"] = stored.rating ? Json(*stored.rating) : Json(nullptr);
        recap["snippet"] = recap_snippet(recap_text(stored));
        recap["legacy"] = stored.legacy;
        recap["updated"] = stored.updated;
    }

    Json view = Json::object();
    view["period"] = std::string(period);
    view["key"] = std::string(key);
    view["label"] = period_label(period, key);
    view["start"] = format_date(range.start);
    view["end"] = format_date(range.end);
    view["applicable"] = goal_applies_in_period(context, period, key, range.start, range.end);
    view["weekendOff"] = period == "daily" && !inputs.daily_goals_weekends && is_weekend(range.start);
    view["current"] = range.start <= inputs.today && inputs.today <= range.end;
    view["goals"] = std::move(goals);
    view["done"] = done;
    view["failed"] = failed;
    view["total"] = total;
    // Without the test on total, a period where no goal applies would count as complete, as 0
    // equals 0.
    view["complete"] = total > 0 && done == total;
    view["points"] = points;
    view["pointsTotal"] = points_total;
    view["summary"] = period_summary(trades_between(context, range.start, range.end), inputs.mistake_tag_labels,
                                     inputs.account_currencies);
    view["recap"] = std::move(recap);
    return view;
}

// Walks back from the current period and counts those in which every goal that applies is done;
// with a goal_id only that goal is looked at. Apart from the current period, only those with a
// trade or a tick are visited, so an empty one neither adds nor breaks. With today unfinished, the
// two visited days before it done and the third failed, the result is 2.
std::uint64_t goal_streak(const GoalContext& context, std::string_view period, const std::string* goal_id) {
    const GoalInputs& inputs = *context.inputs;
    std::string current = period_key(period, inputs.today);
    // The set drops duplicates and sorts the keys as text, and the walk below takes that order as
    // the order in time.
    std::set<std::string> keys{current};
    for (NaiveDate day : context.trade_dates) {
        // Stopping at the first later date relies on trade_dates ascending.
        if (day > inputs.today) break;
        keys.insert(period_key(period, day));
    }
    auto add_checked = [&](const std::string& key) {
        if (key <= current) keys.insert(key);
    };
    if (period == "daily")
        for (NaiveDate day : context.checked_days) add_checked(format_date(day));
    else if (period == "weekly")
        for (const auto& key : context.checked_weeks) add_checked(key);
    else
        for (const auto& key : context.checked_months) add_checked(key);

    std::uint64_t streak = 0;
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        auto range = parse_period_key(period, *it);
        if (!range) continue;
        bool any = false, all_done = true, broken = false;
        for (const auto& [goal, weight] : goals_for_period(inputs, period, range->end)) {
            if (goal_id && goal->id != *goal_id) continue;
            GoalState state = goal_state(context, *goal, *it, range->start, range->end);
            if (state == GoalState::NotApplicable) continue;
            any = true;
            if (state != GoalState::Done) all_done = false;
            if (state == GoalState::Failed || state == GoalState::Late) broken = true;
        }
        if (!any) continue;
        if (all_done) {
            ++streak;
            continue;
        }
        // A failed or late goal ends the streak even in the current period. One merely unfinished
        // ends it only in a past period, since the current one can still be completed.
        if (broken) break;
        bool is_current = range->start <= inputs.today && inputs.today <= range->end;
        if (!is_current) break;
    }
    return streak;
}

}  // namespace quillmark
