#pragma once
// Which trade a backed-up Showcase card names. The merge and the backup summary read cards alike, so
// a card the merge leaves out is never counted in the summary either.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "quillmark/db.h"

namespace quillmark::backup {

// Trade and lesson cards name their trade; the other kinds name a period.
inline bool is_trade_card(std::string_view kind) { return kind == "trade" || kind == "lesson"; }

// A card the user has not removed: its `removed` is 0, as "removed=0" reads it.
inline bool is_shown_card(const SqlValue& removed) {
    if (const auto* whole = std::get_if<std::int64_t>(&removed)) return *whole == 0;
    if (const auto* real = std::get_if<double>(&removed)) return *real == 0.0;
    return false;
}

// A trade card's reference as a row index: "+12", "-3", "7", a whole number with an optional sign
// and nothing else; none for any other text.
inline std::optional<std::int64_t> card_trade_row(std::string_view reference) {
    const std::size_t start = (!reference.empty() && (reference[0] == '+' || reference[0] == '-')) ? 1 : 0;
    const std::string_view digits = reference.substr(start);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return reference[0] == '-' ? -value : value;
}

}  // namespace quillmark::backup
