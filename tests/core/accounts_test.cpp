/*
 * Exercises the account operations against a real database: creating, upserting, looking up and
 * deleting accounts, and saving their balance, currency and breakeven rule. Each database test
 * owns a fresh TempDatabase, seeds it through the API or raw SQL, and then checks both the JSON
 * reply and the stored rows. Refused calls are followed by a check that stored data stayed as it
 * was. An account may exist only as an id on trades, without a row of its own, and several tests
 * cover that state.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "accounts_fixture.h"
#include "quillmark/accounts.h"
#include "quillmark/settings.h"

using namespace quillmark;
using quillmark::testing::TempDatabase;

namespace {

std::string error_text(const auto& result) { return result ? std::string("(succeeded)") : result.error().display(); }

// A query that yields no value becomes -1, which COUNT(*) can never return, so it cannot pass for
// a real count of 0.
std::int64_t count(Database& db, const char* sql, SqlParams params = {}) { return db.query_int(sql, params).value().value_or(-1); }

}  // namespace

// Checks both halves of a refusal: the exact sentence shown to the user, and row counts that do
// not move in either table.
TEST(CreateAccount, refuses_bad_names_and_balances_with_their_sentences_and_stores_nothing) {
    struct Case {
        const char* label;
        std::string name;
        std::optional<double> balance;
        const char* sentence;
    };
    const std::string too_long(33, 'x');
    const Case cases[] = {
        {"empty", "", std::nullopt, "Use an account name between 1 and 32 characters"},
        {"white space only", " \t\u00a0 ", std::nullopt, "Use an account name between 1 and 32 characters"},
        {"33 characters", too_long, std::nullopt, "Use an account name between 1 and 32 characters"},
        {"33 accented characters", [] { std::string s; for (int i = 0; i < 33; ++i) s += "\xc3\xa9"; return s; }(),
         std::nullopt, "Use an account name between 1 and 32 characters"},
        {"NUL", std::string("Main\0", 5), std::nullopt, "Account names cannot hold control characters"},
        {"escape", "Main\x1b[31m", std::nullopt, "Account names cannot hold control characters"},
        {"taken ignoring ASCII case", "swing  fund", std::nullopt, "An account called \"swing fund\" already exists"},
        {"zero balance", "New", 0.0, "Starting balance must be a positive amount below 10 trillion"},
        {"negative balance", "New", -5.0, "Starting balance must be a positive amount below 10 trillion"},
        {"ten trillion", "New", 1e13, "Starting balance must be a positive amount below 10 trillion"},
        {"infinite balance", "New", std::numeric_limits<double>::infinity(),
         "Starting balance must be a positive amount below 10 trillion"},
        {"not a number", "New", std::nan(""), "Starting balance must be a positive amount below 10 trillion"},
    };
    TempDatabase t;
    // This account makes the duplicate-name case possible. It has no balance, so the loop can
    // expect one account row and zero balance rows throughout.
    ASSERT_TRUE(create_account(t.db, "Swing Fund", std::nullopt));
    for (const auto& c : cases) {
        auto result = create_account(t.db, c.name, c.balance);
        EXPECT_EQ(error_text(result), c.sentence) << c.label;
        EXPECT_EQ(count(t.db, "SELECT COUNT(*) FROM accounts"), 1) << c.label;
        EXPECT_EQ(count(t.db, "SELECT COUNT(*) FROM account_balances"), 0) << c.label;
    }
}

TEST(CreateAccount, normalises_the_name_and_answers_a_version_4_id) {
    TempDatabase t;
    auto reply = create_account(t.db, "  Funded \u2003  50K ", 9999999999999.99);
    ASSERT_TRUE(reply) << reply.error().display();
    EXPECT_EQ((*reply)["success"], true);
    std::string id = (*reply)["accountId"];
    // The fixed 4 is the UUID version digit, and [89ab] is the range its variant bits allow.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << id;
    EXPECT_EQ(t.db.query_text("SELECT name FROM accounts WHERE account_id=?1", {id}).value(), "Funded 50K");
    EXPECT_EQ(read_account_balances(t.db).value().at(id), 9999999999999.99);

    // 32 characters is the longest name accepted; a limit counted in bytes would refuse this one
    // at 64.
    std::string accented;
    for (int i = 0; i < 32; ++i) accented += "\xc3\x9c";  // Ü: 32 characters, 64 bytes
    EXPECT_TRUE(create_account(t.db, accented, std::nullopt));
    // The duplicate check folds ASCII letters only. With full Unicode case folding this name would
    // equal the one above and be refused.
    std::string lower;
    for (int i = 0; i < 32; ++i) lower += "\xc3\xbc";  // ü differs beyond ASCII case
    EXPECT_TRUE(create_account(t.db, lower, std::nullopt));
}

TEST(CreateAccount, first_account_gets_defaults_and_later_ones_copy_the_first) {
    TempDatabase t;
    // create_account_record answers the bare account id, while create_account wraps it in a JSON
    // reply.
    auto first = create_account_record(t.db, "One", std::nullopt);
    ASSERT_TRUE(first);
    auto row = read_first_account(t.db).value().value();
    EXPECT_EQ(row["fileTimezone"], "local");
    EXPECT_EQ(row["defaultCurrency"], "USD");
    EXPECT_EQ(row["commissions"], Json::object());
    EXPECT_EQ(row["columnMapping"], nullptr);
    // The update has no WHERE because only one account exists here. It gives the columns values
    // that differ from the defaults, so a copied value can be told from a default.
    ASSERT_TRUE(t.db.execute("UPDATE accounts SET file_timezone='America/New_York',default_currency='EUR',"
                             "date_kind='dmy',broker='X',commissions='{\"perContract\":2}'"));
    auto second = create_account_record(t.db, "Two", std::nullopt);
    ASSERT_TRUE(second);
    std::string tz, currency, kind, broker, commissions;
    ASSERT_TRUE(t.db.query("SELECT file_timezone,default_currency,date_kind,broker,commissions FROM accounts WHERE account_id=?1",
                           {*second}, [&](const Row& r) -> Status {
                               tz = r.get_text(0), currency = r.get_text(1), kind = r.get_text(2);
                               broker = r.get_text(3), commissions = r.get_text(4);
                               return {};
                           }));
    // Time zone, currency and date kind carry over from the first account. Broker and commissions
    // belong to one account and start empty again.
    EXPECT_EQ(tz, "America/New_York");
    EXPECT_EQ(currency, "EUR");
    EXPECT_EQ(kind, "dmy");
    EXPECT_EQ(broker, "");
    EXPECT_EQ(commissions, "{}");
}

TEST(Accounts, a_first_row_with_null_columns_still_reads_and_lets_accounts_be_created) {
    TempDatabase t;
    // Only the id is set, so the remaining columns take whatever the schema gives them when
    // omitted. Text fields must then read as "" and the JSON fields as null, without failing the
    // read.
    ASSERT_TRUE(t.db.execute("INSERT INTO accounts(account_id) VALUES ('legacy')"));
    auto first = read_first_account(t.db);
    ASSERT_TRUE(first) << first.error().display();
    const Json& row = first->value();
    EXPECT_EQ(row["name"], "");
    EXPECT_EQ(row["fileTimezone"], "");
    EXPECT_EQ(row["commissions"], nullptr);
    EXPECT_EQ(row["columnMapping"], nullptr);
    // Creating an account copies settings from the first row, so a row with empty columns must not
    // block it.
    EXPECT_TRUE(create_account(t.db, "Fresh", std::nullopt));
    // With an account already present, upsert changes that first row instead of adding one, which
    // is why the mapping lands on 'legacy'.
    EXPECT_TRUE(upsert_account(t.db, Json{{"columnMapping", Json{{"date", 0}}}}));
    EXPECT_EQ(t.db.query_text("SELECT column_mapping FROM accounts WHERE account_id='legacy'").value(), "{\"date\":0}");
}

TEST(Accounts, upsert_fills_missing_fields_and_never_changes_the_creation_time) {
    TempDatabase t;
    // On an empty database upsert creates the account, and an empty object is enough: the id and
    // the name "Account 1" are filled in.
    auto id = upsert_account(t.db, Json::object());
    ASSERT_TRUE(id);
    auto row = read_first_account(t.db).value().value();
    EXPECT_EQ(row["id"], *id);
    EXPECT_EQ(row["name"], "Account 1");
    std::string created = row["created"];
    // Text that is not JSON in the commissions column reads as null, so one bad value does not
    // make the account unreadable.
    ASSERT_TRUE(t.db.execute("UPDATE accounts SET commissions='not json'"));
    EXPECT_EQ(read_first_account(t.db).value().value()["commissions"], nullptr);

    // Fields left out, such as the name, keep their stored values. A "created" value passed in is
    // ignored, so the original time survives.
    ASSERT_TRUE(upsert_account(t.db, Json{{"columnMapping", Json{{"symbol", 2}}}, {"created", "2000-01-01"}}));
    row = read_first_account(t.db).value().value();
    EXPECT_EQ(row["name"], "Account 1");
    EXPECT_EQ(row["columnMapping"], (Json{{"symbol", 2}}));
    EXPECT_EQ(row["created"], created);
    EXPECT_EQ(count(t.db, "SELECT COUNT(*) FROM accounts"), 1);

    ASSERT_TRUE(t.db.execute("UPDATE accounts SET name='Account 1'"));
    // The next free number is 3: "Account 1" is taken, 'account 2' blocks number 2 because case is
    // ignored, and the NULL name blocks nothing. Counting the three rows and adding one would give
    // 4.
    ASSERT_TRUE(t.db.execute("INSERT INTO accounts(account_id,name) VALUES ('b','account 2'),('c',NULL)"));
    EXPECT_EQ(default_account_name(t.db).value(), "Account 3");
}

// An id counts as existing when it has an account row or appears on a trade; neither alone is
// required.
TEST(Accounts, existence_counts_rows_and_trade_only_ids) {
    TempDatabase t;
    ASSERT_TRUE(t.db.execute("INSERT INTO accounts(account_id) VALUES ('row')"));
    t.add_trade("traded", "2024-01-02");
    EXPECT_TRUE(account_exists(t.db, "row").value());
    EXPECT_TRUE(account_exists(t.db, "traded").value());
    EXPECT_FALSE(account_exists(t.db, "nowhere").value());
}

TEST(AccountLookups, answer_every_map_in_id_byte_order) {
    TempDatabase t;
    EXPECT_TRUE(list_account_ids(t.db).value().empty());
    EXPECT_TRUE(read_account_names(t.db).value().empty());
    // Byte order puts 'B' (0x42) before 'a' (0x61), so a case-insensitive sort would fail here.
    // The NULL and empty columns on 'a' test which maps keep an account and which leave it out.
    ASSERT_TRUE(t.db.execute_batch(
        "INSERT INTO accounts(account_id,name,default_currency,file_timezone) VALUES "
        "('b','Bee','EUR','Europe/Berlin'),('a',NULL,'',NULL),('B','Upper','USD','local');"
        "INSERT INTO account_balances VALUES ('b',5000,'t'),('a',1.5,'t');"));
    t.add_trade("c", "2024-01-02");
    t.add_trade("a", "2024-01-02");
    // A trade without an account id is listed under the empty id.
    ASSERT_TRUE(t.db.execute("INSERT INTO trades(account_id) VALUES (NULL)"));

    // The id list merges account rows and trades without duplicates: 'a' is in both and appears
    // once, while 'c' comes from a trade alone.
    EXPECT_EQ(list_account_ids(t.db).value(), (std::vector<std::string>{"", "B", "a", "b", "c"}));
    // Names come from account rows only, so 'c' is absent, and a NULL name is kept as "".
    auto names = read_account_names(t.db).value();
    EXPECT_EQ(std::vector(names.begin(), names.end()),
              (std::vector<std::pair<const std::string, std::string>>{{"B", "Upper"}, {"a", ""}, {"b", "Bee"}}));
    // Unlike names, an empty currency or a NULL time zone leaves the account out of its map, so a
    // caller must expect a missing key.
    auto currencies = read_account_currencies(t.db).value();
    EXPECT_EQ(currencies.size(), 2u);
    EXPECT_FALSE(currencies.contains("a"));
    auto zones = read_account_timezones(t.db).value();
    EXPECT_EQ(zones.at("b"), "Europe/Berlin");
    EXPECT_FALSE(zones.contains("a"));
    auto balances = read_account_balances(t.db).value();
    EXPECT_EQ(balances.at("b"), 5000.0);
    EXPECT_EQ(balances.begin()->first, "a");
}

TEST(DeleteAccount, refuses_unknown_ids_and_removes_everything_stored_for_the_account) {
    TempDatabase t;
    // "" and "all" are refused with the same sentence as an unknown id, so neither can be used to
    // delete trades in bulk.
    for (const char* id : {"", "all", "nowhere"}) {
        EXPECT_EQ(error_text(delete_account(t.db, t.folder / "screenshots", id)), "That account no longer exists") << id;
    }
    // Two accounts are given matching data so that the checks can show both what goes and what
    // must stay. The balance of 100 gives each one a row in account_balances.
    auto id = create_account_record(t.db, "Doomed", 100.0).value();
    auto keep = create_account_record(t.db, "Kept", 100.0).value();
    // add_trade returns the trade's row index, which the screenshot rows below use to attach to
    // it.
    auto trade = t.add_trade(id, "2024-01-02");
    t.add_trade(id, "2024-01-03");
    auto kept_trade = t.add_trade(keep, "2024-01-03");
    for (const char* name : {"a.png", "a-thumb.png", "k.png"}) std::ofstream(t.folder / "screenshots" / name) << "x";
    ASSERT_TRUE(t.db.execute("INSERT INTO trade_screenshots(id,row_index,file_name,thumb_name,mime,bytes,created) VALUES "
                             "('s1',?1,'a.png','a-thumb.png','image/png',1,'t'),('s2',?2,'k.png','k.png','image/png',1,'t')",
                             {trade, kept_trade}));
    // These statements take the account id as their single parameter, so the same text can seed
    // both accounts.
    for (const char* sql : {"INSERT INTO account_rule_versions VALUES (?1,'lossStreak','0000-01-01',NULL)",
                            "INSERT INTO account_rule_settings(account_id) VALUES (?1)",
                            "INSERT INTO pending_fills VALUES (?1,'ES','[]',NULL,NULL)",
                            "INSERT INTO import_fill_ids VALUES (?1,'f1','b1')"}) {
        ASSERT_TRUE(t.db.execute(sql, {id}));
        ASSERT_TRUE(t.db.execute(sql, {keep}));
    }

    auto reply = delete_account(t.db, t.folder / "screenshots", id);
    ASSERT_TRUE(reply) << reply.error().display();
    EXPECT_EQ(dump_json(*reply), "{\"success\":true,\"deletedTrades\":2}");
    // The kept account holds exactly one row in each of these tables, so a count of 1 catches a
    // delete that ignores the account id. A table left off this list would go unchecked.
    for (const char* table : {"trades", "account_balances", "account_rule_versions", "account_rule_settings",
                              "pending_fills", "import_fill_ids", "accounts"}) {
        std::string sql = std::string("SELECT COUNT(*) FROM ") + table + " WHERE account_id=?1";
        EXPECT_EQ(count(t.db, sql.c_str(), {id}), 0) << table;
        EXPECT_EQ(count(t.db, sql.c_str(), {keep}), 1) << table;
    }
    // Screenshots hang on a trade rather than an account, so they are counted without a filter:
    // the one left is the kept trade's. Deletion has to remove the image and its thumbnail from
    // disk as well as the row.
    EXPECT_EQ(count(t.db, "SELECT COUNT(*) FROM trade_screenshots"), 1);
    EXPECT_FALSE(std::filesystem::exists(t.folder / "screenshots" / "a.png"));
    EXPECT_FALSE(std::filesystem::exists(t.folder / "screenshots" / "a-thumb.png"));
    EXPECT_TRUE(std::filesystem::exists(t.folder / "screenshots" / "k.png"));

    // An account that exists only through its trades can be deleted too, and its trade is counted
    // in the reply.
    t.add_trade("trade-only", "2024-01-02");
    EXPECT_EQ(dump_json(delete_account(t.db, t.folder / "screenshots", "trade-only").value()),
              "{\"success\":true,\"deletedTrades\":1}");
    EXPECT_EQ(dump_json(delete_account(t.db, t.folder / "screenshots", keep).value()),
              "{\"success\":true,\"deletedTrades\":1}");
}

TEST(SaveAccountSettings, sets_replaces_and_removes_the_starting_balance) {
    TempDatabase t;
    // Removing a balance that was never stored succeeds and answers null. No account row is
    // created for "acc" in this test, so saving a balance does not depend on one.
    EXPECT_EQ(dump_json(save_account_settings(t.db, "acc", std::nullopt).value()),
              "{\"success\":true,\"accountId\":\"acc\",\"startingBalance\":null}");
    EXPECT_EQ(dump_json(save_account_settings(t.db, "acc", 2500.5).value()),
              "{\"success\":true,\"accountId\":\"acc\",\"startingBalance\":2500.5}");
    // A second save replaces the first value; the balance is one value per account, not a history.
    ASSERT_TRUE(save_account_settings(t.db, "acc", 3000.0));
    EXPECT_EQ(read_account_balances(t.db).value().at("acc"), 3000.0);
    for (double bad : {0.0, -1.0, 1e13, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(error_text(save_account_settings(t.db, "acc", bad)),
                  "Starting balance must be a positive amount below 10 trillion") << bad;
    }
    // An overlong id is refused even though the balance is valid, and the stored 3000 must survive
    // this and the refusals above.
    EXPECT_EQ(error_text(save_account_settings(t.db, std::string(201, 'a'), 5.0)), "Invalid account");
    EXPECT_EQ(read_account_balances(t.db).value().at("acc"), 3000.0);
    ASSERT_TRUE(save_account_settings(t.db, "acc", std::nullopt));
    EXPECT_TRUE(read_account_balances(t.db).value().empty());
}

TEST(SaveAccountCurrency, refuses_bad_codes_before_the_account_check_and_changes_nothing) {
    struct Case {
        const char* account;
        const char* code;
        const char* sentence;
    };
    // The code is checked first, so an unknown account with a bad code hears about the code.
    // "\xc3\x89UR" is three characters but holds a letter outside A to Z. The last three rows use
    // a valid lower-case code and therefore reach the account check.
    const Case cases[] = {
        {"nowhere", "EURO", "Use a three-letter currency code, for example USD or EUR"},
        {"nowhere", "US1", "Use a three-letter currency code, for example USD or EUR"},
        {"nowhere", "", "Use a three-letter currency code, for example USD or EUR"},
        {"nowhere", "\xc3\x89UR", "Use a three-letter currency code, for example USD or EUR"},
        {"all", "eur", "That account no longer exists"},
        {"", "eur", "That account no longer exists"},
        {"nowhere", "eur", "That account no longer exists"},
    };
    TempDatabase t;
    auto id = create_account_record(t.db, "Main", std::nullopt).value();
    for (const auto& c : cases) {
        EXPECT_EQ(error_text(save_account_currency(t.db, c.account, c.code)), c.sentence) << c.code << " " << c.account;
    }
    EXPECT_EQ(read_account_currencies(t.db).value().at(id), "USD");
    // The code is trimmed and upper-cased before it is stored, so " chf " is answered as CHF.
    EXPECT_EQ(dump_json(save_account_currency(t.db, id, " chf ").value()),
              "{\"success\":true,\"accountId\":\"" + id + "\",\"currency\":\"CHF\"}");
}

// Saving a currency for an id known only from trades creates its account row. A UUID id gets a
// default name, while another kind of id such as "broker-7" gets an empty one; the time zone
// starts as "local" for the latter.
TEST(SaveAccountCurrency, gives_a_trade_only_account_its_row) {
    TempDatabase t;
    const std::string uuid = "0b7e4c1a-5d2f-4a8b-9c3d-1e2f3a4b5c6d";
    t.add_trade(uuid, "2024-01-02");
    t.add_trade("broker-7", "2024-01-02");
    ASSERT_TRUE(save_account_currency(t.db, uuid, "gbp"));
    ASSERT_TRUE(save_account_currency(t.db, "broker-7", "jpy"));
    EXPECT_EQ(read_account_names(t.db).value(),
              (std::map<std::string, std::string>{{uuid, "Account 1"}, {"broker-7", ""}}));
    EXPECT_EQ(read_account_timezones(t.db).value().at("broker-7"), "local");
    EXPECT_EQ(read_account_currencies(t.db).value().at(uuid), "GBP");
}

// Accepts 32 bare hex digits, the hyphenated form in either case, braces, and the urn:uuid:
// prefix. The first refused text is one digit short.
TEST(Accounts, uuid_texts_in_their_standard_forms) {
    EXPECT_TRUE(is_uuid_text("0b7e4c1a5d2f4a8b9c3d1e2f3a4b5c6d"));
    EXPECT_TRUE(is_uuid_text("0B7E4C1A-5D2F-4A8B-9C3D-1E2F3A4B5C6D"));
    EXPECT_TRUE(is_uuid_text("{0b7e4c1a-5d2f-4a8b-9c3d-1e2f3a4b5c6d}"));
    EXPECT_TRUE(is_uuid_text("urn:uuid:0b7e4c1a-5d2f-4a8b-9c3d-1e2f3a4b5c6d"));
    EXPECT_FALSE(is_uuid_text("0b7e4c1a-5d2f-4a8b-9c3d-1e2f3a4b5c6"));
    EXPECT_FALSE(is_uuid_text("broker-7"));
}

TEST(SaveBreakevenRule, sets_default_and_account_rules_and_refuses_out_of_range_values) {
    TempDatabase t;
    // The account id is trimmed, so the rule is stored under "B".
    auto reply = save_breakeven_rule(t.db, " B ", BreakevenRule{BreakevenMode::R, 25, 0.25});
    ASSERT_TRUE(reply) << reply.error().display();
    ASSERT_TRUE(save_breakeven_rule(t.db, "A", BreakevenRule{BreakevenMode::Dollar, 5, 0.1}));
    auto stored = t.db.query_text("SELECT value FROM settings WHERE key='breakeven'").value().value();
    // The stored text includes a default although none was saved, and lists A before B although B
    // was saved first. Amount and r are both kept whatever the mode, so B holds 25 while using r.
    EXPECT_EQ(stored,
              "{\"default\":{\"mode\":\"dollar\",\"amount\":0.0,\"r\":0.1},\"accounts\":{\"A\":{\"mode\":\"dollar\","
              "\"amount\":5.0,\"r\":0.1},\"B\":{\"mode\":\"r\",\"amount\":25.0,\"r\":0.25}}}");

    // "all", once trimmed, addresses the default rule instead of an account. The values 1e6 and 1
    // are the inclusive upper bounds.
    ASSERT_TRUE(save_breakeven_rule(t.db, "  all ", BreakevenRule{BreakevenMode::Dollar, 1e6, 1}));
    // Saving no rule removes the account's own entry. Doing so for an account that has none still
    // succeeds and leaves the others alone.
    ASSERT_TRUE(save_breakeven_rule(t.db, "B", std::nullopt));
    auto after = save_breakeven_rule(t.db, "Nobody", std::nullopt);
    ASSERT_TRUE(after);
    EXPECT_EQ(dump_json(*after),
              "{\"success\":true,\"breakeven\":{\"default\":{\"mode\":\"dollar\",\"amount\":1000000.0,\"r\":1.0},"
              "\"accounts\":{\"A\":{\"mode\":\"dollar\",\"amount\":5.0,\"r\":0.1}}}}");
    // With neither account nor rule, the default goes back to dollar mode with amount 0 and r 0.1.
    ASSERT_TRUE(save_breakeven_rule(t.db, std::nullopt, std::nullopt));
    EXPECT_EQ(dump_json(load_settings(t.db).value()["breakeven"]["default"]), "{\"mode\":\"dollar\",\"amount\":0.0,\"r\":0.1}");

    struct Case {
        BreakevenRule rule;
        const char* sentence;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The first and fourth cases sit just past the upper bounds accepted above. The third breaks
    // both limits, with an infinite amount and r 5, and must answer with the amount sentence,
    // which fixes the order of the checks.
    const Case cases[] = {
        {{BreakevenMode::Dollar, 1000000.01, 0.1}, "The breakeven amount must be zero or more"},
        {{BreakevenMode::Dollar, -0.01, 0.1}, "The breakeven amount must be zero or more"},
        {{BreakevenMode::Dollar, inf, 5}, "The breakeven amount must be zero or more"},
        {{BreakevenMode::R, 0, 1.01}, "The breakeven R must be between 0 and 1"},
        {{BreakevenMode::R, 0, inf}, "The breakeven R must be between 0 and 1"},
    };
    // The raw stored text is kept so that the final comparison notices any write a refused rule
    // might make.
    std::string before = t.db.query_text("SELECT value FROM settings WHERE key='breakeven'").value().value();
    for (const auto& c : cases) {
        EXPECT_EQ(error_text(save_breakeven_rule(t.db, "A", c.rule)), c.sentence) << c.rule.amount << " " << c.rule.r;
    }
    EXPECT_EQ(t.db.query_text("SELECT value FROM settings WHERE key='breakeven'").value().value(), before);
}
