// The account rule commands through the router: arguments, replies and the state a refusal leaves.
#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include "desktop_support.h"
#include "quillmark/account_rules.h"
#include "quillmark/migration_backup.h"

namespace quillmark::desktop {
namespace {

using namespace testing;

// An application on a real database in a temporary folder, with the local zone pinned to UTC.
struct RulesApp {
    // Members are destroyed in reverse order, so the folder goes last, after the application whose
    // registered state holds a database inside it.
    TempFolder folder;
    RecordingPlatform platform;
    // Built on `platform`, which must therefore be declared before it.
    App app{platform};
    RulesApp() {
        // The C library rereads TZ on tzset, so both calls come before any local time is worked
        // out. The trading dates the tests expect then do not depend on the machine's zone.
        setenv("TZ", "UTC", 1);
        tzset();
        platform.data = folder.path() / "data";
        // The folder has to exist before the database file can be created in it.
        fs::create_directories(*platform.data);
        auto conn = open_and_migrate_database(*platform.data / "quillmark.sqlite3");
        EXPECT_TRUE(conn.has_value()) << (conn ? "" : conn.error().display());
        // The connection moves into the state, and the commands and rule_tables() then work on the
        // same database through the application.
        app.register_state(std::make_shared<AppState>(*platform.data, std::move(*conn)));
    }
    // Sends the arguments as JSON text, as the page would. A command that gives no answer is
    // recorded as a failure and yields a default Answer, so the caller need not check the
    // optional.
    Answer send(const char* command, const Json& args) {
        auto result = call(app, command, args.dump());
        EXPECT_TRUE(result.answer) << command;
        return result.answer.value_or(Answer{});
    }
    // For steps that must succeed. A refusal is reported with its text and gives a null value,
    // because the text of a refusal is not JSON and would not parse.
    Json ok(const char* command, const Json& args) {
        Answer answer = send(command, args);
        EXPECT_TRUE(answer.ok) << command << " " << args.dump() << ": " << answer.text;
        return answer.ok ? Json::parse(answer.text) : Json();
    }
    // Both rule tables as text.
    std::string rule_tables() {
        // Builds a snapshot to compare before and after refused commands. The rows are ordered by
        // column position, so equal tables give equal text whatever order the database would
        // return them in.
        std::string text;
        // The query runs under the state's lock, and the callback fills `text` by reference; the
        // reply it returns is empty and unused.
        app.state()->with_lock([&](AppState::Guarded& g) -> Reply {
            for (const char* sql : {"SELECT * FROM account_rule_versions ORDER BY 1,2,3",
                                    "SELECT * FROM account_rule_settings ORDER BY 1"}) {
                auto done = g.conn.query(sql, {}, [&](const Row& row) -> Status {
                    // Each column ends with a bar and each row with a newline, so two columns a
                    // and b read "a|b|". NULL is spelled out to keep it distinct from an empty
                    // string.
                    for (int col = 0; col < row.column_count(); ++col) text += (row.is_null(col) ? "NULL" : row.get_text(col)) + "|";
                    text += "\n";
                    return {};
                });
                EXPECT_TRUE(done);
            }
            return Json();
        });
        return text;
    }
};

// The date that a change made now is expected to carry. With the trading day starting at 00:00 it
// is the plain calendar date in the zone the fixture sets.
std::string today() { return account_trading_date(local_now(), "00:00"); }

// The steps build on each other: one rule is saved, changed and removed, a second kind is added,
// and the settings, report, reset and overall status follow on the same account.
TEST(AccountRuleCommands, save_read_reset_and_undo_answer_their_replies) {
    RulesApp rules;
    const Json loss_limit = {{"kind", "dailyLossLimit"}, {"limit", 500}, {"unit", "amount"}, {"severity", "hard"}};
    // The first version of a kind reaches back to 0000-01-01 even with applyAllHistory false, as
    // there is no earlier version to keep.
    const Json saved = rules.ok("save_account_rule", {{"accountId", "acc"}, {"kind", "dailyLossLimit"},
                                                      {"rule", loss_limit}, {"applyAllHistory", false}});
    // The full reply shows how the definition is normalised: the limit 500 comes back as 500.0,
    // and members not sent appear with their defaults, such as an empty mode and a buffer of 0.0.
    EXPECT_EQ(saved.dump(), R"({"success":true,"rule":{"kind":"dailyLossLimit","effectiveFrom":"0000-01-01","definition":)"
                            R"({"kind":"dailyLossLimit","limit":500.0,"unit":"amount","severity":"hard","mode":"",)"
                            R"("windows":[],"buffer":0.0}}})");
    const Json changed = rules.ok("save_account_rule", {{"accountId", "acc"}, {"kind", "dailyLossLimit"},
                                                        {"rule", {{"kind", "dailyLossLimit"}, {"limit", 400}}},
                                                        {"applyAllHistory", false}});
    // A second version without applyAllHistory starts today, which leaves earlier days under the
    // limit of 500.
    EXPECT_EQ(changed["rule"]["effectiveFrom"], today());
    // A null rule, like a missing one, removes the kind.
    const Json removed = rules.ok("save_account_rule", {{"accountId", "acc"}, {"kind", "dailyLossLimit"},
                                                        {"rule", nullptr}, {"applyAllHistory", true}});
    // With applyAllHistory true the removal is dated 0000-01-01 rather than today, and its
    // definition is null.
    EXPECT_EQ(removed.dump(), R"({"success":true,"rule":{"kind":"dailyLossLimit","effectiveFrom":"0000-01-01","definition":null}})");
    // A kind of its own, so that the report below has one live rule beside the removed one.
    rules.ok("save_account_rule", {{"accountId", "acc"}, {"kind", "maxTradesPerDay"},
                                   {"rule", {{"kind", "maxTradesPerDay"}, {"limit", 3}}}, {"applyAllHistory", false}});

    EXPECT_EQ(rules.ok("save_account_rule_settings", {{"accountId", "acc"}, {"tradingDayStart", "00:00"}, {"stage", "funded"}})
                  .dump(),
              R"({"success":true,"settings":{"tradingDayStart":"00:00","stage":"funded","resetFrom":""}})");
    const Json report = rules.ok("read_account_rules", {{"accountId", "acc"}});
    EXPECT_EQ(report["status"], "onTrack");
    // No account has been created yet, so the report shows the id where the name would be.
    EXPECT_EQ(report["accountName"], "acc");
    // The removed dailyLossLimit is left out of the report; only maxTradesPerDay remains.
    EXPECT_EQ(report["rules"].size(), 1u);
    EXPECT_EQ(report["rules"][0]["kind"], "maxTradesPerDay");

    const Json reset = rules.ok("reset_account_rules", {{"accountId", "acc"}, {"undo", false}});
    // A reset records today's date in the settings and leaves the stage alone; undoing it empties
    // the date again.
    EXPECT_EQ(reset["settings"]["resetFrom"], today());
    EXPECT_EQ(reset["settings"]["stage"], "funded");
    const Json undone = rules.ok("reset_account_rules", {{"accountId", "acc"}, {"undo", true}});
    EXPECT_EQ(undone["settings"]["resetFrom"], "");

    const Json all = rules.ok("read_all_account_rule_status", Json::object());
    ASSERT_EQ(all.size(), 0u);  // rules alone make no account; accounts come from the accounts and trades
    // Creating an account is what makes the overall status list it, under the name given here.
    rules.ok("create_account", {{"name", "Main"}});
    const Json one = rules.ok("read_all_account_rule_status", Json::object());
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]["accountName"], "Main");
}

