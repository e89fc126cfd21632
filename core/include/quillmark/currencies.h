#pragma once
// The currency each money figure shows in. Amounts are never converted: a trade's amounts are in its
// account's currency, and a figure that adds up trades takes their one currency, or none when they mix.
#include <map>
#include <string>
#include <vector>

#include "quillmark/json.h"
#include "quillmark/trade.h"

namespace quillmark {

// Account id → currency code, for the accounts that name one (read_account_currencies).
using AccountCurrencies = std::map<std::string, std::string>;

// A trade's currency: its account's, "USD" when the account names none.
std::string trade_currency(const Trade& trade, const AccountCurrencies& currencies);
// The currency of a figure that adds up the trades: their one code; null when they mix; "" without trades.
Json shared_currency(const std::vector<const Trade*>& trades, const AccountCurrencies& currencies);

}  // namespace quillmark
