#pragma once
// Broker symbols reduced to roots, the kind of instrument a symbol names, and the built-in futures table.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/account_costs.h"

namespace quillmark {

struct FuturesSpec {
    std::string_view root;  // capitals
    double point_value;     // money per 1.0 of price per contract
    double tick_size;       // smallest price step
};

inline constexpr std::array<FuturesSpec, 63> FUTURES_SPECS{{
    {"ES", 50, 0.25},        {"MES", 5, 0.25},        {"NQ", 20, 0.25},        {"MNQ", 2, 0.25},
    {"YM", 5, 1},            {"MYM", 0.5, 1},         {"RTY", 50, 0.1},        {"M2K", 5, 0.1},
    {"EMD", 100, 0.1},       {"NKD", 5, 5},           {"VX", 1000, 0.05},      {"CL", 1000, 0.01},
    {"MCL", 100, 0.01},      {"QM", 500, 0.025},      {"BZ", 1000, 0.01},      {"NG", 10000, 0.001},
    {"QG", 2500, 0.005},     {"MNG", 1000, 0.001},    {"RB", 42000, 0.0001},   {"HO", 42000, 0.0001},
    {"GC", 100, 0.1},        {"MGC", 10, 0.1},        {"SI", 5000, 0.005},     {"SIL", 1000, 0.005},
    {"HG", 25000, 0.0005},   {"MHG", 2500, 0.0005},   {"PL", 50, 0.1},         {"PA", 100, 0.5},
    {"ZB", 1000, 0.03125},   {"UB", 1000, 0.03125},   {"ZN", 1000, 0.015625},  {"TN", 1000, 0.015625},
    {"ZF", 1000, 0.0078125}, {"ZT", 2000, 0.00390625}, {"ZC", 50, 0.25},       {"ZS", 50, 0.25},
    {"ZW", 50, 0.25},        {"KE", 50, 0.25},        {"ZM", 100, 0.1},        {"ZL", 600, 0.01},
    {"LE", 400, 0.025},      {"HE", 400, 0.025},      {"GF", 500, 0.025},      {"6E", 125000, 0.00005},
    {"M6E", 12500, 0.0001},  {"6B", 62500, 0.0001},   {"M6B", 6250, 0.0001},   {"6J", 12500000, 0.0000005},
    {"6A", 100000, 0.00005}, {"M6A", 10000, 0.0001},  {"6C", 100000, 0.00005}, {"6S", 125000, 0.00005},
    {"6N", 100000, 0.00005}, {"6M", 500000, 0.00001}, {"BTC", 5, 5},           {"MBT", 0.1, 5},
    {"ETH", 50, 0.5},        {"MET", 0.1, 0.5},       {"FDAX", 25, 0.5},       {"FDXM", 5, 1},
    {"FDXS", 1, 1},          {"FESX", 10, 1},         {"FGBL", 1000, 0.01},
}};

// The commissions sent with an import: a default per contract and rates by symbol or root.
struct CommissionRates {
    std::optional<double> default_rate;
    std::map<std::string, double> per_root;
};

// The continuous-contract form: the part after the last colon ends in a digit and "!" (MNQ1!).
bool is_continuous_symbol(std::string_view symbol);
// The text without a trailing futures month letter and one or two year digits (MESZ4 -> MES).
std::string strip_month_and_year(std::string_view text);
// The root of a broker symbol in capitals (/ESZ4, ESZ2024, ES 03-25, CME_MINI:ES1! -> ES); may be empty.
std::string symbol_root(std::string_view symbol);
// The futures table row of a symbol; a bare crypto code (BTC, ETH, ...) finds none.
const FuturesSpec* futures_spec(std::string_view symbol);
// "contract" for futures, "lot" for currency and metal pairs, none otherwise.
std::optional<std::string_view> instrument_unit(std::string_view symbol);
// The key that groups fills of one position: the root for futures, else the trimmed symbol.
std::string position_symbol_key(std::string_view symbol);

// The commission per contract for a symbol: its root's rate for futures, else the account's per-contract rate.
std::optional<double> commission_rate_for_symbol(const AccountCosts& costs, std::string_view symbol);
// The account's costs with the rates sent by an import laid over them.
AccountCosts resolve_commission_rates(const AccountCosts& account_costs, const CommissionRates& rates);

}  // namespace quillmark
