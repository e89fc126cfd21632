#pragma once
// Account rules at work: the day-by-day evaluation of an account's trades against its dated rules,
// the status reports built from it, and the commands that change an account's rules and settings.
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/account_rules.h"
#include "quillmark/dates.h"
#include "quillmark/db.h"
#include "quillmark/json.h"
#include "quillmark/trade.h"

namespace quillmark {

class HeldTrades;

// What one account's evaluation needs besides the trades and the moment.
struct AccountRuleInputs {
    std::optional<double> starting_balance;  // none without a balance row
    AccountRuleSettings settings;
    std::vector<RuleVersion> versions;  // as read: by effective date, then kind
};

// The rule inputs of every account (of table `accounts` and of the trades), by account id in byte order.
using AllAccountRules = std::map<std::string, AccountRuleInputs, std::less<>>;

// The rule of `kind` in force on the trading date `date` among versions sorted by effective date:
// the latest version dated on or before it. nullptr when there is none or it is a removal; the
// pointer refers into `sorted_versions`.
const Rule* rule_in_force(std::span<const RuleVersion> sorted_versions, std::string_view kind, std::string_view date);

// The account's rule report {accountId, status, rules, violations, versions, settings}, measured over
// the account's own trades among `trades` (as load_trades gives them) with `now` as the local moment.
// Pure: it reads no table and cannot fail; trades it cannot place are left out.
Json evaluate_account_rules(std::string_view account_id, std::span<const Trade> trades,
                            std::optional<double> starting_balance, const AccountRuleSettings& settings,
                            std::span<const RuleVersion> versions, NaiveDateTime now);
Json evaluate_account_rules(std::string_view account_id, std::span<const Trade> trades,
                            const AccountRuleInputs& inputs, NaiveDateTime now);

// Balances, settings and versions of every account, read once for a caller that holds every stored
// trade: the account ids come from those trades and the account table, so the trades are not read a
// second time.
Result<AllAccountRules> load_all_account_rules(Database& db, std::span<const Trade> trades);

// One account's report loaded from the database, with `accountName` (its name, else its id) appended.
// The trades are those `held` holds, when given.
Result<Json> account_rule_status(Database& db, std::string_view account_id, NaiveDateTime now, HeldTrades* held = nullptr);
// The same at the computer's current local time.
Result<Json> account_rule_status_now(Database& db, std::string_view account_id, HeldTrades* held = nullptr);

// Page commands; each answers its exact reply.
// read_all_account_rule_status: one report per account id in byte order; trades, balances and names
// are loaded once (the trades `held` holds, when given), and each account reads the clock when its turn comes.
Result<Json> read_all_account_rule_status(Database& db, HeldTrades* held = nullptr);
// save_account_rule: sets (rule given) or removes (none) one kind, from today's trading date or for the
// whole history; {success, rule: {kind, effectiveFrom, definition}}.
Result<Json> save_account_rule(Database& db, std::string_view account_id, std::string_view kind,
                               const std::optional<Rule>& rule, bool apply_all_history, NaiveDateTime now);
// save_account_rule_settings: {success, settings: {tradingDayStart, stage, resetFrom}}
Result<Json> save_account_rule_settings(Database& db, std::string_view account_id,
                                        std::string_view trading_day_start, std::string_view stage);
// reset_account_rules: counts the rules from today's trading date on (undo: from the start again) and
// answers the account's report at `now`.
Result<Json> reset_account_rules(Database& db, std::string_view account_id, bool undo, NaiveDateTime now);

}  // namespace quillmark
