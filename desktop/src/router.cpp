#include "router.h"

#include <array>

#include <fmt/format.h>

#include "commands/commands.h"
#include "quillmark/json.h"

namespace quillmark::desktop {

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::string_view TOO_LARGE = "Request body too large";

// How much body each command takes, from what its arguments can hold.
// Ids, dates, keys, flags, numbers and small records: nothing anyone writes at length.
constexpr BodyLimit SHORT{MiB, TOO_LARGE};
// Text a person writes (notes, journal answers, recaps, feedback), free JSON settings and the page's
// stored preferences, lists of trades.
constexpr BodyLimit WRITTEN{16 * MiB, TOO_LARGE};
// An import file of at most 50 MiB in base64 (69,905,068 characters) beside its name and sheet.
constexpr BodyLimit IMPORT_FILE{69'905'068 + MiB, "The file is larger than the 50 MB import limit."};
// A file's text of at most 50 MiB as a JSON string, whose quotes and line ends are escaped.
constexpr BodyLimit IMPORT_TEXT{128 * MiB, "CSV exceeds the 50 MiB import limit"};
// An image of at most 15 MiB and its preview, as data texts.
constexpr BodyLimit SCREENSHOT{32 * MiB, "Screenshots can be up to 15 MB"};
// Export contents of at most 100 MiB as a JSON string: a CSV's escaped quotes may double them.
constexpr BodyLimit EXPORT_TEXT{256 * MiB, "The export is too large"};
// A PNG of at most 100 MiB as a base64 data URL.
constexpr BodyLimit EXPORT_IMAGE{140 * MiB, "The export is too large"};
// A backup file of at most 4 GiB, as raw bytes.
constexpr BodyLimit BACKUP_FILE{4 * 1024 * MiB, "The backup file is too large"};

#define COMMAND(name, body) CommandEntry{#name, commands::name, body}

constexpr std::array COMMANDS{
    COMMAND(get_user_settings, SHORT),
    COMMAND(save_user_setting, WRITTEN),
    COMMAND(quit_app, SHORT),
    COMMAND(show_data_folder, SHORT),
    COMMAND(show_in_folder, SHORT),
    COMMAND(pick_backdrop_image, SHORT),
    COMMAND(read_trades, SHORT),
    COMMAND(edit_trade, WRITTEN),
    COMMAND(bulk_edit_trades, WRITTEN),
    COMMAND(delete_trades, WRITTEN),
    COMMAND(duplicate_trades, SHORT),
    COMMAND(add_manual_trade, WRITTEN),
    COMMAND(review_trade, WRITTEN),
    COMMAND(trade_summary, WRITTEN),
    COMMAND(trade_risk, SHORT),
    COMMAND(export_trades, EXPORT_TEXT),
    COMMAND(export_trades_csv, SHORT),
    COMMAND(add_trade_screenshot, SCREENSHOT),
    COMMAND(list_trade_screenshots, SHORT),
    COMMAND(read_trade_screenshot, SHORT),
    COMMAND(update_trade_screenshot, SHORT),
    COMMAND(delete_trade_screenshot, SHORT),
    COMMAND(import_read_file, IMPORT_FILE),
    COMMAND(import_fields, SHORT),
    COMMAND(import_preview, IMPORT_TEXT),
    COMMAND(import_commit, SHORT),
    COMMAND(undo_import_batch, SHORT),
    COMMAND(get_import_context, SHORT),
    COMMAND(create_account, SHORT),
    COMMAND(delete_account, SHORT),
    COMMAND(save_account_settings, SHORT),
    COMMAND(save_account_currency, SHORT),
    COMMAND(save_account_costs, SHORT),
    COMMAND(recalculate_account_commissions, SHORT),
    COMMAND(save_breakeven_rule, SHORT),
    COMMAND(save_account_rule, SHORT),
    COMMAND(save_account_rule_settings, SHORT),
    COMMAND(read_account_rules, SHORT),
    COMMAND(read_all_account_rule_status, SHORT),
    COMMAND(reset_account_rules, SHORT),
    COMMAND(reinterpret_account_times, SHORT),
    COMMAND(undo_reinterpret_times, SHORT),
    COMMAND(dashboard, SHORT),
    COMMAND(pick_insight, SHORT),
    COMMAND(read_strategies, SHORT),
    COMMAND(save_strategy, WRITTEN),
    COMMAND(delete_strategy, SHORT),
    COMMAND(read_journal, SHORT),
    COMMAND(save_daily_journal, WRITTEN),
    COMMAND(save_trade_journal, WRITTEN),
    COMMAND(journal_session, SHORT),
    COMMAND(journal_cards, SHORT),
    COMMAND(journal_preview, WRITTEN),
    COMMAND(quiz_summary, WRITTEN),
    COMMAND(create_journal_tag, SHORT),
    COMMAND(update_journal_tag, SHORT),
    COMMAND(merge_journal_tags, SHORT),
    COMMAND(delete_journal_tag, SHORT),
    COMMAND(read_goals_status, SHORT),
    COMMAND(read_goals_calendar, SHORT),
    COMMAND(save_personal_goal, SHORT),
    COMMAND(delete_personal_goal, SHORT),
    COMMAND(reorder_personal_goals, SHORT),
    COMMAND(set_goal_check, SHORT),
    COMMAND(list_recaps, SHORT),
    COMMAND(read_recap, SHORT),
    COMMAND(save_recap, WRITTEN),
    COMMAND(delete_recap, SHORT),
    COMMAND(read_recap_card, SHORT),
    COMMAND(read_recap_cards, SHORT),
    COMMAND(sync_xp, SHORT),
    COMMAND(read_achievements, SHORT),
    COMMAND(mark_achievements_seen, SHORT),
    COMMAND(read_showcase, SHORT),
    COMMAND(add_to_showcase, WRITTEN),
    COMMAND(add_day_to_showcase, SHORT),
    COMMAND(update_showcase_card, WRITTEN),
    COMMAND(remove_showcase_card, SHORT),
    COMMAND(export_image, EXPORT_IMAGE),
    COMMAND(export_backup, WRITTEN),
    COMMAND(stage_backup, BACKUP_FILE),
    COMMAND(apply_backup, SHORT),
    COMMAND(discard_backup, SHORT),
    COMMAND(show_backup_folder, SHORT),
    COMMAND(reset_workspace, SHORT),
    COMMAND(app_version, SHORT),
    COMMAND(check_update, SHORT),
    COMMAND(install_update, SHORT),
    COMMAND(open_feedback, SHORT),
    COMMAND(send_feedback, WRITTEN),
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

std::optional<BodyLimit> body_limit(std::string_view name) {
    for (const auto& entry : COMMANDS)
        if (entry.name == name) return entry.body;
    return std::nullopt;
}

bool invoke_handler(CommandRequest req) { return route_command(std::move(req)); }

std::string command_not_found(std::string_view name) { return fmt::format("Command {} not found", shortened_text(name)); }

}  // namespace quillmark::desktop
