/*
 * Pins how account rules are read from JSON and from the database, which trading date a moment
 * belongs to, and how a broken rule is reported against a trade. Rule text is parsed and then
 * written back, so the expected strings fix the defaults, key order and number format together.
 * Pure functions are driven by case tables, while the stored-rule test runs on its own
 * TempDatabase filled through raw SQL. Refusals are compared by their displayed sentence.
 */
#include <gtest/gtest.h>

#include "accounts_fixture.h"
#include "quillmark/account_rules.h"
#include "quillmark/trade.h"

using namespace quillmark;
using quillmark::testing::TempDatabase;

namespace {

// A success turns into a marker text instead of reaching error(), so a case that wrongly passes
// shows up as a plain string mismatch.
std::string error_text(const auto& result) { return result ? std::string("(succeeded)") : result.error().display(); }

NaiveDateTime at(int y, unsigned m, unsigned d, int hh, int mm) {
    return std::chrono::sys_days{std::chrono::year{y} / m / d} + std::chrono::hours(hh) + std::chrono::minutes(mm);
}

}  // namespace

TEST(RuleRecord, reads_stored_definitions_with_defaults_and_refuses_malformed_ones) {
    struct Case {
        const char* text;
        const char* written;  // the definition written back, or nullptr when the text is refused
    };
    // The written form is canonical: the unknown key "old" is dropped, the whole number 5 comes
    // back as 5.0, and a window given as end then start is written start first. Missing keys take
    // their defaults, but a key that is present with a wrong type, a null, a repeat or trailing
    // text refuses the whole definition.
    const Case cases[] = {
        {"{\"kind\":\"lossStreak\"}",
         "{\"kind\":\"lossStreak\",\"limit\":0.0,\"unit\":\"amount\",\"severity\":\"hard\",\"mode\":\"\",\"windows\":[],\"buffer\":0.0}"},
        {" {\"kind\":\"dailyLossLimit\",\"limit\":5,\"unit\":\"percent\",\"old\":true} ",
         "{\"kind\":\"dailyLossLimit\",\"limit\":5.0,\"unit\":\"percent\",\"severity\":\"hard\",\"mode\":\"\",\"windows\":[],\"buffer\":0.0}"},
        {"{\"kind\":\"tradingHours\",\"limit\":1,\"windows\":[{\"end\":\"11:00\",\"start\":\"09:30\"}]}",
         "{\"kind\":\"tradingHours\",\"limit\":1.0,\"unit\":\"amount\",\"severity\":\"hard\",\"mode\":\"\",\"windows\":"
         "[{\"start\":\"09:30\",\"end\":\"11:00\"}],\"buffer\":0.0}"},
        {"{\"kind\":\"maxDrawdown\",\"limit\":2500.5,\"mode\":\"trailingUntilBuffer\",\"buffer\":100}",
         "{\"kind\":\"maxDrawdown\",\"limit\":2500.5,\"unit\":\"amount\",\"severity\":\"hard\",\"mode\":"
         "\"trailingUntilBuffer\",\"windows\":[],\"buffer\":100.0}"},
        {"{\"limit\":null}", nullptr},
        {"{\"limit\":1e400}", nullptr},
        {"{\"kind\":1}", nullptr},
        {"{\"kind\":\"a\",\"kind\":\"b\"}", nullptr},
        {"{\"windows\":[{\"start\":\"09:00\"}]}", nullptr},
        {"{\"windows\":{}}", nullptr},
        {"[]", nullptr},
        {"{} x", nullptr},
    };
    for (const auto& c : cases) {
        auto rule = read_rule_text(c.text);
        if (c.written) {
            ASSERT_TRUE(rule) << c.text << " " << error_text(rule);
            EXPECT_EQ(rule_definition_text(*rule), c.written) << c.text;
        } else {
            // rfind with position 0 can match only at the very start, so this is a prefix check;
            // the rest of the message depends on the parser and is left open.
            EXPECT_EQ(error_text(rule).rfind("Invalid data: ", 0), 0u) << c.text << " " << error_text(rule);
        }
    }
    // read_rule takes JSON that is already parsed, so these two cases reach the shape checks
    // without the text parser, and their sentences are pinned in full.
    EXPECT_EQ(error_text(read_rule(Json::parse("{\"windows\":[{\"start\":\"09:00\"}]}"))), "Invalid data: missing field `end`");
    EXPECT_EQ(error_text(read_rule(Json("x"))), "Invalid data: invalid type: string \"x\", expected struct Rule");
}

