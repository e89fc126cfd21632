/*
 * Builds the JSON for the goals overview and for the monthly goals calendar. Both builders make
 * one GoalContext from the inputs and pass it to the evaluation functions, so their parts rest on
 * the same trades, recaps and checks. The read functions at the end load the inputs first and then
 * call the matching builder. An error from a period key or a database read is returned instead of
 * partial JSON.
 */
#include <chrono>
#include <cmath>

#include "quillmark/goals.h"
#include "quillmark/periods.h"
#include "quillmark/settings.h"

namespace quillmark {

namespace {

using std::chrono::days;

// The last Monday-to-Friday day on or before `day`.
NaiveDate last_weekday_on_or_before(NaiveDate day) {
    // At most two steps are taken: Sunday goes to Saturday and then to Friday.
    while (std::chrono::weekday{day} == std::chrono::Saturday || std::chrono::weekday{day} == std::chrono::Sunday)
        day -= days{1};
    return day;
}

bool kind_applies_today(const GoalInputs& inputs, std::string_view period, std::string_view kind) {
    for (const auto& [goal, weight] : goals_for_period(inputs, period, inputs.today))
        if (goal->kind == kind) return true;
    return false;
}

// Lists weekly and monthly recaps that should be written now. A period is listed when a goal of
// the matching kind applies today, today lies in its writing window, it has at least one trade and
// its recap isn't closed yet.
Json due_recaps(const GoalContext& context) {
    const GoalInputs& inputs = *context.inputs;
    Json due = Json::array();
    const std::pair<const char*, const char*> kinds[] = {{"weekly", "weeklyRecap"}, {"monthly", "monthlyReview"}};
    for (const auto& [period, kind] : kinds) {
        if (!kind_applies_today(inputs, period, kind)) continue;
        std::string current = period_key(period, inputs.today);
        auto current_range = parse_period_key(period, current);
        if (!current_range) continue;
        // The day before the current period starts lies in the previous one, which gives its key
        // without any arithmetic on weeks or months.
        std::string previous = period_key(period, current_range->start - days{1});
        // The previous period is tried too because its window runs past its own end; taking it
        // first puts the older recap ahead in the list.
        for (const std::string& key : {previous, current}) {
            auto range = parse_period_key(period, key);
            if (!range) continue;
            // For a range ending on Sunday the 31st, the window opens on Friday the 29th and
            // closes on the 3rd, both days included.
            NaiveDate opens = last_weekday_on_or_before(range->end), closes = range->end + days{3};
            if (inputs.today < opens || inputs.today > closes) continue;
            auto traded = context.trade_dates.lower_bound(range->start);
            if (traded == context.trade_dates.end() || *traded > range->end) continue;
            auto recap = context.recap_index.find({period, key});
            if (recap != context.recap_index.end() && is_closed(*recap->second)) continue;
            due.push_back(Json{{"period", period}, {"key", key}, {"label", period_label(period, key)}});
        }
    }
    return due;
}

}  // namespace

// The optional keys choose which day, week and month are shown in detail. The today and current
// fields, the streaks and the due list stay tied to the real trading date whichever keys are asked
// for.
Result<Json> build_goals_status(const GoalInputs& inputs, const GoalsStatusKeys& keys) {
    GoalContext context = build_goal_context(inputs);
    std::string today = format_date(inputs.today);
    std::string day_key = keys.day.value_or(today);
    std::string week_key = keys.week.value_or(period_key("weekly", inputs.today));
    std::string month_key = keys.month.value_or(period_key("monthly", inputs.today));

    Json status = Json::object();
    status["today"] = today;
    status["currentWeek"] = period_key("weekly", inputs.today);
    status["currentMonth"] = period_key("monthly", inputs.today);
    status["firstTradingDay"] =
        context.trade_dates.empty() ? Json(nullptr) : Json(format_date(*context.trade_dates.begin()));
    Json goals = Json::array();
    for (const PersonalGoal& goal : inputs.goal_list) {
        // Dates are compared as text, which works because the year comes first. A goal deleted
        // today is already hidden, while one with a later deletion date is still listed.
        if (goal.deleted && *goal.deleted <= today) continue;
        Json entry = goal_to_json(goal);
        // The date its first version counts from: with `deleted` it tells a goal kept for one day only.
        entry["firstFrom"] = goal.versions.empty() ? Json(nullptr) : Json(goal.versions.front().effective_from);
        goals.push_back(std::move(entry));
    }
    status["goals"] = std::move(goals);
    status["dayFocus"] = previous_day_focus(inputs.recap_list, day_key, inputs.daily_goals_weekends);
    status["commitment"] = build_commitment(context);
    QM_TRY_ASSIGN(day, build_period_view(context, "daily", day_key));
    QM_TRY_ASSIGN(week, build_period_view(context, "weekly", week_key));
    QM_TRY_ASSIGN(month, build_period_view(context, "monthly", month_key));
    status["day"] = std::move(day);
    status["week"] = std::move(week);
    status["month"] = std::move(month);
    Json streaks = Json::object();
    // Null means no goal of that period applies today, which keeps it apart from a streak of zero.
    for (const char* period : {"daily", "weekly", "monthly"})
        streaks[period] = goals_for_period(inputs, period, inputs.today).empty()
                              ? Json(nullptr)
                              : Json(goal_streak(context, period, nullptr));
    status["streaks"] = std::move(streaks);
    status["due"] = due_recaps(context);
    return status;
}

// The month key is parsed before the context is built, so a bad key returns its error early. Each
// day of the month gets an entry, including days without goals.
Result<Json> build_goals_calendar(const GoalInputs& inputs, const std::optional<std::string>& month_key) {
    std::string month = month_key.value_or(period_key("monthly", inputs.today));
    QM_TRY_ASSIGN(range, parse_period_key("monthly", month));
    GoalContext context = build_goal_context(inputs);
    Json list = Json::array();
    std::uint64_t month_done = 0, month_total = 0, complete_days = 0, applicable_days = 0;
    for (NaiveDate day = range.start; day <= range.end; day += days{1}) {
        std::string key = format_date(day);
        Json goals = Json::array();
        std::int64_t done = 0, failed = 0, points = 0, points_total = 0;
        // Days after today yield no goals here, because goal_state finds them not applicable;
        // their lists stay empty and they add nothing to the month's totals.
        for (const auto& [goal, weight] : goals_for_period(inputs, "daily", day)) {
            GoalState state = goal_state(context, *goal, key, day, day);
            if (state == GoalState::NotApplicable) continue;
            if (state == GoalState::Done) {
                ++done;
                points += weight;
            }
            // A late recap counts as failed, so it also stops today from being shown as open.
            if (state == GoalState::Failed || state == GoalState::Late) ++failed;
            // Points follow the weights while done and total count goals: with weights 3 and 1 and
            // the first one done, the day has 3 of 4 points but 1 of 2 goals.
            points_total += weight;
            goals.push_back(Json{{"id", goal->id},
                                 {"kind", goal->kind},
                                 {"label", goal->label},
                                 {"custom", goal->kind == "custom"},
                                 {"weight", weight},
                                 {"state", goal_state_text(state)}});
        }
        auto total = static_cast<std::int64_t>(goals.size());
        // The first match wins. Today with two of three goals done is open while the third is
        // merely unanswered, but partial once it has failed; with nothing done and one failed,
        // today is missed.
        std::string_view state = day > inputs.today              ? "future"
                                 : total == 0                    ? "none"
                                 : done == total                 ? "complete"
                                 : day == inputs.today && !failed ? "open"
                                 : done == 0                     ? "missed"
                                                                 : "partial";
        // Days without applicable goals are left out, so free days lower neither the percentage
        // nor the share of complete days.
        if (total > 0) {
            ++applicable_days;
            if (done == total) ++complete_days;
            month_done += static_cast<std::uint64_t>(done);
            month_total += static_cast<std::uint64_t>(total);
        }
        std::chrono::weekday weekday{day};
        Json entry = Json::object();
        entry["date"] = key;
        entry["day"] = static_cast<unsigned>(std::chrono::year_month_day{day}.day());
        entry["state"] = state;
        entry["today"] = day == inputs.today;
        entry["weekendOff"] =
            !inputs.daily_goals_weekends && (weekday == std::chrono::Saturday || weekday == std::chrono::Sunday);
        entry["done"] = done;
        entry["failed"] = failed;
        entry["total"] = total;
        entry["points"] = points;
        entry["pointsTotal"] = points_total;
        entry["goals"] = std::move(goals);
        list.push_back(std::move(entry));
    }
    NaiveDate next_first = range.end + days{1};
    Json calendar = Json::object();
    calendar["month"] = month;
    calendar["label"] = period_label("monthly", month);
    calendar["today"] = format_date(inputs.today);
    // Weekdays are encoded with Sunday as 0, so adding 6 modulo 7 makes Monday 0 and Sunday 6: the
    // number of blank cells before the first day in a week starting on Monday.
    calendar["weekdayOffset"] = (std::chrono::weekday{range.start}.c_encoding() + 6) % 7;
    calendar["days"] = std::move(list);
    calendar["done"] = month_done;
    calendar["total"] = month_total;
    // The percentage uses goal counts, not points: 7 of 9 gives 78. A month with no applicable
    // goals gets null, which also avoids dividing zero by zero.
    calendar["percent"] =
        month_total == 0 ? Json(nullptr)
                         : Json(std::round(static_cast<double>(month_done) / static_cast<double>(month_total) * 100));
    calendar["completeDays"] = complete_days;
    calendar["applicableDays"] = applicable_days;
    // Looks at the goals in force today, whichever month is displayed.
    calendar["hasDailyGoals"] = !goals_for_period(inputs, "daily", inputs.today).empty();
    calendar["previous"] = period_key("monthly", range.start - days{1});
    // Stepping forward ends at the month containing today; a month that hasn't begun gives null.
    calendar["next"] = next_first <= inputs.today ? Json(period_key("monthly", next_first)) : Json(nullptr);
    return calendar;
}

Result<Json> read_goals_status(Database& db, const GoalsStatusKeys& keys, NaiveDateTime now, HeldTrades* held) {
    QM_TRY_ASSIGN(inputs, load_goal_inputs(db, now, held));
    return build_goals_status(inputs, keys);
}

Result<Json> read_goals_calendar(Database& db, const std::optional<std::string>& month_key, NaiveDateTime now) {
    // A month's calendar looks only at the trades of its own days, so only those are read; a key that
    // names no month reads everything as before and answers its error from the build.
    QM_TRY_ASSIGN(settings, load_settings(db));
    // Computed the same way as in load_goal_inputs, so the default month chosen here is the one
    // the builder picks from inputs.today.
    NaiveDate today = trading_date(now, read_trading_day_start(settings));
    auto range = parse_period_key("monthly", month_key.value_or(period_key("monthly", today)));
    QM_TRY_ASSIGN(inputs, range ? load_goal_inputs_of_days(db, settings, now, range->start, range->end)
                                : load_goal_inputs(db, settings, now));
    return build_goals_calendar(inputs, month_key);
}

}  // namespace quillmark
