// The account, cost and account-rule commands.
#include "commands/commands.h"
#include "commands/records.h"
#include "handler_helpers.h"
#include "quillmark/account_costs.h"
#include "quillmark/accounts.h"
#include "quillmark/breakeven.h"
#include "quillmark/instruments.h"
#include "quillmark/rules.h"
#include "quillmark/screenshots.h"
#include "quillmark/timezones.h"

namespace quillmark::desktop::commands {

// create_account: name (text), startingBalance (number?)
void create_account(CommandRequest req) {
    // The request holds a move-only responder, so it is handed over whole and must not be used
    // here afterwards. The argument specs after the lambda match its parameters by position,
    // following the database.
    run_with_database(std::move(req), [](Database& db, const std::string& name, const std::optional<double>& balance) {
        // The prefix picks the core function rather than this handler of the same name.
        return quillmark::create_account(db, name, balance);
    }, text("name"), opt_number("startingBalance"));
}
// delete_account: accountId (text)
void delete_account(CommandRequest req) {
    // Takes the guarded state instead of the database alone, because the deletion also needs the
    // screenshots folder, which is derived from the data directory.
    run_with_state(std::move(req), [](AppState::Guarded& g, const std::string& account_id) {
        return quillmark::delete_account(g.conn, screenshots_dir(g.data_dir), account_id);
    }, text("accountId"));
}
// save_account_settings: accountId (text), startingBalance (number?)
void save_account_settings(CommandRequest req) {
    run_with_database(std::move(req), [](Database& db, const std::string& account_id,
                                         const std::optional<double>& balance) {
        // The balance stays optional all the way, so the core can tell a missing balance from a
        // balance of 0.
        return quillmark::save_account_settings(db, account_id, balance);
    }, text("accountId"), opt_number("startingBalance"));
}
// save_account_currency: accountId (text), currency (text)
void save_account_currency(CommandRequest req) {
    // Both arguments are text, so swapping the two specs would still compile and pass the currency
    // as the account id.
    run_with_database(std::move(req), [](Database& db, const std::string& account_id, const std::string& currency) {
        return quillmark::save_account_currency(db, account_id, currency);
    }, text("accountId"), text("currency"));
}
// save_account_costs: accountId (text), costs (AccountCosts)
void save_account_costs(CommandRequest req) {
    run_with_database(std::move(req), [](Database& db, const std::string& account_id, const AccountCosts& costs) {
        // The first string is the member read from the body, the second the type's name.
        return quillmark::save_account_costs(db, account_id, costs);
    }, text("accountId"), Arg<AccountCosts>{"costs", "AccountCosts"});
}
// recalculate_account_commissions: accountId (text)
void recalculate_account_commissions(CommandRequest req) {
    run_with_database(std::move(req), [](Database& db, const std::string& account_id) {
        // The rate lookup is passed along, not called here, so the core can ask it for a rate per
        // symbol while it recalculates.
        return quillmark::recalculate_account_commissions(db, account_id, commission_rate_for_symbol);
    }, text("accountId"));
}
// save_breakeven_rule: accountId (text?), rule (BreakevenRule?)
void save_breakeven_rule(CommandRequest req) {
    run_with_database(std::move(req), [](Database& db, const std::optional<std::string>& account_id,
                                         const std::optional<BreakevenRule>& rule) {
        // A missing account id arrives as an empty optional, not as empty text, and the rule can
        // be missing independently of it; the core receives both cases as they are.
        return quillmark::save_breakeven_rule(db, account_id, rule);
    }, opt_text("accountId"), Arg<std::optional<BreakevenRule>>{"rule", "BreakevenRule"});
}
// save_account_rule: accountId (text), kind (text), rule (Rule?; absent or null removes the kind),
// applyAllHistory (boolean)
void save_account_rule(CommandRequest req) {
    run_with_database(std::move(req), [](Database& db, const std::string& account_id, const std::string& kind,
                                         const std::optional<Rule>& rule, bool apply_all_history) {
        // The kind travels apart from the rule because a removal has no rule to take it from. The
        // clock is read inside the lambda, so the time is that of the work itself and not of the
        // request's arrival.
        return quillmark::save_account_rule(db, account_id, kind, rule, apply_all_history, local_now());
    }, text("accountId"), text("kind"), Arg<std::optional<Rule>>{"rule", "Rule"}, boolean("applyAllHistory"));
}
// save_account_rule_settings: accountId (text), tradingDayStart (text), stage (text)
void save_account_rule_settings(CommandRequest req) {
    // Three texts in a row: the order of the specs below is all that keeps the account id, day
    // start and stage apart.
    run_with_database(std::move(req), [](Database& db, const std::string& account_id, const std::string& start,
                                         const std::string& stage) {
        return quillmark::save_account_rule_settings(db, account_id, start, stage);
    }, text("accountId"), text("tradingDayStart"), text("stage"));
}
// read_account_rules: accountId (text)
void read_account_rules(CommandRequest req) {
    run_reading_state(std::move(req), [](AppState::Guarded& guarded, const std::string& account_id) {
        // The connection and the held trades come from the same guarded state. The trades are
        // passed by address, not copied, so the pointer should not be kept beyond this call.
        return account_rule_status_now(guarded.conn, account_id, &held_trades(guarded));
    }, text("accountId"));
}
// read_all_account_rule_status: no arguments
void read_all_account_rule_status(CommandRequest req) {
    // With no arguments to decode, the lambda takes the state alone and no specs follow it.
    run_reading_state(std::move(req), [](AppState::Guarded& guarded) {
        return quillmark::read_all_account_rule_status(guarded.conn, &held_trades(guarded));
    });
}
// reset_account_rules: accountId (text), undo (boolean)
void reset_account_rules(CommandRequest req) {
    run_with_database(std::move(req), [](Database& db, const std::string& account_id, bool undo) {
        // One command serves both directions: `undo` is passed through for the core to choose
        // between resetting and taking a reset back, and the current time goes along in either
        // case.
        return quillmark::reset_account_rules(db, account_id, undo, local_now());
    }, text("accountId"), boolean("undo"));
}
// reinterpret_account_times: accountId (text), timezone (text)
void reinterpret_account_times(CommandRequest req) {
    // The account id comes first and the zone second, both plain text, so the specs must keep this
    // order.
    run_with_database(std::move(req), [](Database& db, const std::string& account_id, const std::string& zone) {
        return quillmark::reinterpret_account_times(db, account_id, zone);
    }, text("accountId"), text("timezone"));
}
// undo_reinterpret_times: no arguments
void undo_reinterpret_times(CommandRequest req) {
    // No account is named, so which reinterpretation to take back has to be worked out from the
    // database alone.
    run_with_database(std::move(req), [](Database& db) { return quillmark::undo_reinterpret_times(db); });
}

}  // namespace quillmark::desktop::commands