TEST(RuleRecord, window_times_must_be_hours_and_minutes) {
    for (const char* good : {"09:30", "23:59", "00:00"}) EXPECT_TRUE(parse_window_time(good)) << good;
    // Two digits on each side of one colon are required, with hours up to 23 and minutes up to 59,
    // so seconds, a missing colon or a sign are refused.
    for (const char* bad : {"24:00", "09:30:00", "0930", "", "12:60", "ab:cd", "-1:30", "09:"}) {
        EXPECT_EQ(error_text(parse_window_time(bad)), "Time must use HH:MM") << bad;
    }
    // The result is the offset from midnight: 17 * 3600 + 5 * 60 = 61500 seconds.
    EXPECT_EQ(parse_window_time("17:05").value(), std::chrono::seconds(17 * 3600 + 5 * 60));
}

TEST(RuleRecord, the_accounts_trading_date_follows_its_day_start) {
    struct Case {
        NaiveDateTime now;
        const char* start;
        const char* date;
    };
    // A day start at noon or later opens the next date's session: with 17:00, 16:59 on 5 March is
    // still the 5th and 17:00 is already the 6th. A morning start leaves earlier hours to the
    // previous date: with 06:00, 05:59 counts as the 4th. The pair 12:00 and 11:59 pins the switch
    // between the two, "noon" falls back to the calendar date, and the last case steps back over a
    // month end into a leap day.
    const Case cases[] = {
        {at(2024, 3, 5, 16, 59), "17:00", "2024-03-05"}, {at(2024, 3, 5, 17, 0), "17:00", "2024-03-06"},
        {at(2024, 3, 5, 5, 59), "06:00", "2024-03-04"},  {at(2024, 3, 5, 6, 0), "06:00", "2024-03-05"},
        {at(2024, 3, 5, 12, 0), "12:00", "2024-03-06"},  {at(2024, 3, 5, 11, 58), "11:59", "2024-03-04"},
        {at(2024, 3, 5, 23, 0), "noon", "2024-03-05"},   {at(2024, 3, 5, 0, 0), "00:00", "2024-03-05"},
        {at(2024, 3, 1, 1, 0), "06:00", "2024-02-29"},
    };
    for (const auto& c : cases) EXPECT_EQ(account_trading_date(c.now, c.start), c.date) << c.start << " " << c.date;
}

TEST(RuleRecord, versions_and_settings_are_read_per_account) {
    TempDatabase t;
    // Nothing is stored yet, so an account without a settings row must answer defaults rather than
    // an error.
    EXPECT_EQ(dump_json(rule_settings_json(read_account_rule_settings(t.db, "acc").value())),
              "{\"tradingDayStart\":\"00:00\",\"stage\":\"none\",\"resetFrom\":\"\"}");
    // The rows for 'acc' go in reverse of the order expected below, so the reader has to sort
    // them. The unreadable definition belongs to 'other' and must not disturb reading 'acc'.
    ASSERT_TRUE(t.db.execute_batch(
        "INSERT INTO account_rule_settings VALUES ('acc','17:00','funded','2024-02-01');"
        "INSERT INTO account_rule_versions VALUES ('acc','maxDrawdown','2024-03-05',NULL),"
        "('acc','lossStreak','2024-03-05','{\"kind\":\"lossStreak\",\"limit\":3}'),"
        "('acc','dailyLossLimit','0000-01-01','{\"kind\":\"dailyLossLimit\",\"limit\":500}'),"
        "('other','lossStreak','2024-01-01','{\"limit\":null}');"));
    EXPECT_EQ(read_account_rule_settings(t.db, "acc").value(), (AccountRuleSettings{"17:00", "funded", "2024-02-01"}));
    auto versions = read_account_rule_versions(t.db, "acc");
    ASSERT_TRUE(versions) << versions.error().display();
    // A version stored with a NULL definition stays in the list as null instead of being skipped.
    EXPECT_EQ(dump_json(rule_versions_json(*versions)),
              "[{\"kind\":\"dailyLossLimit\",\"effectiveFrom\":\"0000-01-01\",\"definition\":{\"kind\":\"dailyLossLimit\","
              "\"limit\":500.0,\"unit\":\"amount\",\"severity\":\"hard\",\"mode\":\"\",\"windows\":[],\"buffer\":0.0}},"
              "{\"kind\":\"lossStreak\",\"effectiveFrom\":\"2024-03-05\",\"definition\":{\"kind\":\"lossStreak\","
              "\"limit\":3.0,\"unit\":\"amount\",\"severity\":\"hard\",\"mode\":\"\",\"windows\":[],\"buffer\":0.0}},"
              "{\"kind\":\"maxDrawdown\",\"effectiveFrom\":\"2024-03-05\",\"definition\":null}]");
    // A malformed definition found in a stored row is reported as a database error, not with the
    // "Invalid data" prefix that read_rule_text gives for the same text.
    EXPECT_EQ(error_text(read_account_rule_versions(t.db, "other")).rfind("Database error: ", 0), 0u);
}

