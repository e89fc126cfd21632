#include <algorithm>
#include <cmath>
#include <limits>

#include "quillmark/numbers.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Trimmed and upper-cased; plain ASCII skips the Unicode tables.
std::string normalised_side_text(std::string_view text) {
    return is_ascii(text) ? ascii_upper(trim_view(text)) : to_upper_unicode(trim_unicode(text));
}

bool holds(const std::vector<std::string>& flags, std::string_view flag) {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

bool finite(const std::optional<double>& v) { return v && std::isfinite(*v); }

}  // namespace

std::string parse_side(std::string_view text) {
    std::string side = normalised_side_text(text);
    if (char_count(side) == 1) {
        if (side == "B") return "Long";
        if (side == "S") return "Short";
        return "";
    }
    if (side.find("BUY") != std::string::npos || side.find("LONG") != std::string::npos) return "Long";
    if (side.find("SELL") != std::string::npos || side.find("SHORT") != std::string::npos) return "Short";
    return "";
}

ResolvedPnl resolve_trade_pnl(const Trade& trade) {
    ResolvedPnl resolved;
    resolved.flags = trade.flags;
    std::string side = parse_side(trade.side);
    if (side.empty() && !holds(resolved.flags, "unknown-side")) resolved.flags.emplace_back("unknown-side");

    if (finite(trade.net_pnl)) {
        resolved.pnl = *trade.net_pnl;
        resolved.source = trade.pnl_source.empty() ? "broker-net" : trade.pnl_source;
        return resolved;
    }
    // A broker net that could not be read, and a trade left for the P&L check without a net (its costs
    // could not be priced), count nowhere until the trader resolves them: the prices alone would count
    // the trade at its gross, as if it had no costs.
    if (holds(resolved.flags, "invalid-broker-net") || holds(resolved.flags, "pnl-review-required")) {
        resolved.source = "unresolved";
        return resolved;
    }
    if (finite(trade.qty) && finite(trade.entry) && finite(trade.exit) && finite(trade.multiplier) && !side.empty()) {
        double pnl = (*trade.exit - *trade.entry) * *trade.qty * *trade.multiplier;
        if (side == "Short") pnl = -pnl;
        // Prices within the amount limit can still multiply past it: such a P&L is left for review.
        if (within_amount_limit(pnl)) {
            resolved.pnl = pnl;
            resolved.source = "calculated";
            return resolved;
        }
    }
    resolved.source = "unresolved";
    if (!holds(resolved.flags, "pnl-review-required")) resolved.flags.emplace_back("pnl-review-required");
    return resolved;
}

std::optional<double> resolved_trade_pnl(const Trade& trade) {
    if (finite(trade.net_pnl)) return *trade.net_pnl;
    // Only the flag for an unknown side is added before these checks, so the stored flags answer alike.
    if (holds(trade.flags, "invalid-broker-net") || holds(trade.flags, "pnl-review-required")) return std::nullopt;
    if (!finite(trade.qty) || !finite(trade.entry) || !finite(trade.exit) || !finite(trade.multiplier))
        return std::nullopt;
    const std::string side = parse_side(trade.side);
    if (side.empty()) return std::nullopt;
    double pnl = (*trade.exit - *trade.entry) * *trade.qty * *trade.multiplier;
    if (side == "Short") pnl = -pnl;
    if (!within_amount_limit(pnl)) return std::nullopt;
    return pnl;
}

namespace pnl {

std::optional<TradeOutcome> outcome(const Trade& trade, const BreakevenSettings& settings) {
    ResolvedPnl resolved = resolve_trade_pnl(trade);
    if (!resolved.pnl) return std::nullopt;
    std::int64_t cents = cents_of(*resolved.pnl);
    auto by_sign = [](std::int64_t c) {
        return c > 0 ? TradeOutcome::Win : c < 0 ? TradeOutcome::Loss : TradeOutcome::Breakeven;
    };
    if (trade.outcome_override == "breakeven") return TradeOutcome::Breakeven;
    if (trade.outcome_override == "not_breakeven") return by_sign(cents);

    const BreakevenRule& rule = settings.rule_for(trade.account);
    std::int64_t band = cents_of(rule.amount);
    if (rule.mode == BreakevenMode::R && trade.entry && trade.initial_stop && trade.qty && trade.multiplier) {
        std::string side = parse_side(trade.side);
        double sign = side == "Long" ? 1.0 : side == "Short" ? -1.0 : 0.0;
        if (sign != 0.0 && *trade.initial_stop > 0.0) {
            double risk = std::fabs(*trade.qty) * ((*trade.entry - *trade.initial_stop) * sign) * std::fabs(*trade.multiplier);
            if (std::isfinite(risk) && risk > 0.0) band = cents_of(risk * rule.r);
        }
    }
    std::int64_t magnitude = cents == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max()
                                                                                : (cents < 0 ? -cents : cents);
    if (magnitude <= band) return TradeOutcome::Breakeven;
    return by_sign(cents);
}

}  // namespace pnl

}  // namespace quillmark
