/*
 * Resolves the currency a trade is counted in, falling back to USD, and finds whether a set of
 * trades agrees on one.
 */
#include "quillmark/currencies.h"

namespace quillmark {

std::string trade_currency(const Trade& trade, const AccountCurrencies& currencies) {
    auto found = currencies.find(trade.account);
    return found == currencies.end() || found->second.empty() ? std::string("USD") : found->second;
}

Json shared_currency(const std::vector<const Trade*>& trades, const AccountCurrencies& currencies) {
    std::string shared;
    for (const Trade* trade : trades) {
        std::string code = trade_currency(*trade, currencies);
        if (shared.empty()) shared = std::move(code);
        else if (code != shared) return nullptr;
    }
    // With no trades this is an empty string; null is kept for disagreement.
    return shared;
}

}  // namespace quillmark
