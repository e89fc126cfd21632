/*
 * Checks that a Quillmark SQLite database ends up with the same schema and seed rows however it
 * came to be: created empty, opened in memory, or upgraded from versions 1 to 22. The Schema tests
 * compare a new database with the literal column lists below and then use that new database as the
 * reference for upgraded ones. The Migrations tests write a file at an older version with chosen
 * rows, open it through open_database, which runs the steps up to 23, and read the result back
 * with plain SQL. Database::open is used instead wherever a file has to be looked at or prepared
 * without being upgraded. Tests that compare file bytes close their connection first.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "quillmark/dates.h"
#include "quillmark/settings.h"
#include "quillmark/storage.h"
#include "storage/migrations.h"
#include "dashboard_reply.h"
#include "quillmark/trades.h"
#include "backup_fixture.h"
#include "storage_fixtures.h"

using namespace quillmark;
using quillmark::testing::make_version_fixture;
using quillmark::testing::read_file;
using quillmark::testing::TempFolder;
using quillmark::testing::write_file;

namespace {

// Every table at version 23 with its columns in order.
const std::map<std::string, std::string> EXPECTED_COLUMNS = {
    {"trades",
     "row_index,date_time,symbol,side,quantity,entry_price,exit_price,fees,net_pnl,setup,notes,emotional_state,thesis,"
     "entry_thesis,exit_thesis,execution,entry_quality,exit_quality,risk_followed,confluences,trade_id,import_batch,"
     "account_id,entry_time,exit_time,symbol_raw,multiplier,currency,gross_pnl,commission,swap,ticket,session,flags,"
     "pnl_source,fills,screenshot,plan_followed,mistakes,mindset,initial_stop,target,exit_reason,context,"
     "outcome_override,setup_grade"},
    {"accounts",
     "account_id,name,broker,file_timezone,date_kind,number_format,default_currency,commissions,symbol_mappings,"
     "column_mapping,created"},
    {"journal", "date,daily_notes,emotional_state"},
    {"strategies", "name,lookup_name,description,confluences,color,created,examples"},
    {"settings", "key,value"},
    {"import_previews", "id,payload,created"},
    {"import_receipts", "preview_id,batch_id,result"},
    {"account_balances", "account_id,starting_balance,updated"},
    {"trade_screenshots", "id,row_index,file_name,thumb_name,mime,bytes,width,height,caption,created,position"},
    {"journal_tags", "id,label,archived,created"},
    {"account_rule_versions", "account_id,rule_type,effective_from,definition"},
    {"account_rule_settings", "account_id,trading_day_start,stage,reset_from"},
    {"personal_goals", "id,period,kind,label,enabled,position,created,weight,suggestion,deleted"},
    {"goal_checks", "goal_id,period_key,done,updated"},
    {"personal_rules", "id,label,enabled,archived,position,created"},
    {"recaps", "period,period_key,rating,went_well,improve,focus,notes,rules_kept,updated,written,focus_check"},
    {"goal_versions", "goal_id,effective_from,enabled,weight"},
    {"data_version", "id,version,began"},
    {"context_tags", "id,label,archived,created"},
    {"exit_reason_tags", "id,label,archived,created"},
    {"pending_fills", "account_id,symbol,fills,batch_id,previous"},
    {"import_fill_ids", "account_id,fill_id,batch_id"},
    {"showcase_cards", "id,kind,style,reference,settings,note,pinned,auto,removed,created"},
    {"showcase_achievements", "id,unlocked,seen"},
    {"xp_events", "key,kind,xp,date,label,reference,shown,awarded"},
    {"builtin_tag_state", "kind,id,archived,removed"},
    {"sqlite_sequence", "name,seq"},
};

// Flattens each row to one string with its columns joined by "|", so a whole result compares
// against a vector literal: the row (trades_batch, trades) becomes "trades_batch|trades". A "|"
// inside a value is not escaped.
std::vector<std::string> strings(Database& db, const std::string& sql) {
    std::vector<std::string> out;
    auto ok = db.query(sql, {}, [&](const Row& row) -> Status {
        std::string line;
        for (int c = 0; c < row.column_count(); ++c) line += (c ? "|" : "") + row.get_text(c);
        out.push_back(line);
        return {};
    });
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. A failed query is
    // reported and the caller goes on with the rows read so far.
    EXPECT_TRUE(ok) << ok.error().display();
    return out;
}

// Everything SQLite reports of a schema: per table its columns (name, type, not null, default, key),
// foreign keys, and the named and automatic indexes.
std::map<std::string, std::vector<std::string>> describe_schema(Database& db) {
    // Keyed by table name, so two databases can be compared table by table and a difference is
    // reported with the table it belongs to.
    std::map<std::string, std::vector<std::string>> schema;
    for (const auto& table : strings(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
        auto& lines = schema[table];
        // cid makes the column order part of the comparison, and quote() keeps a missing default
        // (NULL) apart from an empty text default (''). "notnull" is in double quotes because it
        // is also an SQL operator.
        for (auto& c : strings(db, "SELECT cid,name,type,\"notnull\",quote(dflt_value),pk FROM pragma_table_info('" +
                                       table + "')"))
            lines.push_back("column " + c);
        for (auto& f : strings(db, "SELECT \"table\",\"from\",\"to\",on_delete FROM pragma_foreign_key_list('" + table +
                                       "')"))
            lines.push_back("foreign key " + f);
        // origin tells an index made by CREATE INDEX from one that comes with a UNIQUE or PRIMARY
        // KEY constraint, so a constraint replaced by a plain index shows up as a difference.
        for (auto& i : strings(db, "SELECT name,\"unique\",origin FROM pragma_index_list('" + table + "') ORDER BY name"))
            lines.push_back("index " + i);
        // The list above has only index names. This joins each index to its columns, so an index
        // of the same name over other columns does not pass as equal.
        for (auto& i : strings(db, "SELECT il.name, group_concat(ii.name) FROM pragma_index_list('" + table +
                                       "') il, pragma_index_info(il.name) ii GROUP BY il.name ORDER BY il.name"))
            lines.push_back("index columns " + i);
    }
    return schema;
}

// Joins the names with commas in table order, the form EXPECTED_COLUMNS uses, so a moved column
// fails just as a missing one does.
std::string column_names(Database& db, const std::string& table) {
    std::string names;
    for (auto& name : strings(db, "SELECT name FROM pragma_table_info('" + table + "')"))
        names += (names.empty() ? "" : ",") + name;
    return names;
}

// Callers declare the TempFolder before the Database. Locals are destroyed in reverse order, so
// the connection closes before the folder object goes away.
Database open_fresh(const TempFolder& folder) {
    auto db = open_database((folder / "quillmark.sqlite3").string());
    EXPECT_TRUE(db) << db.error().display();
    return std::move(*db);
}

}  // namespace

// A schema change has to be made here too: the version number, EXPECTED_COLUMNS, the index lists
// and the seeded goals are all written out by hand and not taken from the migrations.
TEST(Schema, fresh_database_is_at_version_23_in_wal_mode_with_every_table_index_and_default_goal) {
    TempFolder folder;
    Database db = open_fresh(folder);
    EXPECT_EQ(read_user_version(db).value(), 23);
    EXPECT_EQ(db.query_text("PRAGMA journal_mode").value(), "wal");
    // SQLite keeps this setting per connection and not in the file, so it has to be switched on at
    // each open. The cascades tested further down do nothing without it.
    EXPECT_EQ(db.query_int("PRAGMA foreign_keys").value(), 1);
    EXPECT_EQ(db.query_int("PRAGMA synchronous").value(), 2);  // FULL

    // Comparing sets in both directions catches a table too many as well as one too few.
    // sqlite_sequence is among the expected names because SQLite lists it in sqlite_master once a
    // table uses AUTOINCREMENT.
    std::set<std::string> tables;
    for (auto& t : strings(db, "SELECT name FROM sqlite_master WHERE type='table'")) tables.insert(t);
    std::set<std::string> expected_tables;
    for (auto& [table, columns] : EXPECTED_COLUMNS) expected_tables.insert(table);
    EXPECT_EQ(tables, expected_tables);
    for (auto& [table, columns] : EXPECTED_COLUMNS) EXPECT_EQ(column_names(db, table), columns) << table;

    // Indexes that SQLite makes by itself for constraints have a NULL sql column, so this
    // condition leaves just the ones created by name.
    EXPECT_EQ(strings(db, "SELECT name,tbl_name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY name"),
              (std::vector<std::string>{"trade_screenshots_row|trade_screenshots", "trades_batch|trades",
                                        "trades_date|trades", "trades_ticket|trades"}));
    // Column order matters inside an index: trades_date leads with entry_time and falls back to
    // date_time. Since this query does not filter out automatic indexes, it also shows that trades
    // has none.
    EXPECT_EQ(strings(db, "SELECT name, group_concat(name2) FROM (SELECT il.name AS name, ii.name AS name2 FROM "
                          "pragma_index_list('trades') il, pragma_index_info(il.name) ii) GROUP BY name ORDER BY name"),
              (std::vector<std::string>{"trades_batch|import_batch", "trades_date|entry_time,date_time",
                                        "trades_ticket|account_id,ticket"}));

    // Positions count from 0 within each period, hence two goals at 0 and 1 under daily and weekly
    // but a single 0 under monthly. The monthly review starts enabled here, while an upgraded
    // database keeps it disabled, as a migration test below checks.
    EXPECT_EQ(strings(db, "SELECT id,kind,period,label,enabled,position,weight FROM personal_goals ORDER BY period,position"),
              (std::vector<std::string>{"auto-journal|journal|daily|Journal today's trades|1|0|3",
                                        "auto-daily-recap|dailyRecap|daily|Daily recap|1|1|3",
                                        "auto-monthly-review|monthlyReview|monthly|Monthly review|1|0|3",
                                        "auto-weekly-recap|weeklyRecap|weekly|Weekly recap|1|0|3",
                                        "auto-review-losses|reviewLosses|weekly|Review all losing trades|1|1|3"}));
    // A goal's enabled state and weight are also kept as dated rows in goal_versions, so each of
    // the five seeded goals needs its first row there.
    EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM goal_versions WHERE enabled=1 AND weight=3").value(), 5);
    // The first ten characters of created are its date, so a goal created at 2025-03-01T10:00:00
    // must have a version that takes effect on 2025-03-01.
    EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM goal_versions v JOIN personal_goals g ON g.id=v.goal_id "
                           "WHERE v.effective_from=substr(g.created,1,10)").value(), 5);
    // Goals are the seeded content; the tables for a user's own records must start with no rows.
    for (const char* table : {"trades", "accounts", "settings", "account_balances", "goal_checks", "recaps"})
        EXPECT_EQ(db.query_int(std::string("SELECT COUNT(*) FROM ") + table).value(), 0) << table;
}

// The ids run 2, 3, and after row 3 is deleted the next is 4. A plain rowid table would hand out 3
// again, because it takes the highest id present plus one, and anything still holding the old id
// would then point at a different trade.
TEST(Schema, trade_ids_start_at_2_and_are_never_reused) {
    TempFolder folder;
    Database db = open_fresh(folder);
    ASSERT_TRUE(db.execute("INSERT INTO trades(symbol) VALUES ('ES')"));
    EXPECT_EQ(db.last_insert_rowid(), 2);
    ASSERT_TRUE(db.execute("INSERT INTO trades(symbol) VALUES ('NQ')"));
    ASSERT_TRUE(db.execute("DELETE FROM trades WHERE row_index=3"));
    ASSERT_TRUE(db.execute("INSERT INTO trades(symbol) VALUES ('CL')"));
    EXPECT_EQ(db.last_insert_rowid(), 4);
}

TEST(Schema, constraints_and_cascades_hold) {
    TempFolder folder;
    Database db = open_fresh(folder);
    // The screenshot names row_index 2 outright, which relies on the first trade of a new database
    // getting that id. With any other id the foreign key would refuse the batch.
    ASSERT_TRUE(db.execute_batch(
        "INSERT INTO trades(symbol) VALUES ('ES');"
        "INSERT INTO trade_screenshots(id,row_index,file_name,thumb_name,mime,bytes,created) "
        "VALUES ('s1',2,'a.png','a-t.png','image/png',10,'now');"
        "INSERT INTO personal_goals(id,period,kind,label,created) VALUES ('g1','daily','custom','x','now');"
        "INSERT INTO goal_checks VALUES ('g1','2025-03-01',1,'now');"
        "INSERT INTO goal_versions VALUES ('g1','2025-03-01',1,2);"
        "INSERT INTO strategies(name,lookup_name,description,confluences,color,created) VALUES ('A','a','','[]','','now');"));
    // Deletes the parents only. The three counts below reach zero through ON DELETE CASCADE, from
    // trades to screenshots and from goals to checks and versions. Strategy A stays, as the last
    // refused statement needs it.
    ASSERT_TRUE(db.execute_batch("DELETE FROM trades; DELETE FROM personal_goals WHERE id='g1';"));
    EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM trade_screenshots").value(), 0);
    EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM goal_checks").value(), 0);
    EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM goal_versions WHERE goal_id='g1'").value(), 0);

    // Each statement breaks one rule: a period outside the known set, a weight of 4, a rating of
    // 6, an unknown card kind, a starting balance of 0, and a second strategy with lookup_name
    // 'a', already taken by strategy A above.
    const char* refused[] = {
        "INSERT INTO personal_goals(id,period,kind,label,created) VALUES ('g2','yearly','custom','x','now')",
        "INSERT INTO personal_goals(id,period,kind,label,created,weight) VALUES ('g3','daily','custom','x','now',4)",
        "INSERT INTO recaps(period,period_key,rating,updated) VALUES ('daily','2025-03-01',6,'now')",
        "INSERT INTO showcase_cards(id,kind,reference,created) VALUES ('c','poster','r','now')",
        "INSERT INTO account_balances VALUES ('a',0,'now')",
        "INSERT INTO strategies(name,lookup_name,description,confluences,color,created) VALUES ('B','a','','[]','','now')",
    };
    for (const char* sql : refused) {
        auto r = db.execute(sql);
        // Fatal, because the next line reads the error, which is there only when the statement was
        // refused.
        ASSERT_FALSE(r) << sql;
        EXPECT_TRUE(r.error().display().starts_with("Database error: ")) << sql;
    }
}

// Guards the two ways to the current schema against drifting apart: a column, default, key or
// index added for new databases but not in a migration step, or the reverse, fails here with the
// table and the starting version.
TEST(Schema, every_older_version_upgrades_to_the_fresh_schema_table_by_table_and_column_by_column) {
    TempFolder folder;
    Database fresh = open_fresh(folder);
    auto expected = describe_schema(fresh);
    for (std::int64_t version = 1; version <= 22; ++version) {
        auto file = folder / ("v" + std::to_string(version) + ".sqlite3");
        make_version_fixture(file, version);
        // A fatal assertion inside a helper ends only that helper, so the test has to ask for it
        // and stop. Otherwise a half-built fixture would be opened and reported as a migration
        // error.
        ASSERT_FALSE(HasFatalFailure());
        auto db = open_database(file.string());
        ASSERT_TRUE(db) << version << ": " << db.error().display();
        EXPECT_EQ(read_user_version(*db).value(), 23) << version;
        auto upgraded = describe_schema(*db);
        // The equal count and the loop together prove the same set of tables. If one is missing,
        // upgraded[table] creates an empty list, which differs from the expected lines; if one is
        // extra, the count is off.
        ASSERT_EQ(upgraded.size(), expected.size()) << "from version " << version;
        for (auto& [table, lines] : expected) EXPECT_EQ(upgraded[table], lines) << table << " from version " << version;
    }
}

// SQLite accepts a file of zero bytes as an empty database with user_version 0. Five goals, and
// not zero or ten, show that it is seeded once like a missing file.
TEST(Schema, an_empty_file_is_treated_as_a_new_database) {
    TempFolder folder;
    write_file(folder / "quillmark.sqlite3", "");
    Database db = open_fresh(folder);
    EXPECT_EQ(read_user_version(db).value(), 23);
    EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM personal_goals").value(), 5);
}

TEST(Schema, a_path_that_is_not_utf8_text_is_refused_before_anything_is_opened) {
    TempFolder folder;
    // The byte FF never occurs in UTF-8. The second name is built with an explicit length, since a
    // string made from the bare literal would end at the embedded NUL and become the harmless name
    // "nul".
    for (std::string name : {std::string("bad\xFF.sqlite3"), std::string("nul\0.sqlite3", 13)}) {
        // Joining with "" adds the trailing separator, and the name is then appended as a plain
        // string, so its bytes reach open_database without passing through a filesystem path
        // conversion.
        auto db = open_database((folder.path() / "").string() + name);
        ASSERT_FALSE(db) << name;
        EXPECT_EQ(db.error().kind(), CoreError::Kind::Database) << name;
    }
    // SQLite creates a file that does not exist yet, so an empty folder shows that the refusal
    // came before SQLite was asked to open anything.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(Schema, in_memory_database_receives_the_whole_schema) {
    // An in-memory database exists only as long as its connection. The open connection is
    // therefore moved into init_database and handed back, where a second open would give another,
    // empty database.
    auto memory = Database::open(":memory:");
    ASSERT_TRUE(memory);
    auto db = init_database(std::move(*memory));
    ASSERT_TRUE(db) << db.error().display();
    EXPECT_EQ(read_user_version(*db).value(), 23);
    EXPECT_EQ(column_names(*db, "trades"), EXPECTED_COLUMNS.at("trades"));
}

TEST(Schema, an_up_to_date_database_opens_without_writing) {
    TempFolder folder;
    auto file = folder / "quillmark.sqlite3";
    { Database db = open_fresh(folder); }
    // Read after the scope above has closed the connection. In WAL mode recent changes may sit in
    // the -wal file until the last connection closes, so reading earlier could miss them and make
    // the comparison below fail for no real change.
    std::string before = read_file(file);
    {
        auto db = open_database(file.string());
        ASSERT_TRUE(db) << db.error().display();
        EXPECT_FALSE(db->in_transaction());
    }
    // Equal bytes cover the file header as well, so even setting user_version to the value it
    // already has, or seeding a goal again, would be noticed.
    EXPECT_EQ(read_file(file), before);
}

TEST(Schema, a_newer_database_is_refused_before_anything_is_written) {
    TempFolder folder;
    auto file = folder / "quillmark.sqlite3";
    {
        // Opened without the migrations, so the file holds just this one table and keeps SQLite's
        // default journal mode.
        auto db = Database::open(file.string());
        ASSERT_TRUE(db);
        // 24 is one above the current version, the smallest value that must be refused. It has to
        // be raised together with the schema version.
        ASSERT_TRUE(db->execute_batch("CREATE TABLE future(x); INSERT INTO future VALUES (1); PRAGMA user_version=24;"));
    }
    std::string before = read_file(file);
    auto db = open_database(file.string());
    ASSERT_FALSE(db);
    // Compares the whole error, kind and message, so this refusal stays a validation error and is
    // not mixed up with the "Database error" of a failed step.
    EXPECT_EQ(db.error(), CoreError::validation("Database is newer than this application. Please update Quillmark."));
    EXPECT_EQ(read_file(file), before);  // still in rollback-journal mode, version 24
    EXPECT_FALSE(std::filesystem::exists(folder / "quillmark.sqlite3-wal"));
}

// ---- migration steps ----

namespace {
// An empty balances list alone does not mean the setting was ignored: with two accounts nothing is
// assigned, yet a migration record is still written. migration_setting tells those two outcomes
// apart.
struct LegacyBalanceCase {
    const char* name;
    const char* setup_sql;  // run at version 1
    std::vector<std::string> balances;
    const char* migration_setting;  // nullptr: no row
};
}  // namespace

// Accounts are counted as distinct ids over both tables: 'acc' in accounts and in trades counts
// once and gets the 25000, while 'a' in one and 'b' in the other count as two and nobody gets it.
// Trades without an account count as one account with the id ''. A value that is zero, negative,
// too large, padded or not JSON leaves no balance and no record, and the upgrade still succeeds.
TEST(Migrations, legacy_starting_balance_goes_to_the_only_account) {
    // Setting values are JSON text, so '"25000"' is a JSON string and '25000' a JSON number; both
    // must yield 25000.0. In the text form a leading space is enough for rejection.
    const LegacyBalanceCase cases[] = {
        {"no setting", "", {}, nullptr},
        {"string, one account in trades and accounts",
         "INSERT INTO settings VALUES ('startingBalance','\"25000\"');"
         "INSERT INTO accounts(account_id) VALUES ('acc');INSERT INTO trades(account_id) VALUES ('acc');",
         {"acc|25000.0"},
         R"({"legacyBalance":25000.0,"assignedTo":"acc","accountCount":1})"},
        {"number, two accounts",
         "INSERT INTO settings VALUES ('startingBalance','25000');"
         "INSERT INTO accounts(account_id) VALUES ('a');INSERT INTO trades(account_id) VALUES ('b');",
         {},
         R"({"legacyBalance":25000.0,"assignedTo":null,"accountCount":2})"},
        {"trades without account", "INSERT INTO settings VALUES ('startingBalance','1500.5');INSERT INTO trades(symbol) VALUES ('ES');",
         {"|1500.5"},
         R"({"legacyBalance":1500.5,"assignedTo":"","accountCount":1})"},
        {"no accounts at all", "INSERT INTO settings VALUES ('startingBalance','100');", {},
         R"({"legacyBalance":100.0,"assignedTo":null,"accountCount":0})"},
        {"zero", "INSERT INTO settings VALUES ('startingBalance','0');INSERT INTO accounts(account_id) VALUES ('a');", {}, nullptr},
        {"negative", "INSERT INTO settings VALUES ('startingBalance','-5');INSERT INTO accounts(account_id) VALUES ('a');", {}, nullptr},
        {"too large", "INSERT INTO settings VALUES ('startingBalance','1e13');INSERT INTO accounts(account_id) VALUES ('a');", {}, nullptr},
        {"not a number", "INSERT INTO settings VALUES ('startingBalance','\"abc\"');INSERT INTO accounts(account_id) VALUES ('a');", {}, nullptr},
        {"padded number text", "INSERT INTO settings VALUES ('startingBalance','\" 100\"');INSERT INTO accounts(account_id) VALUES ('a');", {}, nullptr},
        {"not JSON", "INSERT INTO settings VALUES ('startingBalance','{');INSERT INTO accounts(account_id) VALUES ('a');", {}, nullptr},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        auto file = folder / "quillmark.sqlite3";
        make_version_fixture(file, 1, c.setup_sql);
        ASSERT_FALSE(HasFatalFailure()) << c.name;
        auto db = open_database(file.string());
        ASSERT_TRUE(db) << c.name << ": " << db.error().display();
        // printf fixes the number of decimals, so the comparison does not depend on how SQLite
        // would print a whole number.
        EXPECT_EQ(strings(*db, "SELECT account_id, printf('%.1f', starting_balance) FROM account_balances"), c.balances)
            << c.name;
        // value() unwraps the success of the query; what remains is an optional that is empty when
        // the row does not exist.
        auto setting = db->query_text("SELECT value FROM settings WHERE key='startingBalanceMigration'").value();
        if (c.migration_setting) EXPECT_EQ(setting, c.migration_setting) << c.name;
        else EXPECT_FALSE(setting) << c.name;
    }
}

// The first journals kept trades without an account. Such a journal upgrades to trades of the account
// '', which every read then shows; a trade written without an account later reads the same way.
TEST(Migrations, trades_without_an_account_read_as_the_account_with_the_empty_id) {
    // Runs against both a version 1 and a version 23 file, so it may name only columns that both
    // have. The later columns are left to their defaults.
    const std::string trade_without_account =
        "INSERT INTO trades(date_time,symbol,side,quantity,entry_price,exit_price,fees,net_pnl,setup,notes,"
        "emotional_state,thesis,entry_thesis,exit_thesis,execution,entry_quality,exit_quality,risk_followed,"
        "confluences,trade_id,import_batch,account_id,entry_time,exit_time,symbol_raw,multiplier,currency,gross_pnl,"
        "commission,swap,ticket,session,flags,pnl_source,fills,screenshot) VALUES ('2024-03-05 14:30:00','ES','Long',"
        "1,5000,5010,4.5,495.5,'Breakout','notes','calm','thesis','entry','exit','clean',4,3,1,'[]','T-1','batch-1',"
        "NULL,'2024-03-05 14:30:00','2024-03-05 15:00:00','ESH4',50,'USD',500,4.5,0,'tk-1','New York','[]','broker',"
        "'null','');";
    for (const std::int64_t version : {1, 23}) {
        SCOPED_TRACE(version == 1 ? "an upgraded journal" : "a current journal");
        TempFolder folder;
        auto file = folder / "quillmark.sqlite3";
        make_version_fixture(file, version, trade_without_account);
        ASSERT_FALSE(HasFatalFailure());
        auto db = open_database(file.string());
        ASSERT_TRUE(db) << db.error().display();
        // Asked only of the upgraded file, where a step has turned NULL into ''. At version 23 no
        // step runs, so there it is the read that has to treat the missing account as ''. quote()
        // shows '' and NULL as different text.
        if (version == 1) EXPECT_EQ(strings(*db, "SELECT quote(account_id) FROM trades"), (std::vector<std::string>{"''"}));

        auto trades = read_trades(*db, std::nullopt);
        ASSERT_TRUE(trades) << trades.error().display();
        ASSERT_EQ(trades->size(), 1u);
        EXPECT_EQ((*trades)[0]["account"], "");
        EXPECT_EQ((*trades)[0]["netPnl"], 495.5);
        // A fixed date and time, a week after the trade, is passed in place of the current one, so
        // the reply does not change with the day the test runs.
        auto dashboard = quillmark::testing::parsed_dashboard_reply(*db, std::nullopt, std::nullopt,
                                                          *parse_datetime_any("2024-03-12 15:00:00"));
        ASSERT_TRUE(dashboard) << dashboard.error().display();
        ASSERT_EQ((*dashboard)["accounts"].size(), 1u);
        EXPECT_EQ((*dashboard)["accounts"][0]["id"], "");
        EXPECT_EQ((*dashboard)["accounts"][0]["tradeCount"], 1);
        EXPECT_EQ((*dashboard)["balance"]["netProfit"], 495.5);
    }
}

// The first journals left any trade column NULL. Whichever column it is, the trade reads with that
// column's empty value: after the upgrade, in the trade list and the dashboard, and from a backup of
// such a journal, in the dry run of its merge, after the merge and after a restore.
TEST(Migrations, a_null_in_any_column_of_a_first_journal_trade_reads_as_the_column_empty_value) {
    // stored is an SQL literal with its own quotes, ready to paste into a statement, while read is
    // the JSON value expected once that literal has been replaced by NULL.
    struct Column {
        const char* sql;
        const char* stored;  // the value in the row when the column is not the NULL one
        const char* key;
        Json read;  // the trade's member when the column is NULL
    };
    // Text reads as "", lists as [], and numbers as null, so an unknown price or fee is not
    // mistaken for a real 0. The two quality columns are the exception and read as 0, and fills
    // reads as null although its stored value is a list.
    const Json none = nullptr, empty_text = "", empty_list = Json::array();
    const std::vector<Column> columns = {
        {"date_time", "'2024-03-05 14:30:00'", "date", empty_text},
        {"symbol", "'ES'", "symbol", empty_text},
        {"side", "'Long'", "side", empty_text},
        {"quantity", "1", "qty", none},
        {"entry_price", "5000", "entry", none},
        {"exit_price", "5010", "exit", none},
        {"fees", "4.5", "fees", none},
        {"net_pnl", "495.5", "netPnl", none},
        {"setup", "'Breakout'", "setup", empty_text},
        {"notes", "'notes'", "notes", empty_text},
        {"emotional_state", "'calm'", "emotionalState", empty_text},
        {"thesis", "'thesis'", "thesis", empty_text},
        {"entry_thesis", "'entry'", "entryThesis", empty_text},
        {"exit_thesis", "'exit'", "exitThesis", empty_text},
        {"execution", "'clean'", "execution", empty_text},
        {"entry_quality", "4", "entryQuality", 0.0},
        {"exit_quality", "3", "exitQuality", 0.0},
        {"risk_followed", "1", "riskFollowed", none},
        {"confluences", "'[\"trend\"]'", "confluences", empty_list},
        {"trade_id", "'T-1'", "tradeId", empty_text},
        {"import_batch", "'batch-1'", "importBatch", empty_text},
        {"account_id", "'acc'", "account", empty_text},
        {"entry_time", "'2024-03-05 14:30:00'", "entryTime", empty_text},
        {"exit_time", "'2024-03-05 15:00:00'", "exitTime", empty_text},
        {"symbol_raw", "'ESH4'", "symbolRaw", empty_text},
        {"multiplier", "50", "multiplier", none},
        {"currency", "'USD'", "currency", empty_text},
        {"gross_pnl", "500", "grossPnl", none},
        {"commission", "4.5", "commission", none},
        {"swap", "0", "swap", none},
        {"ticket", "'tk-1'", "ticket", empty_text},
        {"session", "'New York'", "session", empty_text},
        {"flags", "'[\"late\"]'", "flags", empty_list},
        {"pnl_source", "'broker'", "pnlSource", empty_text},
        {"fills", "'[]'", "fills", none},
        {"screenshot", "'shot'", "screenshot", empty_text},
    };
    // One journal of a trade per column, trade i with column i NULL; the quantity and the ticket tell
    // the trades apart, so that none is taken for a copy of another.
    std::string rows;
    // The 36 columns give 36 trades. Trade 0 has no date_time, quantity 1 and ticket 'tk-0'; trade
    // 3 has no quantity but still has ticket 'tk-3'; trade 30 has no ticket but still has quantity
    // 31. So one of the two marks is left on each trade.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::string names, values;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::string_view name = columns[c].sql;
            std::string value = columns[c].stored;
            if (name == "quantity") value = std::to_string(i + 1);
            if (name == "ticket") value = "'tk-" + std::to_string(i) + "'";
            names += std::string(c ? "," : "") + columns[c].sql;
            // The NULL is chosen last, so it also wins over the quantity and the ticket set just
            // above.
            values += (c ? "," : "") + (c == i ? std::string("NULL") : value);
        }
        rows += "INSERT INTO trades(" + names + ") VALUES (" + values + ");";
    }
    // Each trade's member for its NULL column, as read_trades answers it. A merge stores the trades as
    // new ones, which take a trade id and their date from the entry time.
    const auto expect_empty_values = [&](Database& db, bool stored_as_new) {
        auto trades = read_trades(db, std::nullopt);
        ASSERT_TRUE(trades) << trades.error().display();
        // The loop below indexes by column number and relies on trades coming back in the order
        // they were inserted, where trade i lacks column i. A lost trade would shift the rest, so
        // a wrong count ends the check here.
        ASSERT_EQ(trades->size(), columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // The default "missing" makes an absent member differ from one that is present and
            // null. Without it, a column dropped from the reply could pass as an empty one.
            const Json read = (*trades)[i].value(columns[i].key, Json("missing"));
            // Compared through string_view because key is a char pointer, and == on two pointers
            // would compare addresses. The new id cannot be known beforehand, so only its length
            // is checked.
            if (stored_as_new && columns[i].key == std::string_view("tradeId")) EXPECT_EQ(read.get<std::string>().size(), 36u);
            else if (stored_as_new && columns[i].key == std::string_view("date")) EXPECT_EQ(read, "2024-03-05 14:30:00");
            else EXPECT_EQ(read, columns[i].read) << columns[i].sql;
        }
    };

    TempFolder folder;
    auto file = folder / "quillmark.sqlite3";
    make_version_fixture(file, 1, rows);
    ASSERT_FALSE(HasFatalFailure());
    {
        // Opened without upgrading, so the file stays at version 1. Leaving WAL mode puts all
        // content into the main file, the only one whose bytes go into the backup.
        auto db = Database::open(file.string());
        ASSERT_TRUE(db && db->execute_batch("PRAGMA journal_mode=DELETE;"));
    }
    // Must be built before the block below, which upgrades the same file in place. Afterwards the
    // bytes would be at version 23 and no longer match the schemaVersion 1 in the manifest.
    const std::string backup = quillmark::testing::backup_zip(
        read_file(file), {}, quillmark::testing::manifest_text(R"("formatVersion": 2, "schemaVersion": 1)"));
    {
        SCOPED_TRACE("the upgraded journal");
        auto db = open_database(file.string());
        ASSERT_TRUE(db) << db.error().display();
        expect_empty_values(*db, false);
        auto dashboard = quillmark::testing::parsed_dashboard_reply(*db, std::nullopt, std::nullopt,
                                                                    *parse_datetime_any("2024-03-12 15:00:00"));
        ASSERT_TRUE(dashboard) << dashboard.error().display();
        // The sum over all accounts must be 36: 35 trades belong to 'acc', and the one whose
        // account is NULL has to be counted under '' and not left out.
        std::int64_t counted = 0;
        for (const Json& account : (*dashboard)["accounts"]) counted += account["tradeCount"].get<std::int64_t>();
        EXPECT_EQ(counted, std::int64_t(columns.size()));
    }
    for (const ImportMode mode : {ImportMode::Keep, ImportMode::Replace}) {
        SCOPED_TRACE(mode == ImportMode::Keep ? "merged from a backup" : "restored from a backup");
        // A new data folder for each mode, so the trades merged in the first pass are not there to
        // be matched or replaced in the second.
        quillmark::testing::DataFolder data;
        auto staged = stage_backup(data.ws, backup);
        ASSERT_TRUE(staged) << staged.error().display();
        // All 36 must count as added. A smaller number would mean that some trades were taken for
        // copies of others because of their empty column.
        EXPECT_EQ((*staged)["merge"]["trades"]["added"], columns.size()) << "the dry run";
        auto applied = apply_staged_backup(data.ws, mode);
        ASSERT_TRUE(applied) << applied.error().display();
        // Only a merge stores the trades as new ones. After a restore the trade without an id
        // still reads as "" and the one without a date does not borrow its entry time.
        expect_empty_values(data.ws.conn, mode == ImportMode::Keep);
    }
}

// Rules are placed after the goals already there: 'Mine' has position 4, so the two live rules get
// 5 and 6. The archived 'r-c' becomes neither a goal nor a check, although a recap mentions it.
TEST(Migrations, legacy_personal_rules_become_daily_goals_and_kept_rules_become_checks) {
    TempFolder folder;
    auto file = folder / "quillmark.sqlite3";
    // Of the four recaps only the first gives checks: true becomes 1 and false becomes 0. Text
    // that is not JSON is passed over without failing the upgrade, the number 1 does not count as
    // true, and weekly recaps are not used.
    make_version_fixture(file, 6, R"sql(
        INSERT INTO personal_goals(id,period,kind,label,position,created) VALUES ('mine','daily','custom','Mine',4,'2024-01-01T00:00:00+00:00');
        INSERT INTO goal_checks VALUES ('mine','2025-01-01',0,'x');
        INSERT INTO goal_checks VALUES ('mine','2025-01-02',1,'x');
        INSERT INTO personal_rules(id,label,enabled,archived,position,created) VALUES ('r-a','Stop at 3 losses',1,0,0,'2024-02-01T10:00:00+00:00');
        INSERT INTO personal_rules(id,label,enabled,archived,position,created) VALUES ('r-b','No revenge',0,0,1,'2024-02-02T10:00:00+00:00');
        INSERT INTO personal_rules(id,label,enabled,archived,position,created) VALUES ('r-c','Old rule',1,1,2,'2024-02-03T10:00:00+00:00');
        INSERT INTO recaps(period,period_key,rules_kept,updated) VALUES ('daily','2025-03-03','{"r-c":true,"r-b":false,"r-a":true}','x');
        INSERT INTO recaps(period,period_key,rules_kept,updated) VALUES ('daily','2025-03-04','not json','x');
        INSERT INTO recaps(period,period_key,rules_kept,updated) VALUES ('daily','2025-03-05','{"r-a":1}','x');
        INSERT INTO recaps(period,period_key,rules_kept,updated) VALUES ('weekly','2025-W10','{"r-a":true}','x');
    )sql");
    ASSERT_FALSE(HasFatalFailure());
    auto db = open_database(file.string());
    ASSERT_TRUE(db) << db.error().display();
    EXPECT_EQ(strings(*db, "SELECT id,kind,label,enabled,position,created,weight FROM personal_goals "
                           "WHERE period='daily' AND kind='custom' ORDER BY position"),
              (std::vector<std::string>{"mine|custom|Mine|1|4|2024-01-01T00:00:00+00:00|2",
                                        "g-rule-a|custom|Stop at 3 losses|1|5|2024-02-01T10:00:00+00:00|2",
                                        "g-rule-b|custom|No revenge|0|6|2024-02-02T10:00:00+00:00|2"}));
    // The old unticked check of 'mine' on 2025-01-01 is gone, while the 0 of g-rule-b stays.
    // Clearing out unticked checks must therefore not reach the ones made from kept rules.
    EXPECT_EQ(strings(*db, "SELECT goal_id,period_key,done FROM goal_checks ORDER BY goal_id,period_key"),
              (std::vector<std::string>{"g-rule-a|2025-03-03|1", "g-rule-b|2025-03-03|0", "mine|2025-01-02|1"}));
    // Looks for goals without any version row, so it covers the default goals, the user's own and
    // the converted ones alike.
    EXPECT_EQ(db->query_int("SELECT COUNT(*) FROM personal_goals g WHERE NOT EXISTS "
                            "(SELECT 1 FROM goal_versions v WHERE v.goal_id=g.id)").value(), 0);
    // The version starts on the date part of the rule's created time and takes over its disabled
    // state, so the rule does not appear to have been active earlier.
    EXPECT_EQ(strings(*db, "SELECT effective_from,enabled,weight FROM goal_versions WHERE goal_id='g-rule-b'"),
              (std::vector<std::string>{"2024-02-02|0|2"}));
    // Upgraded, not new: the monthly review keeps the disabled state it was seeded with.
    EXPECT_EQ(db->query_int("SELECT enabled FROM personal_goals WHERE id='auto-monthly-review'").value(), 0);
}

// 'r-r-x' loses both prefixes and becomes g-rule-x, 'y' has none to lose, and 'r-' leaves nothing
// behind the new prefix. An id made up only of prefixes must still give a goal.
TEST(Migrations, goal_ids_drop_every_leading_rule_prefix) {
    TempFolder folder;
    auto file = folder / "quillmark.sqlite3";
    make_version_fixture(file, 6, R"sql(
        INSERT INTO personal_rules(id,label,position,created) VALUES ('r-r-x','A',0,'2024-01-01');
        INSERT INTO personal_rules(id,label,position,created) VALUES ('y','B',1,'2024-01-01');
        INSERT INTO personal_rules(id,label,position,created) VALUES ('r-','C',2,'2024-01-01');
    )sql");
    ASSERT_FALSE(HasFatalFailure());
    auto db = open_database(file.string());
    ASSERT_TRUE(db) << db.error().display();
    EXPECT_EQ(strings(*db, "SELECT id FROM personal_goals WHERE kind='custom' ORDER BY position"),
              (std::vector<std::string>{"g-rule-x", "g-rule-y", "g-rule-"}));
}

TEST(Migrations, a_removed_default_goal_returns_at_the_end_of_its_period) {
    TempFolder folder;
    auto file = folder / "quillmark.sqlite3";
    // The user's goal 'w' takes position 1, the place the removed goal has in a new database. The
    // returning goal therefore has to go behind it, at 2.
    make_version_fixture(file, 6, R"sql(
        DELETE FROM personal_goals WHERE id='auto-review-losses';
        INSERT INTO personal_goals(id,period,kind,label,position,created) VALUES ('w','weekly','custom','W',1,'2024-01-01');
        UPDATE personal_goals SET enabled=0 WHERE id='auto-journal';
    )sql");
    ASSERT_FALSE(HasFatalFailure());
    auto db = open_database(file.string());
    ASSERT_TRUE(db) << db.error().display();
    EXPECT_EQ(strings(*db, "SELECT id,enabled,position,weight FROM personal_goals WHERE period='weekly' ORDER BY position"),
              (std::vector<std::string>{"auto-weekly-recap|1|0|3", "w|1|1|2", "auto-review-losses|1|2|3"}));
    // The returned goal counts from the day of the upgrade and not from an earlier date, so past
    // weeks are not measured against a goal that was not there.
    EXPECT_EQ(strings(*db, "SELECT effective_from,enabled,weight FROM goal_versions WHERE goal_id='auto-review-losses'"),
              (std::vector<std::string>{format_date(local_today()) + "|1|3"}));
    // The upgrade adds goals that are missing but must not switch an existing one back on.
    EXPECT_EQ(db->query_int("SELECT enabled FROM personal_goals WHERE id='auto-journal'").value(), 0);
}

TEST(Migrations, symbols_are_trimmed_and_upper_cased_in_ascii_only) {
    TempFolder folder;
    auto file = folder / "quillmark.sqlite3";
    // The bytes C3 A9 are a lower-case e with an acute accent in UTF-8. They must come through
    // unchanged while the plain s after them becomes S.
    make_version_fixture(file, 16,
                         "INSERT INTO trades(symbol) VALUES (' es '),('Es'),('\xC3\xA9s'),(NULL),('NQ');");
    ASSERT_FALSE(HasFatalFailure());
    auto db = open_database(file.string());
    ASSERT_TRUE(db) << db.error().display();
    // COALESCE gives NULL a visible text, so the test can tell that a missing symbol stayed NULL
    // and did not turn into an empty string.
    EXPECT_EQ(strings(*db, "SELECT COALESCE(symbol,'<null>') FROM trades ORDER BY row_index"),
              (std::vector<std::string>{"ES", "ES", "\xC3\xA9S", "<null>", "NQ"}));
}

TEST(Migrations, showcase_rebuild_keeps_every_card) {
    TempFolder folder;
    auto file = folder / "quillmark.sqlite3";
    // Version 21 is the last one before the card table is rebuilt in step 22, so this row has to
    // pass through the copy.
    make_version_fixture(file, 21,
                         "INSERT INTO showcase_cards VALUES ('c1','trade','bold','2','{\"a\":1}','n',1,1,0,'2025-01-01');");
    ASSERT_FALSE(HasFatalFailure());
    auto db = open_database(file.string());
    ASSERT_TRUE(db) << db.error().display();
    // SELECT * returns the columns in table order, so the rebuilt table must keep that order as
    // well as the values.
    EXPECT_EQ(strings(*db, "SELECT * FROM showcase_cards"),
              (std::vector<std::string>{"c1|trade|bold|2|{\"a\":1}|n|1|1|0|2025-01-01"}));
    // No row means that no table named showcase_cards_v21 is left behind by the rebuild.
    EXPECT_FALSE(db->query_int("SELECT 1 FROM sqlite_master WHERE name='showcase_cards_v21'").value());
}

namespace {
// version_after is read from the file once the attempt is over. For a failed upgrade it names the
// last step that was kept.
struct ExistingColumnCase {
    const char* name;
    std::int64_t from;
    const char* setup_sql;
    bool upgrades;
    std::int64_t version_after;
};
}  // namespace

// Step N takes a database from version N-1 to N, so a case for step 13 starts at 12. A guarded
// step skips a column that is already there; an unguarded one fails on the duplicate, and the file
// stays at the version before it. The last case starts at 17 with its own card table: steps 18 to
// 21 pass, then step 22 meets the kind 'poster' and fails, which leaves 21.
TEST(Migrations, existing_columns_are_skipped_by_guarded_steps_and_fail_the_others) {
    const ExistingColumnCase cases[] = {
        {"step 13 guard", 12, "ALTER TABLE account_rule_settings ADD COLUMN reset_from TEXT NOT NULL DEFAULT '';", true, 23},
        {"step 14 guard", 13, "ALTER TABLE trades ADD COLUMN outcome_override TEXT;", true, 23},
        {"step 15 guard", 14, "ALTER TABLE strategies ADD COLUMN examples TEXT NOT NULL DEFAULT '[]';", true, 23},
        {"step 21 guard and old plans", 20,
         "ALTER TABLE trades ADD COLUMN setup_grade TEXT NOT NULL DEFAULT ''; CREATE TABLE daily_plans(x);", true, 23},
        {"step 4 unguarded", 3, "ALTER TABLE trades ADD COLUMN plan_followed TEXT;", false, 3},
        {"step 9 unguarded", 8, "ALTER TABLE recaps ADD COLUMN written TEXT;", false, 8},
        {"step 22 refuses an unknown card kind", 17,
         "CREATE TABLE showcase_cards(id,kind,style,reference,settings,note,pinned,auto,removed,created);"
         "INSERT INTO showcase_cards VALUES ('c','poster','','r','{}','',0,0,0,'now');",
         false, 21},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        auto file = folder / "quillmark.sqlite3";
        make_version_fixture(file, c.from, c.setup_sql);
        ASSERT_FALSE(HasFatalFailure()) << c.name;
        {
            // Scoped so that this connection is closed before the version is read from the file
            // again.
            auto db = open_database(file.string());
            EXPECT_EQ(db.has_value(), c.upgrades) << c.name;
            if (!db) EXPECT_TRUE(db.error().display().starts_with("Database error: ")) << c.name;
        }
        EXPECT_EQ(quillmark::testing::user_version_of(file), c.version_after) << c.name;
    }
    // The loop only shows that an old daily_plans table does not stop the upgrade; this part
    // checks that the table is gone afterwards.
    TempFolder folder;
    make_version_fixture(folder / "db", 20, "CREATE TABLE daily_plans(x);");
    auto db = open_database((folder / "db").string());
    ASSERT_TRUE(db);
    EXPECT_FALSE(db->query_int("SELECT 1 FROM sqlite_master WHERE name='daily_plans'").value());
}

TEST(Migrations, a_failed_step_keeps_the_steps_before_it_and_nothing_of_itself) {
    TempFolder folder;
    auto file = folder / "quillmark.sqlite3";
    // Step 19 fails when an index already holds the name xp_events.
    make_version_fixture(file, 17, "CREATE INDEX xp_events ON trades(symbol);");
    ASSERT_FALSE(HasFatalFailure());
    {
        auto db = open_database(file.string());
        ASSERT_FALSE(db);
    }
    // Opened without migrations, to see the file as the failed attempt left it and not to start
    // another one.
    auto db = Database::open(file.string());
    ASSERT_TRUE(db);
    // Step 18 was committed on its own, so its version and its showcase_cards table survive the
    // failure of step 19. The next open can carry on from 18 without repeating it.
    EXPECT_EQ(read_user_version(*db).value(), 18);
    EXPECT_TRUE(db->query_int("SELECT 1 FROM sqlite_master WHERE type='table' AND name='showcase_cards'").value());
    // The type condition is needed because the index from the fixture has the same name and would
    // otherwise be found.
    EXPECT_FALSE(db->query_int("SELECT 1 FROM sqlite_master WHERE type='table' AND name='xp_events'").value());
}

TEST(Migrations, a_step_applied_by_another_connection_is_not_run_twice) {
    TempFolder folder;
    auto file = folder / "quillmark.sqlite3";
    make_version_fixture(file, 5);
    ASSERT_FALSE(HasFatalFailure());
    // Both connections are opened before either one upgrades, and Database::open runs no steps, so
    // the file is still at version 5 here.
    auto first = Database::open(file.string());
    auto second = Database::open(file.string());
    ASSERT_TRUE(first && second);
    // `second` reads version 5, then `first` upgrades everything before `second` runs its steps.
    ASSERT_TRUE(run_migrations(*first, false));
    // Must succeed with nothing left to do. Running the steps again would fail at an unguarded one
    // such as step 9, whose column exists by now.
    ASSERT_TRUE(run_migrations(*second, false));
    EXPECT_EQ(read_user_version(*second).value(), 23);
    // Still five default goals, so the second run did not seed them again.
    EXPECT_EQ(second->query_int("SELECT COUNT(*) FROM personal_goals").value(), 5);
}
