// Another program writing to the journal's file (the sqlite3 shell, a sync tool) while the app runs: the
// next command that reads answers what the file now holds, as a fresh start on it would.
#include <gtest/gtest.h>

#include "desktop_support.h"
#include "outside_lock.h"
#include "quillmark/trades.h"

namespace quillmark::desktop {
namespace {

using namespace testing;
using quillmark::testing::OutsideLock;

// The app under test together with a second way into its file. Commands go through the router as
// usual, while `outside` and `stored` open connections of their own, so the app is not told of
// what they do.
struct RunningApp : OpenApp {
    fs::path file() const { return *platform.data / "quillmark.sqlite3"; }
    // A write through a connection of another program's: it keeps no data version of ours.
    void outside(const std::string& text) {
        // Each call opens its own connection, which waits up to five seconds for a lock. A failed
        // ASSERT leaves only this function, and the calling test goes on.
        auto other = Database::open(file().string());
        ASSERT_TRUE(other) << other.error().display();
        ASSERT_TRUE(other->set_busy_timeout(5000));
        ASSERT_TRUE(other->execute_batch(text)) << text;
    }
    // Two trades of account A, "t1" won and "t2" lost, stored as the app stores them.
    void two_trades() {
        // The trades go in through the app's own connection, under the lock that guards it. Their
        // amounts, 120 and -40, are the starting values that later tests change or compare with.
        app.state()->with_lock([&](AppState::Guarded& g) -> Reply {
            for (const auto& [id, day, symbol, pnl] : {std::tuple{"t1", "2026-03-02 09:30:00", "ES", 120.0},
                                                       std::tuple{"t2", "2026-03-03 10:15:00", "NQ", -40.0}}) {
                Trade trade;
                trade.date = trade.entry_time = day;
                trade.symbol = symbol;
                trade.side = "Long";
                trade.qty = 1;
                trade.net_pnl = pnl;
                trade.trade_id = id;
                trade.account = "A";
                EXPECT_TRUE(insert_trade(g.conn, trade)) << id;
            }
            return Json();
        });
    }
    // A statement of the app's that finds the file locked waits a short while, not the app's five seconds.
    void short_busy_wait() {
        app.state()->with_lock([&](AppState::Guarded& g) -> Reply {
            EXPECT_TRUE(g.conn.set_busy_timeout(200));
            return Json();
        });
    }
    // Every stored row of every table but the data version, as text: what a refused write must leave.
    std::string stored() {
        // The connection is read-only because a test also calls this while another program holds
        // the write lock.
        auto other = Database::open(file().string(), Database::READ_ONLY_FLAGS);
        EXPECT_TRUE(other) << other.error().display();
        std::vector<std::string> tables;
        // Sorting by name gives two snapshots the same table order, so they can be compared as
        // plain text. The names are collected first and the tables read afterwards, one query
        // each.
        EXPECT_TRUE(other->query("SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'data_version' "
                                 "ORDER BY name", {}, [&](const Row& row) -> Status {
            tables.push_back(row.get_text(0));
            return {};
        }));
        std::string text;
        for (const std::string& table : tables) {
            text += table + ":\n";
            // A table name can't be bound as a parameter, so it is quoted into the text. The bar
            // after each value keeps columns apart: "1|23|" and "12|3|" differ where the bare
            // values would not.
            EXPECT_TRUE(other->query("SELECT * FROM \"" + table + "\"", {}, [&](const Row& row) -> Status {
                for (int column = 0; column < row.column_count(); ++column) text += row.get_text(column) + "|";
                text += "\n";
                return {};
            })) << table;
        }
        return text;
    }
    // A refused command is reported here and gives an empty Json, so use `send` where a refusal is
    // expected.
    Json reply(const char* command, std::string_view body = "{}") {
        Answer answer = send(command, body);
        EXPECT_TRUE(answer.ok) << command << ": " << answer.text;
        return answer.ok ? Json::parse(answer.text) : Json();
    }
};

// Gives -1 when no trade has the id, an amount none of these tests store; a trade found without a
// net P&L gives 0.
double net_pnl_of(const Json& trades, std::string_view trade_id) {
    for (const Json& trade : trades)
        if (trade.value("tradeId", "") == trade_id) return trade.value("netPnl", 0.0);
    return -1;
}

// Gives -1 for a tag that is missing or has no count, which keeps that apart from a real count of
// 0.
std::int64_t uses_of(const Json& tags, std::string_view id) {
    for (const Json& tag : tags)
        if (tag.value("id", "") == id) return tag.value("uses", std::int64_t{-1});
    return -1;
}

TEST(OutsideWrites, a_trade_made_unreadable_outside_fails_the_next_dashboard) {
    RunningApp fx;
    fx.two_trades();
    ASSERT_TRUE(fx.send("dashboard", "{}").ok);  // the trades are now held
    // The column holds JSON text, so this value can't be parsed. An answer built from the trades
    // already held would hide it.
    fx.outside("UPDATE trades SET mistakes = 'not json' WHERE trade_id = 't2'");
    Answer answer = fx.send("dashboard", "{}");
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.text.starts_with("Invalid data: ")) << answer.text;
    // Mending the row is enough for the next read to succeed: the earlier failure does not stick.
    fx.outside("UPDATE trades SET mistakes = '[]' WHERE trade_id = 't2'");
    EXPECT_TRUE(fx.send("dashboard", "{}").ok);
}

TEST(OutsideWrites, context_tags_set_outside_show_in_the_tag_counts) {
    RunningApp fx;
    fx.two_trades();
    const std::string tag = fx.reply("dashboard")["contextTags"].at(0).value("id", "");
    ASSERT_FALSE(tag.empty());
    EXPECT_EQ(uses_of(fx.reply("dashboard")["contextTags"], tag), 0);
    // There is no WHERE, so both trades get the tag and the count goes from 0 to 2; emptying t1
    // then leaves 1.
    const std::string both = "UPDATE trades SET context = json_array('" + tag + "')";
    fx.outside(both.c_str());
    EXPECT_EQ(uses_of(fx.reply("dashboard")["contextTags"], tag), 2);
    fx.outside("UPDATE trades SET context = '[]' WHERE trade_id = 't1'");
    EXPECT_EQ(uses_of(fx.reply("dashboard")["contextTags"], tag), 1);
}

TEST(OutsideWrites, a_journal_answer_given_outside_earns_its_xp_at_the_next_sync) {
    RunningApp fx;
    fx.two_trades();
    // This first sync settles what is already earned, so `fresh` in the second one shows what the
    // outside change brought.
    fx.reply("sync_xp");
    fx.outside("UPDATE trades SET plan_followed = 'yes', mindset = 'calm' WHERE trade_id = 't1'");
    const Json synced = fx.reply("sync_xp");
    std::vector<std::string> trade_awards;
    // Awards of other kinds are passed over, as only those for trades are under test.
    for (const Json& event : synced["fresh"])
        if (event.value("kind", "") == "trade") trade_awards.push_back(event.value("label", ""));
    EXPECT_EQ(trade_awards, std::vector<std::string>{"ES Long journalled"}) << synced.dump();
}

TEST(OutsideWrites, rows_asked_since_the_version_held_carry_the_rows_changed_outside) {
    RunningApp fx;
    fx.two_trades();
    const Json held = fx.reply("dashboard", R"({"part":"rows"})");
    const std::int64_t version = held.value("dataVersion", std::int64_t{-1});
    fx.outside("UPDATE trades SET net_pnl = 75 WHERE trade_id = 't1'");
    const std::string since = R"({"part":"rows","since":)" + std::to_string(version) + "}";
    const Json patch = fx.reply("dashboard", since);
    // The outside write did not raise the version itself, so the app has to notice the change and
    // move past the version it gave out. The patch then carries t1 with 75 and leaves out the
    // untouched t2.
    EXPECT_GT(patch.value("dataVersion", std::int64_t{-1}), version);
    std::vector<std::pair<std::string, double>> rows;
    for (const Json& row : patch["rows"]) rows.emplace_back(row.value("tradeId", ""), row.value("netPnl", 0.0));
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, double>>{{"t1", 75.0}})) << patch.dump();
}

