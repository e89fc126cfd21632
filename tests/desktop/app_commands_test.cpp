// The commands that need no state: showing files and folders, feedback links, quitting.
#include <fstream>

#include <gtest/gtest.h>

#include "commands/application.h"
#include "desktop_support.h"

namespace quillmark::desktop {
namespace {

using namespace testing;

// A real folder tree with a recording platform in place of the desktop: Downloads holds a file, a
// nested file and a link to a file outside it. Tests read what the commands asked the platform to
// do from its recorded lists.
struct Folders {
    TempFolder folder;
    RecordingPlatform platform;
    // Built from the platform, so it has to be declared after it: members are constructed in the
    // order of declaration.
    App app{platform};
    fs::path downloads;
    Folders() {
        downloads = folder.path() / "Downloads";
        platform.downloads = downloads;
        // Only the path is set. The folder itself is not created, which the data folder test
        // relies on.
        platform.data = folder.path() / "data" / APP_IDENTIFIER;
        fs::create_directories(downloads / "nested");
        std::ofstream(downloads / "trades.csv") << "a,b\n";
        std::ofstream(downloads / "nested" / "deep.csv") << "a,b\n";
        std::ofstream(folder.path() / "elsewhere.csv") << "a,b\n";
        fs::create_symlink(folder.path() / "elsewhere.csv", downloads / "link.csv");
    }
    // Goes through Json so that special characters in a path are escaped.
    std::string body(const std::string& path) { return Json{{"path", path}}.dump(); }
};

TEST(ShowInFolder, only_files_directly_in_downloads_are_shown) {
    Folders f;
    constexpr const char* REFUSED = "Only files saved to Downloads can be shown";
    const std::string d = f.downloads.string();
    // The given path is judged as text: doubled slashes and "." are tolerated, while a relative
    // path, another letter case in the folder's name and Downloads itself are refused.
    const struct {
        std::string path;
        const char* answer;
    } cases[] = {
        {d + "/trades.csv", R"({"success":true})"},
        {d + "//./trades.csv", R"({"success":true})"},
        {d + "/link.csv", R"({"success":true})"},  // the link's own folder counts, its target's kind decides
        {d + "/nested/deep.csv", REFUSED},
        {d + "/nested/../trades.csv", REFUSED},  // ".." is never resolved
        {d, REFUSED},
        {d + "/missing.csv", REFUSED},
        {(f.folder.path() / "downloads" / "trades.csv").string(), REFUSED},
        {(f.folder.path() / "elsewhere.csv").string(), REFUSED},
        {"trades.csv", REFUSED},
    };
    for (const auto& c : cases) {
        const auto result = call(f.app, "show_in_folder", f.body(c.path));
        ASSERT_TRUE(result.answer) << c.path;
        EXPECT_EQ(result.answer->text, c.answer) << c.path;
    }
    // One entry for each of the three successful rows, so a refused path does not reach the
    // platform.
    ASSERT_EQ(f.platform.shown.size(), 3u);
    EXPECT_EQ(f.platform.shown[0], f.downloads / "trades.csv");
}

TEST(ShowInFolder, without_a_downloads_folder_nothing_is_looked_at) {
    Folders f;
    f.platform.downloads.reset();
    // The path is missing as well, but the answer speaks of the Downloads folder: that lookup
    // comes first and ends the command.
    EXPECT_EQ(call(f.app, "show_in_folder", f.body("/nonexistent")).answer->text,
              "The Downloads folder could not be found");
}

TEST(FolderCommands, data_and_backup_folders_open_through_the_shell) {
    Folders f;
    EXPECT_EQ(call(f.app, "show_data_folder", "{}").answer->text, R"({"success":true})");
    EXPECT_FALSE(fs::exists(*f.platform.data));  // the data folder is not created
    EXPECT_EQ(call(f.app, "show_backup_folder", "{}").answer->text, "null");
    // Unlike the data folder command, this one creates its folder, parents included, before
    // opening it.
    EXPECT_TRUE(fs::is_directory(*f.platform.data / "backups"));
    EXPECT_EQ(f.platform.opened, (std::vector<std::string>{f.platform.data->string(), (*f.platform.data / "backups").string()}));

    // Without a data folder both commands give the same failure text in place of their different
    // success answers.
    f.platform.data.reset();
    EXPECT_EQ(call(f.app, "show_data_folder", "{}").answer->text, "The data folder could not be found");
    EXPECT_EQ(call(f.app, "show_backup_folder", "{}").answer->text, "The data folder could not be found");
}

TEST(FeedbackLinks, each_target_opens_its_fixed_link) {
    Folders f;
    const struct {
        const char* target;
        const char* link;
    } cases[] = {
        {"migration", "mailto:support@quillmark.app?subject=Quillmark%20data%20update%20failed"},
        {"mail", "mailto:support@quillmark.app?subject=Quillmark%20feedback"},
        {"terms", "https://quillmark.app/terms"},
    };
    for (const auto& c : cases) {
        // Cleared for every row, so the comparison below also proves that exactly one link was
        // opened.
        f.platform.opened.clear();
        EXPECT_EQ(call(f.app, "open_feedback", Json{{"target", c.target}}.dump()).answer->text, "null") << c.target;
        EXPECT_EQ(f.platform.opened, std::vector<std::string>{c.link}) << c.target;
    }
    f.platform.opened.clear();
    // Targets match by exact case, and an unknown one opens nothing.
    EXPECT_EQ(call(f.app, "open_feedback", R"({"target":"Mail"})").answer->text, "Unknown feedback link");
    EXPECT_TRUE(f.platform.opened.empty());
}

TEST(QuitApp, asks_the_loop_to_end_and_answers_null) {
    Folders f;
    EXPECT_EQ(call(f.app, "quit_app", "{}").answer->text, "null");
    // The recording platform just counts the request, so the test process keeps running.
    EXPECT_EQ(f.platform.quits, 1);
}

}  // namespace
}  // namespace quillmark::desktop
