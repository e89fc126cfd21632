// The goal commands.
#include "commands/commands.h"
#include "handler_helpers.h"

namespace quillmark::desktop::commands {

// read_goals_status: dayKey (text?), weekKey (text?), monthKey (text?)
void read_goals_status(CommandRequest req) {
    not_available(std::move(req), opt_text("dayKey"), opt_text("weekKey"), opt_text("monthKey"));
}
// read_goals_calendar: monthKey (text?)
void read_goals_calendar(CommandRequest req) { not_available(std::move(req), opt_text("monthKey")); }
// save_personal_goal: id (text?), period (text), label (text), enabled (boolean), weight (integer?),
// suggestion (text?), starts (text?), ends (text?)
void save_personal_goal(CommandRequest req) {
    not_available(std::move(req), opt_text("id"), text("period"), text("label"), boolean("enabled"),
                  opt_integer("weight"), opt_text("suggestion"), opt_text("starts"), opt_text("ends"));
}
// delete_personal_goal: id (text)
void delete_personal_goal(CommandRequest req) { not_available(std::move(req), text("id")); }
// reorder_personal_goals: ids (text list)
void reorder_personal_goals(CommandRequest req) { not_available(std::move(req), text_list("ids")); }
// set_goal_check: goalId (text), periodKey (text), done (boolean?)
void set_goal_check(CommandRequest req) {
    not_available(std::move(req), text("goalId"), text("periodKey"), opt_boolean("done"));
}

}  // namespace quillmark::desktop::commands
