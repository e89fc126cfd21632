#pragma once
// An account's cost settings: commissions per contract and per root, point values, and the
// "no commissions" mark; their stored and JSON forms, and the commission worked out from them.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/db.h"
#include "quillmark/decimal.h"
#include "quillmark/json.h"

namespace quillmark {

struct Trade;

struct AccountCosts {
    std::optional<double> per_contract;          // money per contract
    std::map<std::string, double> per_root;      // root -> commission, replaces per_contract for that root
    std::map<std::string, double> point_values;  // root -> money per point per contract
    bool skipped = false;                        // the trader chose to give no commissions
    bool operator==(const AccountCosts&) const = default;
};

// The costs held by the two stored texts (columns commissions, symbol_mappings); never fails.
AccountCosts parse_account_cost_settings(std::string_view commissions, std::string_view symbol_mappings);
// The stored texts: {"perContract","perRoot","skipped"} (each only when set) and {root:{"multiplier"}}.
std::string account_commissions_text(const AccountCosts& costs);
std::string account_symbol_mappings_text(const AccountCosts& costs);
// {commissionPerContract, commissionPerRoot, pointValues, commissionsSkipped}
Json account_costs_json(const AccountCosts& costs);
// Reads the page's JSON form; every key optional. A wrong kind fails with the JSON reader's wording
// as a Json error (the command layer reports it as an invalid argument).
Result<AccountCosts> decode_account_costs(const Json& value);

// One account's costs; the defaults when the account has no row.
Result<AccountCosts> load_account_costs(Database& db, std::string_view account_id);
// Every account row whose costs differ from the defaults, by account id.
Result<std::map<std::string, AccountCosts>> load_account_commissions(Database& db);
struct RateCostCounts {
    std::int64_t before_commissions = 0;  // P&L source ends ":none"
    std::int64_t with_rate = 0;           // P&L source ends ":rate"
    bool operator==(const RateCostCounts&) const = default;
};
// Counts of trades by commission basis, by account id ("" for trades without an account).
Result<std::map<std::string, RateCostCounts>> accounts_with_rate_costs(Database& db);
// The same counts from trades already loaded.
std::map<std::string, RateCostCounts> rate_cost_counts(const std::vector<Trade>& trades);

// The contract root a cost setting is stored under ("/nqz4" -> "NQ").
Result<std::string> parse_contract_root(std::string_view text);
// A commission per contract must be a number from 0 up to, not including, 10,000; each fault has its
// sentence. Saving costs, the import preview and the import commit all check rates with it.
Status check_commission_rate(double rate);
// Validates and normalises costs as the trader sent them (maps re-keyed by root).
Result<AccountCosts> parse_account_costs(const AccountCosts& costs);
// Writes the two columns, inserting the row of an account known only through trades.
Status store_account_costs(Database& db, std::string_view account_id, const AccountCosts& costs);
// Checks the account, validates, stores; answers the normalised costs.
Result<AccountCosts> save_account_costs_record(Database& db, std::string_view account_id,
                                               const AccountCosts& costs);

// The commission rate of a symbol under an account's costs (the per-root rate of a futures
// contract's root, else the per-contract rate). Supplied by the symbol helpers.
using CommissionRateLookup = std::function<std::optional<double>(const AccountCosts&, std::string_view symbol)>;

// The trade fields that the commission step reads and writes.
struct TradeCommission {
    std::string symbol;
    std::string symbol_raw;
    std::string pnl_source;
    std::optional<double> qty;
    std::optional<double> fees;
    std::optional<double> swap;
    std::optional<double> gross_pnl;
    std::optional<double> commission;
    std::optional<double> net_pnl;
    bool operator==(const TradeCommission&) const = default;
};
// The rate of a trade under the costs: that of its raw symbol when it has one, else (or when that gives
// none) that of its symbol.
std::optional<double> trade_commission_rate(std::string_view symbol, std::string_view symbol_raw,
                                            const AccountCosts& costs, const CommissionRateLookup& rate_for);
// Sets commission (rate x |qty|, cents), net P&L and the ":rate" / ":none" source suffix. The gross is
// the exact figure; the commission and the net are worked out exactly and each rounded once to cents.
void apply_commission_rate(TradeCommission& trade, const Decimal& gross, const AccountCosts& costs,
                           const CommissionRateLookup& rate_for);
// Applies the rate again to a trade whose commission came from a rate or was missing; true when
// anything changed.
bool recalculate_trade_commission(TradeCommission& trade, const AccountCosts& costs,
                                  const CommissionRateLookup& rate_for);
// The same two steps on a trade record.
void apply_commission_rate(Trade& trade, const Decimal& gross, const AccountCosts& costs, const CommissionRateLookup& rate_for);
bool recalculate_trade_commission(Trade& trade, const AccountCosts& costs, const CommissionRateLookup& rate_for);

// Page commands.
// {success, accountId, costs}
Result<Json> save_account_costs(Database& db, std::string_view account_id, const AccountCosts& costs);
// {success, accountId, count}
Result<Json> recalculate_account_commissions(Database& db, std::string_view account_id,
                                             const CommissionRateLookup& rate_for);

}  // namespace quillmark
