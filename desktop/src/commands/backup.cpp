// The backup, restore and reset commands.
#include <filesystem>
#include <system_error>

#include "commands/commands.h"
#include "handler_helpers.h"

namespace quillmark::desktop::commands {

// export_backup: fileName (text), device (JSON)
void export_backup(CommandRequest req) { not_available(std::move(req), text("fileName"), json("device")); }

// stage_backup: the backup file's raw bytes as the whole body
void stage_backup(CommandRequest req) { not_available(std::move(req)); }

// apply_backup: mode (text)
void apply_backup(CommandRequest req) { not_available(std::move(req), text("mode")); }

// discard_backup: no arguments
void discard_backup(CommandRequest req) { not_available(std::move(req)); }

// show_backup_folder: no arguments; needs no state, so the migration-error page can use it.
void show_backup_folder(CommandRequest req) {
    auto& platform = req.app->platform();
    const auto data_folder = platform.data_folder();
    if (!data_folder) return req.fail("The data folder could not be found");
    const auto backups = *data_folder / "backups";
    std::error_code ec;
    std::filesystem::create_directories(backups, ec);
    if (ec) return req.fail(CoreError::io(ec.message()).display());
    auto opened = platform.open_in_shell(backups.string());
    if (!opened) return req.fail(opened.error());
    req.succeed(nullptr);
}

// reset_workspace: no arguments
void reset_workspace(CommandRequest req) { not_available(std::move(req)); }

}  // namespace quillmark::desktop::commands
