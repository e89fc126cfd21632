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
// in pieces of about that many bytes, one a line of the reply; with part "summary", it is the size
// the rows that will follow are asked in, so that they are cut so while the summary is written.
void dashboard(CommandRequest req) {
    // Run on a worker thread, as other reading commands are: the main loop goes on sending replies
    // (the rows of an earlier request among them) while it computes.
    run_reading_state_text(std::move(req), [](AppState::Guarded& guarded, const std::optional<std::string>& account_id,
                                              const std::optional<DashboardFilter>& filter,
                                              const std::optional<std::string>& part, std::optional<std::int64_t> since,
                                              std::optional<std::int64_t> piece_size) -> Result<std::string> {
        if (!part) return dashboard_command_text(guarded.conn, account_id, filter, &held_trades(guarded));
        if (*part != "summary" && *part != "rows") return validation_error("Unknown dashboard part");
        std::optional<std::size_t> pieces;
        if (piece_size) pieces = static_cast<std::size_t>(std::max<std::int64_t>(*piece_size, 1));
        if (!guarded.dashboard_rows) guarded.dashboard_rows = std::make_shared<DashboardRowsMemory>();
        // The page asks the rows of a selection as soon as its summary is in: they are worked out on a
        // second thread while the summary is.
        if (!guarded.dashboard_rows_ahead) guarded.dashboard_rows_ahead = std::make_shared<DashboardRowsAhead>();
        return dashboard_part_text(guarded.conn, account_id, filter,
                                   *part == "rows" ? DashboardPart::Rows : DashboardPart::Summary, since,
                                   *guarded.dashboard_rows, local_now(), pieces, &held_trades(guarded),
                                   guarded.dashboard_rows_ahead.get());
    }, opt_text("accountId"), Arg<std::optional<DashboardFilter>>{"filter", "DashboardFilter"}, opt_text("part"),
       opt_integer("since"), opt_integer("pieceSize"));
}

}  // namespace quillmark::desktop::commands
