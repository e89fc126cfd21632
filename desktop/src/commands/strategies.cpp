// The insight and strategy commands.
#include "commands/commands.h"
#include "handler_helpers.h"

namespace quillmark::desktop::commands {

// pick_insight: exclude (text?), accountId (text?), filter (DashboardFilter?)
void pick_insight(CommandRequest req) {
    not_available(std::move(req), opt_text("exclude"), opt_text("accountId"), opt_record("filter", "DashboardFilter"));
}
// read_strategies: no arguments
void read_strategies(CommandRequest req) { not_available(std::move(req)); }
// save_strategy: name (text), description (text), confluences (text list), color (text), originalName (text?),
// examples (text list?)
void save_strategy(CommandRequest req) {
    not_available(std::move(req), text("name"), text("description"), text_list("confluences"), text("color"),
                  opt_text("originalName"), opt_text_list("examples"));
}
// delete_strategy: name (text)
void delete_strategy(CommandRequest req) { not_available(std::move(req), text("name")); }

}  // namespace quillmark::desktop::commands
