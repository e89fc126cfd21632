// The trade commands.
#include "commands/commands.h"
#include "glue.h"

namespace quillmark::desktop::commands {

// read_trades: accountId (text?)
void read_trades(CommandRequest req) { not_available(std::move(req), opt_text("accountId")); }
// edit_trade: rowIndex (integer), data (JSON object of changed keys)
void edit_trade(CommandRequest req) { not_available(std::move(req), integer("rowIndex"), json("data")); }
// bulk_edit_trades: rowIndices (integer list), data (JSON)
void bulk_edit_trades(CommandRequest req) { not_available(std::move(req), integer_list("rowIndices"), json("data")); }
// delete_trades: rowIndices (integer list)
void delete_trades(CommandRequest req) { not_available(std::move(req), integer_list("rowIndices")); }
// duplicate_trades: accountId (text?)
void duplicate_trades(CommandRequest req) { not_available(std::move(req), opt_text("accountId")); }
// add_manual_trade: trade (ManualTrade)
void add_manual_trade(CommandRequest req) { not_available(std::move(req), record("trade", "ManualTrade")); }
// review_trade: rowIndex (integer), data (JSON)
void review_trade(CommandRequest req) { not_available(std::move(req), integer("rowIndex"), json("data")); }
// trade_summary: rowIndices (integer list)
void trade_summary(CommandRequest req) { not_available(std::move(req), integer_list("rowIndices")); }
// trade_risk: rowIndex (integer), stop (number?), target (number?)
void trade_risk(CommandRequest req) {
    not_available(std::move(req), integer("rowIndex"), opt_number("stop"), opt_number("target"));
}
// export_trades: fileName (text), contents (text)
void export_trades(CommandRequest req) { not_available(std::move(req), text("fileName"), text("contents")); }
// export_trades_csv: fileName (text)
void export_trades_csv(CommandRequest req) { not_available(std::move(req), text("fileName")); }
// add_trade_screenshot: rowIndex (integer), image (text), thumb (text), width (count?), height (count?), caption (text?)
void add_trade_screenshot(CommandRequest req) {
    not_available(std::move(req), integer("rowIndex"), text("image"), text("thumb"), opt_count("width"),
                  opt_count("height"), opt_text("caption"));
}
// list_trade_screenshots: accountId (text?)
void list_trade_screenshots(CommandRequest req) { not_available(std::move(req), opt_text("accountId")); }
// read_trade_screenshot: id (text), thumb (boolean)
void read_trade_screenshot(CommandRequest req) { not_available(std::move(req), text("id"), boolean("thumb")); }
// update_trade_screenshot: id (text), caption (text)
void update_trade_screenshot(CommandRequest req) { not_available(std::move(req), text("id"), text("caption")); }
// delete_trade_screenshot: id (text)
void delete_trade_screenshot(CommandRequest req) { not_available(std::move(req), text("id")); }

}  // namespace quillmark::desktop::commands
