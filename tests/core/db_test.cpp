/*
 * Checks the SQLite wrapper and the JSON helpers beside it. The database tests cover binding and
 * reading back, reuse of one prepared statement, the wording of errors, and rollback. They work in
 * memory, except the one on the file size limit, which needs a real file. Calls report failure
 * through their result, so each step is asserted before the next one relies on it.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "quillmark/db.h"
#include "quillmark/json.h"

using namespace quillmark;

TEST(Database, binds_parameters_and_reads_rows_back) {
    auto db = Database::open(":memory:");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute_batch("CREATE TABLE t(a INTEGER, b TEXT, c REAL);"));
    // The text holds a quote and an SQL statement; bound as a parameter it is stored as plain data
    // and the table survives.
    ASSERT_TRUE(db->execute("INSERT INTO t VALUES (?1,?2,?3)", {7, "x'; DROP TABLE t;--", 1.5}));
    // Both nullptr and an empty optional are stored as NULL, and get_text reads a NULL as "",
    // hence "8::null" below.
    ASSERT_TRUE(db->execute("INSERT INTO t VALUES (?1,?2,?3)", {8, nullptr, std::optional<double>{}}));
    std::vector<std::string> texts;
    ASSERT_TRUE(db->query("SELECT a,b,c FROM t ORDER BY a", {}, [&](const Row& r) -> Status {
        texts.push_back(std::to_string(r.get_int(0)) + ":" + r.get_text(1) + ":" + (r.is_null(2) ? "null" : "v"));
        return {};
    }));
    EXPECT_EQ(texts, (std::vector<std::string>{"7:x'; DROP TABLE t;--:v", "8::null"}));
}

TEST(Database, one_statement_rebound_and_reset_per_row) {
    auto db = Database::open(":memory:");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute_batch("CREATE TABLE t(a TEXT, b TEXT, c TEXT);"));
    {
        auto insert = db->prepare("INSERT INTO t VALUES (?1,?2,?3)");
        ASSERT_TRUE(insert);
        // Bound once, before the loop. Resetting a statement in SQLite keeps its bindings, so
        // "batch" appears in each row.
        ASSERT_TRUE(insert->bind_text(3, std::string("batch")));
        const std::vector<std::string> rows = {"first", "", "third row, longer than a short string"};
        for (const auto& row : rows) {
            ASSERT_TRUE(insert->bind_borrowed_text(1, row)) << row;
            const SqlValue marked = row + "!";  // alive until the run below
            ASSERT_TRUE(insert->bind_borrowed(2, marked)) << row;
            ASSERT_TRUE(insert->run()) << row;
            // SQLite refuses new bindings on a statement that has been stepped and not reset. The
            // reset also has to come before the next pass replaces the text that parameter 2
            // borrowed.
            ASSERT_TRUE(insert->reset()) << row;
        }
    }
    std::vector<std::string> texts;
    ASSERT_TRUE(db->query("SELECT a,b,c FROM t ORDER BY rowid", {}, [&](const Row& r) -> Status {
        texts.push_back(r.get_text(0) + "|" + r.get_text(1) + "|" + r.get_text(2));
        return {};
    }));
    EXPECT_EQ(texts, (std::vector<std::string>{"first|first!|batch", "|!|batch",
                                               "third row, longer than a short string|third row, longer than a short "
                                               "string!|batch"}));
}

TEST(Database, failures_carry_the_database_prefix) {
    auto db = Database::open(":memory:");
    ASSERT_TRUE(db);
    auto r = db->execute("INSERT INTO missing VALUES (1)");
    ASSERT_FALSE(r);
    // rfind with position 0 can only match at the start, so this tests the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(r.error().display().rfind("Database error: ", 0), 0u) << r.error().display();
}

TEST(Database, a_write_past_the_file_size_limit_is_a_file_error) {
    // The process id keeps test runs going on at the same time from sharing a file.
    const auto path = std::filesystem::temp_directory_path() / ("quillmark-fsize-" + std::to_string(::getpid()) + ".sqlite3");
    {
        auto db = Database::open(path.string());
        ASSERT_TRUE(db);
        // DELETE mode keeps a separate "-journal" file beside the database while writing, which is
        // why the cleanup names that suffix too.
        ASSERT_TRUE(db->execute_batch("PRAGMA journal_mode=DELETE; CREATE TABLE t(b BLOB);"));
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        // By default SIGXFSZ ends the process. Once it is ignored, the write past the limit fails
        // with an error that the wrapper can report.
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // 64 KiB is far below the 1 MiB blob. Only the soft limit is lowered, so the process may
        // raise it again afterwards.
        small.rlim_cur = 64 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The same insert goes through both execute_batch and execute, since each must turn the
        // failure into a file error.
        auto written = db->execute_batch("INSERT INTO t VALUES (zeroblob(1048576));");
        auto stepped = db->execute("INSERT INTO t VALUES (zeroblob(1048576))", {});
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
        // The results are checked only after the limit and the handler are back, because a failed
        // ASSERT returns at once and would leave both changed for later tests.
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().display(), "File error: File too large");
        ASSERT_FALSE(stepped);
        EXPECT_EQ(stepped.error().display(), "File error: File too large");
    }
    // The database was closed at the end of the block above. Removing a file that does not exist
    // is not an error here.
    for (const char* suffix : {"", "-journal"}) std::filesystem::remove(path.string() + suffix);
}

TEST(Database, transaction_rolls_back_unless_committed) {
    auto db = Database::open(":memory:");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute_batch("CREATE TABLE t(a INTEGER);"));
    {
        auto tx = Transaction::begin(*db, Transaction::Mode::Immediate);
        ASSERT_TRUE(tx);
        // The transaction object goes out of scope just after this without a commit, so the row
        // must be gone when the count is read.
        ASSERT_TRUE(db->execute("INSERT INTO t VALUES (1)"));
    }
    EXPECT_EQ(db->query_int("SELECT COUNT(*) FROM t").value(), 0);
}

TEST(Json, refuses_numbers_that_overflow_a_double) {
    // A double ends near 1.8e308, so 1e400 would become infinity, which JSON cannot write back.
    EXPECT_FALSE(parse_json("{\"a\": 1e400}"));
    auto ok = parse_json("{\"b\":1,\"a\":2}");
    ASSERT_TRUE(ok);
    // Keys keep the order they were written in: "b" stays ahead of "a".
    EXPECT_EQ(dump_json(*ok), "{\"b\":1,\"a\":2}");
    EXPECT_EQ(parse_json("{").error().display().rfind("Invalid data: ", 0), 0u);
}

TEST(Json, dump_matches_the_library_for_small_and_nested_values) {
    const Json values[] = {nullptr, Json::array(), Json::object(), true, false, 0, -3, 1.5, "text",
                           Json::array({nullptr, Json::array(), Json::object()}), Json{{"a", Json::object()}, {"b", false}}};
    // The library's own dump is the reference, so no expected text is spelled out for any value.
    for (const auto& value : values) EXPECT_EQ(dump_json(value), value.dump()) << value.dump();
}