TEST(OutsideWrites, replies_after_an_outside_write_are_those_of_a_fresh_start) {
    RunningApp fx;
    fx.two_trades();
    // The same list is run three times: to fill what the app holds, after the outside write, and
    // on a fresh app.
    const char* const readers[][2] = {
        {"dashboard", "{}"},
        {"dashboard", R"({"part":"summary"})"},
        {"dashboard", R"({"part":"rows"})"},
        {"read_trades", "{}"},
        {"read_goals_status", "{}"},
        {"list_recaps", "{}"},
        {"read_all_account_rule_status", "{}"},
        {"journal_session", R"({"accountId":"all","date":"2026-03-03","mindsetOn":true})"},
    };
    for (const auto& [command, body] : readers) fx.send(command, body);  // each holds what it read
    std::string columns;
    for (const auto& column : TRADE_COLUMNS) columns += (columns.empty() ? "" : ",") + std::string(column.sql_column);
    // The statements depend on their order. t1 is changed first, so its copy also carries 75,
    // "Breakout" and "no". The copy must become t3 right after its insert, because
    // last_insert_rowid() would name the settings row once that is inserted.
    fx.outside(R"(UPDATE trades SET net_pnl = 75, setup = 'Breakout', plan_followed = 'no' WHERE trade_id = 't1';
                  DELETE FROM trades WHERE trade_id = 't2';)"
               "INSERT INTO trades (" + columns + ") SELECT " + columns + " FROM trades WHERE trade_id = 't1';" +
               R"(UPDATE trades SET trade_id = 't3', account_id = 'B', symbol = 'CL' WHERE row_index = last_insert_rowid();
                  INSERT OR REPLACE INTO settings(key,value) VALUES ('tradingDayStart','"18:00"');)");
    // These replies are taken before the second app opens and migrates the same file, so nothing
    // it does can affect them.
    std::vector<std::string> after;
    for (const auto& [command, body] : readers) after.push_back(fx.send(command, body).text);

    // The fresh app gets the same folders but its own connection and state, so it starts with
    // nothing held.
    RecordingPlatform platform;
    platform.data = *fx.platform.data;
    platform.downloads = *fx.platform.downloads;
    App fresh(platform);
    auto conn = open_and_migrate_database(fx.file());
    ASSERT_TRUE(conn) << conn.error().display();
    fresh.register_state(std::make_shared<AppState>(*platform.data, std::move(*conn)));
    for (std::size_t i = 0; i < std::size(readers); ++i) {
        auto answer = call(fresh, readers[i][0], readers[i][1]).answer;
        ASSERT_TRUE(answer) << readers[i][0];
        EXPECT_EQ(after[i], answer->text) << readers[i][0] << " " << readers[i][1];
    }
}