// Collects refusals from the commands that write rules and settings, and from the one that reads
// them, each with its exact text.
TEST(AccountRuleCommands, bad_arguments_and_refusals_write_nothing) {
    RulesApp rules;
    // Puts a row into each rule table first. The snapshot then has something to lose, and a
    // refused command that overwrote or deleted a row would show as well as one that added a row.
    rules.ok("save_account_rule", {{"accountId", "acc"}, {"kind", "lossStreak"},
                                   {"rule", {{"kind", "lossStreak"}, {"limit", 3}}}, {"applyAllHistory", false}});
    rules.ok("save_account_rule_settings", {{"accountId", "acc"}, {"tradingDayStart", "17:00"}, {"stage", "personal"}});
    const std::string before = rules.rule_tables();
    // One string of 201 characters serves the three writing commands, and each answers it with its
    // own text.
    const std::string long_id(201, 'a');
    // Three kinds of refusal are mixed here: removing a rule that was never saved, values that
    // decode but break a rule, and arguments of the wrong shape, whose texts begin "invalid args".
    // Leaving out `rule` counts as a removal, so it passes decoding, while leaving out
    // applyAllHistory or stage does not.
    const struct {
        const char* command;
        Json args;
        const char* answer;
    } cases[] = {
        {"save_account_rule", {{"accountId", "acc"}, {"kind", "maxDrawdown"}, {"applyAllHistory", false}},
         "Account rule does not exist"},
        {"save_account_rule", {{"accountId", "acc"}, {"kind", "maxDrawdown"}, {"rule", nullptr}, {"applyAllHistory", true}},
         "Account rule does not exist"},
        {"save_account_rule", {{"accountId", long_id}, {"kind", "lossStreak"}, {"applyAllHistory", true}}, "Invalid account rule"},
        {"save_account_rule", {{"accountId", "acc"}, {"kind", std::string(41, 'k')}, {"applyAllHistory", true}},
         "Invalid account rule"},
        {"save_account_rule",
         {{"accountId", "acc"}, {"kind", "lossStreak"}, {"rule", {{"kind", "lossStreak"}, {"limit", 2.5}}}, {"applyAllHistory", true}},
         "Count limits must be whole numbers"},
        {"save_account_rule",
         {{"accountId", "acc"}, {"kind", "tradingHours"}, {"rule", {{"kind", "tradingHours"}, {"limit", 1}, {"windows", Json::array()}}},
          {"applyAllHistory", true}},
         "Add between one and twelve trading windows"},
        {"save_account_rule", {{"accountId", "acc"}, {"kind", "lossStreak"}, {"rule", "lossStreak"}, {"applyAllHistory", true}},
         "invalid args `rule` for command `save_account_rule`: invalid type: string \"lossStreak\", expected struct Rule"},
        {"save_account_rule", {{"accountId", "acc"}, {"kind", "lossStreak"}, {"rule", Json::array()}, {"applyAllHistory", true}},
         "invalid args `rule` for command `save_account_rule`: invalid type: sequence, expected struct Rule"},
        {"save_account_rule",
         {{"accountId", "acc"}, {"kind", "lossStreak"}, {"rule", {{"limit", nullptr}}}, {"applyAllHistory", true}},
         "invalid args `rule` for command `save_account_rule`: invalid type: null, expected f64"},
        {"save_account_rule",
         {{"accountId", "acc"}, {"kind", "lossStreak"}, {"rule", {{"limit", "3"}}}, {"applyAllHistory", true}},
         "invalid args `rule` for command `save_account_rule`: invalid type: string \"3\", expected f64"},
        {"save_account_rule",
         {{"accountId", "acc"}, {"kind", "tradingHours"}, {"rule", {{"windows", {{{"start", "09:00"}}}}}}, {"applyAllHistory", true}},
         "invalid args `rule` for command `save_account_rule`: missing field `end`"},
        {"save_account_rule", {{"accountId", "acc"}, {"kind", "lossStreak"}, {"rule", nullptr}},
         "invalid args `applyAllHistory` for command `save_account_rule`: command save_account_rule missing required key "
         "applyAllHistory"},
        {"save_account_rule", {{"accountId", "acc"}, {"kind", 5}, {"applyAllHistory", true}},
         "invalid args `kind` for command `save_account_rule`: invalid type: integer `5`, expected a string"},
        {"save_account_rule_settings", {{"accountId", long_id}, {"tradingDayStart", "07:00"}, {"stage", "none"}},
         "Invalid account"},
        {"save_account_rule_settings", {{"accountId", "acc"}, {"tradingDayStart", "7.00"}, {"stage", "none"}},
         "Time must use HH:MM"},
        {"save_account_rule_settings", {{"accountId", "acc"}, {"tradingDayStart", "07:00"}, {"stage", "Funded"}},
         "Unknown account stage"},
        {"save_account_rule_settings", {{"accountId", "acc"}, {"tradingDayStart", "07:00"}},
         "invalid args `stage` for command `save_account_rule_settings`: command save_account_rule_settings missing required "
         "key stage"},
        {"reset_account_rules", {{"accountId", long_id}, {"undo", false}}, "Invalid account rules reset"},
        {"reset_account_rules", {{"accountId", "acc"}, {"undo", "yes"}},
         "invalid args `undo` for command `reset_account_rules`: invalid type: string \"yes\", expected a boolean"},
        {"read_account_rules", Json::object(),
         "invalid args `accountId` for command `read_account_rules`: command read_account_rules missing required key accountId"},
    };
    for (const auto& c : cases) {
        Answer answer = rules.send(c.command, c.args);
        EXPECT_FALSE(answer.ok) << c.command << " " << c.args.dump();
        // The message repeats the arguments because many cases share the same command.
        EXPECT_EQ(answer.text, c.answer) << c.command << " " << c.args.dump();
    }
    // One comparison after the whole table is enough: the snapshot was taken before the first
    // case, so a write by any of them would still show.
    EXPECT_EQ(rules.rule_tables(), before);
}

