// What a preview tells the user besides its trades: notes on fill files, open positions, the total check.
#include <cmath>

#include <fmt/format.h>

#include "import/preview_steps.h"
#include "quillmark/duplicate_keys.h"
#include "quillmark/instruments.h"
#include "quillmark/numbers.h"
#include "quillmark/trades.h"

namespace quillmark {
namespace {

// Only exactly 1 takes the singular, so 0 reads as plural. The verb may be part of the words
// passed in, as in "1 fill was" and "3 fills were".
std::string counted(std::size_t n, std::string_view one, std::string_view many) {
    return fmt::format("{} {}", n, n == 1 ? one : many);
}

// Without a known unit only the symbol and quantity are given. Contracts are named by their root,
// other units by the full symbol.
std::string position_description(const OpenPosition& p) {
    const std::string qty = plain_number(p.qty);
    // Anything but exactly 1 is plural, fractions such as 0.5 included.
    const std::string plural = p.qty == 1 ? "" : "s";
    auto unit = instrument_unit(p.symbol);
    if (!unit) return fmt::format("{}, {}", p.symbol, qty);
    if (*unit == "contract") return fmt::format("{}, {} contract{}", symbol_root(p.symbol), qty, plural);
    return fmt::format("{}, {} {}{}", p.symbol, qty, *unit, plural);
}

}  // namespace

// The first note is always present, so the list is never empty; each of the others appears only
// when its count is not zero.
std::vector<std::string> fill_notes(std::size_t skipped_fills, std::size_t carried_groups,
                                    std::span<const OpenPosition> open_positions) {
    std::vector<std::string> notes{
        "This file lists individual fills; Quillmark builds trades from them. Each trade runs from flat to flat, and "
        "closing fills are matched to the oldest open fills first."};
    if (skipped_fills)
        notes.push_back(fmt::format("{} already imported, so left out.", counted(skipped_fills, "fill was", "fills were")));
    if (carried_groups)
        notes.push_back(fmt::format("Continues {} from an earlier import.",
                                    counted(carried_groups, "open position", "open positions")));
    if (!open_positions.empty()) {
        std::string descriptions;
        for (const auto& p : open_positions) {
            // Each description has a comma of its own, so a semicolon separates them.
            if (!descriptions.empty()) descriptions += "; ";
            descriptions += position_description(p);
        }
        notes.push_back(fmt::format("{} ({}) will complete on a later import.",
                                    counted(open_positions.size(), "open position", "open positions"), descriptions));
    }
    return notes;
}

Json open_position_objects(std::span<const OpenPosition> open_positions) {
    Json list = Json::array();
    for (const auto& p : open_positions) {
        Json item = Json::object();
        item["account"] = p.account;
        item["symbol"] = p.symbol;
        item["long"] = p.long_position;
        // JSON has no form for infinity or NaN, so such a quantity becomes null.
        item["qty"] = finite_or_null(p.qty);
        list.push_back(std::move(item));
    }
    return list;
}

// Trades without a resolved result add nothing to the sum but still widen the tolerance. A
// mismatch adds a warning and answers false; it does not stop the preview.
bool check_broker_total(std::span<const Trade> trades, double total, std::vector<std::string>& warnings) {
    MoneySum sum;
    for (const auto& t : trades)
        if (auto pnl = resolved_trade_pnl(t)) sum += *pnl;
    // Allows one cent of rounding per trade plus five cents: 20 trades may differ by 0.25, an
    // empty list by 0.05.
    const bool matches = std::fabs(sum.value() - total) <= 0.01 * static_cast<double>(trades.size()) + 0.05;
    if (!matches)
        warnings.push_back(fmt::format(
            "The file's own total is {:.2f}; the trades read add up to {:.2f}. Check the trades before importing.",
            round_money(total), sum.cents()));
    return matches;
}

}  // namespace quillmark
