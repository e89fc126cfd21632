// The insight and strategy commands.
#include "commands/commands.h"
#include "commands/records.h"
#include "handler_helpers.h"
#include "quillmark/dashboard.h"
#include "quillmark/insights.h"
#include "quillmark/strategies.h"

namespace quillmark::desktop::commands {

// pick_insight: exclude (text?), accountId (text?), filter (DashboardFilter?)
void pick_insight(CommandRequest req) {
    // The descriptors after the lambda fill its parameters in order, starting after the guarded
    // state. `exclude` and `accountId` are both optional text, so swapping them would still
    // compile and send each value to the wrong place.
    run_reading_state(std::move(req), [](AppState::Guarded& guarded, const std::optional<std::string>& exclude,
                                         const std::optional<std::string>& account_id,
                                         const std::optional<DashboardFilter>& filter) -> Result<Json> {
        // The qualified name picks the library function, not this handler of the same name. The
        // clock is read when the lambda runs, not when the request arrives, and the caller can't
        // supply the argument fixed to nullopt.
        return quillmark::pick_insight(guarded.conn, exclude, account_id, filter, local_now(), std::nullopt,
                                       &held_trades(guarded));
    }, opt_text("exclude"), opt_text("accountId"), Arg<std::optional<DashboardFilter>>{"filter", "DashboardFilter"});
}
// read_strategies: no arguments
void read_strategies(CommandRequest req) {
    run_with_database(std::move(req), [](Database& db) { return quillmark::read_strategies(db); });
}

// save_strategy: name (text), description (text), confluences (text list), color (text), originalName (text?),
// examples (text list?)
void save_strategy(CommandRequest req) {
    // Name, description and color are all plain text, so the descriptors below must keep this
    // order: the compiler can't catch a swap.
    run_with_database(std::move(req), [](Database& db, const std::string& name, const std::string& description,
                                         const std::vector<std::string>& confluences, const std::string& color,
                                         const std::optional<std::string>& original_name,
                                         const std::optional<std::vector<std::string>>& examples) {
        // The braces fill the argument by position. The last two stay optional, so an `examples`
        // left out is still distinct from an empty list.
        return quillmark::save_strategy(db, {name, description, confluences, color, original_name, examples});
    }, text("name"), text("description"), text_list("confluences"), text("color"), opt_text("originalName"),
       opt_text_list("examples"));
}

// delete_strategy: name (text)
void delete_strategy(CommandRequest req) {
    run_with_database(std::move(req), [](Database& db, const std::string& name) {
        return quillmark::delete_strategy(db, name);
    }, text("name"));
}

}  // namespace quillmark::desktop::commands