// The first journals took account ids of any length. Every command that names an account takes an id
// the journal holds, however long; a long id it does not hold is refused as before.
TEST(AccountRuleCommands, an_account_id_the_journal_holds_is_taken_at_any_length) {
    RulesApp rules;
    // The two ids have the same length and differ only in whether the journal holds them, so
    // length alone cannot explain a different answer.
    const std::string held(10000, 'h'), unknown(10000, 'u');
    std::int64_t row = 0;
    rules.app.state()->with_lock([&](AppState::Guarded& g) -> Reply {
        // The id is written straight into a trade and no account is created for it: a trade alone
        // is enough for the journal to hold an id.
        EXPECT_TRUE(g.conn.execute("INSERT INTO trades(date_time,entry_time,symbol,side,quantity,net_pnl,account_id) "
                                   "VALUES (?1,?1,'ES','Long',1,125.5,?2)",
                                   {today() + " 09:30:00", held}));
        // The journal_cards case needs the number of a real row. It is read inside the lock and
        // before the table of cases is built, because the table copies its value.
        row = g.conn.last_insert_rowid();
        return Json();
    });
    // Takes the arguments by value, so adding the id leaves the case unchanged and it can be sent
    // again with the other id.
    const auto with_account = [](const std::string& id, Json args) {
        args["accountId"] = id;
        return args;
    };
    // The refusal is listed for each command because the wording differs: most say "Invalid
    // account", while saving a rule and resetting the rules have texts of their own.
    const struct {
        const char* command;
        Json args;  // without the account id
        const char* refusal;
    } cases[] = {
        {"dashboard", Json::object(), "Invalid account"},
        {"journal_session", {{"date", today()}, {"mindsetOn", false}}, "Invalid account"},
        {"journal_cards", {{"rowIndices", {row}}, {"mindsetOn", false}}, "Invalid account"},
        {"read_account_rules", Json::object(), "Invalid account"},
        {"save_account_rule",
         {{"kind", "lossStreak"}, {"rule", {{"kind", "lossStreak"}, {"limit", 3}}}, {"applyAllHistory", true}},
         "Invalid account rule"},
        {"save_account_rule_settings", {{"tradingDayStart", "07:00"}, {"stage", "personal"}}, "Invalid account"},
        {"reset_account_rules", {{"undo", false}}, "Invalid account rules reset"},
        {"save_breakeven_rule", {{"rule", nullptr}}, "Invalid account"},
        {"save_account_settings", {{"startingBalance", 5000}}, "Invalid account"},
    };
    for (const auto& c : cases) {
        // The held id goes first and the unknown one second with the same arguments, so the id is
        // the only difference between the two calls.
        const Answer taken = rules.send(c.command, with_account(held, c.args));
        // The reply is cut to 200 characters because it could repeat an id of 10000.
        EXPECT_TRUE(taken.ok) << c.command << ": " << taken.text.substr(0, 200);
        const Answer refused = rules.send(c.command, with_account(unknown, c.args));
        EXPECT_FALSE(refused.ok) << c.command;
        EXPECT_EQ(refused.text, c.refusal) << c.command;
    }
    const Json dashboard = rules.ok("dashboard", {{"accountId", held}});
    // The figure is the net profit of the one inserted trade, so the long id really selected its
    // data. The starting balance of 5000 saved by the last case is not counted in it.
    EXPECT_EQ(dashboard["balance"]["netProfit"], 125.5);
}

