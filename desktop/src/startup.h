#pragma once
// The setup step: data folder, database, and the application state or the migration-error page.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "app.h"
#include "quillmark/migration_backup.h"

namespace quillmark::desktop {

// Runs once on the main thread after the window exists and before any command is served.
// An error is fatal to start-up (another instance holding the data folder is one); a database that
// cannot be opened is not an error (the migration-error page is shown and no state is registered). A
// database another program holds locked is waited out: the page says so and the open is retried.
// `held`: the data folder's lock when the caller has taken it already; else it is taken here.
std::expected<void, std::string> setup_app(App& app, std::optional<DataFolderLock> held = std::nullopt);

// What the migration-error page shows while another program holds the journal file, and what commands
// that need the data answer meanwhile.
inline constexpr const char* JOURNAL_IN_USE =
    "Another program is using your journal file. Quillmark opens it as soon as it is free.";

// Whether a database failure is another connection's lock (SQLite's busy answer).
bool is_locked(const CoreError& error);

// Removes the leftovers of a demo database; stops quietly at the first failure other than a missing file.
void remove_demo_leftovers(const std::filesystem::path& data_dir);

}  // namespace quillmark::desktop
