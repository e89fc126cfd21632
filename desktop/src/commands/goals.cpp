// The goal commands.
#include "commands/commands.h"
#include "handler_helpers.h"
#include "quillmark/goal_writes.h"
#include "quillmark/goals.h"

namespace quillmark::desktop::commands {

// read_goals_status: dayKey (text?), weekKey (text?), monthKey (text?)
void read_goals_status(CommandRequest req) {
    // Runs with the guarded state and not just the database, because held_trades needs it.
    run_reading_state(std::move(req), [](AppState::Guarded& guarded, const std::optional<std::string>& day,
                                         const std::optional<std::string>& week,
                                         const std::optional<std::string>& month) {
        // The braces fill the keys by position: day, week, month. All three are optional text, so
        // a swapped pair would still compile and ask for the wrong period.
        return quillmark::read_goals_status(guarded.conn, {day, week, month}, local_now(), &held_trades(guarded));
    }, opt_text("dayKey"), opt_text("weekKey"), opt_text("monthKey"));
}
// read_goals_calendar: monthKey (text?)
void read_goals_calendar(CommandRequest req) {
    // Needs no held trades, so the database alone is enough. A left-out month is passed on as
    // none, with the local time beside it.
    run_reading_database(std::move(req), [](Database& db, const std::optional<std::string>& month) {
        return quillmark::read_goals_calendar(db, month, local_now());
    }, opt_text("monthKey"));
}
// save_personal_goal: id (text?), period (text), label (text), enabled (boolean), weight (integer?),
// suggestion (text?), starts (text?), ends (text?)
void save_personal_goal(CommandRequest req) {
    // The argument list after the lambda is matched to its parameters by position, so both must
    // keep the same order.
    run_with_database(std::move(req), [](Database& db, const std::optional<std::string>& id, const std::string& period,
                                         const std::string& label, bool enabled, const std::optional<std::int64_t>& weight,
                                         const std::optional<std::string>& suggestion,
                                         const std::optional<std::string>& starts, const std::optional<std::string>& ends) {
        // Also filled by position: id, suggestion, starts and ends are all optional text, and the
        // compiler would not notice two of them trading places.
        return write_personal_goal(db, {id, period, label, enabled, weight, suggestion, starts, ends}, local_now());
    }, opt_text("id"), text("period"), text("label"), boolean("enabled"), opt_integer("weight"), opt_text("suggestion"),
       opt_text("starts"), opt_text("ends"));
}
// delete_personal_goal: id (text)
void delete_personal_goal(CommandRequest req) {
    run_with_database(std::move(req), [](Database& db, const std::string& id) {
        return remove_personal_goal(db, id, local_now());
    }, text("id"));
}
// reorder_personal_goals: ids (text list)
void reorder_personal_goals(CommandRequest req) {
    // The order of the ids is the request itself, so the list is passed on just as received,
    // without sorting it or dropping repeats.
    run_with_database(std::move(req), [](Database& db, const std::vector<std::string>& ids) {
        return quillmark::reorder_personal_goals(db, ids);
    }, text_list("ids"));
}
// set_goal_check: goalId (text), periodKey (text), done (boolean?)
void set_goal_check(CommandRequest req) {
    // `done` has three states: true, false and none when it is left out. Do not fold it with
    // value_or(false), or a request without `done` would look the same as one that sends false.
    run_with_database(std::move(req), [](Database& db, const std::string& goal_id, const std::string& period_key,
                                         const std::optional<bool>& done) {
        return quillmark::set_goal_check(db, goal_id, period_key, done, local_now());
    }, text("goalId"), text("periodKey"), opt_boolean("done"));
}

}  // namespace quillmark::desktop::commands
