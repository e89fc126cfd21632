#pragma once
// Trades in the database: rows, P&L and outcome, loading, fills, and the trade commands.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/breakeven.h"
#include "quillmark/db.h"
#include "quillmark/error.h"
#include "quillmark/fill.h"
#include "quillmark/journal_tags.h"
#include "quillmark/json.h"
#include "quillmark/trade.h"

namespace quillmark {

class HeldTrades;

// ---- rows of table `trades` (no transaction of their own) ----

// Every trade in ascending row order.
Result<std::vector<Trade>> select_trades(Database& db);
// The trades of the listed row indices that exist, each once, in ascending row order: a list of any
// length, read through bound parameters in chunks; rows that do not exist are left out.
Result<std::vector<Trade>> select_trades_by_row(Database& db, std::span<const std::int64_t> row_indices);
// Stores a new row (a new UUID when `tradeId` is empty; `date` follows a non-empty `entryTime`).
Status insert_trade(Database& db, const Trade& trade);
// Stores many new rows as insert_trade does, through one statement prepared once.
class TradeInserter {
public:
    static Result<TradeInserter> prepare(Database& db);
    // A non-empty `fills_text` (the JSON text of the trade's pairings) is stored for its fills.
    Status insert(const Trade& trade, std::string_view fills_text = {});

private:
    explicit TradeInserter(Statement stmt) : stmt_(std::move(stmt)) {}
    Statement stmt_;
};
// Overwrites all 45 columns of the trade's row; a missing row changes nothing.
Status update_trade_row(Database& db, const Trade& trade);
// The 45 SQL values of the trade in TRADE_COLUMNS order.
Result<std::vector<SqlValue>> trade_to_row_values(const Trade& trade);

// ---- P&L and outcome ----

// "Long", "Short" or "" from a side text ("B", "sell short", "Buy to cover", ...).
std::string parse_side(std::string_view text);

struct ResolvedPnl {
    std::optional<double> pnl;
    std::string source;  // stored source, "broker-net", "calculated" or "unresolved"
    std::vector<std::string> flags;  // stored flags plus "unknown-side" / "pnl-review-required"
};
ResolvedPnl resolve_trade_pnl(const Trade& trade);
// resolve_trade_pnl(trade).pnl alone, without copying the flags: for loops over every trade.
std::optional<double> resolved_trade_pnl(const Trade& trade);

namespace pnl {
// Win, breakeven or loss under the trade's breakeven rule; none when the P&L is unresolved.
std::optional<TradeOutcome> outcome(const Trade& trade, const BreakevenSettings& settings);
}  // namespace pnl

// ---- loading ----

// Every trade with its outcome, breakeven amount and trading day under the stored settings the caller
// read (load_settings, once per command), in ascending row order.
Result<std::vector<Trade>> load_trades(Database& db, const Json& settings);
// The trades of the listed rows (as select_trades_by_row gives them) with the same derived fields,
// from the stored settings the caller read.
Result<std::vector<Trade>> load_trades_by_row(Database& db, std::span<const std::int64_t> row_indices,
                                              const Json& settings);
// Orders by entry time (else date) text, then row index.
void sort_trade_refs_by_time_then_row(std::vector<const Trade*>& trades);
// The entry time of day in seconds after midnight; none when the trade has no readable time.
std::optional<int> trade_time_of_day(const Trade& trade);
bool trade_has_journal(const Trade& trade);
// "calm", "hesitant", "tilted", "impulsive" or none.
std::optional<std::string> trade_mindset(const Trade& trade);

// ---- fills ----

// The fills a trade was made of, each once, in the order its pairings first name them.
std::vector<Fill> parse_trade_fills(const Trade& trade);

// ---- duplicates ----

// Groups (ascending row indices, at least two each) of trades of one account that share a ticket
// with a real id, or the same time, symbol, prices and quantity.
std::vector<std::vector<std::int64_t>> find_duplicate_trades(std::vector<const Trade*> trades);

// ---- changes ----

// Validates `data` against `allowed_keys` and rewrites every listed trade, or none; answers the count.
Result<std::int64_t> apply_trade_changes(Database& db, const std::vector<std::int64_t>& row_indices,
                                         const Json& data, const std::vector<std::string_view>& allowed_keys);

// ---- manual entry ----

// The `trade` argument of add_manual_trade; absent numbers are none, absent texts empty.
struct ManualTrade {
    std::string date, time, symbol, side;
    std::optional<double> qty, entry, exit, fees, net_pnl, multiplier;
    std::string currency, account, setup, notes;
};
// Reads the form object: texts must be strings, numbers numbers or null; other keys are ignored.
Result<ManualTrade> decode_manual_trade(const Json& value);

// ---- commands: each answers its exact reply ----

// read_trades(accountId?): every key of each trade, with pnl and hasTime.
Result<Json> read_trades(Database& db, const std::optional<std::string>& account_id);
// trade_risk(rowIndex, stop?, target?)
Result<Json> trade_risk(Database& db, std::int64_t row_index, std::optional<double> stop, std::optional<double> target);
// trade_summary(rowIndices)
Result<Json> trade_summary(Database& db, const std::vector<std::int64_t>& row_indices);
// review_trade / edit_trade (rowIndex, data): {"success": true}
Result<Json> review_trade(Database& db, std::int64_t row_index, const Json& data);
Result<Json> edit_trade(Database& db, std::int64_t row_index, const Json& data);
// bulk_edit_trades(rowIndices, data): {"success": true, "updated": n}
Result<Json> bulk_edit_trades(Database& db, const std::vector<std::int64_t>& row_indices, const Json& data);
// delete_trades(rowIndices): {"success": true, "deleted": n}; screenshot files go after the commit.
Result<Json> delete_trades(Database& db, const std::filesystem::path& data_dir, const std::vector<std::int64_t>& row_indices);
// duplicate_trades(accountId?): [[rowIndex, ...], ...]; from the trades `held` holds, when given.
Result<Json> duplicate_trades(Database& db, const std::optional<std::string>& account_id, HeldTrades* held = nullptr);
// The body of add_manual_trade(trade): {rowIndex, batchId, netPnl, account}
Result<Json> insert_manual_trade(Database& db, const ManualTrade& trade);

}  // namespace quillmark
