// The dashboard command.
#include "commands/commands.h"
#include "commands/records.h"
#include "handler_helpers.h"
#include "text_reply.h"
#include "quillmark/dashboard.h"
#include "quillmark/dashboard_delivery.h"

namespace quillmark::desktop::commands {

// dashboard: accountId (text?), filter (DashboardFilter?), part ("summary" or "rows"?), since (integer?)
// Without `part` the whole reply comes in one piece.
void dashboard(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto decoded = decode(req, opt_text("accountId"), Arg<std::optional<DashboardFilter>>{"filter", "DashboardFilter"},
                          opt_text("part"), opt_integer("since"));
    if (!decoded) return req.fail(decoded.error());
    auto& [account_id, filter, part, since] = *decoded;
    if (part && *part != "summary" && *part != "rows") return req.fail("Unknown dashboard part");
    std::string text;
    Reply done = (*state)->with_lock([&](AppState::Guarded& guarded) -> Result<Json> {
        Result<std::string> written;
        if (!part) {
            written = dashboard_command_text(guarded.conn, account_id, filter);
        } else {
            if (!guarded.dashboard_rows) guarded.dashboard_rows = std::make_shared<DashboardRowsMemory>();
            written = dashboard_part_text(guarded.conn, account_id, filter,
                                          *part == "rows" ? DashboardPart::Rows : DashboardPart::Summary, since,
                                          *guarded.dashboard_rows, local_now());
        }
        if (!written) return std::unexpected(std::move(written).error());
        text = std::move(*written);
        return Json(nullptr);
    }, Access::ReadsOnly);
    if (!done) return req.fail(std::move(done).error());
    req.responder.resolve(std::move(text));
}

}  // namespace quillmark::desktop::commands