TEST(OutsideWrites, a_change_made_just_before_another_program_locks_the_file_shows_once_the_lock_is_gone) {
    RunningApp fx;
    fx.two_trades();
    fx.short_busy_wait();
    ASSERT_EQ(net_pnl_of(fx.reply("read_trades"), "t1"), 120.0);  // the trades are now held
    OutsideLock lock(fx.file(), "UPDATE trades SET net_pnl = 75 WHERE trade_id = 't1'");
    // The app still holds 120 for t1 but can't check the file, so it must refuse and not answer
    // with a figure that may be out of date.
    const Answer during = fx.send("read_trades", "{}");
    EXPECT_FALSE(during.ok);
    EXPECT_EQ(during.text, JOURNAL_FILE_IN_USE);
    lock.release();
    EXPECT_EQ(net_pnl_of(fx.reply("read_trades"), "t1"), 75.0);
}

TEST(OutsideWrites, writes_while_another_program_holds_the_write_lock_name_it_and_change_nothing) {
    RunningApp fx;
    fx.two_trades();
    fx.short_busy_wait();
    const Json rows = fx.reply("read_trades");
    ASSERT_EQ(rows.size(), 2u);
    const std::string row = std::to_string(rows.at(0).value("rowIndex", std::int64_t{-1}));
    // ROW stands for a row index known only at run time. With index 1, the delete becomes
    // {"rowIndices":[1],"dataVersion":0}.
    const char* const writes[][2] = {
        {"save_user_setting", R"({"key":"theme","value":"dark"})"},
        {"add_manual_trade", R"({"trade":{"date":"2026-03-04","symbol":"ES","side":"Long","netPnl":5}})"},
        {"save_trade_journal", R"({"rowIndex":)" "ROW" R"(,"data":{"planFollowed":"yes","mindset":"calm"}})"},
        {"delete_trades", R"({"rowIndices":[)" "ROW" R"(],"dataVersion":0})"},
        {"sync_xp", "{}"},
    };
    // The snapshot is taken before the lock and compared while the lock is still held, so it shows
    // what the refused writes left behind.
    const std::string before = fx.stored();
    OutsideLock lock(fx.file(), "");
    for (const auto& [command, body_with_row] : writes) {
        std::string body = body_with_row;
        if (auto at = body.find("ROW"); at != std::string::npos) body.replace(at, 3, row);
        const Answer answer = fx.send(command, body);
        EXPECT_FALSE(answer.ok) << command;
        EXPECT_EQ(answer.text, JOURNAL_FILE_IN_USE) << command;
    }
    EXPECT_EQ(fx.stored(), before);
    lock.release();
    // The same write that was refused above now succeeds, so the lock alone was the reason.
    EXPECT_TRUE(fx.send("save_user_setting", R"({"key":"theme","value":"dark"})").ok);
}

}  // namespace
}  // namespace quillmark::desktop
