// The dashboard command.
#include "commands/commands.h"
#include "commands/records.h"
#include "handler_helpers.h"
#include "text_reply.h"
#include "quillmark/dashboard.h"
#include "quillmark/dashboard_delivery.h"
#include "quillmark/held_trades.h"

namespace quillmark::desktop::commands {

// dashboard: accountId (text?), filter (DashboardFilter?), part ("summary" or "rows"?), since (integer?),
// pieceSize (integer?)
// Without `part` the whole reply comes in one piece. With part "rows", `pieceSize` asks for the rows
// in pieces of about that many bytes, one a line of the reply.
void dashboard(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto decoded = decode(req, opt_text("accountId"), Arg<std::optional<DashboardFilter>>{"filter", "DashboardFilter"},
                          opt_text("part"), opt_integer("since"), opt_integer("pieceSize"));
    if (!decoded) return req.fail(decoded.error());
    auto& [account_id, filter, part, since, piece_size] = *decoded;
    if (part && *part != "summary" && *part != "rows") return req.fail("Unknown dashboard part");
    std::optional<std::size_t> pieces;
    if (piece_size) pieces = static_cast<std::size_t>(std::max<std::int64_t>(*piece_size, 1));
    // The reply is computed on a worker thread, as other reading commands are: the main loop goes on
    // sending replies (the rows of an earlier request among them) while it is.
    run_as_task(std::move(req), [state = std::move(*state), account_id = std::move(account_id),
                                 filter = std::move(filter), part = std::move(part), since, pieces](CommandRequest req) {
        std::string text;
        Reply done = state->with_lock([&](AppState::Guarded& guarded) -> Result<Json> {
            Result<std::string> written;
            if (!part) {
                written = dashboard_command_text(guarded.conn, account_id, filter, &held_trades(guarded));
            } else {
                if (!guarded.dashboard_rows) guarded.dashboard_rows = std::make_shared<DashboardRowsMemory>();
                written = dashboard_part_text(guarded.conn, account_id, filter,
                                              *part == "rows" ? DashboardPart::Rows : DashboardPart::Summary, since,
                                              *guarded.dashboard_rows, local_now(),
                                              *part == "rows" ? pieces : std::nullopt, &held_trades(guarded));
            }
            if (!written) return std::unexpected(std::move(written).error());
            text = std::move(*written);
            return Json(nullptr);
        }, Access::ReadsOnly);
        if (!done) return req.fail(std::move(done).error());
        req.responder.resolve(std::move(text));
    });
}

}  // namespace quillmark::desktop::commands
