#pragma once
// Personal goals: the stored goals with their version history and hand-given answers, the bundle every
// goal and recap read loads once per command, and the evaluation of goal states over it.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmark/dates.h"
#include "quillmark/db.h"
#include "quillmark/error.h"
#include "quillmark/journal_tags.h"
#include "quillmark/json.h"
#include "quillmark/recaps.h"
#include "quillmark/trade.h"

namespace quillmark {

class HeldTrades;

// From `effective_from` on (until the next version) the goal counts or not, with this weight.
struct GoalVersion {
    std::string effective_from;
    bool enabled = true;
    std::int64_t weight = 2;
};

struct PersonalGoal {
    std::string id;
    std::string period;  // "daily", "weekly" or "monthly"
    std::string kind;    // "journal", "dailyRecap", "weeklyRecap", "monthlyReview", "reviewLosses", "custom"
    std::string label;
    bool enabled = true;
    std::int64_t position = 0;
    std::string created;
    std::int64_t weight = 2;
    std::optional<std::string> suggestion;
    std::optional<std::string> deleted;  // "YYYY-MM-DD" from which the goal no longer exists
    std::vector<GoalVersion> versions;   // by effective date
};

// {id, period, kind, label, enabled, position, created, weight, suggestion, deleted?}
Json goal_to_json(const PersonalGoal& goal);
// Every goal with its versions: daily, then weekly, then monthly goals, each by position, created, id.
Result<std::vector<PersonalGoal>> read_personal_goals(Database& db);

struct GoalVersionAt {
    bool applies = false;
    std::int64_t weight = 2;
};
// Whether the goal counts on the date, and with what weight.
GoalVersionAt goal_version_at(const PersonalGoal& goal, NaiveDate date);
// The goal exists on the date (it has no removal date, or a later one).
bool goal_present_on(const PersonalGoal& goal, NaiveDate date);
// The first date from which the goal applies; none when unreadable.
std::optional<NaiveDate> goal_start_key(const PersonalGoal& goal);

// The hand-given answers: (goal id, period key) -> ticked (true) or crossed (false).
using GoalChecks = std::map<std::pair<std::string, std::string>, bool>;
Result<GoalChecks> read_goal_checks(Database& db);
struct DoneGoalCheck {
    std::string goal_id;
    std::string period_key;
    std::string updated;
};
// The ticks, oldest first (ties by goal id).
Result<std::vector<DoneGoalCheck>> read_done_goal_checks(Database& db);

struct GoalInputs {
    std::vector<Trade> trades;             // as loaded for views, in row order
    std::vector<PersonalGoal> goal_list;   // in the stored order
    std::vector<Recap> recap_list;         // stored recaps, then the legacy day-note recaps
    GoalChecks checks;
    MistakeTagLabels mistake_tag_labels;
    NaiveDate today;  // the trading date
    bool daily_goals_weekends = false;
    AccountCurrencies account_currencies;  // the accounts that name a currency
};

// Loads the settings, the trades, the goals, the recaps with the legacy day notes, the goal checks,
// the mistake labels and the account currencies, in this order, stopping at the first failure; today is the trading date of `now`.
// With `held`, the settings and trades come from (or go into) the read it holds.
Result<GoalInputs> load_goal_inputs(Database& db, NaiveDateTime now, HeldTrades* held = nullptr);
// The same under the settings the caller already read.
Result<GoalInputs> load_goal_inputs(Database& db, const Json& settings, NaiveDateTime now);
// The same around the trades the caller already loaded under those settings.
Result<GoalInputs> load_goal_inputs(Database& db, const Json& settings, NaiveDateTime now, std::vector<Trade> trades);
// The trades whose trading day (as load_trades derives it) falls from `first` to `last`, with the same
// derived fields, in ascending row order; a row whose date columns hold something other than text is
// read in full and kept.
Result<std::vector<Trade>> load_trades_of_days(Database& db, const Json& settings, NaiveDate first, NaiveDate last);
// The bundle with only those trades, for answers that look at no other day.
Result<GoalInputs> load_goal_inputs_of_days(Database& db, const Json& settings, NaiveDateTime now, NaiveDate first,
                                            NaiveDate last);

enum class GoalState { Done, Failed, NotDone, Late, NotApplicable };
std::string_view goal_state_text(GoalState state);

// The indexes every goal question is answered from, built once per command over the inputs.
struct GoalContext {
    const GoalInputs* inputs = nullptr;
    std::set<NaiveDate> trade_dates;
    std::map<NaiveDate, std::vector<const Trade*>> trades_by_day;
    std::map<std::pair<std::string, std::string>, const Recap*> recap_index;
    std::set<NaiveDate> checked_days;
    std::set<std::string> checked_weeks;
    std::set<std::string> checked_months;
};
GoalContext build_goal_context(const GoalInputs& inputs);

struct WeightedGoal {
    const PersonalGoal* goal;
    std::int64_t weight;
};
// The goals of the period in force on the earlier of `date` and today, with their weights.
std::vector<WeightedGoal> goals_for_period(const GoalInputs& inputs, std::string_view period, NaiveDate date);
// Whether goals count at all in the period: not a weekend day off, not in the future, and traded in,
// current, or answered by hand.
bool goal_applies_in_period(const GoalContext& context, std::string_view period, std::string_view key, NaiveDate start,
                            NaiveDate end);
GoalState goal_state(const GoalContext& context, const PersonalGoal& goal, std::string_view key, NaiveDate start,
                     NaiveDate end);
// The state of the recap of (period, key) as a recap goal sees it.
GoalState daily_recap_state(const GoalContext& context, std::string_view key, std::string_view period);
// (reviewed, losing) over the losing trades of the days from `start` to `end`.
std::pair<std::int64_t, std::int64_t> losing_trades_reviewed(const GoalContext& context, NaiveDate start, NaiveDate end);
// (done, total) of the goals of one period.
Result<std::pair<std::int64_t, std::int64_t>> count_period_goals(const GoalInputs& inputs, std::string_view period,
                                                                 std::string_view key);
// The same over a context already built, for callers that count many periods.
Result<std::pair<std::int64_t, std::int64_t>> count_period_goals(const GoalContext& context, std::string_view period,
                                                                 std::string_view key);

// One period's goals with states, tallies, points, streaks, summary and recap.
Result<Json> build_period_view(const GoalContext& context, std::string_view period, std::string_view key);
// Consecutive periods, back from the current one, in which the goal (or every goal of the period) was done.
std::uint64_t goal_streak(const GoalContext& context, std::string_view period, const std::string* goal_id);

// The commitment grade of the last 30 days.
Json build_commitment(const GoalContext& context);
struct CompletionSummary {
    std::optional<double> daily, weekly, monthly;  // means; none when the part has no value
    std::optional<std::int64_t> score;
    std::uint64_t days = 0, weeks = 0, months = 0;
};
CompletionSummary week_goal_score(const GoalContext& context, NaiveDate first, NaiveDate last);

struct GoalsStatusKeys {
    std::optional<std::string> day, week, month;
};
Result<Json> build_goals_status(const GoalInputs& inputs, const GoalsStatusKeys& keys);
Result<Json> build_goals_calendar(const GoalInputs& inputs, const std::optional<std::string>& month_key);

// read_goals_status(dayKey?, weekKey?, monthKey?) and read_goals_calendar(monthKey?)
Result<Json> read_goals_status(Database& db, const GoalsStatusKeys& keys, NaiveDateTime now, HeldTrades* held = nullptr);
Result<Json> read_goals_calendar(Database& db, const std::optional<std::string>& month_key, NaiveDateTime now);

}  // namespace quillmark
