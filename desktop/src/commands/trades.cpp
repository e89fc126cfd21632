// The trade commands.
#include "commands/commands.h"
#include "glue.h"
#include "quillmark/downloads.h"
#include "quillmark/screenshots.h"
#include "quillmark/trades.h"

namespace quillmark::desktop::commands {

// read_trades: accountId (text?)
void read_trades(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, opt_text("accountId"));
    if (!args) return req.fail(args.error());
    with_database(req, **state, [&](Database& db) { return quillmark::read_trades(db, std::get<0>(*args)); });
}

// edit_trade: rowIndex (integer), data (JSON object of changed keys)
void edit_trade(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, integer("rowIndex"), json("data"));
    if (!args) return req.fail(args.error());
    auto& [row_index, data] = *args;
    with_database(req, **state, [&](Database& db) { return quillmark::edit_trade(db, row_index, data); });
}

// bulk_edit_trades: rowIndices (integer list), data (JSON)
void bulk_edit_trades(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, integer_list("rowIndices"), json("data"));
    if (!args) return req.fail(args.error());
    auto& [row_indices, data] = *args;
    with_database(req, **state, [&](Database& db) { return quillmark::bulk_edit_trades(db, row_indices, data); });
}

// delete_trades: rowIndices (integer list)
void delete_trades(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, integer_list("rowIndices"));
    if (!args) return req.fail(args.error());
    with_state(req, **state, [&](AppState::Guarded& g) {
        return quillmark::delete_trades(g.conn, g.data_dir, std::get<0>(*args));
    });
}

// duplicate_trades: accountId (text?)
void duplicate_trades(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, opt_text("accountId"));
    if (!args) return req.fail(args.error());
    with_database(req, **state, [&](Database& db) { return quillmark::duplicate_trades(db, std::get<0>(*args)); });
}

// add_manual_trade: trade (ManualTrade)
void add_manual_trade(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, record("trade", "ManualTrade"));
    if (!args) return req.fail(args.error());
    auto trade = decode_manual_trade(std::get<0>(*args).fields);
    if (!trade) return req.fail(invalid_args(req.name, "trade", trade.error().message()));
    with_database(req, **state, [&](Database& db) { return insert_manual_trade(db, *trade); });
}

// review_trade: rowIndex (integer), data (JSON)
void review_trade(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, integer("rowIndex"), json("data"));
    if (!args) return req.fail(args.error());
    auto& [row_index, data] = *args;
    with_database(req, **state, [&](Database& db) { return quillmark::review_trade(db, row_index, data); });
}

// trade_summary: rowIndices (integer list)
void trade_summary(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, integer_list("rowIndices"));
    if (!args) return req.fail(args.error());
    with_database(req, **state, [&](Database& db) { return quillmark::trade_summary(db, std::get<0>(*args)); });
}

// trade_risk: rowIndex (integer), stop (number?), target (number?)
void trade_risk(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, integer("rowIndex"), opt_number("stop"), opt_number("target"));
    if (!args) return req.fail(args.error());
    auto& [row_index, stop, target] = *args;
    with_database(req, **state, [&](Database& db) { return quillmark::trade_risk(db, row_index, stop, target); });
}

// export_trades: fileName (text), contents (text); written to the Downloads folder
void export_trades(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("fileName"), text("contents"));
    if (!args) return req.fail(args.error());
    auto downloads = downloads_folder(req);
    if (!downloads) return req.fail(downloads.error());
    auto& [file_name, contents] = *args;
    with_database(req, **state, [&](Database&) { return quillmark::export_trades(*downloads, file_name, contents); });
}

// export_trades_csv: fileName (text); every stored trade as CSV in the Downloads folder
void export_trades_csv(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("fileName"));
    if (!args) return req.fail(args.error());
    auto downloads = downloads_folder(req);
    if (!downloads) return req.fail(downloads.error());
    with_database(req, **state, [&](Database& db) {
        return quillmark::export_trades_csv(db, *downloads, std::get<0>(*args));
    });
}

// add_trade_screenshot: rowIndex (integer), image (text), thumb (text), width (count?), height (count?), caption (text?)
void add_trade_screenshot(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, integer("rowIndex"), text("image"), text("thumb"), opt_count("width"), opt_count("height"),
                       opt_text("caption"));
    if (!args) return req.fail(args.error());
    auto& [row_index, image, thumb, width, height, caption] = *args;
    with_state(req, **state, [&](AppState::Guarded& g) {
        return quillmark::add_trade_screenshot(g.conn, g.data_dir, row_index, image, thumb, width, height, caption);
    });
}

// list_trade_screenshots: accountId (text?)
void list_trade_screenshots(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, opt_text("accountId"));
    if (!args) return req.fail(args.error());
    with_database(req, **state, [&](Database& db) { return quillmark::list_trade_screenshots(db, std::get<0>(*args)); });
}

// read_trade_screenshot: id (text), thumb (boolean)
void read_trade_screenshot(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("id"), boolean("thumb"));
    if (!args) return req.fail(args.error());
    auto& [id, thumb] = *args;
    with_state(req, **state, [&](AppState::Guarded& g) {
        return quillmark::read_trade_screenshot(g.conn, g.data_dir, id, thumb);
    });
}

// update_trade_screenshot: id (text), caption (text)
void update_trade_screenshot(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("id"), text("caption"));
    if (!args) return req.fail(args.error());
    auto& [id, caption] = *args;
    with_database(req, **state, [&](Database& db) { return quillmark::update_trade_screenshot(db, id, caption); });
}

// delete_trade_screenshot: id (text)
void delete_trade_screenshot(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("id"));
    if (!args) return req.fail(args.error());
    with_state(req, **state, [&](AppState::Guarded& g) {
        return quillmark::delete_trade_screenshot(g.conn, g.data_dir, std::get<0>(*args));
    });
}

}  // namespace quillmark::desktop::commands
