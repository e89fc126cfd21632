// Importing a staged backup, resetting the workspace, and finishing an interrupted swap at start-up.
//
// A swap (replace or reset) moves the live database and screenshots folder aside and puts others in
// their place. Before the first move an intent record is written and synced; its phase says whether
// the set-aside names still hold the previous copy ("prepared") or the live data just moved
// ("cleared"). Start-up reads it before opening the database and puts the live data back, so a kill
// at any moment leaves the old data or the new, never an empty workspace beside a set-aside copy.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "backup/files.h"
#include "quillmark/backup.h"
#include "quillmark/data_version.h"
#include "quillmark/screenshots.h"
#include "quillmark/storage.h"
#include "quillmark/text.h"

namespace quillmark {

namespace fs = std::filesystem;
using namespace backup;

namespace {

constexpr const char* INTENT = "quillmark.swap.json";
constexpr const char* INTENT_TEMP = "quillmark.swap.json.tmp";
constexpr const char* RESTORE_COPY_TEMP = "quillmark.before-restore.tmp.sqlite3";
constexpr const char* RESTORE_SHOTS_TEMP = "screenshots.before-restore.tmp";
constexpr const char* HALTED =
    "Quillmark could not put your data back in place. Please restart Quillmark; nothing has been lost.";

struct Swap {
    const char* operation;
    const char* aside_database;
    const char* aside_screenshots;
};
constexpr Swap REPLACE{"replace", BEFORE_RESTORE_DATABASE, BEFORE_RESTORE_SCREENSHOTS};
constexpr Swap RESET{"reset", BEFORE_RESET_DATABASE, BEFORE_RESET_SCREENSHOTS};

Status write_intent(const fs::path& dir, const Swap& swap, const char* phase) {
    Json intent = Json::object();
    intent["operation"] = swap.operation;
    intent["phase"] = phase;
    const std::string text = dump_json(intent);
    const fs::path temp = dir / INTENT_TEMP;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(errno_error());
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    auto error = errno_error();
    ::close(fd);
    if (!written) return fail(error);
    return durable_rename(temp, dir / INTENT);
}

Status remove_intent(const fs::path& dir) {
    std::error_code ec;
    fs::remove(dir / INTENT, ec);
    if (ec) return fail(io_error(ec));
    return sync_folder(dir);
}

Result<Database> open_standby() {
    QM_TRY_ASSIGN(db, Database::open(":memory:", Database::DEFAULT_OPEN_FLAGS));
    return init_database(std::move(db));
}

// Puts the stand-by connection in place of the live one and closes the live one for good, its log
// folded into the file. A log that still holds data after the close stops the swap: it is never
// deleted, and the live connection is opened again.
Status release_live(Workspace& ws) {
    QM_TRY(ws.conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);"));
    QM_TRY_ASSIGN(standby, open_standby());
    Database live = std::exchange(ws.conn, std::move(standby));
    auto closed = live.close();
    if (!closed) {
        ws.conn = std::move(live);
        return closed;
    }
    const fs::path live_path = ws.data_dir / LIVE_DATABASE;
    if (wal_holds_data(live_path)) {
        QM_TRY_ASSIGN(reopened, open_database(live_path.string()));
        ws.conn = std::move(reopened);
        return fail(CoreError::io("the database log could not be folded into the database"));
    }
    return {};
}

// Moves the set-aside copy back in place of whatever a swap put there. `kept_aside` names where a
// swapped-in database and folder go (the staged names of a replace); for a reset they are the fresh
// empty ones and are deleted. The swap is undone only from the phase "cleared" on: before it, the
// set-aside names still hold the copy of the previous swap.
Status undo_swap(const fs::path& dir, const Swap& swap) {
    const fs::path live = dir / LIVE_DATABASE, aside = dir / swap.aside_database;
    const fs::path shots = dir / "screenshots", aside_shots = dir / swap.aside_screenshots;
    const bool replace = std::string_view(swap.operation) == "replace";
    if (exists_no_follow(aside)) {
        if (exists_no_follow(live)) {
            if (replace) QM_TRY(durable_rename(live, dir / STAGED_DATABASE));
            else QM_TRY(remove_database_files(live));
        }
        QM_TRY(remove_database_files(live));  // the -wal and -shm of whatever stood there
        QM_TRY(durable_rename(aside, live));
    }
    if (exists_no_follow(aside_shots)) {
        if (exists_no_follow(shots)) {
            if (replace) {
                QM_TRY(remove_tree(dir / STAGED_SCREENSHOTS));
                QM_TRY(durable_rename(shots, dir / STAGED_SCREENSHOTS));
            } else {
                QM_TRY(remove_tree(shots));
            }
        }
        QM_TRY(durable_rename(aside_shots, shots));
    }
    return remove_intent(dir);
}

// After a failed step of a swap: the set-aside data goes back and is opened again. When even that
// fails, nothing fresh is created and the workspace stops serving data until the next start, which
// finishes the undo from the intent record.
CoreError undo_after_failure(Workspace& ws, const Swap& swap, CoreError failure) {
    auto undone = undo_swap(ws.data_dir, swap);
    if (undone) {
        std::error_code ec;
        fs::create_directories(ws.data_dir / "screenshots", ec);
        auto reopened = open_database((ws.data_dir / LIVE_DATABASE).string());
        if (!ec && reopened) {
            ws.conn = std::move(*reopened);
            return failure;
        }
    }
    ws.halted = HALTED;
    return failure;
}

// Sets the live database and screenshots aside under the swap's names (replacing the copy that the
// previous swap of this kind set aside), with the intent record in place from the first step. On a
// failure the live data is back in place and open, or the workspace is halted.
Status set_aside_database(Workspace& ws, const Swap& swap) {
    const fs::path& dir = ws.data_dir;
    QM_TRY(write_intent(dir, swap, "prepared"));
    crash_point(std::string(swap.operation) + "-intent");
    auto released = release_live(ws);
    if (!released) {
        (void)remove_intent(dir);
        return released;
    }
    // Until the phase "cleared" is recorded the live files are untouched: a failure reopens them.
    auto cleared = [&]() -> Status {
        QM_TRY(remove_database_files(dir / swap.aside_database));
        QM_TRY(remove_tree(dir / swap.aside_screenshots));
        crash_point(std::string(swap.operation) + "-old-copy-removed");
        return write_intent(dir, swap, "cleared");
    }();
    if (!cleared) {
        auto reopened = open_database((dir / LIVE_DATABASE).string());
        if (reopened && remove_intent(dir)) ws.conn = std::move(*reopened);
        else ws.halted = HALTED;
        return cleared;
    }
    auto moved = [&]() -> Status {
        if (exists_no_follow(dir / LIVE_DATABASE)) QM_TRY(durable_rename(dir / LIVE_DATABASE, dir / swap.aside_database));
        crash_point(std::string(swap.operation) + "-database-aside");
        QM_TRY(remove_database_files(dir / LIVE_DATABASE));
        if (exists_no_follow(dir / "screenshots")) QM_TRY(durable_rename(dir / "screenshots", dir / swap.aside_screenshots));
        crash_point(std::string(swap.operation) + "-screenshots-aside");
        return {};
    }();
    if (!moved) return fail(undo_after_failure(ws, swap, moved.error()));
    return {};
}

// The database and screenshots were swapped: open the new live database. A failure stops serving the
// stand-by connection; the files stay as they are for the next start.
Status open_swapped(Workspace& ws) {
    std::error_code ec;
    fs::create_directories(ws.data_dir / "screenshots", ec);
    if (ec) {
        ws.halted = HALTED;
        return fail(io_error(ec));
    }
    auto opened = open_database((ws.data_dir / LIVE_DATABASE).string());
    if (!opened) {
        ws.halted = HALTED;
        return fail(opened.error());
    }
    ws.conn = std::move(*opened);
    return {};
}

Result<Json> replace_live(Workspace& ws, const StagedRestore& staged) {
    if (wal_holds_data(staged.database_path)) return fail(CoreError::io("the staged database log holds data"));
    QM_TRY_ASSIGN(replaced_version, read_data_version(ws.conn));
    QM_TRY(set_aside_database(ws, REPLACE));
    auto swapped = [&]() -> Status {
        QM_TRY(durable_rename(staged.database_path, ws.data_dir / LIVE_DATABASE));
        crash_point("replace-database-in");
        QM_TRY(durable_rename(staged.screenshots_path, ws.data_dir / "screenshots"));
        crash_point("replace-screenshots-in");
        return remove_intent(ws.data_dir);
    }();
    if (!swapped) return fail(undo_after_failure(ws, REPLACE, swapped.error()));
    crash_point("replace-done");
    QM_TRY(open_swapped(ws));
    QM_TRY(continue_data_version(ws.conn, replaced_version));
    Json reply = Json::object();
    reply["summary"] = staged.summary;
    reply["device"] = staged.device;
    reply["backup"] = BEFORE_RESTORE_DATABASE;
    return reply;
}

// Overwrite rewrites live rows and deletes replaced screenshot files, so it first keeps a copy:
// the database by VACUUM INTO a temporary name renamed once complete, the screenshots as hard links.
Status keep_restore_copy(Workspace& ws) {
    const fs::path& dir = ws.data_dir;
    const fs::path temp = dir / RESTORE_COPY_TEMP, temp_shots = dir / RESTORE_SHOTS_TEMP;
    QM_TRY(remove_database_files(temp));
    QM_TRY(remove_tree(temp_shots));
    QM_TRY(ws.conn.execute("VACUUM INTO ?1", {temp.string()}));
    crash_point("overwrite-copy-written");
    std::error_code ec;
    fs::create_directories(temp_shots, ec);
    if (ec) return fail(io_error(ec));
    const fs::path shots = screenshots_dir(dir);
    if (fs::is_directory(shots, ec)) {
        for (const auto& entry : fs::directory_iterator(shots, ec)) {
            if (!entry.is_regular_file()) continue;
            const fs::path target = temp_shots / entry.path().filename();
            fs::create_hard_link(entry.path(), target, ec);
            if (ec) fs::copy_file(entry.path(), target, ec);
            if (ec) return fail(io_error(ec));
        }
        if (ec) return fail(io_error(ec));
    }
    QM_TRY(sync_file_system(dir));
    QM_TRY(durable_rename(temp, dir / BEFORE_RESTORE_DATABASE));
    QM_TRY(remove_tree(dir / BEFORE_RESTORE_SCREENSHOTS));
    return durable_rename(temp_shots, dir / BEFORE_RESTORE_SCREENSHOTS);
}

Result<Json> merge_in(Workspace& ws, const StagedRestore& staged, ImportMode mode) {
    if (mode == ImportMode::Overwrite) QM_TRY(keep_restore_copy(ws));
    QM_TRY_ASSIGN(merge, merge_staged_database(ws.conn, staged, screenshots_dir(ws.data_dir), mode, false));
    QM_TRY_ASSIGN(summary, backup_summary(ws.conn));
    Json reply = Json::object();
    reply["merge"] = std::move(merge);
    reply["summary"] = std::move(summary);
    if (mode == ImportMode::Overwrite) reply["backup"] = BEFORE_RESTORE_DATABASE;
    return reply;
}

}  // namespace

Result<ImportMode> parse_import_mode(std::string_view text) {
    if (text == "keep") return ImportMode::Keep;
    if (text == "overwrite") return ImportMode::Overwrite;
    if (text == "replace") return ImportMode::Replace;
    return validation_error("Unknown import choice");
}

Result<Json> apply_staged_backup(Workspace& ws, ImportMode mode) {
    auto staged = std::exchange(ws.staged_restore, nullptr);
    if (!staged) return validation_error("Choose the backup file again");
    auto applied = mode == ImportMode::Replace ? replace_live(ws, *staged) : merge_in(ws, *staged, mode);
    (void)discard_staged_restore(ws);
    return applied;
}

Result<Json> reset_workspace(Workspace& ws) {
    QM_TRY_ASSIGN(replaced_version, read_data_version(ws.conn));
    QM_TRY(set_aside_database(ws, RESET));
    auto fresh = [&]() -> Result<Database> {
        std::error_code ec;
        fs::create_directories(ws.data_dir / "screenshots", ec);
        if (ec) return fail(io_error(ec));
        QM_TRY_ASSIGN(db, open_database((ws.data_dir / LIVE_DATABASE).string()));
        crash_point("reset-fresh-open");
        QM_TRY(remove_intent(ws.data_dir));
        return db;
    }();
    if (!fresh) return fail(undo_after_failure(ws, RESET, fresh.error()));
    crash_point("reset-done");
    ws.conn = std::move(*fresh);
    QM_TRY(continue_data_version(ws.conn, replaced_version));
    Json reply = Json::object();
    reply["success"] = true;
    reply["backup"] = BEFORE_RESET_DATABASE;
    return reply;
}

Status recover_workspace(const fs::path& dir) {
    if (exists_no_follow(dir / INTENT)) {
        std::ifstream file(dir / INTENT, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        auto intent = parse_json(text);
        const Swap* swap = nullptr;
        std::string phase;
        if (intent && intent->is_object()) {
            std::string operation = intent->value("operation", "");
            phase = intent->value("phase", "");
            if (operation == REPLACE.operation) swap = &REPLACE;
            if (operation == RESET.operation) swap = &RESET;
        }
        if (!swap) return fail(CoreError::io("the record of an interrupted restore cannot be read"));
        if (phase == "cleared") QM_TRY(undo_swap(dir, *swap));
        else QM_TRY(remove_intent(dir));
    }
    // Nothing is staged at start-up; what staging or a copy left behind is removed.
    QM_TRY(remove_database_files(dir / STAGED_DATABASE));
    QM_TRY(remove_tree(dir / STAGED_SCREENSHOTS));
    QM_TRY(remove_database_files(dir / RESTORE_COPY_TEMP));
    QM_TRY(remove_tree(dir / RESTORE_SHOTS_TEMP));
    QM_TRY(remove_tree(dir / TEMPORARY_FOLDER));
    std::error_code ec;
    fs::remove(dir / INTENT_TEMP, ec);
    return {};
}

}  // namespace quillmark
