#pragma once
// Backups of the whole workspace: the export archive, staging a chosen backup file, merging it into
// the live data or swapping it in, and resetting the workspace. Every step that moves the live
// database keeps a copy of what it replaces and survives being killed at any moment.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/db.h"
#include "quillmark/error.h"
#include "quillmark/json.h"

namespace quillmark {

inline constexpr const char* LIVE_DATABASE = "quillmark.sqlite3";
inline constexpr const char* STAGED_DATABASE = "quillmark.restoring.sqlite3";
inline constexpr const char* STAGED_SCREENSHOTS = "screenshots.restoring";
inline constexpr const char* BEFORE_RESTORE_DATABASE = "quillmark.before-restore.sqlite3";
inline constexpr const char* BEFORE_RESTORE_SCREENSHOTS = "screenshots.before-restore";
inline constexpr const char* BEFORE_RESET_DATABASE = "quillmark.before-reset.sqlite3";
inline constexpr const char* BEFORE_RESET_SCREENSHOTS = "screenshots.before-reset";
// The app's own folder for short-lived files (the database copy of an export); emptied at start-up.
inline constexpr const char* TEMPORARY_FOLDER = "temporary";

// A chosen backup, unpacked beside the live data between staging and import.
struct StagedRestore {
    std::filesystem::path database_path;
    std::filesystem::path screenshots_path;
    Json exported;  // the backup's `exported`, null when absent
    Json summary;   // counts of the staged database after its upgrade
    Json device;    // the page's device preferences, null when absent
};

class DashboardRowsAhead;
class DashboardRowsMemory;
class HeldTrades;

// What the backup commands work on together, all behind the application lock.
struct Workspace {
    std::filesystem::path data_dir;
    std::shared_ptr<StagedRestore> staged_restore;
    Database conn;
    // Set when the live data could not be put back after a failed swap: data commands answer this
    // sentence until the next start, which finishes the swap from its intent record.
    std::optional<std::string> halted;
    // The dashboard rows lately sent to the page (made on first use), so a refresh sends only the rows
    // that changed.
    std::shared_ptr<DashboardRowsMemory> dashboard_rows;
    // The rows part worked out beside the summary part just sent, for the rows request that follows it
    // (made on first use).
    std::shared_ptr<DashboardRowsAhead> dashboard_rows_ahead;
    // Every trade as last read by a command that reads them all, kept while the data stays at that
    // version (made on first use).
    std::shared_ptr<HeldTrades> held_trades;
};

enum class ImportMode { Keep, Overwrite, Replace };

// ---- counting and export ----

// The first column of the first row of a statement without parameters, as an integer.
Result<std::int64_t> query_count(Database& db, std::string_view sql);
// The eight counts of a backup's data, in their fixed order.
Result<Json> backup_summary(Database& db);
// Every distinct screenshot file name (images, then previews) the database refers to.
Result<std::vector<std::string>> list_screenshot_files(Database& db);
// Writes the archive to `target` (a free name in Downloads, created here and removed on failure):
// {"success": true, "path", "summary"}.
Result<Json> export_backup(Database& db, const std::filesystem::path& data_dir, const std::filesystem::path& target,
                           const Json& device);

// ---- staging ----

// The manifest's schema version, or the sentence of the first rule it breaks.
Result<std::int64_t> validate_backup_manifest(const Json& manifest);
// Checks and unpacks a backup file beside the live data and dry-runs the merge:
// {"exported", "summary", "merge"}. A refused file leaves nothing staged.
Result<Json> stage_backup(Workspace& ws, std::string_view file);
// Empties the slot and deletes the staged files (also those left without a slot).
Status discard_staged_restore(Workspace& ws);
// discard_backup: {"success": true}
Result<Json> discard_backup(Workspace& ws);

// ---- merge ----

// Brings the staged database into the live one without removing anything (overwrite also replaces
// the screenshots of the trades it rewrites). A dry run changes nothing. Answers the MergeSummary.
Result<Json> merge_staged_database(Database& live, const StagedRestore& staged, const std::filesystem::path& live_screenshots,
                                   ImportMode mode, bool dry_run);

// ---- import, reset and start-up ----

// "keep", "overwrite" or "replace"; anything else is "Unknown import choice".
Result<ImportMode> parse_import_mode(std::string_view text);
// apply_backup: the staged restore imported in the given mode; the slot is empty afterwards.
Result<Json> apply_staged_backup(Workspace& ws, ImportMode mode);
// reset_workspace: the live data set aside, a fresh database in its place.
Result<Json> reset_workspace(Workspace& ws);
// Run at start-up before the database is opened: finishes or undoes a swap that was interrupted,
// and removes staging and temporary leftovers. A failure means the live data must not be opened.
Status recover_workspace(const std::filesystem::path& data_dir);

}  // namespace quillmark
