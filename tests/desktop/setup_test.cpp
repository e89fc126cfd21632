// The setup step's two roads: state registered and the data folder tidied, or the migration-error page.
#include <fstream>

#include <gtest/gtest.h>

#include "desktop_support.h"
#include "outside_lock.h"
#include "quillmark/migration_backup.h"
#include "startup.h"

namespace quillmark::desktop {
namespace {

using namespace testing;

// Runs setup_app on a new App whose platform points at a folder under a temporary one, then checks
// the files on disk, whether state is registered and what the platform recorded for the
// migration-error page. Each test puts files, a lock or a missing path in place before it calls
// setup_app. The members build on one another in order: app takes platform, and data is a path
// below folder.
struct SetupFixture {
    TempFolder folder;
    RecordingPlatform platform;
    App app{platform};
    fs::path data;
    SetupFixture() {
        // The path is only named here, not created. Tests that open a database or take a lock
        // before setup have to create the folder first.
        data = folder.path() / "xdg" / APP_IDENTIFIER;
        platform.data = data;
    }
    // Parent folders are made first, so "demo-screenshots/a.png" also produces the
    // demo-screenshots folder. The file holds one byte.
    void touch(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
};

TEST(SetupStep, a_new_data_folder_gets_its_database_and_screenshots_folder) {
    SetupFixture f;
    ASSERT_TRUE(setup_app(f.app));
    EXPECT_NE(f.app.state(), nullptr);
    EXPECT_TRUE(fs::exists(f.data / "quillmark.sqlite3"));
    EXPECT_TRUE(fs::is_directory(f.data / "screenshots"));
    EXPECT_EQ(f.platform.migration_pages, 0);
}

// Removal goes in a fixed order and ends at the first failure, yet setup still succeeds and
// registers state. The "all removed" case has no "-wal" entry at all, so a missing leftover must
// not count as a failure.
TEST(SetupStep, demo_leftovers_are_removed_until_one_cannot_be) {
    const struct {
        const char* name;
        bool wal_is_stuck;  // a non-empty folder under the "-wal" name cannot be removed as a file
    } cases[] = {{"all removed", false}, {"stops at the wal file", true}};
    for (const auto& c : cases) {
        SetupFixture f;
        for (const char* name : {"demo.sqlite3", "demo.sqlite3-shm", "demo.sqlite3-journal", "demo-screenshots/a.png"}) {
            f.touch(f.data / name);
        }
        if (c.wal_is_stuck) f.touch(f.data / "demo.sqlite3-wal" / "inside");
        ASSERT_TRUE(setup_app(f.app)) << c.name;
        EXPECT_NE(f.app.state(), nullptr) << c.name;
        EXPECT_FALSE(fs::exists(f.data / "demo.sqlite3")) << c.name;
        // demo.sqlite3 goes before the "-wal" step, so it is gone in both cases. What comes after
        // that step survives just when the step is stuck.
        EXPECT_EQ(fs::exists(f.data / "demo.sqlite3-shm"), c.wal_is_stuck) << c.name;
        EXPECT_EQ(fs::exists(f.data / "demo.sqlite3-journal"), c.wal_is_stuck) << c.name;
        EXPECT_EQ(fs::exists(f.data / "demo-screenshots"), c.wal_is_stuck) << c.name;
    }
}

TEST(SetupStep, screenshot_files_a_kill_left_behind_are_removed_at_start) {
    SetupFixture f;
    for (const char* name : {"screenshots/0f8e-12.png", "screenshots/0f8e-12.partial"}) f.touch(f.data / name);
    ASSERT_TRUE(setup_app(f.app));
    EXPECT_TRUE(fs::is_empty(f.data / "screenshots"));
}

// A failed open is not an error from setup_app: it returns success, leaves state unset and shows
// the page once.
TEST(SetupStep, a_database_that_cannot_be_opened_shows_the_migration_error_page) {
    SetupFixture f;
    // A non-empty folder takes the database's name, so SQLite cannot open or create a file there.
    fs::create_directories(f.data / "quillmark.sqlite3" / "not-a-database");
    f.touch(f.data / "demo.sqlite3");
    ASSERT_TRUE(setup_app(f.app));
    EXPECT_EQ(f.app.state(), nullptr);
    EXPECT_EQ(f.platform.migration_pages, 1);
    EXPECT_FALSE(fs::exists(f.data / "screenshots"));
    // Tidying belongs to the successful road, so the demo file stays when the open fails.
    EXPECT_TRUE(fs::exists(f.data / "demo.sqlite3"));
    // open_feedback has to work from the error page, so it answers without state, while
    // get_user_settings needs state and says so.
    EXPECT_EQ(call(f.app, "open_feedback", R"({"target":"migration"})").answer->text, "null");
    EXPECT_TRUE(call(f.app, "get_user_settings", "{}").answer->text.starts_with(
        "state not managed for field `state` on command `get_user_settings`."));
}

TEST(SetupStep, the_migration_error_page_is_given_the_start_up_failure_text) {
    SetupFixture f;
    fs::create_directories(f.data);
    // SQLite keeps user_version in the file itself, so the open during setup finds a schema number
    // it does not accept.
    ASSERT_TRUE(Database::open((f.data / "quillmark.sqlite3").string())->execute_batch("PRAGMA user_version=24;"));
    ASSERT_TRUE(setup_app(f.app));
    EXPECT_EQ(f.app.state(), nullptr);
    EXPECT_EQ(f.platform.migration_error, "Database is newer than this application. Please update Quillmark.");
}

// While another program holds the journal file from the start, commands answer that the app waits for
// it; the first command after the other program lets go waits for the open it asks for, and is answered
// from the journal.
TEST(SetupStep, the_first_command_after_another_program_lets_go_of_the_journal_finds_it_open) {
    SetupFixture f;
    fs::create_directories(f.data);
    // The journal is created and migrated beforehand, so the settings table exists for the other
    // program's insert and the lock is the one obstacle left.
    ASSERT_TRUE(open_and_migrate_database(f.data / "quillmark.sqlite3"));
    quillmark::testing::OutsideLock other(f.data / "quillmark.sqlite3", "INSERT INTO settings (key, value) VALUES ('displayName', '\"Held\"')");
    ASSERT_TRUE(setup_app(f.app));
    EXPECT_EQ(f.app.state(), nullptr);
    EXPECT_EQ(f.platform.migration_error, JOURNAL_IN_USE);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(call(f.app, "get_user_settings", "{}").answer->text, JOURNAL_IN_USE);
    other.release();
    const auto first = call(f.app, "get_user_settings", "{}");
    ASSERT_TRUE(first.answer);
    ASSERT_TRUE(first.answer->ok) << first.answer->text;
    // The stored value is JSON text with its quotes, so it reads back as the plain string Held.
    // Seeing it shows that the open came after the other program's commit.
    EXPECT_EQ(Json::parse(first.answer->text).at("displayName"), "Held");
}

// The folder lock is taken before the database is touched: setup returns an error, shows no page
// and creates no file.
TEST(SetupStep, a_data_folder_held_by_another_instance_is_fatal_and_untouched) {
    SetupFixture f;
    fs::create_directories(f.data);
    auto held = DataFolderLock::acquire(f.data);
    ASSERT_TRUE(held);
    const auto setup = setup_app(f.app);
    ASSERT_FALSE(setup);
    EXPECT_NE(setup.error().find("already running"), std::string::npos) << setup.error();
    EXPECT_EQ(f.app.state(), nullptr);
    EXPECT_EQ(f.platform.migration_pages, 0);
    EXPECT_FALSE(fs::exists(f.data / "quillmark.sqlite3"));
}

TEST(SetupStep, a_missing_data_folder_base_is_fatal) {
    SetupFixture f;
    // With no path from the platform there is nowhere to show or store anything, so setup returns
    // an error.
    f.platform.data.reset();
    EXPECT_FALSE(setup_app(f.app));
}

}  // namespace
}  // namespace quillmark::desktop
