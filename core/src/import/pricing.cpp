// Pricing of imported trades: which P&L figure wins, the point value, the commission and the source;
// the trades built from fills, and their times converted from the file's zone.
#include <algorithm>
#include <cmath>
#include <limits>

#include "import/steps.h"
#include "trades/amounts.h"
#include "quillmark/text.h"
#include "quillmark/fills.h"
#include "quillmark/instruments.h"
#include "quillmark/numbers.h"
#include "quillmark/timezones.h"
#include "quillmark/trades.h"

namespace quillmark {

// The account's own value for the symbol's root wins over the built-in contract. None means
// unknown, which is not the same as 1: the caller then prices with 1 and may flag the trade.
std::optional<double> symbol_point_value(const std::map<std::string, double>& point_values, std::string_view symbol) {
    auto own = point_values.find(symbol_root(symbol));
    if (own != point_values.end()) return own->second;
    if (const FuturesSpec* contract = futures_spec(symbol)) return contract->point_value;
    return std::nullopt;
}

// Fills in what a trade lacks of multiplier, gross, commission, net and source, then sets its
// flags. A net already present is left as it is.
void trade_pnl_source(Trade& trade, const AccountCosts& costs, bool from_fills, const TradePairings* written_pairings) {
    trade.symbol = symbol_key(trade.symbol);

    // The quantity is lent to the calculation and put back at the end. A trade of 5 whose pairs
    // hold 2 and 1 is priced over 3 and then shows 5 again. A paired sum of zero leaves the
    // trade's own quantity in use.
    const std::optional<double> own_qty = trade.qty;
    if (from_fills && written_pairings) {
        if (written_pairings->paired_qty > 0) trade.qty = written_pairings->paired_qty;
    } else if (from_fills && trade.fills.is_array() && !trade.fills.empty()) {
        double paired = 0;
        for (const auto& pair : trade.fills)
            if (pair.is_object())
                if (auto q = pair.find("qty"); q != pair.end() && q->is_number()) paired += q->get<double>();
        if (paired > 0) trade.qty = paired;
    }

    // The symbol as the file wrote it is tried first, then its normalized key.
    const std::string lookup = trade.symbol_raw.empty() ? trade.symbol : trade.symbol_raw;
    bool point_value_known = true;
    if (!trade.multiplier) {
        auto value = symbol_point_value(costs.point_values, lookup);
        if (!value) value = symbol_point_value(costs.point_values, trade.symbol);
        point_value_known = value.has_value();
        trade.multiplier = value.value_or(1.0);
    }

    // A net that stood in the file but did not read is not replaced with a calculated one; the
    // trade keeps its flag instead.
    const bool broker_net_invalid =
        std::find(trade.flags.begin(), trade.flags.end(), "invalid-broker-net") != trade.flags.end();
    if (!trade.net_pnl && !broker_net_invalid) {
        const std::string side = parse_side(trade.side);
        // Stays empty unless the quantity, both prices and a readable side are there. With no
        // broker gross either, the trade then leaves this block unpriced.
        std::optional<Decimal> computed;
        if (trade.qty && trade.entry && trade.exit && (side == "Long" || side == "Short"))
            computed = trades::gross_of_prices(*trade.entry, *trade.exit, *trade.qty, *trade.multiplier, side == "Short");
        // The gross and the net are worked out as exact decimals and rounded once, to the cents they show.
        const std::optional<Decimal> gross = trade.gross_pnl ? trades::exact_amount(trade.gross_pnl) : computed;
        if (gross && within_amount_limit(gross->value())) {
            // What pricing writes, put back when the costs carry the net past the bound.
            const std::optional<double> own_gross = trade.gross_pnl, own_commission = trade.commission;
            const std::string own_source = trade.pnl_source;
            // A count is enough to undo the flags, as they are appended at the end.
            const std::size_t own_flags = trade.flags.size();
            const char* source = "broker-gross";
            if (!trade.gross_pnl) {
                source = "calculated";
                // A broker's gross does not depend on the point value, so the flag is for a
                // calculated gross on a contract priced with the fallback of 1.
                if (!point_value_known && instrument_unit(lookup) == "contract")
                    trade.flags.push_back("point-value-unknown");
            }
            trade.gross_pnl = money_cents(*gross);
            if (trade.pnl_source.empty()) trade.pnl_source = source;
            if (trade.commission) {
                const auto net = trades::net_less_costs(*gross, trade.commission, trade.fees, trade.swap);
                // NaN stands for a net that could not be worked out, so that the bound check below
                // has a value to read.
                trade.net_pnl = net ? money_cents(*net) : std::numeric_limits<double>::quiet_NaN();
            } else {
                // Has to leave a net in the trade: the check that follows reads it without testing
                // for one.
                apply_commission_rate(trade, *gross, costs, commission_rate_for_symbol);
            }
            if (!within_amount_limit(*trade.net_pnl)) {
                // Left unpriced as a gross past the bound is, and marked for the P&L check: without a net
                // the prices alone would count the trade as if it had no costs.
                trade.gross_pnl = own_gross;
                trade.commission = own_commission;
                trade.pnl_source = own_source;
                trade.net_pnl.reset();
                trade.flags.resize(own_flags);
                if (std::find(trade.flags.begin(), trade.flags.end(), "pnl-review-required") == trade.flags.end())
                    trade.flags.push_back("pnl-review-required");
            }
        }
    }

    // Runs before the quantity is restored, so the check sees the same quantity the price was
    // worked out with. Its flags replace the list; nothing else of its result is used.
    trade.flags = resolve_trade_pnl(trade).flags;
    trade.qty = own_qty;
}

// For the account being imported the answer wins over stored rates, root by root. Stored ES 2 and
// an answer of ES 2.5 and NQ 3 give ES 2.5 and NQ 3. Rates lift an earlier skip, but a skip in the
// same answer is applied last and holds.
AccountCosts answered_import_costs(AccountCosts own, const CommissionAnswer& answer) {
    if (answer.rates) {
        if (answer.rates->per_contract) own.per_contract = answer.rates->per_contract;
        for (const auto& [root, rate] : answer.rates->per_root) own.per_root.insert_or_assign(root, rate);
        own.skipped = false;
    }
    if (answer.skip) own.skipped = true;
    return own;
}

// For other accounts the answer fills gaps. A stored per-contract rate shuts it out entirely;
// otherwise emplace keeps the roots already stored, so stored ES 2 stays 2 beside an answered 2.5.
// A skip is not carried over.
AccountCosts answered_other_costs(AccountCosts own, const CommissionAnswer& answer) {
    if (!answer.rates || own.per_contract) return own;
    own.per_contract = answer.rates->per_contract;
    for (const auto& [root, rate] : answer.rates->per_root) own.per_root.emplace(root, rate);
    return own;
}

// Loads an account once and serves it from the map after that. The result points into `costs`,
// which must outlive its use.
Result<const ImportCosts*> costs_of_account(Database& db, CostsByAccount& costs, const std::string& import_account,
                                            const std::string& account, const CommissionAnswer& answer) {
    auto found = costs.find(account);
    if (found == costs.end()) {
        QM_TRY_ASSIGN(loaded, load_account_costs(db, account));
        // Works on a copy, since the costs as loaded are kept beside the priced ones:
        // question_covers asks what was stored before the answer.
        AccountCosts priced = account == import_account ? answered_import_costs(loaded, answer)
                                                        : answered_other_costs(loaded, answer);
        found = costs.emplace(account, ImportCosts{std::move(loaded), std::move(priced)}).first;
    }
    return &found->second;
}

// Tells whether the commission answer bears on this trade. The source must end in a rate or in
// none; a trade of another account counts if its stored costs hold no rate for the symbol, or if
// they were not loaded.
bool question_covers(const Trade& trade, const std::string& import_account, const CostsByAccount& costs) {
    if (!trade.pnl_source.ends_with(":rate") && !trade.pnl_source.ends_with(":none")) return false;
    const std::string& account = trade.account.empty() ? import_account : trade.account;
    if (account == import_account) return true;
    auto found = costs.find(account);
    return found == costs.end() ||
           !trade_commission_rate(trade.symbol, trade.symbol_raw, found->second.stored, commission_rate_for_symbol);
}

Status price_and_convert(Database& db, std::span<Trade> trades, const std::string& account, const FileZone& zone,
                         bool from_fills, CostsByAccount& costs, const CommissionAnswer& answer,
                         std::span<const TradePairings> pairings) {
    for (std::size_t i = 0; i < trades.size(); ++i) {
        Trade& trade = trades[i];
        QM_TRY_ASSIGN(trade_costs,
                      costs_of_account(db, costs, account, trade.account.empty() ? account : trade.account, answer));
        // Pairings belong to trades by position; a trade past their end gets null and is priced
        // from its own fills instead.
        trade_pnl_source(trade, trade_costs->priced, from_fills, i < pairings.size() ? &pairings[i] : nullptr);
        convert_trade_times(trade, zone);
    }
    return {};
}

Result<FillBuild> build_fill_trades(Database& db, std::vector<Fill>& fills, bool keep_fills, const std::string& account,
                                    const Json& mapping) {
    // Stops and targets of opening fills are looked up in the list; without any, the build may take
    // the list over instead of copying it.
    const bool keep = keep_fills || std::any_of(fills.begin(), fills.end(), [](const Fill& f) { return f.stop || f.target; });
    // Without keep the list is moved from, so the caller must not read its fills afterwards.
    auto built_or = keep ? build_trades_from_fills(db, std::span<const Fill>(fills), account, PairingForm::Text)
                         : build_trades_from_fills(db, std::move(fills), account, PairingForm::Text);
    QM_TRY_ASSIGN(built, std::move(built_or));
    complete_fill_trades(mapping, built.trades, keep ? std::span<const Fill>(fills) : std::span<const Fill>(),
                         built.pairings);
    return built;
}

}  // namespace quillmark
