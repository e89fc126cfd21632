// The data version: every write advances it, on any of our connections or noticed from another
// program's, and it never goes back across a restart, a restore or a reset. Trades held for it are read
// again after another program's write, and a read sees that write whole or not at all.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "backup_fixture.h"
#include "quillmark/data_version.h"
#include "quillmark/held_trades.h"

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

// A connection of another program's: it keeps no data version of ours.
Database outside_connection(DataFolder& data) {
    auto other = Database::open((data.dir() / LIVE_DATABASE).string());
    EXPECT_TRUE(other) << display(other);
    EXPECT_TRUE(other->set_busy_timeout(5000));
    return std::move(*other);
}

// What a read of every trade holds, as text: the settings and each trade's notes and P&L.
std::string read_text(const TradesRead& read) {
    std::string text = dump_json(read.settings);
    for (const Trade& trade : read.read.trades)
        text += "|" + std::to_string(trade.row_index) + ":" + trade.notes + ":" + std::to_string(trade.net_pnl.value_or(0));
    return text;
}

TEST(DataVersion, another_programs_commit_advances_it_once_noticed) {
    DataFolder data;
    data.add_trade("t1");
    Database other = outside_connection(data);
    const std::int64_t before = version_of(data.ws.conn);
    EXPECT_EQ(version_of(data.ws.conn), before) << "nothing written";
    ASSERT_TRUE(other.execute("UPDATE trades SET notes = 'from the shell'"));
    const std::int64_t noticed = version_of(data.ws.conn);
    EXPECT_GT(noticed, before);
    EXPECT_EQ(version_of(data.ws.conn), noticed) << "noticed once";
    ASSERT_TRUE(other.execute("SELECT COUNT(*) FROM trades"));
    EXPECT_EQ(version_of(data.ws.conn), noticed) << "another program's read is no write";
}

TEST(DataVersion, held_trades_are_read_again_after_another_programs_write) {
    DataFolder data;
    const std::int64_t first = data.add_trade("t1");
    data.add_trade("t2");
    Database other = outside_connection(data);
    HeldTrades held;
    ASSERT_TRUE(held.read(data.ws.conn));
    const char* writes[] = {
        "UPDATE trades SET notes = 'edited outside'",
        "DELETE FROM trades WHERE trade_id = 't2'",
        "INSERT INTO settings (key, value) VALUES ('tradingDayStart', '\"18:00\"')",
    };
    for (const char* write : writes) {
        ASSERT_TRUE(other.execute(write)) << write;
        // With a write of this connection's own beside it: its change log does not account for the other.
        ASSERT_TRUE(data.ws.conn.execute("UPDATE trades SET net_pnl = net_pnl + 1 WHERE row_index = ?1", {first}));
        auto from_held = held.read(data.ws.conn);
        auto own = read_every_trade(data.ws.conn, nullptr);
        ASSERT_TRUE(from_held && own) << write;
        EXPECT_EQ(read_text(**from_held), read_text(**own)) << write;
    }
}

// Another program commits while a held read of every trade runs (at each step of SQLite's virtual
// machine in turn): the read answers the state before it whole, and the next read the state after it.
TEST(DataVersion, a_read_sees_another_programs_write_whole_or_not_at_all) {
    DataFolder data;
    for (int i = 0; i < 3; ++i) data.add_trade("t" + std::to_string(i));
    Database other = outside_connection(data);
    const char* const BEFORE = "UPDATE trades SET notes = 'before', net_pnl = 3; DELETE FROM settings WHERE key = 'tradingDayStart';";
    const char* const AFTER = "BEGIN IMMEDIATE; UPDATE trades SET notes = 'after', net_pnl = 7;"
                              "INSERT OR REPLACE INTO settings (key, value) VALUES ('tradingDayStart', '\"18:00\"'); COMMIT;";
    const auto state_text = [&](const char* sql) {
        EXPECT_TRUE(other.execute_batch(sql));
        auto read = read_every_trade(data.ws.conn, nullptr);
        EXPECT_TRUE(read) << display(read);
        return read ? read_text(**read) : std::string();
    };
    const std::string after = state_text(AFTER), before = state_text(BEFORE);
    ASSERT_NE(before, after);

    struct Injected {
        Database* other;
        const char* write;
        int left = 0;  // steps until the write; none when 0
    } injected{&other, AFTER};
    sqlite3_progress_handler(
        data.ws.conn.raw(), 1,
        [](void* context) {
            auto& injection = *static_cast<Injected*>(context);
            if (injection.left > 0 && --injection.left == 0) EXPECT_TRUE(injection.other->execute_batch(injection.write));
            return 0;
        },
        &injected);
    const auto held_read = [&](HeldTrades& held) {
        auto read = held.read(data.ws.conn);
        EXPECT_TRUE(read) << display(read);
        return read ? read_text(**read) : std::string();
    };
    version_of(data.ws.conn);
    int at_step = 1;
    for (;; ++at_step) {
        HeldTrades held;
        injected.left = at_step;
        const std::string seen = held_read(held);
        if (injected.left > 0) break;  // the read was over before that step
        EXPECT_TRUE(seen == before || seen == after) << "step " << at_step << ": " << seen;
        EXPECT_EQ(held_read(held), after) << "step " << at_step;
        ASSERT_TRUE(other.execute_batch(BEFORE));
        version_of(data.ws.conn);  // noticed now, so the next read starts as the first did
    }
    EXPECT_GT(at_step, 100) << "a read of a few trades takes a few hundred steps";
    sqlite3_progress_handler(data.ws.conn.raw(), 0, nullptr, nullptr);
}

}  // namespace
}  // namespace quillmark
