#pragma once
// The steps that the preview and the commit share: pricing, duplicate marks, header signatures,
// saved time zones and account currencies.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quillmark/account_costs.h"
#include "quillmark/db.h"
#include "quillmark/json.h"
#include "quillmark/trade.h"

namespace quillmark {

// ---- pricing ----

// Money rounded to cents, halves away from zero.
double round_money(double value);
// The point value of a symbol: the account's own for its root, else the futures table's.
std::optional<double> symbol_point_value(const std::map<std::string, double>& point_values, std::string_view symbol);
// Settles the stored symbol, point value, gross and net P&L, commission and P&L source of an imported trade.
void trade_pnl_source(Trade& trade, const AccountCosts& costs, bool from_fills);

// ---- duplicates ----

enum class DuplicateMark { New = 0, Exact = 1, Possible = 2 };

// Marks built trades against stored ones: same ticket or fingerprint (exact, also within the file),
// or close in time, size and prices (possible).
std::vector<DuplicateMark> index_existing_trades(std::span<const Trade> built, std::span<const Trade> stored);
// The preview rows: each trade's object with lots, _isDupe, _possibleDupe and resolvedPnl.
Json mark_duplicates(std::span<const Trade> built, std::span<const DuplicateMark> marks);
// One row of the reply's `trades`: the trade's object with its size, duplicate marks and resolved P&L.
Json duplicate_row(const Trade& trade, DuplicateMark mark);
// "ticket:{}" and "sig:{}" keys of stored trades with an outcome override, first trade first.
std::unordered_map<std::string, std::string> index_trades_by_key(std::span<const Trade> stored);
// "ticket:{}" of a trade with a ticket, else "".
std::string ticket_key(const Trade& trade);
// The override of the stored trade that a duplicate repeats: by ticket first, then by fingerprint.
std::optional<std::string> find_by_signature(const std::unordered_map<std::string, std::string>& overrides,
                                             const Trade& trade);

// ---- settings and accounts ----

// The key a column mapping is saved under: the header cells trimmed and lower-cased, as a JSON array.
std::string header_signature(std::span<const std::string> headers);
// Sets the zone remembered for a statement format in `importTimezones`.
Status save_import_timezone(Database& db, std::string_view format_id, std::string_view zone_text);
// Sets the default currency of accounts from the file's trades; fills trades without a currency.
// Answers {set, mismatch}.
Result<Json> resolve_account_currencies(Database& db, std::vector<Trade>& trades, std::span<const Trade> stored);

}  // namespace quillmark
