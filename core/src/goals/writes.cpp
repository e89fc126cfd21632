/*
 * Checks and stores changes to personal goals: adding, editing, removing, reordering and ticking.
 * The personal_goals row holds a goal's current settings, while goal_versions holds dated rows of
 * on/off and weight, which set_goal_version maintains. Changes are dated by the trading day; ticks
 * are judged by the calendar day as well. All but ticking run in a transaction committed as the
 * last database step, so an error on the way returns before the commit.
 */
#include <algorithm>
#include <chrono>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "quillmark/goal_writes.h"
#include "quillmark/goals.h"
#include "quillmark/periods.h"
#include "quillmark/settings.h"
#include "quillmark/control_characters.h"
#include "quillmark/text.h"

namespace quillmark {

namespace {

using std::chrono::days;

Json success() { return Json{{"success", true}}; }

// The calendar date of `now` and its trading day. The two can differ, as the second depends on the
// trading-day start in the settings.
struct Today {
    NaiveDate local;
    NaiveDate trading;
};

Result<Today> today_of(Database& db, NaiveDateTime now) {
    QM_TRY_ASSIGN(settings, load_settings(db));
    return Today{std::chrono::floor<days>(now), trading_date(now, read_trading_day_start(settings))};
}

// An id that exists but is not present on `date` gets the same error as an unknown one.
Result<PersonalGoal> find_goal(Database& db, std::string_view id, NaiveDate date) {
    QM_TRY_ASSIGN(goals, read_personal_goals(db));
    for (auto& goal : goals)
        if (goal.id == id && goal_present_on(goal, date)) return std::move(goal);
    return validation_error("Goal no longer exists");
}

// Makes the given state hold from `date` on. Versions on or after that date are deleted, then a
// row is added only if the latest one left differs, so earlier history stays and no row repeats
// its predecessor. With "on, weight 2" from the 1st and "off" from the 10th, setting "on, weight
// 2" from the 5th deletes the second row and adds none. Because later rows go, several calls for
// one goal must run in date order.
Status set_goal_version(Database& db, const std::string& id, NaiveDate date, bool enabled, std::int64_t weight) {
    std::string key = format_date(date);
    QM_TRY(db.execute("DELETE FROM goal_versions WHERE goal_id=?1 AND effective_from>=?2", {id, key}));
    bool same = false;
    QM_TRY(db.query("SELECT enabled,weight FROM goal_versions WHERE goal_id=?1 ORDER BY effective_from DESC LIMIT 1",
                    {id}, [&](const Row& row) -> Status {
                        same = (row.get_int(0) != 0) == enabled && row.get_int(1) == weight;
                        return {};
                    }));
    if (same) return {};
    QM_TRY(db.execute("INSERT INTO goal_versions(goal_id,effective_from,enabled,weight) VALUES (?1,?2,?3,?4)",
                      {id, key, enabled, weight}));
    return {};
}

// Missing and empty text both mean no date; any other text must parse, and `name` tells the user
// which field did not.
Result<std::optional<NaiveDate>> read_goal_date(const std::optional<std::string>& text, const char* name) {
    if (!text || text->empty()) return std::optional<NaiveDate>{};
    auto date = parse_date(*text);
    if (!date) return validation_error(std::string(name) + " must be a date (YYYY-MM-DD)");
    return std::optional<NaiveDate>{*date};
}

bool is_suggestion_char(char c) { return is_ascii_letter(c) || is_digit(c) || c == '-'; }

// "g-" and the first 12 hexadecimal digits of a fresh random UUID.
std::string new_goal_id() {
    // Twelve digits cover the UUID's first two groups, of 8 and 4, and stop just before the digit
    // that carries its version.
    std::string digits;
    for (char c : new_uuid())
        if (c != '-') digits += ascii_lower(c);
    return "g-" + digits.substr(0, 12);
}

}  // namespace

// Trims the label and turns each inner run of white space into one space before checking it, so "
// Review \t trades " is stored as "Review trades" and a blank label fails the length check with 0
// characters.
Result<std::string> check_goal_label(std::string_view label) {
    std::string normalised;
    bool pending_space = false;
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(label.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(label.data());
    while (i < length) {
        std::int32_t from = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT has moved i past the character and gives a negative c for ill-formed bytes,
        // which are copied unchanged. White space only sets a flag, so leading and trailing runs
        // leave nothing behind.
        if (c >= 0 && u_isUWhiteSpace(c)) {
            pending_space = !normalised.empty();
            continue;
        }
        if (pending_space) normalised += ' ';
        pending_space = false;
        normalised.append(label.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(i - from)));
    }
    // White space is collapsed above; any control character left is refused for what it is.
    if (holds_control_character(normalised)) return validation_error("Labels cannot hold control characters");
    std::size_t count = char_count(normalised);
    if (count < 1 || count > 60) return validation_error("Labels need 1 to 60 characters");
    return normalised;
}

// Edits the goal when save.id is given, else adds a custom one. Start and end dates must parse in
// both cases but are applied only to a new goal. A missing weight keeps the stored one on an edit
// and becomes 2 on a new goal.
Result<Json> write_personal_goal(Database& db, const GoalSave& save, NaiveDateTime now) {
    QM_TRY_ASSIGN(starts, read_goal_date(save.starts, "Start"));
    QM_TRY_ASSIGN(ends, read_goal_date(save.ends, "End"));
    QM_TRY_ASSIGN(dates, today_of(db, now));
    NaiveDate today = dates.trading;
    if (save.weight && (*save.weight < 1 || *save.weight > 3))
        return validation_error("Weight must be Low (1), Normal (2) or High (3)");

    QM_TRY_ASSIGN(tx, Transaction::begin(db));
    std::string id;
    if (save.id) {
        QM_TRY_ASSIGN(goal, find_goal(db, *save.id, today));
        id = goal.id;
        std::int64_t weight = save.weight.value_or(goal.weight);
        // Goals of another kind take only the on/off state and the weight from the save; their
        // label and period are left alone.
        if (goal.kind == "custom") {
            if (save.period != goal.period)
                return validation_error("Remove the goal and add a new one to change its period");
            QM_TRY_ASSIGN(label, check_goal_label(save.label));
            QM_TRY(db.execute("UPDATE personal_goals SET label=?2 WHERE id=?1", {id, label}));
        }
        QM_TRY(db.execute("UPDATE personal_goals SET enabled=?2,weight=?3 WHERE id=?1", {id, save.enabled, weight}));
        // A change of label alone must not reach set_goal_version, which would clear later
        // versions. For a goal that starts after today the change is dated to its start, so it
        // gains no version before that day.
        if (save.enabled != goal.enabled || weight != goal.weight) {
            NaiveDate from = std::max(today, goal_start_key(goal).value_or(today));
            QM_TRY(set_goal_version(db, id, from, save.enabled, weight));
            // The call above also deleted the version that switches the goal off at its planned
            // end, so it is written again.
            if (goal.deleted) {
                if (auto deleted = parse_date(*goal.deleted)) QM_TRY(set_goal_version(db, id, *deleted, false, weight));
            }
        }
    } else {
        if (save.period != "daily" && save.period != "weekly" && save.period != "monthly")
            return validation_error("Period must be daily, weekly or monthly");
        QM_TRY_ASSIGN(label, check_goal_label(save.label));
        std::optional<std::string> suggestion;
        if (save.suggestion) {
            std::string trimmed = trim_unicode(*save.suggestion);
            if (!trimmed.empty()) {
                // The limit counts bytes, which equals characters here because only ASCII letters,
                // digits and hyphens pass.
                if (trimmed.size() > 60 || !std::all_of(trimmed.begin(), trimmed.end(), is_suggestion_char))
                    return validation_error("Invalid suggestion");
                QM_TRY_ASSIGN(in_use, db.query_int("SELECT COUNT(*) FROM personal_goals WHERE suggestion=?1 AND deleted IS NULL",
                                                   {trimmed}));
                if (in_use.value_or(0) != 0) return validation_error("This suggestion is already one of your goals");
                suggestion = std::move(trimmed);
            }
        }
        std::int64_t weight = save.weight.value_or(2);
        id = new_goal_id();
        QM_TRY_ASSIGN(position, db.query_int("SELECT COALESCE(MAX(position)+1,0) FROM personal_goals WHERE period=?1",
                                             {save.period}));
        QM_TRY(db.execute("INSERT INTO personal_goals(id,period,kind,label,enabled,position,created,weight,suggestion) "
                          "VALUES (?1,?2,'custom',?3,?4,?5,?6,?7,?8)",
                          {id, save.period, label, save.enabled, position.value_or(0), utc_now_rfc3339(), weight,
                           suggestion}));
        // A start in the past is moved to today, so a new goal does not reach back over earlier
        // days.
        NaiveDate start = starts && *starts > today ? *starts : today;
        QM_TRY(set_goal_version(db, id, start, save.enabled, weight));
        if (ends) {
            // The end date is the last active day, so the goal goes off the day after. An end
            // before the start still leaves one day: start on the 10th and end on the 8th give the
            // 11th.
            NaiveDate end = std::max(*ends, start) + days{1};
            QM_TRY(set_goal_version(db, id, end, false, weight));
            QM_TRY(db.execute("UPDATE personal_goals SET deleted=?2 WHERE id=?1", {id, format_date(end)}));
        }
    }
    QM_TRY_ASSIGN(stored, find_goal(db, id, today));
    QM_TRY(tx.commit());
    return goal_to_json(stored);
}

// Deletes a custom goal outright if it has no ticks and no version from before today. Otherwise
// its row is kept, switched off and marked deleted from today, so past periods can still refer to
// it.
Result<Json> remove_personal_goal(Database& db, std::string_view id, NaiveDateTime now) {
    QM_TRY_ASSIGN(dates, today_of(db, now));
    NaiveDate today = dates.trading;
    QM_TRY_ASSIGN(tx, Transaction::begin(db));
    QM_TRY_ASSIGN(goal, find_goal(db, id, today));
    if (goal.kind != "custom") return validation_error("Default goals can be turned off but not removed");
    QM_TRY_ASSIGN(checks, db.query_int("SELECT COUNT(*) FROM goal_checks WHERE goal_id=?1", {goal.id}));
    // Looking at the first version alone relies on the list being in date order; the dates compare
    // as text.
    bool counted_before = !goal.versions.empty() && goal.versions.front().effective_from < format_date(today);
    if (checks.value_or(0) == 0 && !counted_before) {
        QM_TRY(db.execute("DELETE FROM personal_goals WHERE id=?1", {goal.id}));
    } else {
        QM_TRY(set_goal_version(db, goal.id, today, false, goal.weight));
        QM_TRY(db.execute("UPDATE personal_goals SET deleted=?2,enabled=0 WHERE id=?1", {goal.id, format_date(today)}));
    }
    QM_TRY(tx.commit());
    return success();
}

// Gives each goal its index in `ids` as its position, after checking that all ids exist and share
// one period. Goals of that period missing from the list keep their old positions, and an id
// listed twice ends at its last index.
Result<Json> reorder_personal_goals(Database& db, const std::vector<std::string>& ids) {
    QM_TRY_ASSIGN(goals, read_personal_goals(db));
    std::vector<const PersonalGoal*> named;
    for (const auto& id : ids) {
        auto found = std::find_if(goals.begin(), goals.end(), [&](const PersonalGoal& g) { return g.id == id; });
        if (found == goals.end()) return validation_error("Goal no longer exists");
        named.push_back(&*found);
    }
    for (std::size_t i = 1; i < named.size(); ++i)
        if (named[i]->period != named[i - 1]->period)
            return validation_error("Goals can only be reordered within one period");
    QM_TRY_ASSIGN(tx, Transaction::begin(db));
    for (std::size_t i = 0; i < ids.size(); ++i)
        QM_TRY(db.execute("UPDATE personal_goals SET position=?2 WHERE id=?1", {ids[i], static_cast<std::int64_t>(i)}));
    QM_TRY(tx.commit());
    return success();
}

// `done` has three states: true and false are both stored, while no value deletes the row so that
// the period has no answer. The goal is found by id alone, without the presence test that
// find_goal makes.
Result<Json> set_goal_check(Database& db, std::string_view goal_id, std::string_view period_key,
                            std::optional<bool> done, NaiveDateTime now) {
    QM_TRY_ASSIGN(dates, today_of(db, now));
    QM_TRY_ASSIGN(goals, read_personal_goals(db));
    auto goal = std::find_if(goals.begin(), goals.end(), [&](const PersonalGoal& g) { return g.id == goal_id; });
    if (goal == goals.end()) return validation_error("Goal no longer exists");
    if (goal->kind != "custom") return validation_error("Default goals are ticked from your journal and recaps");
    QM_TRY_ASSIGN(range, parse_period_key(goal->period, period_key));
    // The current period stays open until both the calendar and the trading day have moved past it.
    if (range.start > dates.local && range.start > dates.trading)
        return validation_error("Goals cannot be ticked for a future period");
    if (!done) {
        QM_TRY(db.execute("DELETE FROM goal_checks WHERE goal_id=?1 AND period_key=?2", {goal_id, period_key}));
    } else {
        QM_TRY(db.execute("INSERT INTO goal_checks(goal_id,period_key,done,updated) VALUES (?1,?2,?3,?4)\n"
                          "ON CONFLICT(goal_id,period_key) DO UPDATE SET done=excluded.done,updated=excluded.updated",
                          {goal_id, period_key, *done, utc_now_rfc3339()}));
    }
    return success();
}

}  // namespace quillmark
