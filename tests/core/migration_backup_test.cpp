/*
 * Opens databases of older, current, newer and damaged kinds through the start-up path and checks
 * both the answer and what is left on disk. An older database is first copied into backups, then
 * brought to schema 23; success rewrites app-version, while failure puts the copy back. start_up
 * collects the stderr lines, whose fixed order some tests use to find the copy's path. The last
 * tests cover the list of copies and the lock that gives a data folder one holder at a time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "quillmark/migration_backup.h"
#include "quillmark/storage.h"
#include "storage_fixtures.h"

using namespace quillmark;
namespace fs = std::filesystem;
using quillmark::testing::make_version_fixture;
using quillmark::testing::read_file;
using quillmark::testing::TempFolder;
using quillmark::testing::user_version_of;
using quillmark::testing::write_file;

namespace {

const std::string SUPPORT_SENTENCE =
    "Something went wrong updating your data. Nothing was lost. Please contact support@quillmark.app.";

// Sorted, because directory order is unspecified. The error code makes a missing folder count as
// an empty one instead of throwing, so tests can call this where no backups folder was made.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A newline ends a line and does not start another: "a\nb\n" gives two lines, and a last line
// without a newline is kept.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Opens through the start-up path and answers the result with what was written to stderr.
struct StartupRun {
    Result<Database> result;
    std::vector<std::string> stderr_lines;
};
StartupRun start_up(const fs::path& db_path) {
    ::testing::internal::CaptureStderr();
    // Nothing may return between the two capture calls: gtest allows one stderr capture at a time,
    // and one left running would break the next start_up.
    auto result = open_and_migrate_database(db_path);
    auto err = ::testing::internal::GetCapturedStderr();
    return {std::move(result), lines_of(err)};
}

}  // namespace

TEST(StartupUpgrade, every_older_version_is_copied_to_backups_then_brought_to_23) {
    for (std::int64_t version = 1; version <= 22; ++version) {
        TempFolder folder;
        auto db_path = folder / "quillmark.sqlite3";
        make_version_fixture(db_path, version, "INSERT INTO settings VALUES ('marker','\"kept\"');");
        // A fatal failure inside the fixture returns only from the fixture, so the test has to
        // stop itself here.
        ASSERT_FALSE(HasFatalFailure());
        write_file(folder / "app-version", " 0.9.7\n");

        auto run = start_up(db_path);
        ASSERT_TRUE(run.result) << version << ": " << run.result.error().display();
        EXPECT_EQ(read_user_version(*run.result).value(), 23) << version;
        EXPECT_EQ(run.result->query_text("SELECT value FROM settings WHERE key='marker'").value(), "\"kept\"");

        auto copies = names_in(folder / "backups");
        ASSERT_EQ(copies.size(), 1u) << version;
        // The name is made of the previous application version without its surrounding white
        // space, the old schema version, and the date and time. For schema 5 it begins with
        // backup-0.9.7-5-.
        std::regex name("backup-0\\.9\\.7-" + std::to_string(version) + "-\\d{4}-\\d{2}-\\d{2}-\\d{6}\\.db");
        EXPECT_TRUE(std::regex_match(copies[0], name)) << copies[0];
        auto copy_path = folder / "backups" / copies[0];
        EXPECT_EQ(user_version_of(copy_path), version);
        EXPECT_EQ(read_file(folder / "app-version"), APP_VERSION);
        EXPECT_EQ(run.stderr_lines,
                  (std::vector<std::string>{"[migration] schema " + std::to_string(version) + " -> 23",
                                            "[migration] backed up to " + copy_path.string(),
                                            "[migration] migrations finished"}));
    }
}

TEST(StartupUpgrade, a_missing_or_current_database_takes_no_copy_and_records_the_version) {
    TempFolder folder;
    auto db_path = folder / "quillmark.sqlite3";
    {
        auto run = start_up(db_path);
        ASSERT_TRUE(run.result) << run.result.error().display();
        EXPECT_EQ(read_user_version(*run.result).value(), 23);
        EXPECT_TRUE(run.stderr_lines.empty());
    }
    EXPECT_EQ(read_file(folder / "app-version"), APP_VERSION);
    // An old version here shows that the file is rewritten even when the schema is current and no
    // copy is made.
    write_file(folder / "app-version", "0.0.1");
    auto run = start_up(db_path);
    ASSERT_TRUE(run.result);
    EXPECT_TRUE(run.stderr_lines.empty());
    EXPECT_FALSE(fs::exists(folder / "backups"));
    EXPECT_EQ(read_file(folder / "app-version"), APP_VERSION);
}

TEST(StartupUpgrade, the_previous_version_in_the_copy_name_is_plain_text_or_unknown) {
    struct Case {
        const char* name;
        std::optional<std::string> app_version;
        std::string expected;
    };
    // One character that is not allowed turns the whole version into "unknown"; nothing is
    // stripped out or replaced. That matters for "../x", since the text becomes part of a file
    // name. White space at the ends is forgiven, inside it is not.
    const Case cases[] = {
        {"padded", " 0.9.7\n", "0.9.7"},
        {"every allowed character", "1.0.0-beta+2_x", "1.0.0-beta+2_x"},
        {"space inside", "0.9 7", "unknown"},
        {"letter outside ASCII", "0.9.7\xC3\xA9", "unknown"},
        {"slash", "../x", "unknown"},
        {"not UTF-8", "0.9\xFF", "unknown"},
        {"empty", "", "unknown"},
        {"missing", std::nullopt, "unknown"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        auto db_path = folder / "quillmark.sqlite3";
        make_version_fixture(db_path, 5);
        ASSERT_FALSE(HasFatalFailure());
        if (c.app_version) write_file(folder / "app-version", *c.app_version);
        auto run = start_up(db_path);
        ASSERT_TRUE(run.result) << c.name;
        auto copies = names_in(folder / "backups");
        ASSERT_EQ(copies.size(), 1u) << c.name;
        EXPECT_TRUE(copies[0].starts_with("backup-" + c.expected + "-5-")) << c.name << ": " << copies[0];
    }
}

TEST(StartupUpgrade, a_taken_name_gets_a_counter) {
    TempFolder folder;
    auto db_path = folder / "quillmark.sqlite3";
    make_version_fixture(db_path, 5);
    ASSERT_FALSE(HasFatalFailure());
    fs::create_directories(folder / "backups");
    // Take the plain name for the second before this one and the next few, so the copy must count.
    // The second before counts too: time() reads a coarse clock that can lag a tick behind now().
    auto now = std::chrono::system_clock::now();
    // Takes six consecutive seconds, from one before now to four after, under the name a copy of
    // schema 5 gets when no app-version file exists. Directories block a name as well as files do.
    // The stamp must use local time, as the copy's name does.
    for (int s = -1; s < 5; ++s) {
        std::time_t t = std::chrono::system_clock::to_time_t(now + std::chrono::seconds(s));
        std::tm tm{};
        localtime_r(&t, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &tm);
        fs::create_directory(folder / "backups" / (std::string("backup-unknown-5-") + stamp + ".db"));
    }
    auto run = start_up(db_path);
    ASSERT_TRUE(run.result) << run.result.error().display();
    ASSERT_GE(run.stderr_lines.size(), 2u);
    // The second line reports the copy's path. Counting starts at 2, so the first alternative to a
    // taken name ends in -2.
    EXPECT_TRUE(run.stderr_lines[1].ends_with("-2.db")) << run.stderr_lines[1];
}

TEST(StartupUpgrade, only_the_three_newest_copies_are_kept) {
    TempFolder folder;
    auto db_path = folder / "quillmark.sqlite3";
    make_version_fixture(db_path, 5);
    ASSERT_FALSE(HasFatalFailure());
    auto backups = folder / "backups";
    fs::create_directories(backups);
    auto now = fs::file_time_type::clock::now();
    // name, age in hours; two share a time, so the greater name counts as newer.
    const std::pair<const char*, int> older[] = {{"backup-a-1-x.db", 5}, {"backup-b-1-x.db", 2}, {"backup-c-1-x.db", 2},
                                                 {"backup-d-1-x.db", 1}, {"backup-e-1-x.db", 9}};
    for (auto [name, hours] : older) {
        write_file(backups / name, "old");
        fs::last_write_time(backups / name, now - std::chrono::hours(hours));
    }
    // Neither name fits the pattern, the second because of its capital B, so both stay and do not
    // count towards the three.
    write_file(backups / "notes.txt", "mine");
    write_file(backups / "Backup-z.db", "mine");

    auto run = start_up(db_path);
    ASSERT_TRUE(run.result) << run.result.error().display();
    auto copy_name = fs::path(run.stderr_lines.at(1).substr(std::string("[migration] backed up to ").size()))
                         .filename()
                         .string();
    std::vector<std::string> expected = {"Backup-z.db", "backup-c-1-x.db", "backup-d-1-x.db", copy_name, "notes.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(backups), expected);
    EXPECT_EQ(std::vector<std::string>(run.stderr_lines.begin() + 2, run.stderr_lines.end()),
              (std::vector<std::string>{"[migration] removed old backup " + (backups / "backup-b-1-x.db").string(),
                                        "[migration] removed old backup " + (backups / "backup-a-1-x.db").string(),
                                        "[migration] removed old backup " + (backups / "backup-e-1-x.db").string(),
                                        "[migration] migrations finished"}));
}

TEST(StartupUpgrade, a_failed_upgrade_puts_the_copy_back_and_tells_the_user_one_sentence) {
    TempFolder folder;
    auto db_path = folder / "quillmark.sqlite3";
    // The column is added ahead of its time, so the migration that adds it fails on a duplicate
    // name after the copy has been made.
    make_version_fixture(db_path, 3, "ALTER TABLE trades ADD COLUMN plan_followed TEXT; INSERT INTO trades(symbol) VALUES ('ES');");
    ASSERT_FALSE(HasFatalFailure());
    write_file(folder / "app-version", "0.9.7");

    auto run = start_up(db_path);
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error(), CoreError::validation(SUPPORT_SENTENCE));
    auto copies = names_in(folder / "backups");
    ASSERT_EQ(copies.size(), 1u);
    auto copy_path = folder / "backups" / copies[0];
    EXPECT_EQ(read_file(db_path), read_file(copy_path));
    EXPECT_EQ(user_version_of(db_path), 3);
    // A leftover write-ahead log or journal would belong to the abandoned upgrade, and SQLite
    // could apply it to the restored file on the next open.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(fs::exists(folder / (std::string("quillmark.sqlite3") + suffix))) << suffix;
    EXPECT_EQ(read_file(folder / "app-version"), "0.9.7");
    ASSERT_EQ(run.stderr_lines.size(), 4u);
    EXPECT_EQ(run.stderr_lines[2], "[migration] failed: Database error: duplicate column name: plan_followed; restoring " +
                                       copy_path.string());
    EXPECT_EQ(run.stderr_lines[3], "[migration] restored the database from the backup");

    auto reopened = Database::open(db_path.string());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->query_text("SELECT symbol FROM trades").value(), "ES");
}

TEST(StartupUpgrade, a_newer_database_is_refused_untouched_without_a_copy) {
    TempFolder folder;
    auto db_path = folder / "quillmark.sqlite3";
    make_version_fixture(db_path, 23);
    ASSERT_FALSE(HasFatalFailure());
    // The temporary Database is gone at the end of this statement, before the bytes are read for
    // comparison.
    ASSERT_TRUE(Database::open(db_path.string())->execute_batch("PRAGMA user_version=24;"));
    std::string before = read_file(db_path);
    auto run = start_up(db_path);
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().display(), "Database is newer than this application. Please update Quillmark.");
    EXPECT_TRUE(run.stderr_lines.empty());
    EXPECT_EQ(read_file(db_path), before);
    EXPECT_FALSE(fs::exists(folder / "backups"));
    EXPECT_FALSE(fs::exists(folder / "app-version"));
}

TEST(StartupUpgrade, an_older_database_in_a_folder_whose_name_is_not_utf8_is_refused_without_a_copy) {
    TempFolder folder;
    // The byte FF never occurs in UTF-8, so this path has no valid text form. The refusal is a
    // Database error and not the support sentence, and the empty stderr shows that no upgrade was
    // begun.
    fs::path data = folder / "data\xFF";
    fs::create_directory(data);
    auto db_path = data / "quillmark.sqlite3";
    make_version_fixture(db_path, 5);
    ASSERT_FALSE(HasFatalFailure());
    std::string before = read_file(db_path);
    auto run = start_up(db_path);
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().kind(), CoreError::Kind::Database) << run.result.error().display();
    EXPECT_TRUE(run.stderr_lines.empty());
    EXPECT_EQ(read_file(db_path), before);
    EXPECT_FALSE(fs::exists(data / "backups"));
}

TEST(StartupUpgrade, damaged_files_are_refused_and_left_byte_for_byte) {
    struct Case {
        const char* name;
        std::int64_t version;  // of the database before it is damaged; 0 for a file that never was one
        double keep_fraction;
    };
    const Case cases[] = {
        {"not a database", 0, 0},
        {"current database truncated mid-page", 23, 0.5},
        {"older database truncated mid-page", 5, 0.5},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        auto db_path = folder / "quillmark.sqlite3";
        if (c.version == 0) {
            // The file needs contents that are not a database, because SQLite takes an empty file
            // for a new, empty one.
            write_file(db_path, std::string(8192, 'x') + "this is a trade list, not a database");
        } else {
            std::string rows = "INSERT INTO journal VALUES ('d0','" + std::string(3000, 'n') + "','calm');";
            for (int i = 1; i < 40; ++i)
                rows += "INSERT INTO journal VALUES ('d" + std::to_string(i) + "','" + std::string(3000, 'n') + "','calm');";
            // The checkpoint moves everything from the write-ahead log into the main file and
            // empties the log. Otherwise the rows could sit outside the file that gets cut.
            make_version_fixture(db_path, c.version, rows + "PRAGMA wal_checkpoint(TRUNCATE);");
            ASSERT_FALSE(HasFatalFailure()) << c.name;
            std::string bytes = read_file(db_path);
            // The extra 100 bytes keep the cut off a page boundary. A file of 41 pages of 4,096
            // bytes, 167,936 in all, would keep 83,968 + 100 = 84,068 bytes, which is 20 pages and
            // 2,148 bytes.
            write_file(db_path, bytes.substr(0, static_cast<std::size_t>(bytes.size() * c.keep_fraction) + 100));
        }
        std::string before = read_file(db_path);
        auto run = start_up(db_path);
        ASSERT_FALSE(run.result) << c.name;
        EXPECT_TRUE(run.result.error().display().starts_with("Database error: ")) << c.name << ": "
                                                                                 << run.result.error().display();
        EXPECT_EQ(read_file(db_path), before) << c.name;
        EXPECT_TRUE(names_in(folder / "backups").empty()) << c.name;
        EXPECT_FALSE(fs::exists(folder / "app-version")) << c.name;
    }
}

TEST(BackupList, lists_entries_named_like_safety_copies_only) {
    TempFolder folder;
    // A name must start with backup- and end in .db, both in lower case. The folder made next is
    // listed as well, since the name alone decides.
    for (const char* name : {"backup-1.db", "backup-x-2-y.db", "Backup-3.db", "backup-4.DB", "x-backup-5.db", "backup-6.db.tmp"})
        write_file(folder / name, "");
    fs::create_directory(folder / "backup-dir.db");
    auto entries = list_backup_files(folder.path());
    ASSERT_TRUE(entries);
    std::vector<std::string> names;
    for (const auto& entry : *entries) {
        names.push_back(entry.name);
        EXPECT_EQ(entry.path, folder / entry.name);
        EXPECT_TRUE(entry.modified.has_value());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"backup-1.db", "backup-dir.db", "backup-x-2-y.db"}));
    EXPECT_EQ(list_backup_files(folder / "missing").error().kind(), CoreError::Kind::Io);
}

TEST(DataFolderLock, a_second_holder_is_refused_until_the_first_lets_go) {
    TempFolder folder;
    {
        auto first = DataFolderLock::acquire(folder.path());
        ASSERT_TRUE(first) << first.error().display();
        // Refused even within one process, so the lock belongs to its holder object and not to the
        // process as a whole.
        auto second = DataFolderLock::acquire(folder.path());
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error(), CoreError::validation(
                                      "Quillmark is already running with this data folder. Close the other window first."));
        // Moving hands the lock over without letting go: the emptied first must not release it,
        // and it is freed when moved goes out of scope.
        auto moved = std::move(*first);
        EXPECT_FALSE(DataFolderLock::acquire(folder.path()));
    }
    EXPECT_TRUE(DataFolderLock::acquire(folder.path()));
    // The lock file stays after release, so its presence alone does not mean that the folder is in
    // use.
    EXPECT_TRUE(fs::exists(folder / "quillmark.lock"));
}
