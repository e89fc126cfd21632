#include "startup.h"

#include <array>
#include <iostream>
#include <system_error>

#include "feedback/machine_id.h"
#include "handler_helpers.h"
#include "quillmark/backup.h"
#include "quillmark/downloads.h"
#include "quillmark/migration_backup.h"
#include "quillmark/screenshots.h"

namespace quillmark::desktop {

namespace fs = std::filesystem;

void remove_demo_leftovers(const fs::path& data_dir) {
    constexpr std::array SUFFIXES{"", "-wal", "-shm", "-journal"};
    for (const char* suffix : SUFFIXES) {
        std::error_code ec;
        fs::remove(data_dir / (std::string("demo.sqlite3") + suffix), ec);  // a missing file is no error
        if (ec) return;
    }
    std::error_code ignored;
    fs::remove_all(data_dir / "demo-screenshots", ignored);
}

namespace {

// Whether another program holds a lock on the journal file that keeps this one from writing to it (an
// open transaction of the sqlite3 shell, a sync tool's exclusive lock). The open and its upgrade are
// not begun then: an upgrade halfway would fail and be undone.
bool held_by_another_program(const fs::path& db_path, int patience_ms) {
    std::error_code ec;
    if (!fs::exists(db_path, ec)) return false;
    auto probe = Database::open(db_path.string());
    if (!probe) return false;
    (void)probe->set_busy_timeout(patience_ms);
    if (auto begun = probe->execute_batch("BEGIN IMMEDIATE")) {
        (void)probe->execute_batch("ROLLBACK");
        return false;
    }
    return is_locked(probe->error());
}

// What is done once the database is open: leftovers of earlier runs removed, the state registered and
// the trades read ahead of the page's first request. Runs on the main thread at start-up, or on the
// retry's thread when the journal file was held at start.
std::expected<void, std::string> finish_setup(App& app, const fs::path& data_dir, std::shared_ptr<AppState> opened) {
    Platform& platform = app.platform();
    remove_demo_leftovers(data_dir);
    // A crash while writing into Downloads may have left a hidden part file there.
    if (const auto downloads = platform.downloads_folder()) remove_partial_downloads(*downloads);
    std::error_code ec;
    fs::create_directories(data_dir / "screenshots", ec);
    if (ec) return std::unexpected(CoreError::io(ec.message()).display());  // the state and its connection close here
    // A kill while a screenshot was written or deleted may have left files no row names; nothing else
    // ever removes them. A failure only leaves them for the next start.
    (void)opened->with_lock([&](AppState::Guarded& g) -> Result<Json> {
        QM_TRY(remove_stray_screenshot_files(g.conn, g.data_dir));
        return Json(nullptr);
    });
    opened->set_machine_hash(feedback::machine_hash());
    app.register_state(std::move(opened));
    // The trades are read once while the page loads, so its first dashboard request finds them held.
    // A failure here is no failure of the start: that request reads them again and answers it.
    app.run_task([state = app.state()] {
        (void)state->with_lock([](AppState::Guarded& guarded) -> Result<Json> {
            QM_TRY(held_trades(guarded).read(guarded.conn));
            return Json(nullptr);
        }, Access::ReadsOnly);
    });
    return {};
}

// Failed: the database could not be opened or upgraded (the migration-error page shows why); Broken:
// it opened, but the start cannot go on.
enum class Opening { Opened, Held, Failed, Broken };

// One try at opening (and upgrading) the journal. The lock of another program is waited for briefly,
// or not at all when a command waits on the try.
std::pair<Opening, std::string> open_journal(App& app, const fs::path& data_dir, std::optional<DataFolderLock>& lock,
                                             bool waited_on = false) {
    const fs::path db_path = data_dir / "quillmark.sqlite3";
    if (held_by_another_program(db_path, waited_on ? 0 : 250)) return {Opening::Held, {}};
    auto conn = open_and_migrate_database(db_path);
    if (!conn) {
        if (is_locked(conn.error())) return {Opening::Held, {}};
        std::cerr << "[startup] " << conn.error().display() << std::endl;
        return {Opening::Failed, conn.error().display()};
    }
    auto opened = std::make_shared<AppState>(data_dir, std::move(*conn), std::move(lock));
    if (auto finished = finish_setup(app, data_dir, std::move(opened)); !finished) return {Opening::Broken, finished.error()};
    return {Opening::Opened, {}};
}

}  // namespace

bool is_locked(const CoreError& error) {
    // A statement that waited out the busy timeout names the lock in words; a failure outside the
    // statements (the open itself) keeps SQLite's text.
    if (error.message() == JOURNAL_FILE_IN_USE) return true;
    return error.kind() == CoreError::Kind::Database &&
           (error.message() == "database is locked" || error.message().starts_with("database is locked "));
}

std::expected<void, std::string> setup_app(App& app, std::optional<DataFolderLock> held) {
    Platform& platform = app.platform();
    const auto data_dir = platform.data_folder();
    if (!data_dir) return std::unexpected(std::string("The data folder could not be found"));
    std::error_code ec;
    fs::create_directories(*data_dir, ec);
    if (ec) return std::unexpected(CoreError::io(ec.message()).display());

    // The folder lock comes first so a second instance never opens or upgrades the same database;
    // that instance ends with the lock's own sentence rather than the migration-error page.
    auto lock = held ? Result<DataFolderLock>(std::move(*held)) : DataFolderLock::acquire(*data_dir);
    if (!lock) return std::unexpected(lock.error().display());
    // An interrupted restore or reset is finished or undone before the database is opened; when that
    // fails the database is not opened at all, so no empty one is made beside the set-aside data.
    auto recovered = recover_workspace(*data_dir);
    if (!recovered) return std::unexpected(recovered.error().display());

    std::optional<DataFolderLock> folder_lock(std::move(*lock));
    auto [opening, failure] = open_journal(app, *data_dir, folder_lock);
    if (opening == Opening::Opened) return {};
    if (opening == Opening::Broken) return std::unexpected(failure);
    if (opening == Opening::Failed) return platform.show_migration_error_page(failure);

    // Another program holds the journal file: the page says so, and the open is tried again every
    // few seconds (and at once when a command asks for the state) until the file is free.
    std::cerr << "[startup] " << JOURNAL_IN_USE << std::endl;
    if (auto shown = platform.show_migration_error_page(JOURNAL_IN_USE); !shown) return shown;
    app.await_state(JOURNAL_IN_USE, [&app, data_dir = *data_dir,
                                           folder_lock = std::make_shared<std::optional<DataFolderLock>>(
                                               std::move(folder_lock))](bool asked) mutable {
        auto [opening, failure] = open_journal(app, data_dir, *folder_lock, asked);
        if (opening == Opening::Held) return false;
        if (opening == Opening::Opened) {
            std::cerr << "[startup] the journal file is free again: opened" << std::endl;
            app.platform().update_start_error(std::nullopt);
            return true;
        }
        // A failure of its own now that the file is free: shown as at any start, and not tried again.
        app.set_awaited_state(failure, false);
        app.platform().update_start_error(failure);
        return false;
    });
    return {};
}

}  // namespace quillmark::desktop
