// Account rule status replies: the inputs of every account read at once, one account's report loaded
// from the database, and the report of every account over one load of the trades.
#include <map>
#include <set>

#include "quillmark/settings.h"
#include "quillmark/accounts.h"
#include "quillmark/held_trades.h"
#include "quillmark/rules.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

Result<AccountRuleInputs> read_account_rule_inputs(Database& db, const std::map<std::string, double>& balances,
                                                   std::string_view account_id) {
    AccountRuleInputs inputs;
    if (auto balance = balances.find(std::string(account_id)); balance != balances.end()) {
        inputs.starting_balance = balance->second;
    }
    QM_TRY_ASSIGN(settings, read_account_rule_settings(db, account_id));
    QM_TRY_ASSIGN(versions, read_account_rule_versions(db, account_id));
    inputs.settings = std::move(settings);
    inputs.versions = std::move(versions);
    return inputs;
}

// Accounts known only through their trades, and accounts with an empty name, show their id.
Json with_account_name(Json report, const std::map<std::string, std::string>& names, std::string_view account_id) {
    auto name = names.find(std::string(account_id));
    report["accountName"] = name != names.end() && !name->second.empty() ? name->second : std::string(account_id);
    return report;
}

}  // namespace

Result<AllAccountRules> load_all_account_rules(Database& db, std::span<const Trade> trades) {
    QM_TRY_ASSIGN(balances, read_account_balances(db));
    QM_TRY_ASSIGN(names, read_account_names(db));
    std::set<std::string> ids;
    for (const auto& [id, name] : names) ids.insert(id);
    for (const Trade& trade : trades) ids.insert(trade.account);
    AllAccountRules all;
    for (const auto& id : ids) {
        QM_TRY_ASSIGN(inputs, read_account_rule_inputs(db, balances, id));
        all.emplace_hint(all.end(), id, std::move(inputs));
    }
    return all;
}

Result<Json> account_rule_status(Database& db, std::string_view account_id, NaiveDateTime now, HeldTrades* held) {
    QM_TRY_ASSIGN(read, read_every_trade(db, held));
    const std::vector<Trade>& trades = read->read.trades;
    QM_TRY_ASSIGN(balances, read_account_balances(db));
    QM_TRY_ASSIGN(inputs, read_account_rule_inputs(db, balances, account_id));
    Json report = evaluate_account_rules(account_id, trades, inputs, now);
    QM_TRY_ASSIGN(names, read_account_names(db));
    return with_account_name(std::move(report), names, account_id);
}

Result<Json> account_rule_status_now(Database& db, std::string_view account_id, HeldTrades* held) {
    QM_TRY(check_account_id(db, account_id));
    return account_rule_status(db, account_id, local_now(), held);
}

Result<Json> read_all_account_rule_status(Database& db, HeldTrades* held) {
    QM_TRY_ASSIGN(read, read_every_trade(db, held));
    const std::vector<Trade>& trades = read->read.trades;
    // The account ids come from the accounts and the trades in hand, not a second pass over the table.
    QM_TRY_ASSIGN(all, load_all_account_rules(db, trades));
    QM_TRY_ASSIGN(names, read_account_names(db));
    Json reports = Json::array();
    for (const auto& [account_id, inputs] : all) {
        reports.push_back(with_account_name(evaluate_account_rules(account_id, trades, inputs, local_now()), names,
                                            account_id));
    }
    return reports;
}

}  // namespace quillmark
