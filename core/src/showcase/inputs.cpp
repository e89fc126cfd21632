// Everything the achievement rules, the showcase and the recap card read, loaded once per command.
#include "quillmark/accounts.h"
#include "quillmark/held_trades.h"
#include "quillmark/rules.h"
#include "quillmark/settings.h"
#include "quillmark/showcase.h"

namespace quillmark {

Result<ShowcaseInputs> load_showcase_inputs(Database& db, NaiveDateTime now, HeldTrades* held) {
    ShowcaseInputs inputs;
    if (held) {
        // A copy of the held trades costs a fraction of reading them again.
        QM_TRY_ASSIGN(read, held->read(db));
        inputs.settings = read->settings;
        QM_TRY_ASSIGN(goals, load_goal_inputs(db, inputs.settings, now, read->read.trades));
        inputs.goals = std::move(goals);
    } else {
        QM_TRY_ASSIGN(settings, load_settings(db));
        inputs.settings = std::move(settings);
        QM_TRY_ASSIGN(goals, load_goal_inputs(db, inputs.settings, now));
        inputs.goals = std::move(goals);
    }
    QM_TRY_ASSIGN(strategies, load_strategies(db));
    inputs.strategies = std::move(strategies);
    QM_TRY_ASSIGN(rules, load_all_account_rules(db, inputs.goals.trades));
    inputs.rule_breaks = rule_breaking_trades(inputs.goals.trades, rules, inputs.settings, now);
    QM_TRY_ASSIGN(balances, read_account_balances(db));
    inputs.balances = std::move(balances);
    QM_TRY_ASSIGN(cards, list_showcase_cards(db));
    inputs.cards = std::move(cards);
    QM_TRY_ASSIGN(screenshots, db.query_int("SELECT COUNT(*) FROM trade_screenshots", {}));
    inputs.screenshot_count = screenshots.value_or(0);
    return inputs;
}

}  // namespace quillmark
