/*
 * Checks how settings are kept as JSON text in a database table, and how the breakeven rules
 * inside them are read, judged and written. The settings tests store values through one call, read
 * them back through another, and look at the rows with SQL where the stored form matters. The
 * breakeven tests mostly need no database: they take parsed JSON to a record with a default rule
 * and rules by account, and back again. Reading the record forgives bad input by using defaults,
 * while decoding a single rule reports the error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "quillmark/breakeven.h"
#include "quillmark/settings.h"
#include "quillmark/storage.h"
#include "storage_fixtures.h"

using namespace quillmark;
using quillmark::testing::read_file;
using quillmark::testing::TempFolder;

namespace {
// Uses the same file name each time, so a second call on a folder sees what an earlier database
// stored there. Declare the folder before the database, so that the database is destroyed first.
Database open_in(const TempFolder& folder) {
    auto db = open_database((folder / "quillmark.sqlite3").string());
    EXPECT_TRUE(db) << db.error().display();
    return std::move(*db);
}
}  // namespace

TEST(Settings, stores_and_replaces_values_and_hides_the_time_shift_undo) {
    TempFolder folder;
    Database db = open_in(folder);
    ASSERT_TRUE(store_setting(db, "equityMode", "pnl"));
    // The members are out of alphabetical order on purpose: both the stored text and the loaded
    // value must keep "b" before "a".
    ASSERT_TRUE(store_setting(db, "hintsSeen", Json{{"b", true}, {"a", true}}));
    ASSERT_TRUE(store_setting(db, "displayName", nullptr));
    ASSERT_TRUE(store_setting(db, "equityMode", "equity"));
    ASSERT_TRUE(store_setting(db, "timeShiftUndo", Json{{"x", 1}}));

    EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM settings WHERE key='equityMode'").value(), 1);
    EXPECT_EQ(db.query_text("SELECT value FROM settings WHERE key='hintsSeen'").value(), R"({"b":true,"a":true})");
    // A null value is a row holding the text null, not a missing row, so it loads as a key whose
    // value is null.
    EXPECT_EQ(db.query_text("SELECT value FROM settings WHERE key='displayName'").value(), "null");

    auto settings = load_settings(db);
    ASSERT_TRUE(settings) << settings.error().display();
    EXPECT_EQ((*settings)["equityMode"], "equity");
    EXPECT_TRUE((*settings)["displayName"].is_null());
    EXPECT_EQ((*settings)["hintsSeen"].dump(), R"({"b":true,"a":true})");
    // The undo entry was stored like the others, but loading leaves it out, so callers of
    // load_settings do not see it.
    EXPECT_FALSE(settings->contains("timeShiftUndo"));
}

TEST(Settings, keys_are_1_to_200_bytes) {
    struct Case {
        const char* name;
        std::string key;
        bool accepted;
    };
    // One character in two bytes of UTF-8. It shows that the limit counts bytes: 100 of them make
    // 200 bytes and pass, 101 make 202 and are refused.
    std::string two_byte = "\xC3\xA9";
    std::string hundred_two_byte, hundred_and_one_two_byte;
    for (int i = 0; i < 100; ++i) hundred_two_byte += two_byte;
    hundred_and_one_two_byte = hundred_two_byte + two_byte;
    const Case cases[] = {
        {"one byte", "a", true},
        {"200 bytes", std::string(200, 'k'), true},
        {"201 bytes", std::string(201, 'k'), false},
        {"empty", "", false},
        {"100 two-byte characters", hundred_two_byte, true},
        {"101 two-byte characters", hundred_and_one_two_byte, false},
    };
    TempFolder folder;
    Database db = open_in(folder);
    for (const auto& c : cases) {
        auto stored = store_setting(db, c.key, 1);
        EXPECT_EQ(stored.has_value(), c.accepted) << c.name;
        if (!c.accepted) EXPECT_EQ(stored.error().display(), "Invalid settings key") << c.name;
    }
    // One row for each accepted key; the refused ones left nothing behind.
    EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM settings").value(), 3);
}

TEST(Settings, a_value_that_is_not_json_fails_the_read_and_leaves_the_file_alone) {
    TempFolder folder;
    auto file = folder / "quillmark.sqlite3";
    {
        Database db = open_in(folder);
        ASSERT_TRUE(store_setting(db, "equityMode", "pnl"));
        // Plain SQL gets round the JSON encoding in store_setting, which is how text that does not
        // parse comes to be in the table. The block then ends, so the database object is gone
        // before the file's bytes are read.
        ASSERT_TRUE(db.execute("INSERT INTO settings VALUES ('broken', '{not json')"));
    }
    std::string before = read_file(file);
    {
        Database db = open_in(folder);
        auto settings = load_settings(db);
        // One bad row fails the whole load, even though equityMode beside it is fine. The
        // comparison below then shows that the failed read changed no byte of the file.
        ASSERT_FALSE(settings);
        EXPECT_EQ(settings.error().kind(), CoreError::Kind::Json);
        EXPECT_TRUE(settings.error().display().starts_with("Invalid data: ")) << settings.error().display();
    }
    EXPECT_EQ(read_file(file), before);
}

TEST(Settings, a_value_that_cannot_be_written_as_json_text_is_refused) {
    TempFolder folder;
    Database db = open_in(folder);
    // The bytes 0xFF and 0xFE do not occur in UTF-8, so this string has no JSON text. The call
    // must fail before a row is written.
    auto stored = store_setting(db, "displayName", std::string("\xFF\xFE"));
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().kind(), CoreError::Kind::Json);
    EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM settings").value(), 0);
}

// ---- breakeven record ----

namespace {
// The built-in rule: dollar mode, amount 0 and r 0.1, as the cases below show when they give only
// some members.
const BreakevenRule DEFAULT_RULE{};
}

TEST(Breakeven, reading_falls_back_to_defaults_for_anything_unusable) {
    struct Case {
        const char* name;
        const char* settings;
        BreakevenRule default_rule;
        std::map<std::string, BreakevenRule> accounts;
    };
    // A value of the wrong type or shape leads to the defaults, while a well-formed number out of
    // range replaces just its own rule. The replacement is the built-in rule, not the record's
    // default: with a default amount of 3, account "big" (2000000) gets amount 0. Members left out
    // are filled the same way. Rules and records may also be arrays read by position, so ["r",10]
    // is mode r, amount 10 and r 0.1.
    const Case cases[] = {
        {"no setting", R"({})", DEFAULT_RULE, {}},
        {"settings not an object", R"([])", DEFAULT_RULE, {}},
        {"mode only", R"({"breakeven":{"default":{"mode":"r"}}})", {BreakevenMode::R, 0, 0.1}, {}},
        {"mode in capitals", R"({"breakeven":{"default":{"mode":"R"}}})", DEFAULT_RULE, {}},
        {"amount as text", R"({"breakeven":{"default":{"amount":"5"}}})", DEFAULT_RULE, {}},
        {"amount null", R"({"breakeven":{"default":{"amount":null}}})", DEFAULT_RULE, {}},
        {"whole record", R"({"breakeven":{"default":{"mode":"dollar","amount":5,"r":0.2},"accounts":{"b":{"mode":"r","r":1},"a":["r",10]}},"x":1})",
         {BreakevenMode::Dollar, 5, 0.2},
         {{"a", {BreakevenMode::R, 10, 0.1}}, {"b", {BreakevenMode::R, 0, 1}}}},
        {"invalid account rule replaced alone",
         R"({"breakeven":{"default":{"amount":3},"accounts":{"big":{"amount":2000000},"ok":{"r":0.5},"r":{"r":1.0001}}}})",
         {BreakevenMode::Dollar, 3, 0.1},
         {{"big", DEFAULT_RULE}, {"ok", {BreakevenMode::Dollar, 0, 0.5}}, {"r", DEFAULT_RULE}}},
        {"invalid default replaced", R"({"breakeven":{"default":{"amount":-1},"accounts":{"a":{"amount":1}}}})", DEFAULT_RULE,
         {{"a", {BreakevenMode::Dollar, 1, 0.1}}}},
        {"mode as unit object", R"({"breakeven":{"default":{"mode":{"r":null}}}})", {BreakevenMode::R, 0, 0.1}, {}},
        {"mode object with a value", R"({"breakeven":{"default":{"mode":{"r":1}}}})", DEFAULT_RULE, {}},
        {"mode object with two members", R"({"breakeven":{"default":{"mode":{"r":null,"dollar":null}}}})", DEFAULT_RULE, {}},
        {"record as array", R"({"breakeven":[{"amount":2},{"a":{"mode":"r"}}]})", {BreakevenMode::Dollar, 2, 0.1},
         {{"a", {BreakevenMode::R, 0, 0.1}}}},
        {"record array too long", R"({"breakeven":[{},{},{}]})", DEFAULT_RULE, {}},
        {"rule array too long", R"({"breakeven":{"default":["r",1,0.1,0]}})", DEFAULT_RULE, {}},
        {"accounts not an object", R"({"breakeven":{"accounts":[]}})", DEFAULT_RULE, {}},
        {"record is text", R"({"breakeven":"dollar"})", DEFAULT_RULE, {}},
    };
    for (const auto& c : cases) {
        auto settings = parse_json(c.settings);
        ASSERT_TRUE(settings) << c.name;
        auto record = load_breakeven_settings(*settings);
        EXPECT_EQ(record.default_rule, c.default_rule) << c.name;
        EXPECT_EQ(record.accounts, c.accounts) << c.name;
    }
}

TEST(Breakeven, the_account_rule_applies_by_exact_id_else_the_default) {
    auto record = load_breakeven_settings(*parse_json(R"({"breakeven":{"default":{"amount":2},"accounts":{"Acc":{"amount":7}}}})"));
    EXPECT_EQ(record.rule_for("Acc").amount, 7);
    // Ids are compared with case, so "acc" does not find "Acc" and gets the default amount of 2.
    EXPECT_EQ(record.rule_for("acc").amount, 2);
    EXPECT_EQ(record.rule_for("").amount, 2);
}

TEST(Breakeven, decoding_errors_name_what_was_expected) {
    struct Case {
        const char* json;
        const char* expected;  // nullptr: decodes
    };
    // Unlike loading the whole record, decoding one rule reports what was wrong. An array may be
    // shorter than the three members but not longer, and a mode may be an object with one null
    // member.
    const Case cases[] = {
        {R"({"mode":"R"})", "Invalid data: unknown variant `R`, expected `dollar` or `r`"},
        {R"(["r",10])", nullptr},
        {R"({"mode":{"dollar":null},"amount":1.5})", nullptr},
        {R"(null)", "Invalid data: invalid type: null, expected struct BreakevenRule"},
        {R"({"amount":"5"})", "Invalid data: invalid type: string \"5\", expected f64"},
        {R"(["r",1,0.1,0])", "Invalid data: invalid length 4, expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        auto rule = decode_breakeven_rule(*parse_json(c.json));
        if (!c.expected) {
            EXPECT_TRUE(rule) << c.json;
            continue;
        }
        ASSERT_FALSE(rule) << c.json;
        EXPECT_EQ(rule.error().display(), c.expected) << c.json;
    }
}

TEST(Breakeven, validity_sentences) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        BreakevenRule rule;
        std::optional<std::string> problem;
    };
    // Both ends of each range are allowed: 0 to 1000000 for the amount and 0 to 1 for r. Too large
    // an amount and NaN get the same sentence as a negative one. The amount is checked first, even
    // in r mode: the last case breaks both limits and reports only the amount.
    const Case cases[] = {
        {{BreakevenMode::Dollar, 0, 0}, std::nullopt},
        {{BreakevenMode::Dollar, 1'000'000, 1}, std::nullopt},
        {{BreakevenMode::Dollar, 1'000'000.01, 0.1}, "The breakeven amount must be zero or more"},
        {{BreakevenMode::Dollar, -0.01, 0.1}, "The breakeven amount must be zero or more"},
        {{BreakevenMode::Dollar, NAN, 0.1}, "The breakeven amount must be zero or more"},
        {{BreakevenMode::R, 0, 1.0001}, "The breakeven R must be between 0 and 1"},
        {{BreakevenMode::R, 0, -inf}, "The breakeven R must be between 0 and 1"},
        {{BreakevenMode::R, -1, 2}, "The breakeven amount must be zero or more"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(breakeven_rule_problem(c.rule), c.problem) << c.rule.amount << " " << c.rule.r;
}

TEST(Breakeven, serializes_in_member_order_with_non_finite_numbers_as_null) {
    BreakevenSettings record;
    record.default_rule = {BreakevenMode::R, 0, 0.25};
    // "b" goes in first but "A" is written first, since accounts come out in key order and not in
    // order of insertion.
    record.accounts["b"] = {BreakevenMode::Dollar, 5, 0.1};
    record.accounts["A"] = {BreakevenMode::Dollar, std::numeric_limits<double>::infinity(), NAN};
    EXPECT_EQ(dump_json(serialize_breakeven_settings(record)),
              R"({"default":{"mode":"r","amount":0.0,"r":0.25},"accounts":{"A":{"mode":"dollar","amount":null,"r":null},)"
              R"("b":{"mode":"dollar","amount":5.0,"r":0.1}}})");
    Json settings = Json::object();
    // Its infinity and NaN were written as null, and a null amount does not decode, so this
    // account has to go before the round trip can compare equal.
    record.accounts.erase("A");
    settings["breakeven"] = serialize_breakeven_settings(record);
    auto read_back = load_breakeven_settings(settings);
    EXPECT_EQ(read_back.default_rule, record.default_rule);
    EXPECT_EQ(read_back.accounts, record.accounts);
}
