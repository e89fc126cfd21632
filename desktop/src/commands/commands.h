/*
 * Gives each desktop command one entry point, all with the same signature: a CommandRequest goes
 * in by value and nothing is returned. Success and failure both travel back through the request,
 * and a reply may be sent after the handler has returned, since the slow import steps run as tasks
 * on a worker thread. Typically a handler moves the request into a run_ helper together with its
 * argument list and a lambda, and the lambda passes the decoded values to the quillmark core. Many
 * handlers share their name with the core function they call, so their bodies write quillmark:: to
 * reach it.
 */
#pragma once
// Every command handler, by the subsystem it serves. Each takes over the request and answers it once.
#include "command.h"

namespace quillmark::desktop::commands {

// settings.cpp
void get_user_settings(CommandRequest req);
// Null is a value that can be stored here, not a missing argument. The reply is {"success": true}
// once the store has succeeded.
void save_user_setting(CommandRequest req);
// app.cpp
void quit_app(CommandRequest req);
void show_data_folder(CommandRequest req);
void show_in_folder(CommandRequest req);
// appearance.cpp
void pick_backdrop_image(CommandRequest req);
// trades.cpp
void read_trades(CommandRequest req);
void edit_trade(CommandRequest req);
void bulk_edit_trades(CommandRequest req);
void delete_trades(CommandRequest req);
void duplicate_trades(CommandRequest req);
void add_manual_trade(CommandRequest req);
void review_trade(CommandRequest req);
void trade_summary(CommandRequest req);
void trade_risk(CommandRequest req);
void export_trades(CommandRequest req);
void export_trades_csv(CommandRequest req);
void add_trade_screenshot(CommandRequest req);
void list_trade_screenshots(CommandRequest req);
void read_trade_screenshot(CommandRequest req);
void update_trade_screenshot(CommandRequest req);
void delete_trade_screenshot(CommandRequest req);
// import.cpp
void import_read_file(CommandRequest req);
void import_fields(CommandRequest req);
// Has to come before import_commit: it builds the preview that the commit then names by previewId.
void import_preview(CommandRequest req);
// Takes the account, timezone and commission choices again beside the previewId, because they are
// passed as the commit's own options. A left-out skipPossible or skipCommissions counts as false.
void import_commit(CommandRequest req);
// Works on the data folder as well as the database, so it runs with the whole state and not with
// the connection alone.
void undo_import_batch(CommandRequest req);
void get_import_context(CommandRequest req);
// accounts.cpp
void create_account(CommandRequest req);
void delete_account(CommandRequest req);
void save_account_settings(CommandRequest req);
void save_account_currency(CommandRequest req);
void save_account_costs(CommandRequest req);
void recalculate_account_commissions(CommandRequest req);
void save_breakeven_rule(CommandRequest req);
void save_account_rule(CommandRequest req);
void save_account_rule_settings(CommandRequest req);
void read_account_rules(CommandRequest req);
void read_all_account_rule_status(CommandRequest req);
void reset_account_rules(CommandRequest req);
void reinterpret_account_times(CommandRequest req);
void undo_reinterpret_times(CommandRequest req);
// dashboard.cpp
void dashboard(CommandRequest req);
// strategies.cpp
void pick_insight(CommandRequest req);
void read_strategies(CommandRequest req);
void save_strategy(CommandRequest req);
void delete_strategy(CommandRequest req);
// journal.cpp
void read_journal(CommandRequest req);
void save_daily_journal(CommandRequest req);
void save_trade_journal(CommandRequest req);
void journal_session(CommandRequest req);
void journal_cards(CommandRequest req);
void journal_preview(CommandRequest req);
void quiz_summary(CommandRequest req);
void create_journal_tag(CommandRequest req);
void update_journal_tag(CommandRequest req);
void merge_journal_tags(CommandRequest req);
void delete_journal_tag(CommandRequest req);
// goals.cpp
void read_goals_status(CommandRequest req);
void read_goals_calendar(CommandRequest req);
void save_personal_goal(CommandRequest req);
void delete_personal_goal(CommandRequest req);
void reorder_personal_goals(CommandRequest req);
void set_goal_check(CommandRequest req);
// recaps.cpp
void list_recaps(CommandRequest req);
void read_recap(CommandRequest req);
void save_recap(CommandRequest req);
void delete_recap(CommandRequest req);
void read_recap_card(CommandRequest req);
// Answers for several cards in one request, where read_recap_card takes a single period and key.
void read_recap_cards(CommandRequest req);
// showcase.cpp
void sync_xp(CommandRequest req);
void read_achievements(CommandRequest req);
void mark_achievements_seen(CommandRequest req);
void read_showcase(CommandRequest req);
void add_to_showcase(CommandRequest req);
void add_day_to_showcase(CommandRequest req);
// A left-out pinned, note or settings reaches the core as none, which is distinct from false or an
// empty note.
void update_showcase_card(CommandRequest req);
void remove_showcase_card(CommandRequest req);
void export_image(CommandRequest req);
// backup.cpp
void export_backup(CommandRequest req);
void stage_backup(CommandRequest req);
void apply_backup(CommandRequest req);
void discard_backup(CommandRequest req);
void show_backup_folder(CommandRequest req);
void reset_workspace(CommandRequest req);
// updates.cpp
void app_version(CommandRequest req);
void check_update(CommandRequest req);
void install_update(CommandRequest req);
void open_feedback(CommandRequest req);
void send_feedback(CommandRequest req);

}  // namespace quillmark::desktop::commands
