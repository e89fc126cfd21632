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
    auto opened = [&]() -> Result<std::shared_ptr<AppState>> {
        QM_TRY_ASSIGN(conn, open_and_migrate_database(*data_dir / "quillmark.sqlite3"));
        return std::make_shared<AppState>(*data_dir, std::move(conn), std::move(*lock));
    }();
    if (!opened) {
        std::cerr << "[startup] " << opened.error().display() << std::endl;
        return platform.show_migration_error_page(opened.error().display());
    }

    remove_demo_leftovers(*data_dir);
    // A crash while writing into Downloads may have left a hidden part file there.
    if (const auto downloads = platform.downloads_folder()) remove_partial_downloads(*downloads);
    fs::create_directories(*data_dir / "screenshots", ec);
    if (ec) return std::unexpected(CoreError::io(ec.message()).display());  // the state and its connection close here
    // A kill while a screenshot was written or deleted may have left files no row names; nothing else
    // ever removes them. A failure only leaves them for the next start.
    (void)(*opened)->with_lock([&](AppState::Guarded& g) -> Result<Json> {
        QM_TRY(remove_stray_screenshot_files(g.conn, g.data_dir));
        return Json(nullptr);
    });
    (*opened)->set_machine_hash(feedback::machine_hash());
    app.register_state(std::move(*opened));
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

}  // namespace quillmark::desktop
