// The trade commands.
#include "commands/commands.h"
#include "commands/records.h"
#include "handler_helpers.h"
#include "text_reply.h"
#include "quillmark/trade_text.h"
#include "quillmark/downloads.h"
#include "quillmark/screenshots.h"
#include "quillmark/trade_deletion.h"
#include "quillmark/trades.h"

namespace quillmark::desktop {

// A range of rows: [from, to], the first no greater than the last.
template <>
struct ArgKind<RowRange> {
    // Turns a JSON pair such as [3, 7] into RowRange{3, 7}, or returns the error text of the first
    // check that fails. This specialization has to stand before delete_trades, whose `rows`
    // argument is decoded as a list of such pairs.
    static std::expected<RowRange, std::string> read(const Json& v, std::string_view record) {
        if (!v.is_array()) return std::unexpected(kind_mismatch(v, "a tuple of size 2"));
        // The size is settled before v[0] and v[1] are read, because indexing a const Json array
        // past its end is undefined. [1, 2, 3] ends here with "invalid length 3".
        if (v.size() != 2) return std::unexpected(fmt::format("invalid length {}, expected a tuple of size 2", v.size()));
        // The integer reader does the checks on each element: 2.5 is refused as the wrong kind,
        // and 9223372036854775808 as too large for a signed 64-bit integer.
        auto from = ArgKind<std::int64_t>::read(v[0], record);
        if (!from) return std::unexpected(from.error());
        auto to = ArgKind<std::int64_t>::read(v[1], record);
        if (!to) return std::unexpected(to.error());
        // Equal bounds pass, so [5, 5] is accepted, while [7, 3] is refused here and never reaches
        // the deletion.
        if (*from > *to)
            return std::unexpected(fmt::format("invalid value: range [{}, {}], expected a first row no greater than the last", *from, *to));
        return RowRange{*from, *to};
    }
};

}  // namespace quillmark::desktop

namespace quillmark::desktop::commands {

// read_trades: accountId (text?)
void read_trades(CommandRequest req) {
    run_reading_state_text(std::move(req), [](AppState::Guarded& guarded, const std::optional<std::string>& account_id) {
        return quillmark::read_trades_text(guarded.conn, account_id, &held_trades(guarded));
    }, opt_text("accountId"));
}

// edit_trade: rowIndex (integer), data (JSON object of changed keys)
void edit_trade(CommandRequest req) {
    // `data` is handed on as it came: this handler doesn't look at its keys, so any rule on which
    // of them may change has to be in quillmark::edit_trade.
    run_with_database(std::move(req), [](Database& db, std::int64_t row_index, const Json& data) {
        return quillmark::edit_trade(db, row_index, data);
    }, integer("rowIndex"), json("data"));
}

// bulk_edit_trades: rowIndices (integer list), data (JSON)
void bulk_edit_trades(CommandRequest req) {
    run_with_database(std::move(req), [](Database& db, const std::vector<std::int64_t>& row_indices, const Json& data) {
        return quillmark::bulk_edit_trades(db, row_indices, data);
    }, integer_list("rowIndices"), json("data"));
}

// delete_trades: rowIndices (integer list?), rows ([from, to] list?), dataVersion (integer: the version
// the rows were read at)
void delete_trades(CommandRequest req) {
    // The lists come in as non-const references so that the body can move them out instead of
    // copying. `dataVersion` is the one argument that isn't optional.
    run_with_state(std::move(req), [](AppState::Guarded& g, std::optional<std::vector<std::int64_t>>& row_indices,
                                      std::optional<std::vector<RowRange>>& ranges, std::int64_t data_version) {
        // A list left out becomes an empty one, so the deletion carries two lists whatever was
        // sent. With only rows [[3, 5]] and dataVersion 12, it holds no indices, the range {3, 5}
        // and version 12.
        TradeDeletion deletion{std::move(row_indices).value_or(std::vector<std::int64_t>{}),
                               std::move(ranges).value_or(std::vector<RowRange>{}), data_version};
        // Takes the data folder as well as the connection, which is why this command runs on the
        // state and not just the database.
        return quillmark::delete_trades(g.conn, g.data_dir, deletion);
    }, Arg<std::optional<std::vector<std::int64_t>>>{"rowIndices"}, Arg<std::optional<std::vector<RowRange>>>{"rows"},
       integer("dataVersion"));
}

// duplicate_trades: accountId (text?)
void duplicate_trades(CommandRequest req) {
    run_reading_state(std::move(req), [](AppState::Guarded& guarded, const std::optional<std::string>& account_id) {
        return quillmark::duplicate_trades(guarded.conn, account_id, &held_trades(guarded));
    }, opt_text("accountId"));
}

// add_manual_trade: trade (ManualTrade)
void add_manual_trade(CommandRequest req) {
    run_with_database(std::move(req), [](Database& db, const ManualTrade& trade) {
        return insert_manual_trade(db, trade);
    }, Arg<ManualTrade>{"trade", "ManualTrade"});
}

// review_trade: rowIndex (integer), data (JSON)
void review_trade(CommandRequest req) {
    run_with_database(std::move(req), [](Database& db, std::int64_t row_index, const Json& data) {
        return quillmark::review_trade(db, row_index, data);
    }, integer("rowIndex"), json("data"));
}

// trade_summary: rowIndices (integer list)
void trade_summary(CommandRequest req) {
    run_reading_database(std::move(req), [](Database& db, const std::vector<std::int64_t>& row_indices) {
        return quillmark::trade_summary(db, row_indices);
    }, integer_list("rowIndices"));
}

// trade_risk: rowIndex (integer), stop (number?), target (number?)
void trade_risk(CommandRequest req) {
    // `stop` and `target` are passed on as optionals, so a value left out is not confused with 0.
    run_with_database(std::move(req), [](Database& db, std::int64_t row_index, const std::optional<double>& stop,
                                         const std::optional<double>& target) {
        return quillmark::trade_risk(db, row_index, stop, target);
    }, integer("rowIndex"), opt_number("stop"), opt_number("target"));
}

// export_trades: fileName (text), contents (text); written to the Downloads folder
void export_trades(CommandRequest req) {
    // State, arguments and folder are settled before anything is queued, so a failure in one of
    // them is answered at once without waiting for a turn.
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("fileName"), text("contents"));
    if (!args) return req.fail(args.error());
    auto downloads = downloads_folder(req);
    if (!downloads) return req.fail(downloads.error());
    // The request is moved into the queue and comes back as the work's parameter, so the work must
    // own whatever else it needs. The captured shared_ptr keeps the state alive until then.
    // Access::Writes matters too: run_in_order drops a read whose caller has gone, but still
    // carries out a write.
    run_in_order(std::move(req), Access::Writes, [state = std::move(*state), args = std::move(*args),
                                                  downloads = std::move(*downloads)](CommandRequest req) {
        auto& [file_name, contents] = args;
        // The Database parameter is unnamed because the text to write came with the request;
        // export_trades_csv uses the database instead.
        with_database(req, *state, [&](Database&) { return quillmark::export_trades(downloads, file_name, contents); });
    });
}

