#pragma once
// What the command layer needs of the platform: known folders, the opener, the event channel,
// the window's page and the event loop. The shell implements it; nothing here knows GTK.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/json.h"

namespace quillmark::desktop {

inline constexpr const char* APP_IDENTIFIER = "com.quillmark.desktop";
inline constexpr const char* PRODUCT_NAME = "Quillmark";

class Platform {
public:
    virtual ~Platform() = default;

    // The user's data folder joined with the application identifier; none when the base cannot be found.
    virtual std::optional<std::filesystem::path> data_folder() = 0;
    // The user's Downloads folder; none when it cannot be found.
    virtual std::optional<std::filesystem::path> downloads_folder() = 0;
    // Opens a web or mail link, or a folder path, with the desktop's default handler; never waits for it.
    virtual std::expected<void, std::string> open_in_shell(const std::string& target) = 0;
    // Shows a file selected in the file manager (or its folder when selection is not offered).
    virtual std::expected<void, std::string> show_file_in_folder(const std::filesystem::path& file) = 0;
    // A native open-file dialog with a title and one named filter of glob patterns ("*.png");
    // none when cancelled or when there is no window. Called from a task's worker thread; blocks it.
    virtual std::optional<std::filesystem::path> pick_file(const std::string& title, const std::string& filter_name,
                                                           const std::vector<std::string>& patterns) = 0;
    // Sends the window to the migration-error page next to the page it is loading; the page shows
    // `error`, the start-up failure's own text.
    virtual std::expected<void, std::string> show_migration_error_page(std::string_view error) = 0;
    // The start-up failure the migration-error page shows changed, from any thread: a new text, or
    // none once the journal opened after all (the page then moves on to the application).
    virtual void update_start_error(std::optional<std::string> reason) { (void)reason; }
    // Sends a named event with a JSON payload to the page.
    virtual void emit(std::string_view event, const Json& payload) = 0;
    // Asks the event loop to end; the process then exits with code 0.
    virtual void quit() = 0;
};

}  // namespace quillmark::desktop
