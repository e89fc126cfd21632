#pragma once
// Account look-ups that many features share: one query each, ordered by account id (byte order).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quillmark/db.h"
#include "quillmark/json.h"

namespace quillmark {

// The account stored first, as {id, name, broker, fileTimezone, dateKind, numberFormat,
// defaultCurrency, commissions, symbolMappings, columnMapping, created}; none without accounts.
Result<std::optional<Json>> read_first_account(Database& db);
Result<std::map<std::string, std::string>> read_account_names(Database& db);
Result<std::map<std::string, double>> read_account_balances(Database& db);
Result<std::map<std::string, std::string>> read_account_currencies(Database& db);
Result<std::map<std::string, std::string>> read_account_timezones(Database& db);
// Every account id of accounts and trades (a trade without an account gives ""), ascending.
Result<std::vector<std::string>> list_account_ids(Database& db);

}  // namespace quillmark
