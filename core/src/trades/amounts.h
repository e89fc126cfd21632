#pragma once
// The sentences that refuse a trade's net P&L past the amount limit, the same for a trade entered by
// hand and a trade edited; the P&L of a trade's prices and costs worked out as exact decimals.
#include <cmath>
#include <optional>
#include <string_view>

#include "quillmark/decimal.h"

namespace quillmark::trades {

inline constexpr std::string_view NET_PNL_PAST_LIMIT = "Net P&L must be between -10 trillion and 10 trillion";
inline constexpr std::string_view WORKED_OUT_PNL_PAST_LIMIT =
    "The P&L worked out from these prices must be between -10 trillion and 10 trillion";

// The exact decimal of a finite amount; nothing for a value that is not finite.
inline std::optional<Decimal> exact_amount(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return Decimal(*value);
}

// The gross P&L of the prices, (exit − entry) × quantity × multiplier and the opposite for a short, as the
// exact decimal of the figures written; nothing when one of them is not finite.
inline std::optional<Decimal> gross_of_prices(double entry, double exit, double qty, double multiplier, bool short_side) {
    if (!std::isfinite(entry) || !std::isfinite(exit) || !std::isfinite(qty) || !std::isfinite(multiplier))
        return std::nullopt;
    const Decimal gross = (Decimal(exit) - Decimal(entry)) * Decimal(qty) * Decimal(multiplier);
    return short_side ? -gross : gross;
}

// A gross P&L less the commission and fees (each taken as a cost whatever its sign) plus the swap, exact;
// nothing when a cost the trade carries is not finite.
inline std::optional<Decimal> net_less_costs(Decimal gross, std::optional<double> commission, std::optional<double> fees,
                                             std::optional<double> swap) {
    for (const auto& cost : {commission, fees, swap})
        if (cost && !std::isfinite(*cost)) return std::nullopt;
    if (commission) gross -= Decimal(*commission).abs();
    if (fees) gross -= Decimal(*fees).abs();
    if (swap) gross += Decimal(*swap);
    return gross;
}

}  // namespace quillmark::trades
