#pragma once
// Trading accounts: the account row, its creation and removal, starting balances and currencies,
// and the look-ups that many features share (one query each, ordered by account id in byte order).
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/breakeven.h"
#include "quillmark/db.h"
#include "quillmark/json.h"

namespace quillmark {

// The account stored first, as {id, name, broker, fileTimezone, dateKind, numberFormat,
// defaultCurrency, commissions, symbolMappings, columnMapping, created}; none without accounts.
// NULL text columns read as "", JSON columns that are NULL or not JSON read as null.
Result<std::optional<Json>> read_first_account(Database& db);
Result<std::map<std::string, std::string>> read_account_names(Database& db);
Result<std::map<std::string, double>> read_account_balances(Database& db);
Result<std::map<std::string, std::string>> read_account_currencies(Database& db);
Result<std::map<std::string, std::string>> read_account_timezones(Database& db);
// Every account id of accounts and trades (a trade without an account gives ""), ascending.
Result<std::vector<std::string>> list_account_ids(Database& db);

// Writes one whole account row from a partial account object; fields it lacks come from the first
// stored account, else the defaults. Answers the account id.
Result<std::string> upsert_account(Database& db, const Json& patch);
// "Account N" with the smallest N whose lower-cased name no stored account has.
Result<std::string> default_account_name(Database& db);
// True when the id has an account row or at least one trade carries it.
Result<bool> account_exists(Database& db, std::string_view account_id);
// A currency code as stored: three letters A-Z in upper case, or the sentence asking for one.
Result<std::string> currency_code(std::string_view text);
// True for a UUID in any standard text form (plain, hyphenated, braced, urn:uuid:).
bool is_uuid_text(std::string_view text);
// The name given to the row of an account known only through trades: the default name for a
// UUID id, else "".
Result<std::string> implicit_account_name(Database& db, std::string_view account_id);
// Creates a named account with an optional starting balance; answers the new id.
Result<std::string> create_account_record(Database& db, std::string_view name,
                                          std::optional<double> starting_balance);
// The stored currency code after trimming and upper-casing; creates the row of a trade-only account.
Result<std::string> save_account_currency_record(Database& db, std::string_view account_id,
                                                 std::string_view currency);

// No new account id is longer. The first journals took ids of any length, so a longer id the journal
// holds is taken like any other; a longer one it does not hold is refused before any work.
inline constexpr std::size_t MAX_ACCOUNT_ID_BYTES = 200;
// True for an id of at most MAX_ACCOUNT_ID_BYTES and for any id the journal holds (account_exists).
Result<bool> is_acceptable_account_id(Database& db, std::string_view account_id);
// is_acceptable_account_id, or "Invalid account".
Status check_account_id(Database& db, std::string_view account_id);

// Page commands; each answers its exact reply.
// {success, accountId}
Result<Json> create_account(Database& db, std::string_view name, std::optional<double> starting_balance);
// {success, deletedTrades}; screenshot files are removed from `screenshots_dir` after the commit.
Result<Json> delete_account(Database& db, const std::filesystem::path& screenshots_dir,
                            std::string_view account_id);
// {success, accountId, startingBalance}; no balance removes it.
Result<Json> save_account_settings(Database& db, std::string_view account_id,
                                   std::optional<double> starting_balance);
// {success, accountId, currency}
Result<Json> save_account_currency(Database& db, std::string_view account_id, std::string_view currency);
// {success, breakeven}: sets the default rule (no id, "", "all") or one account's rule; no rule
// resets the default or removes the account's own rule.
Result<Json> save_breakeven_rule(Database& db, std::optional<std::string> account_id,
                                 std::optional<BreakevenRule> rule);

}  // namespace quillmark