// export_trades_csv: fileName (text); every stored trade as CSV in the Downloads folder
void export_trades_csv(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("fileName"));
    if (!args) return req.fail(args.error());
    auto downloads = downloads_folder(req);
    if (!downloads) return req.fail(downloads.error());
    // decode gives a tuple even for a single argument, hence std::get<0>. As in export_trades, the
    // work still runs if the caller leaves while it waits its turn.
    run_in_order(std::move(req), Access::Writes, [state = std::move(*state), file_name = std::get<0>(*args),
                                                  downloads = std::move(*downloads)](CommandRequest req) {
        with_database(req, *state, [&](Database& db) { return quillmark::export_trades_csv(db, downloads, file_name); });
    });
}

// add_trade_screenshot: rowIndex (integer), image (text), thumb (text), width (count?), height (count?), caption (text?)
void add_trade_screenshot(CommandRequest req) {
    // `image` and `thumb` are both text, so swapped descriptors would compile. The counts are
    // 32-bit unsigned: -1 or 4294967296 is refused, not wrapped.
    run_with_state(std::move(req), [](AppState::Guarded& g, std::int64_t row_index, const std::string& image,
                                      const std::string& thumb, const std::optional<std::uint32_t>& width,
                                      const std::optional<std::uint32_t>& height,
                                      const std::optional<std::string>& caption) {
        return quillmark::add_trade_screenshot(g.conn, g.data_dir, row_index, image, thumb, width, height, caption);
    }, integer("rowIndex"), text("image"), text("thumb"), opt_count("width"), opt_count("height"), opt_text("caption"));
}

// list_trade_screenshots: accountId (text?)
void list_trade_screenshots(CommandRequest req) {
    run_with_database(std::move(req), [](Database& db, const std::optional<std::string>& account_id) {
        return quillmark::list_trade_screenshots(db, account_id);
    }, opt_text("accountId"));
}

// read_trade_screenshot: id (text), thumb (boolean)
void read_trade_screenshot(CommandRequest req) {
    run_with_state(std::move(req), [](AppState::Guarded& g, const std::string& id, bool thumb) {
        return quillmark::read_trade_screenshot(g.conn, g.data_dir, id, thumb);
    }, text("id"), boolean("thumb"));
}

// update_trade_screenshot: id (text), caption (text)
void update_trade_screenshot(CommandRequest req) {
    // Changes the caption through the database alone; adding, reading and deleting a screenshot
    // also take the data folder.
    run_with_database(std::move(req), [](Database& db, const std::string& id, const std::string& caption) {
        return quillmark::update_trade_screenshot(db, id, caption);
    }, text("id"), text("caption"));
}

// delete_trade_screenshot: id (text)
void delete_trade_screenshot(CommandRequest req) {
    run_with_state(std::move(req), [](AppState::Guarded& g, const std::string& id) {
        return quillmark::delete_trade_screenshot(g.conn, g.data_dir, id);
    }, text("id"));
}

}  // namespace quillmark::desktop::commands
