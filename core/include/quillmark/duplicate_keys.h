#pragma once
// The identities that decide whether two trades, or two statement executions, are the same.
#include <optional>
#include <string>

#include "quillmark/fill.h"
#include "quillmark/trade.h"

namespace quillmark {

// The exact identity of a trade: a compact JSON array of time, symbol, entry, exit and quantity.
std::string trade_fingerprint(const Trade& trade);
// The identity of an execution without an id: "time|SYMBOL|B or S|qty|price".
std::string row_duplicate_key(const Fill& fill);
// Appends the number as the JSON writer writes it (2.0, 0.1, 1e16), or "null" when absent or not finite.
void write_json_number_or_null(std::optional<double> value, std::string& out);
// The shortest text that reads back as the same value, without exponent or a fraction for whole numbers.
std::string plain_number(double value);

}  // namespace quillmark
