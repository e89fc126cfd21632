#pragma once
// Fills into round-trip trades: the JSON form of fill lists, the matcher that walks each position
// from flat to flat (closing fills paired with the oldest open fills first), and the per-account
// bookkeeping that carries open positions and imported fill ids from one import to the next.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quillmark/db.h"
#include "quillmark/error.h"
#include "quillmark/fill.h"
#include "quillmark/json.h"
#include "quillmark/trade.h"

namespace quillmark {

// Quantities closer than this count as equal; a position closer to zero is flat.
inline constexpr double FILL_EPSILON = 1e-9;

// A value kept to at most ten decimals by its decimal value, halves away from zero: a quantity or price
// written with ten decimals or fewer is itself (987654321 stays 987654321), a longer one such as the
// binary sum 0.30000000000000004 becomes the double nearest its rounded decimal (0.3).
double round10(double value);
// A symbol with white space removed at both ends and the ASCII letters upper-cased.
std::string symbol_key(std::string_view symbol);

// ---- the JSON form of fills ----

// One fill as its JSON object (17 keys; `stop` and `target` only when present).
Json fill_to_json(const Fill& fill);
// A list of fills as compact JSON array text.
std::string serialize_fills(std::span<const Fill> fills);
// Appends one fill's compact JSON object to `out`.
void append_fill_json(std::string& out, const Fill& fill);
// A list of fills from a parsed JSON array (objects or positional arrays); a Json error otherwise.
Result<std::vector<Fill>> fills_from_json(const Json& value);
// A list of fills from JSON array text; a doubled key fails with "duplicate field `{}`".
Result<std::vector<Fill>> deserialize_fills(std::string_view text);
// Removes, in place and keeping order, every fill whose key is in `keys`.
void drop_fills_with_keys(std::vector<Fill>& fills, const std::unordered_set<std::string>& keys);

// ---- the matcher ----

// A position left open when its fills ran out.
struct OpenPosition {
    std::string account;
    std::string symbol;       // the first part's symbol, trimmed, case kept
    std::vector<Fill> fills;  // every part since the position was last flat
    double qty = 0;           // absolute open quantity, ten decimals
    bool long_position = false;
};

// How a build holds each trade's fill pairings: as the JSON value in `Trade::fills`, or written
// once as text beside the trade (`fills` then stays null), the form the import stores and answers.
enum class PairingForm { Json, Text };

// One built trade's fill pairings as their compact JSON text, with what later steps read of them.
struct TradePairings {
    std::string text;                // the JSON array, as dump_json writes the pairings' value
    std::string first_open_fill_id;  // the opening fill of the first pairing ("" when none)
    double paired_qty = 0;           // the pairings' quantities added up, in order
};

struct MatchedFills {
    std::vector<Trade> trades;
    std::vector<TradePairings> pairings;  // with PairingForm::Text, one per trade, at the same index
    std::vector<OpenPosition> open_positions;
    std::vector<std::string> warnings;
};

// A copy of a fill carrying `qty` of it, costs and profit scaled to that share.
Fill split_fill(const Fill& fill, double qty);
// True when `a` goes before `b` within a position: time, "out" first, then id (numeric when both are).
bool fill_before(const Fill& a, const Fill& b);
// Builds round-trip trades from carried fills (positions kept open earlier) and the new fills.
MatchedFills match_fills_into_trades(std::span<const Fill> carried, std::span<const Fill> fresh,
                                     PairingForm form = PairingForm::Json);

// The key stored trades are indexed by for the closeness test: symbol key and parsed side
// ("Long", "Short" or "").
std::pair<std::string, std::string> trade_symbol_side_key(const Trade& trade);

// ---- building trades for an account ----

using PositionKey = std::pair<std::string, std::string>;  // account id, symbol key

struct FillBuild {
    std::vector<Trade> trades;
    std::vector<TradePairings> pairings;        // with PairingForm::Text, one per trade, at the same index
    std::vector<OpenPosition> open_positions;
    std::vector<std::string> warnings;
    std::vector<Fill> fills;                    // the new fills kept, accounts filled in
    // The account and id of each kept fill with an id, in order, when `fills` was let go once built.
    std::vector<std::pair<std::string, std::string>> fill_ids;
    std::vector<PositionKey> groups;            // distinct groups of the kept fills, first seen first
    std::map<PositionKey, std::string> previous;  // stored open fills of each group that had a row
    // The rest of each such row as the build found it, kept so that an undo can put it back whole.
    struct StoredRow {
        std::optional<std::string> batch_id;
        std::optional<std::string> previous;
    };
    std::map<PositionKey, StoredRow> previous_rows;
    std::size_t skipped = 0;                    // new fills left out as repeats
    std::size_t carried_groups = 0;             // groups whose stored open fills were not empty
};

// Stored trades of the given positions, rebuilt as their opening and closing fills.
std::vector<Fill> stored_position_fills(std::span<const Trade> trades, std::span<const PositionKey> positions);
// Reads the account's bookkeeping and matches the file's fills with what earlier imports left open.
Result<FillBuild> build_trades_from_fills(Database& db, std::span<const Fill> fills, std::string_view account_id,
                                          PairingForm form = PairingForm::Json);
// The same, taking over the fills instead of copying the ones it keeps; the list is left empty.
Result<FillBuild> build_trades_from_fills(Database& db, std::vector<Fill>&& fills, std::string_view account_id,
                                          PairingForm form = PairingForm::Json);
// Finishes built trades: the stored symbol form of a statement format, stops and targets of opening
// fills (the first pairing's opening fill, read from `pairings` when the build wrote them as text).
void complete_fill_trades(const Json& mapping, std::vector<Trade>& trades, std::span<const Fill> fills,
                          std::span<const TradePairings> pairings = {});
// Records the kept fill ids and the positions left open under the batch (inside the commit).
Status save_fill_ids_and_pending_fills(Database& db, const FillBuild& build, std::string_view batch_id);
std::vector<Trade> clone_trades(std::span<const Trade> trades);

}  // namespace quillmark