// Covers a repeat at the top level of the rule, one with another member in between, and repeats
// inside the first and the second trading window.
TEST(AccountRuleCommands, a_rule_that_names_a_member_twice_is_refused_and_nothing_is_stored) {
    RulesApp rules;
    const std::string before = rules.rule_tables();
    // The rules are kept as raw text because a Json object holds one value per name, so the repeat
    // would be gone before it was sent.
    const struct {
        const char* kind;
        const char* rule;
        const char* member;
    } cases[] = {
        {"dailyLossLimit", R"({"kind":"dailyLossLimit","limit":500,"limit":600})", "limit"},
        {"dailyLossLimit", R"({"kind":"dailyLossLimit","severity":"hard","limit":500,"severity":"soft"})", "severity"},
        {"tradingHours", R"({"kind":"tradingHours","windows":[{"start":"09:00","end":"10:00","start":"11:00"}]})", "start"},
        {"tradingHours",
         R"({"kind":"tradingHours","windows":[{"start":"09:00","end":"10:00"},{"start":"12:00","end":"13:00","end":"14:00"}]})",
         "end"},
    };
    for (const auto& c : cases) {
        // The body is joined by hand for the same reason: parsing the rule and dumping it again
        // would drop the repeated member.
        const std::string body = std::string(R"({"accountId":"acc","kind":")") + c.kind + R"(","rule":)" + c.rule +
                                 R"(,"applyAllHistory":true})";
        // Goes past the fixture's send(), which accepts only a Json value.
        Call result = call(rules.app, "save_account_rule", body);
        // The checks that follow dereference the answer, so a missing one has to end the test.
        ASSERT_TRUE(result.answer) << body;
        EXPECT_FALSE(result.answer->ok) << body;
        // The error names the argument `rule` and the bare member, even when the repeat is inside
        // a window: the third case reports `start` with no path to it.
        EXPECT_EQ(result.answer->text,
                  std::string("invalid args `rule` for command `save_account_rule`: duplicate field `") + c.member + "`")
            << body;
    }
    // The tables held no rules of the test's own, so equality here means that none of the refused
    // rules was stored.
    EXPECT_EQ(rules.rule_tables(), before);
}

// A damaged rule must make both reports fail with a database error, not be skipped or read as some
// default limit.
TEST(AccountRuleCommands, a_stored_rule_that_does_not_read_fails_the_reports) {
    RulesApp rules;
    rules.app.state()->with_lock([](AppState::Guarded& g) -> Reply {
        // Written by SQL because save_account_rule refuses a null limit. The account row is needed
        // too: the overall status goes through accounts and trades, so without it the damaged rule
        // would not be reached there.
        for (const char* sql : {"INSERT INTO accounts(account_id,name,created) VALUES ('acc','Main','2024-01-01')",
                                "INSERT INTO account_rule_versions VALUES ('acc','lossStreak','0000-01-01',"
                                "'{\"kind\":\"lossStreak\",\"limit\":null}')"}) {
            EXPECT_TRUE(g.conn.execute(sql));
        }
        return Json();
    });
    // Both the report for one account and the one for all accounts read the stored rule, so each
    // is tried on the same data.
    for (const auto& [command, args] : {std::pair{"read_account_rules", Json{{"accountId", "acc"}}},
                                        std::pair{"read_all_account_rule_status", Json::object()}}) {
        Answer answer = rules.send(command, args);
        EXPECT_FALSE(answer.ok) << command;
        // Only the prefix is fixed, which shows the failure is reported as one of storage and
        // leaves the detail after it open.
        EXPECT_TRUE(answer.text.starts_with("Database error: ")) << command << ": " << answer.text;
    }
}

}  // namespace
}  // namespace quillmark::desktop
