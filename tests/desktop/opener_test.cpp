// The desktop opener with a stand-in file manager: folders open whether or not they exist yet, and a
// path travels to the program as one argument, never through a shell.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "desktop_support.h"
#include "shell/bridge.h"

namespace quillmark::desktop {
namespace {

using namespace testing;

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The desktop's default folder handler is a script that writes what it was given to a file.
struct StandInFileManager {
    TempFolder folder;
    fs::path received = folder.path() / "received";
    StandInFileManager() {
        const fs::path script = folder.path() / "file-manager.sh";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << (folder.path() / "received.tmp").string()
                              << "\"\nmv \"" << (folder.path() / "received.tmp").string() << "\" \"" << received.string()
                              << "\"\n";
        fs::permissions(script, fs::perms::owner_all);
        fs::create_directories(folder.path() / "data" / "applications");
        std::ofstream(folder.path() / "data" / "applications" / "stand-in-files.desktop")
            << "[Desktop Entry]\nType=Application\nName=Files\nExec=" << script.string()
            << " %u\nMimeType=inode/directory;\n";
        fs::create_directories(folder.path() / "config");
        std::ofstream(folder.path() / "config" / "mimeapps.list")
            << "[Default Applications]\ninode/directory=stand-in-files.desktop\n";
        // Read once by GLib, so set before the first look-up of this process.
        setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
        setenv("XDG_DATA_DIRS", (folder.path() / "none").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (folder.path() / "none").c_str(), 1);
    }
    // What the file manager was started with, once it has run.
    std::optional<std::string> wait_for_argument() {
        for (int i = 0; i < 200 && !fs::exists(received); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (!fs::exists(received)) return std::nullopt;
        std::string text = read_text(received);
        fs::remove(received);
        return text;
    }
};

// The opener as both transports have it; the rest of the platform is not used here.
class Opener : public shell::DesktopPlatform {
public:
    std::optional<fs::path> pick_file(const std::string&, const std::string&, const std::vector<std::string>&) override {
        return std::nullopt;
    }
    std::expected<void, std::string> show_migration_error_page(std::string_view) override { return {}; }
    void emit(std::string_view, const Json&) override {}
    void quit() override {}
};

TEST(Opener, folders_reach_the_file_manager_as_one_argument_existing_or_not) {
    StandInFileManager manager;
    Opener platform;
    const fs::path existing = manager.folder.path() / "data" / "com.quillmark.desktop";
    fs::create_directories(existing);
    const struct {
        const char* name;
        fs::path folder;
    } cases[] = {
        {"existing folder", existing},
        {"missing folder", manager.folder.path() / "not-created-yet"},
        {"shell characters", manager.folder.path() / "it's \"x\"; touch pwned"},
    };
    for (const auto& c : cases) {
        const auto opened = platform.open_in_shell(c.folder.string());
        ASSERT_TRUE(opened) << c.name << ": " << opened.error();
        const auto argument = manager.wait_for_argument();
        ASSERT_TRUE(argument) << c.name;
        EXPECT_EQ(*argument, c.folder.string()) << c.name;
    }
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(manager.folder.path() / "pwned"));
}

TEST(Opener, a_missing_downloads_folder_is_made_where_the_user_dirs_name_it) {
    TempFolder home;
    fs::create_directories(home.path() / "config");
    std::ofstream(home.path() / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched files\"\n";
    // Read once by GLib, so set before the first look-up of this process.
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    Opener platform;
    auto folder = platform.downloads_folder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, home.path() / "Fetched files");
    EXPECT_TRUE(fs::is_directory(*folder));
}

}  // namespace
}  // namespace quillmark::desktop
