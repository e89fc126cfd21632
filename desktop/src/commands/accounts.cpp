// The account, cost and account-rule commands.
#include "commands/commands.h"
#include "commands/records.h"
#include "glue.h"
#include "quillmark/account_costs.h"
#include "quillmark/accounts.h"
#include "quillmark/breakeven.h"
#include "quillmark/instruments.h"
#include "quillmark/screenshots.h"
#include "quillmark/timezones.h"

namespace quillmark::desktop::commands {

// create_account: name (text), startingBalance (number?)
void create_account(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("name"), opt_number("startingBalance"));
    if (!args) return req.fail(args.error());
    auto& [name, balance] = *args;
    with_database(req, **state, [&](Database& db) { return quillmark::create_account(db, name, balance); });
}
// delete_account: accountId (text)
void delete_account(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("accountId"));
    if (!args) return req.fail(args.error());
    with_state(req, **state, [&](AppState::Guarded& g) {
        return quillmark::delete_account(g.conn, screenshots_dir(g.data_dir), std::get<0>(*args));
    });
}
// save_account_settings: accountId (text), startingBalance (number?)
void save_account_settings(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("accountId"), opt_number("startingBalance"));
    if (!args) return req.fail(args.error());
    auto& [account_id, balance] = *args;
    with_database(req, **state, [&](Database& db) { return quillmark::save_account_settings(db, account_id, balance); });
}
// save_account_currency: accountId (text), currency (text)
void save_account_currency(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("accountId"), text("currency"));
    if (!args) return req.fail(args.error());
    auto& [account_id, currency] = *args;
    with_database(req, **state, [&](Database& db) { return quillmark::save_account_currency(db, account_id, currency); });
}
// save_account_costs: accountId (text), costs (AccountCosts)
void save_account_costs(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("accountId"), record("costs", "AccountCosts"));
    if (!args) return req.fail(args.error());
    auto costs = decode_account_costs(std::get<1>(*args).fields);
    if (!costs) return req.fail(invalid_args(req.name, "costs", costs.error().message()));
    with_database(req, **state, [&](Database& db) {
        return quillmark::save_account_costs(db, std::get<0>(*args), *costs);
    });
}
// recalculate_account_commissions: accountId (text)
void recalculate_account_commissions(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("accountId"));
    if (!args) return req.fail(args.error());
    with_database(req, **state, [&](Database& db) {
        return quillmark::recalculate_account_commissions(db, std::get<0>(*args), commission_rate_for_symbol);
    });
}
// save_breakeven_rule: accountId (text?), rule (BreakevenRule?)
void save_breakeven_rule(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, opt_text("accountId"), opt_record("rule", "BreakevenRule"));
    if (!args) return req.fail(args.error());
    auto& [account_id, given] = *args;
    std::optional<BreakevenRule> rule;
    if (given) {
        auto decoded = decode_breakeven_rule(given->fields);
        if (!decoded) return req.fail(invalid_args(req.name, "rule", decoded.error().message()));
        rule = std::move(*decoded);
    }
    with_database(req, **state, [&](Database& db) { return quillmark::save_breakeven_rule(db, account_id, rule); });
}
// save_account_rule: accountId (text), kind (text), rule (Rule), applyAllHistory (boolean)
void save_account_rule(CommandRequest req) {
    not_available(std::move(req), text("accountId"), text("kind"), Arg<Rule>{"rule"}, boolean("applyAllHistory"));
}
// save_account_rule_settings: accountId (text), tradingDayStart (text), stage (text)
void save_account_rule_settings(CommandRequest req) {
    not_available(std::move(req), text("accountId"), text("tradingDayStart"), text("stage"));
}
// read_account_rules: accountId (text)
void read_account_rules(CommandRequest req) { not_available(std::move(req), text("accountId")); }
// read_all_account_rule_status: no arguments
void read_all_account_rule_status(CommandRequest req) { not_available(std::move(req)); }
// reset_account_rules: accountId (text), undo (boolean)
void reset_account_rules(CommandRequest req) { not_available(std::move(req), text("accountId"), boolean("undo")); }
// reinterpret_account_times: accountId (text), timezone (text)
void reinterpret_account_times(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("accountId"), text("timezone"));
    if (!args) return req.fail(args.error());
    auto& [account_id, zone] = *args;
    with_database(req, **state, [&](Database& db) { return quillmark::reinterpret_account_times(db, account_id, zone); });
}
// undo_reinterpret_times: no arguments
void undo_reinterpret_times(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    with_database(req, **state, [](Database& db) { return quillmark::undo_reinterpret_times(db); });
}

}  // namespace quillmark::desktop::commands
