// The account, cost and account-rule commands.
#include "commands/commands.h"
#include "glue.h"

namespace quillmark::desktop::commands {

// create_account: name (text), startingBalance (number?)
void create_account(CommandRequest req) { not_available(std::move(req), text("name"), opt_number("startingBalance")); }
// delete_account: accountId (text)
void delete_account(CommandRequest req) { not_available(std::move(req), text("accountId")); }
// save_account_settings: accountId (text), startingBalance (number?)
void save_account_settings(CommandRequest req) {
    not_available(std::move(req), text("accountId"), opt_number("startingBalance"));
}
// save_account_currency: accountId (text), currency (text)
void save_account_currency(CommandRequest req) {
    not_available(std::move(req), text("accountId"), text("currency"));
}
// save_account_costs: accountId (text), costs (AccountCosts)
void save_account_costs(CommandRequest req) {
    not_available(std::move(req), text("accountId"), record("costs", "AccountCosts"));
}
// recalculate_account_commissions: accountId (text)
void recalculate_account_commissions(CommandRequest req) { not_available(std::move(req), text("accountId")); }
// save_breakeven_rule: accountId (text?), rule (BreakevenRule?)
void save_breakeven_rule(CommandRequest req) {
    not_available(std::move(req), opt_text("accountId"), opt_record("rule", "BreakevenRule"));
}
// save_account_rule: accountId (text), kind (text), rule (Rule), applyAllHistory (boolean)
void save_account_rule(CommandRequest req) {
    not_available(std::move(req), text("accountId"), text("kind"), record("rule", "Rule"), boolean("applyAllHistory"));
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
    not_available(std::move(req), text("accountId"), text("timezone"));
}
// undo_reinterpret_times: no arguments
void undo_reinterpret_times(CommandRequest req) { not_available(std::move(req)); }

}  // namespace quillmark::desktop::commands
