// The command that changes the default breakeven rule or one account's own rule.
#include "quillmark/accounts.h"
#include "quillmark/settings.h"
#include "quillmark/text.h"

namespace quillmark {

Result<Json> save_breakeven_rule(Database& db, std::optional<std::string> account_id,
                                 std::optional<BreakevenRule> rule) {
    if (account_id) QM_TRY(check_account_id(db, *account_id));
    if (rule) {
        if (auto problem = breakeven_rule_problem(*rule)) return validation_error(*problem);
    }
    QM_TRY_ASSIGN(settings, load_settings(db));
    BreakevenSettings breakeven = load_breakeven_settings(settings);

    std::string id = account_id ? trim_unicode(*account_id) : std::string();
    // A missing id, a blank one and "all" each address the default rule; without a rule given, it
    // returns to a default-constructed BreakevenRule.
    if (id.empty() || id == "all") {
        breakeven.default_rule = rule.value_or(BreakevenRule{});
    } else if (rule) {
        breakeven.accounts.insert_or_assign(id, *rule);
    } else {
        // Clearing removes the account's own entry; nothing happens when it has none.
        breakeven.accounts.erase(id);
    }
    // All rules are written back together, so those loaded above for other accounts are kept.
    Json stored = serialize_breakeven_settings(breakeven);
    QM_TRY(store_setting(db, "breakeven", stored));
    return Json{{"success", true}, {"breakeven", stored}};
}

}  // namespace quillmark
