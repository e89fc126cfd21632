#include "router.h"

#include <array>

#include <fmt/format.h>

#include "commands/commands.h"
#include "quillmark/json.h"

namespace quillmark::desktop {

namespace {

#define COMMAND(name) CommandEntry{#name, commands::name}

constexpr std::array COMMANDS{
    COMMAND(get_user_settings),
    COMMAND(save_user_setting),
    COMMAND(quit_app),
    COMMAND(show_data_folder),
    COMMAND(show_in_folder),
    COMMAND(pick_backdrop_image),
    COMMAND(read_trades),
    COMMAND(edit_trade),
    COMMAND(bulk_edit_trades),
    COMMAND(delete_trades),
    COMMAND(duplicate_trades),
    COMMAND(add_manual_trade),
    COMMAND(review_trade),
    COMMAND(trade_summary),
    COMMAND(trade_risk),
    COMMAND(export_trades),
    COMMAND(export_trades_csv),
    COMMAND(add_trade_screenshot),
    COMMAND(list_trade_screenshots),
    COMMAND(read_trade_screenshot),
    COMMAND(update_trade_screenshot),
    COMMAND(delete_trade_screenshot),
    COMMAND(import_read_file),
    COMMAND(import_fields),
    COMMAND(import_preview),
    COMMAND(import_commit),
    COMMAND(undo_import_batch),
    COMMAND(get_import_context),
    COMMAND(create_account),
    COMMAND(delete_account),
    COMMAND(save_account_settings),
    COMMAND(save_account_currency),
    COMMAND(save_account_costs),
    COMMAND(recalculate_account_commissions),
    COMMAND(save_breakeven_rule),
    COMMAND(save_account_rule),
    COMMAND(save_account_rule_settings),
    COMMAND(read_account_rules),
    COMMAND(read_all_account_rule_status),
    COMMAND(reset_account_rules),
    COMMAND(reinterpret_account_times),
    COMMAND(undo_reinterpret_times),
    COMMAND(dashboard),
    COMMAND(pick_insight),
    COMMAND(read_strategies),
    COMMAND(save_strategy),
    COMMAND(delete_strategy),
    COMMAND(read_journal),
    COMMAND(save_daily_journal),
    COMMAND(save_trade_journal),
    COMMAND(journal_session),
    COMMAND(journal_cards),
    COMMAND(journal_preview),
    COMMAND(quiz_summary),
    COMMAND(create_journal_tag),
    COMMAND(update_journal_tag),
    COMMAND(merge_journal_tags),
    COMMAND(delete_journal_tag),
    COMMAND(read_goals_status),
    COMMAND(read_goals_calendar),
    COMMAND(save_personal_goal),
    COMMAND(delete_personal_goal),
    COMMAND(reorder_personal_goals),
    COMMAND(set_goal_check),
    COMMAND(list_recaps),
    COMMAND(read_recap),
    COMMAND(save_recap),
    COMMAND(delete_recap),
    COMMAND(read_recap_card),
    COMMAND(read_recap_cards),
    COMMAND(sync_xp),
    COMMAND(read_achievements),
    COMMAND(mark_achievements_seen),
    COMMAND(read_showcase),
    COMMAND(add_to_showcase),
    COMMAND(add_day_to_showcase),
    COMMAND(update_showcase_card),
    COMMAND(remove_showcase_card),
    COMMAND(export_image),
    COMMAND(export_backup),
    COMMAND(stage_backup),
    COMMAND(apply_backup),
    COMMAND(discard_backup),
    COMMAND(show_backup_folder),
    COMMAND(reset_workspace),
    COMMAND(app_version),
    COMMAND(check_update),
    COMMAND(install_update),
    COMMAND(open_feedback),
    COMMAND(send_feedback),
};

#undef COMMAND

}  // namespace

std::span<const CommandEntry> command_table() { return COMMANDS; }

bool route_command(CommandRequest req) {
    const std::string_view name = req.name;
    // Equal length first, then the whole name: matching is exact, never by prefix or case.
    for (const auto& entry : COMMANDS) {
        if (entry.name.size() == name.size() && entry.name == name) {
            entry.handler(std::move(req));
            return true;
        }
    }
    // Released unanswered: the transport answers for it.
    req.responder = Responder();
    return false;
}

bool invoke_handler(CommandRequest req) { return route_command(std::move(req)); }

std::string command_not_found(std::string_view name) { return fmt::format("Command {} not found", shortened_text(name)); }

}  // namespace quillmark::desktop
