// The dashboard command.
#include "commands/commands.h"
#include "commands/records.h"
#include "handler_helpers.h"
#include "text_reply.h"
#include "quillmark/dashboard.h"

namespace quillmark::desktop::commands {

// dashboard: accountId (text?), filter (DashboardFilter?)
void dashboard(CommandRequest req) {
    run_reading_database_text(std::move(req), [](Database& db, const std::optional<std::string>& account_id,
                                                 const std::optional<DashboardFilter>& filter) {
        return dashboard_command_text(db, account_id, filter);
    }, opt_text("accountId"), Arg<std::optional<DashboardFilter>>{"filter", "DashboardFilter"});
}

}  // namespace quillmark::desktop::commands
