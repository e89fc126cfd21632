// The backup, restore and reset commands.
#include <filesystem>
#include <system_error>

#include "commands/commands.h"
#include "handler_helpers.h"
#include "quillmark/backup.h"
#include "quillmark/downloads.h"

namespace quillmark::desktop::commands {

// export_backup: fileName (text), device (JSON); the free name in Downloads is found before the lock.
void export_backup(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("fileName"), json("device"));
    if (!args) return req.fail(args.error());
    auto& [file_name, device] = *args;
    auto downloads = downloads_folder(req);
    if (!downloads) return req.fail(downloads.error());
    auto target = downloads_target_path(*downloads, file_name, "zip");
    if (!target) return req.fail(target.error().display());
    run_in_order(std::move(req), Access::Writes, [state = std::move(*state), target = std::move(*target),
                                                  device = std::move(device)](CommandRequest req) {
        with_state(req, *state, [&](AppState::Guarded& g) { return quillmark::export_backup(g.conn, g.data_dir, target, device); });
    });
}

// stage_backup: the backup file's raw bytes as the whole body
void stage_backup(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    if (!std::holds_alternative<RawBody>(req.body)) return req.fail("Choose a backup file");
    run_in_order(std::move(req), Access::Writes, [state = std::move(*state)](CommandRequest req) {
        const auto& bytes = std::get<RawBody>(req.body).bytes;
        with_state(req, *state, [&](AppState::Guarded& g) { return quillmark::stage_backup(g, bytes); });
    });
}

// apply_backup: mode (text); an unknown mode is refused before the lock and keeps the staging.
void apply_backup(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("mode"));
    if (!args) return req.fail(args.error());
    auto mode = parse_import_mode(std::get<0>(*args));
    if (!mode) return req.fail(mode.error().display());
    run_in_order(std::move(req), Access::Writes, [state = std::move(*state), mode = *mode](CommandRequest req) {
        with_state(req, *state, [&](AppState::Guarded& g) { return apply_staged_backup(g, mode); });
    });
}

// discard_backup: no arguments
void discard_backup(CommandRequest req) {
    run_with_state(std::move(req), [](AppState::Guarded& g) { return quillmark::discard_backup(g); });
}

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
void reset_workspace(CommandRequest req) {
    run_with_state(std::move(req), [](AppState::Guarded& g) { return quillmark::reset_workspace(g); });
}

}  // namespace quillmark::desktop::commands