// JSON has no infinity or NaN, so both become null. Such text does not read back: the first test
// shows that a null limit is refused.
TEST(RuleRecord, numbers_that_are_not_finite_are_written_as_null) {
    Rule rule = default_account_rule();
    rule.kind = "profitTarget";
    rule.limit = std::numeric_limits<double>::infinity();
    rule.buffer = std::nan("");
    EXPECT_EQ(rule_definition_text(rule),
              "{\"kind\":\"profitTarget\",\"limit\":null,\"unit\":\"amount\",\"severity\":\"hard\",\"mode\":\"\","
              "\"windows\":[],\"buffer\":null}");
}

TEST(RuleRecord, violations_link_to_the_trading_day_else_the_entry_or_trade_date) {
    struct Case {
        const char* day;
        const char* entry_time;
        const char* date;
        const char* link_date;
    };
    // linkDate takes the trade's day first, then the date part of the entry time, then that of the
    // trade date: "2024-03-05 09:30:00" gives 2024-03-05 even though the trade date says the 4th.
    // With none of them set it stays empty.
    const Case cases[] = {
        {"2024-03-06", "2024-03-05 23:10", "2024-03-05 23:30", "2024-03-06"},
        {"", "2024-03-05 09:30:00", "2024-03-04", "2024-03-05"},
        {"", "", "2024-03-04T10:00:00Z", "2024-03-04"},
        {"", "", "", ""},
    };
    Rule rule = default_account_rule();
    rule.kind = "maxLossPerTrade";
    for (const auto& c : cases) {
        Trade trade;
        trade.row_index = 7;
        trade.symbol = "NQ";
        trade.day = c.day;
        trade.entry_time = c.entry_time;
        trade.date = c.date;
        Json violations = Json::array();
        // The final flag says whether the rule was broken. The same array is passed twice, so a
        // size of 1 after the second call also proves that the first one added nothing.
        push_rule_violation(violations, rule, trade, "2024-03-06", -250.5, 200, false);
        EXPECT_TRUE(violations.empty()) << c.link_date;
        push_rule_violation(violations, rule, trade, "2024-03-06", -250.5, 200, true);
        ASSERT_EQ(violations.size(), 1u) << c.link_date;
        // "date" is the date passed by the caller and is independent of linkDate, which comes from
        // the trade.
        EXPECT_EQ(dump_json(violations[0]), std::string("{\"date\":\"2024-03-06\",\"linkDate\":\"") + c.link_date +
                                                "\",\"kind\":\"maxLossPerTrade\",\"severity\":\"hard\",\"rowIndex\":7,"
                                                "\"value\":-250.5,\"limit\":200.0,\"symbol\":\"NQ\"}")
            << c.link_date;
    }
    Trade trade;
    Json violations = Json::array();
    // Non-finite values still record the violation; only the numbers turn into null.
    push_rule_violation(violations, rule, trade, "2024-03-06", std::nan(""), std::numeric_limits<double>::infinity(), true);
    EXPECT_TRUE(violations[0]["value"].is_null());
    EXPECT_TRUE(violations[0]["limit"].is_null());
}
