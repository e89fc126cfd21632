#pragma once
// Trades written as reply text: byte for byte what dump_json writes for the same reply built as a
// document, without building it, and with stored fill pairings passed on as read.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/db.h"
#include "quillmark/error.h"
#include "quillmark/trade.h"

namespace quillmark {

class HeldTrades;

// Appends the members of serialize_trade(trade) (without the braces) exactly as dump_json writes them.
// A non-empty `fills_text`, text that is_written_json accepts, is written for the trade's fills, and
// `flags`, when given, for its flags.
void append_trade_members(std::string& out, const Trade& trade, std::string_view fills_text = {},
                          const std::vector<std::string>* flags = nullptr);

// Values a reply row writes in place of the stored ones; a null pointer keeps the stored value.
struct TradeMemberValues {
    std::string_view fills_text;  // text that is_written_json accepts; "" keeps `fills`
    const std::vector<std::string>* flags = nullptr;
    const std::string* date = nullptr;
    const std::string* side = nullptr;
    const std::string* thesis = nullptr;
    const std::optional<TradeOutcome>* outcome = nullptr;
};
// The same with any of those values put in place of the stored ones.
void append_trade_members(std::string& out, const Trade& trade, const TradeMemberValues& values);

// Trades with each stored fills text that is already in the written form (is_written_json) kept
// beside its trade, at the same index, instead of read into `fills`, which then stays null; "" where
// the fills were read. For replies that pass the fills on unchanged.
struct TradesWithFillsText {
    std::vector<Trade> trades;
    std::vector<std::string> fills_texts;
};
Result<TradesWithFillsText> select_trades_with_fills_text(Database& db);
// The same for the listed rows that exist, each once, in row order.
Result<TradesWithFillsText> select_trades_with_fills_text(Database& db, std::span<const std::int64_t> row_indices);
// The same with each trade's outcome, breakeven amount and trading day, as load_trades derives them
// from the settings the caller read.
Result<TradesWithFillsText> load_trades_with_fills_text(Database& db, const Json& settings);
Result<TradesWithFillsText> load_trades_with_fills_text(Database& db, const Json& settings,
                                                        std::span<const std::int64_t> row_indices);

// read_trades' reply as compact JSON text, written trade by trade with the stored fills passed on; from
// the trades `held` holds, when given.
Result<std::string> read_trades_text(Database& db, const std::optional<std::string>& account_id,
                                     HeldTrades* held = nullptr);

}  // namespace quillmark
