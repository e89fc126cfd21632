// The dashboard command.
#include "commands/commands.h"
#include "handler_helpers.h"

namespace quillmark::desktop::commands {

// dashboard: accountId (text?), filter (DashboardFilter?)
void dashboard(CommandRequest req) {
    not_available(std::move(req), opt_text("accountId"), opt_record("filter", "DashboardFilter"));
}

}  // namespace quillmark::desktop::commands
