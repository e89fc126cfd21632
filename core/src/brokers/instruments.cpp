/*
 * Reads a broker's symbol spelling and works out its futures root, its unit and its commission
 * rate. symbol_root reduces a contract name to its root, and the contract lookup, the position key
 * and the commission rates all build on it. instrument_unit decides whether a symbol is a contract
 * at all, and the key and the rate ask it first. Nothing here changes shared state.
 */
#include "quillmark/instruments.h"

#include <algorithm>

#include "quillmark/text.h"

namespace quillmark {
namespace {

// The standard futures month codes, F for January through Z for December.
constexpr std::string_view MONTH_LETTERS = "FGHJKMNQUVXZ";
constexpr std::array<std::string_view, 20> QUOTE_CURRENCIES{"USD", "EUR", "GBP", "JPY", "CHF", "AUD", "NZD",
                                                            "CAD", "SEK", "NOK", "DKK", "SGD", "HKD", "ZAR",
                                                            "MXN", "TRY", "PLN", "CNH", "HUF", "CZK"};
constexpr std::array<std::string_view, 4> METALS{"XAU", "XAG", "XPT", "XPD"};
// These roots can mean a coin as well as a future, so the bare name alone is not taken as a
// contract.
constexpr std::array<std::string_view, 4> CRYPTO_ROOTS{"BTC", "MBT", "ETH", "MET"};

template <std::size_t N>
bool one_of(std::string_view text, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The comparison is exact, so callers pass an upper-case root. The pointer refers into the shared
// table and is not owned.
const FuturesSpec* table_row(std::string_view root) {
    for (const auto& contract : FUTURES_SPECS)
        if (contract.root == root) return &contract;
    return nullptr;
}

std::string_view drop_leading_slashes(std::string_view text) {
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
    return text;
}

// Looks at the first six characters that are not separators, so "EUR/USD" and "EURUSD.r" both
// pass. A metal may be the base but not the quote: XAUUSD is a pair, USDXAU is not.
bool is_currency_pair(std::string_view upper) {
    std::string six;
    for (char c : upper) {
        if (six.size() == 6) break;
        if (c == ' ' || c == '-' || c == '.' || c == '/' || c == '_') continue;
        six.push_back(c);
    }
    if (six.size() != 6 || !std::all_of(six.begin(), six.end(), is_ascii_letter)) return false;
    std::string_view base = std::string_view(six).substr(0, 3), quote = std::string_view(six).substr(3);
    return (one_of(base, QUOTE_CURRENCIES) || one_of(base, METALS)) && one_of(quote, QUOTE_CURRENCIES);
}

}  // namespace

bool is_continuous_symbol(std::string_view symbol) {
    std::string_view text = trim_view(symbol);
    if (auto colon = text.rfind(':'); colon != std::string_view::npos) text = text.substr(colon + 1);
    std::size_t bangs = 0;
    while (bangs < text.size() && text[text.size() - 1 - bangs] == '!') ++bangs;
    // A digit must stand before the marks: "ES1!" is continuous, "ES!" and "!!" are not.
    return bangs > 0 && bangs < text.size() && is_digit(text[text.size() - 1 - bangs]);
}

std::string strip_month_and_year(std::string_view text) {
    text = trim_view(text);
    std::size_t digits = 0;
    while (digits < text.size() && is_digit(text[text.size() - 1 - digits])) ++digits;
    std::size_t before = text.size() - digits;
    // At least one character must remain as the root, so "Z5" stays whole while "ESZ5" and "ESZ25"
    // give "ES".
    if ((digits == 1 || digits == 2) && before >= 2 && MONTH_LETTERS.find(text[before - 1]) != std::string_view::npos)
        return std::string(text.substr(0, before - 1));
    return std::string(text);
}

std::string symbol_root(std::string_view symbol) {
    std::string text = ascii_upper(drop_leading_slashes(trim_view(symbol)));
    // Done before the cut below, which would keep the exchange instead of the root.
    // "CME_MINI:ES1!" loses its prefix, then the mark, then the digit, leaving "ES".
    if (is_continuous_symbol(text)) {
        if (auto colon = text.rfind(':'); colon != std::string::npos) text.erase(0, colon + 1);
        while (!text.empty() && text.back() == '!') text.pop_back();
        while (!text.empty() && is_digit(text.back())) text.pop_back();
    }
    // "ES 03-25" becomes "ES" and "ESZ5.CME" becomes "ESZ5".
    if (auto cut = text.find_first_of(" .:"); cut != std::string::npos) text.resize(cut);
    std::size_t digits = 0;
    while (digits < text.size() && is_digit(text[text.size() - 1 - digits])) ++digits;
    // Drops the century so the month and year can be stripped: "ESZ2025" becomes "ESZ25", then
    // "ES".
    if (digits == 4) text.erase(text.size() - 4, 2);
    return strip_month_and_year(text);
}

const FuturesSpec* futures_spec(std::string_view symbol) {
    std::string root = symbol_root(symbol);
    std::string_view bare = drop_leading_slashes(trim_view(symbol));
    // A bare "BTC" gives no contract, while "BTCH5" differs from its root and is looked up.
    if (eq_ignore_ascii_case(bare, root) && !is_continuous_symbol(bare) && root.size() == 3 && one_of(root, CRYPTO_ROOTS))
        return nullptr;
    return table_row(root);
}

std::optional<std::string_view> instrument_unit(std::string_view symbol) {
    std::string u = ascii_upper(trim_view(symbol));
    // Tested before the contract rules, so a pair written with a space is a lot whatever the
    // futures table holds.
    if (is_currency_pair(u)) return "lot";
    if ((u.find(' ') != std::string::npos || is_continuous_symbol(u)) && futures_spec(u)) return "contract";
    // A month and year ending is enough here; the root need not be in the table.
    if (strip_month_and_year(u) != u) return "contract";
    if (table_row(u)) {
        if (one_of(std::string_view(u), CRYPTO_ROOTS)) return std::nullopt;
        return "contract";
    }
    return std::nullopt;
}

std::string position_symbol_key(std::string_view symbol) {
    std::string_view trimmed = trim_view(symbol);
    // Contract months share one key: "ESZ5" and "ESH6" both give "ES". Other symbols keep their
    // spelling, including case.
    if (instrument_unit(trimmed) == std::optional<std::string_view>("contract")) return symbol_root(trimmed);
    return std::string(trimmed);
}

std::optional<double> commission_rate_for_symbol(const AccountCosts& costs, std::string_view symbol) {
    if (instrument_unit(symbol) == std::optional<std::string_view>("contract")) {
        // A rate for the root goes before the account's general rate, which also serves as the
        // fallback.
        if (auto it = costs.per_root.find(symbol_root(symbol)); it != costs.per_root.end()) return it->second;
    }
    return costs.per_contract;
}

AccountCosts resolve_commission_rates(const AccountCosts& account_costs, const CommissionRates& rates) {
    AccountCosts resolved = account_costs;
    if (rates.default_rate) resolved.per_contract = rates.default_rate;
    // std::map walks its keys in ascending byte order, so the key that sorts last wins a shared root.
    for (const auto& [key, rate] : rates.per_root) resolved.per_root[symbol_root(key)] = rate;
    resolved.skipped = false;
    return resolved;
}

}  // namespace quillmark
