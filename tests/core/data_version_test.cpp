// The data version: every write advances it, on any of our connections, and it never goes back across a
// restart, a restore or a reset.
#include <gtest/gtest.h>

#include "backup_fixture.h"
#include "quillmark/data_version.h"

namespace quillmark {
namespace {

using namespace quillmark::testing;

template <class T>
std::string display(const Result<T>& result) {
    return result ? std::string("ok") : result.error().display();
}

std::int64_t version_of(Database& db) {
    auto version = read_data_version(db);
    EXPECT_TRUE(version) << display(version);
    return version.value_or(-1);
}

std::string export_of(DataFolder& data) {
    TempFolder downloads;
    auto reply = export_backup(data.ws.conn, data.dir(), downloads / "b.zip", Json::object());
    EXPECT_TRUE(reply) << display(reply);
    return read_file(downloads / "b.zip");
}

TEST(DataVersion, every_kind_of_write_advances_it_and_a_read_does_not) {
    DataFolder data;
    const std::int64_t row = data.add_trade("t1");
    struct Case {
        const char* name;
        std::string sql;
        bool writes;
    };
    const Case cases[] = {
        {"a trade changed", "UPDATE trades SET notes = 'x' WHERE row_index = " + std::to_string(row), true},
        {"a journal day added", "INSERT INTO journal VALUES ('2024-01-01','notes','')", true},
        {"a setting stored", "INSERT OR REPLACE INTO settings (key, value) VALUES ('equityMode', '\"pnl\"')", true},
        {"a trade removed", "DELETE FROM trades WHERE row_index = " + std::to_string(row), true},
        {"a read", "SELECT COUNT(*) FROM trades", false},
        {"a change of no row", "UPDATE trades SET notes = 'y' WHERE row_index = -1", false},
    };
    for (const Case& c : cases) {
        const std::int64_t before = version_of(data.ws.conn);
        ASSERT_TRUE(data.ws.conn.execute_batch(c.sql)) << c.name;
        if (c.writes)
            EXPECT_GT(version_of(data.ws.conn), before) << c.name;
        else
            EXPECT_EQ(version_of(data.ws.conn), before) << c.name;
    }
}

TEST(DataVersion, a_second_connection_and_a_restart_see_and_keep_it) {
    DataFolder data;
    data.add_trade("t1");
    auto second = open_database((data.dir() / LIVE_DATABASE).string());
    ASSERT_TRUE(second) << display(second);
    const std::int64_t before = version_of(data.ws.conn);
    ASSERT_TRUE(second->execute("UPDATE trades SET notes = 'from the second window'"));
    const std::int64_t written = version_of(data.ws.conn);
    EXPECT_GT(written, before) << "a write on another connection is seen";

    { Database closing = std::move(data.ws.conn); }
    *second = Database::open(":memory:").value();
    auto reopened = open_database((data.dir() / LIVE_DATABASE).string());
    ASSERT_TRUE(reopened) << display(reopened);
    EXPECT_EQ(version_of(*reopened), written) << "a restart keeps the version";
    ASSERT_TRUE(reopened->execute("UPDATE trades SET notes = 'after the restart'"));
    EXPECT_GT(version_of(*reopened), written);
}

TEST(DataVersion, a_restore_or_a_reset_never_brings_an_earlier_version_back) {
    DataFolder live, backup;
    backup.add_trade("from the backup");
    live.add_trade("live");
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(live.ws.conn.execute("UPDATE trades SET notes = ?1", {std::to_string(i)}));
    const std::int64_t before_restore = version_of(live.ws.conn);
    ASSERT_GT(before_restore, version_of(backup.ws.conn)) << "the backup's own version is lower";

    ASSERT_TRUE(stage_backup(live.ws, export_of(backup)));
    auto replaced = apply_staged_backup(live.ws, ImportMode::Replace);
    ASSERT_TRUE(replaced) << display(replaced);
    const std::int64_t after_restore = version_of(live.ws.conn);
    EXPECT_GT(after_restore, before_restore);

    auto reset = reset_workspace(live.ws);
    ASSERT_TRUE(reset) << display(reset);
    EXPECT_GT(version_of(live.ws.conn), after_restore);
}

}  // namespace
}  // namespace quillmark
