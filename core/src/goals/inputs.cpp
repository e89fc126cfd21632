/*
 * Gathers everything goal evaluation needs into one GoalInputs. The overloads differ in where
 * settings and trades come from, and all end in the one that takes a ready list of trades and
 * reads the rest from the database.
 */
#include "quillmark/accounts.h"
#include "quillmark/goals.h"
#include "quillmark/held_trades.h"
#include "quillmark/settings.h"
#include "quillmark/trades.h"

namespace quillmark {

// With held trades, the settings come from the same read as the trades, so the two match; a null
// pointer means both are loaded from the database.
Result<GoalInputs> load_goal_inputs(Database& db, NaiveDateTime now, HeldTrades* held) {
    if (held) {
        // A copy of the held trades costs a fraction of reading them again.
        QM_TRY_ASSIGN(read, held->read(db));
        return load_goal_inputs(db, read->settings, now, read->read.trades);
    }
    QM_TRY_ASSIGN(settings, load_settings(db));
    return load_goal_inputs(db, settings, now);
}

Result<GoalInputs> load_goal_inputs(Database& db, const Json& settings, NaiveDateTime now, std::vector<Trade> trades) {
    GoalInputs inputs;
    inputs.trades = std::move(trades);
    QM_TRY_ASSIGN(goals, read_personal_goals(db));
    inputs.goal_list = std::move(goals);
    QM_TRY_ASSIGN(recaps, read_recaps_with_legacy_days(db));
    inputs.recap_list = std::move(recaps);
    QM_TRY_ASSIGN(checks, read_goal_checks(db));
    inputs.checks = std::move(checks);
    QM_TRY_ASSIGN(labels, mistake_labels(db));
    inputs.mistake_tag_labels = std::move(labels);
    QM_TRY_ASSIGN(currencies, read_account_currencies(db));
    inputs.account_currencies = std::move(currencies);
    inputs.daily_goals_weekends = read_daily_goals_weekends(settings);
    // Today is the trading date, which depends on the configured start of the trading day, so it
    // can differ from the calendar date of now.
    inputs.today = trading_date(now, read_trading_day_start(settings));
    return inputs;
}

Result<GoalInputs> load_goal_inputs(Database& db, const Json& settings, NaiveDateTime now) {
    QM_TRY_ASSIGN(trades, load_trades(db, settings));
    return load_goal_inputs(db, settings, now, std::move(trades));
}

// The date limits narrow the trades alone; goals, recaps and checks are still read in full.
Result<GoalInputs> load_goal_inputs_of_days(Database& db, const Json& settings, NaiveDateTime now, NaiveDate first,
                                            NaiveDate last) {
    QM_TRY_ASSIGN(trades, load_trades_of_days(db, settings, first, last));
    return load_goal_inputs(db, settings, now, std::move(trades));
}

}  // namespace quillmark
