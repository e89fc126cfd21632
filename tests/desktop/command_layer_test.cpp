// The router's exact matching, the handler helpers' answers (missing state, argument kinds, the lock)
// and the bridge's body limits.
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <system_error>

#include <glib.h>
#include <gtest/gtest.h>

#include "desktop_support.h"
#include "handler_helpers.h"
#include "shell/bridge.h"
#include "shell/reply_encoding.h"

namespace quillmark::desktop {
namespace {

using namespace testing;

// An application with its state registered on a real database in a temporary folder.

TEST(CommandRouter, table_holds_each_of_the_90_names_once) {
    // The set holds views into the table's own entries, so no name is copied. Inserting a name
    // that is already there gives false in `second`, and the message then names the duplicate.
    std::set<std::string_view> names;
    for (const auto& entry : command_table()) {
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        // Both length limits are inclusive. `sync_xp`, with 7 characters, sits exactly on the
        // lower one; a shorter or longer new name fails here until the limits are moved.
        EXPECT_GE(entry.name.size(), 7u) << entry.name;
        EXPECT_LE(entry.name.size(), 31u) << entry.name;
        EXPECT_NE(entry.handler, nullptr) << entry.name;
    }
    // Adding or removing a command means changing this count, and the one in the test's name. A
    // duplicate is reported twice, once at its insert and once here, because the set then ends up
    // one name short.
    EXPECT_EQ(names.size(), 90u);
}

// No state is registered here, yet a routed command would still give an answer, so an empty
// `answer` together with `routed` false shows that no handler was reached.
TEST(CommandRouter, only_exact_names_are_recognised_and_the_rejection_keeps_the_name_as_sent) {
    RecordingPlatform platform;
    App app(platform);
    // Each name misses a real one in a single way: case, a space before or after, a prefix,
    // nothing at all, one letter more or one less. The last is built with an explicit length of
    // 10, the nine letters and a NUL; without the length the string would stop at the NUL and
    // become the valid name `dashboard`.
    const std::string rejected[] = {"Dashboard", "dashboard ", "dash", "", "DASHBOARD", " dashboard",
                                    "dashboards", "app_versio", std::string("dashboard\0", 10)};
    for (const auto& name : rejected) {
        const auto result = call(app, name, "{}");
        EXPECT_FALSE(result.routed) << "[" << name << "]";
        EXPECT_FALSE(result.answer) << "[" << name << "]";
    }
    // The two spaces in a row are intended: the first belongs to the name as it was sent, the
    // second to the sentence. Trimming the name would leave only one.
    EXPECT_EQ(command_not_found("dashboard "), "Command dashboard  not found");
}

// A lookup that narrows by length has to compare the characters as well. The first two names are
// both 23 long and differ only at the front; the other four are all 20 long.
TEST(CommandRouter, names_of_equal_length_reach_their_own_handler) {
    // Without state each handler that needs it answers with its own name in the missing-state text.
    RecordingPlatform platform;
    // Nothing is registered as state on this app, which makes the handlers answer before they read
    // their arguments. The empty object sent below would otherwise fail on a missing key for some
    // of them.
    App app(platform);
    for (const char* name : {"update_trade_screenshot", "delete_trade_screenshot", "add_trade_screenshot",
                             "delete_personal_goal", "update_showcase_card", "remove_showcase_card"}) {
        const auto result = call(app, name, "{}");
        // The assertion stops the test before the answer is dereferenced below.
        ASSERT_TRUE(result.answer) << name;
        EXPECT_FALSE(result.answer->ok) << name;
        // The expected text contains the name that was called, so a handler reached under a
        // neighbour's name shows up as a different text and not just as some failure.
        EXPECT_EQ(result.answer->text, missing_state(name)) << name;
    }
}

// The whole table is run through, so a new command must either answer the missing-state text or be
// added to the set below.
TEST(CommandRouter, without_state_only_the_stateless_commands_work) {
    TempFolder folder;
    RecordingPlatform platform;
    // The commands that need no state really run in the loop, so the platform's data path is
    // placed under the temporary folder.
    platform.data = folder.path() / "data";
    App app(platform);
    // The comparison in the loop works both ways: a listed command that starts to need state
    // fails, and so does an unlisted one that no longer does.
    const std::set<std::string_view> stateless = {"quit_app", "show_data_folder", "show_in_folder",
                                                  "show_backup_folder", "app_version", "check_update",
                                                  "install_update", "open_feedback"};
    for (const auto& entry : command_table()) {
        const auto result = call(app, std::string(entry.name), "{}");
        ASSERT_TRUE(result.routed && result.answer) << entry.name;
        const std::string prefix = "state not managed for field `state` on command `" + std::string(entry.name) + "`.";
        // Only the start of the text is compared. A stateless command may still fail for its own
        // reason: `show_in_folder` gets no `path` here and answers with an argument failure, which
        // counts as working without state. For the others the state is looked for before the
        // arguments, since `edit_trade` without its `rowIndex` must still answer the missing-state
        // text.
        EXPECT_EQ(result.answer->text.starts_with(prefix), !stateless.contains(entry.name))
            << entry.name << ": " << result.answer->text;
    }
    // The answer's text is JSON, which is why the version carries its own quotes. It must follow
    // the version the app reports, here and in the poisoned-lock test.
    EXPECT_EQ(call(app, "app_version", "{}").answer->text, "\"0.9.8\"");
}

// One call and what it must answer. The body is JSON text exactly as a page would send it, so
// number spellings such as `12.0` and `1e3` reach the reader unchanged.
struct ArgumentCase {
    const char* command;
    const char* body;
    const char* answer;  // the failure text, or PROCEEDS: the command got past its arguments
};

// Whatever the command answers then (its core's reply or failure) is not an argument failure.
constexpr const char* PROCEEDS = nullptr;

// Shared by the argument tables below. The assertion ends only this function, not the caller's
// loop, so one command without an answer does not hide the cases after it; the label is what tells
// the cases apart.
void expect_answer(const Call& result, const char* expected, const std::string& label) {
    ASSERT_TRUE(result.answer) << label;
    // A null expectation is a negative check: success and a core failure such as a missing trade
    // both pass, while an argument failure or missing state does not. That keeps the cases
    // independent of what the database holds.
    if (expected) {
        EXPECT_EQ(result.answer->text, expected) << label;
    } else {
        EXPECT_FALSE(result.answer->text.starts_with("invalid args")) << label << ": " << result.answer->text;
        EXPECT_FALSE(result.answer->text.starts_with("state not managed")) << label << ": " << result.answer->text;
    }
}

// The order of the arguments in a handler decides which failure is reported when several are
// wrong. A body that is no object counts as an object without keys, so `[1,2]` gives a missing
// key. Null passes for an optional argument but is a wrong type for a required one. A whole number
// out of range is an invalid value, not an invalid type: 9223372036854775807 still fits i64 and
// one more does not, and 4294967295 is the last `u32`. A float is refused for an integer even when
// whole: `1e3` is reported as `1000.0`.
const ArgumentCase ARGUMENT_CASES[] = {
    {"trade_risk", R"({"rowIndex":12})", PROCEEDS},
    {"trade_risk", R"({"rowIndex":12.0})",
     "invalid args `rowIndex` for command `trade_risk`: invalid type: floating point `12.0`, expected i64"},
    {"trade_risk", R"({"rowIndex":1e3})",
     "invalid args `rowIndex` for command `trade_risk`: invalid type: floating point `1000.0`, expected i64"},
    {"trade_risk", R"({})", "invalid args `rowIndex` for command `trade_risk`: command trade_risk missing required key rowIndex"},
    {"trade_risk", R"([1,2])", "invalid args `rowIndex` for command `trade_risk`: command trade_risk missing required key rowIndex"},
    {"trade_risk", R"("text")", "invalid args `rowIndex` for command `trade_risk`: command trade_risk missing required key rowIndex"},
    {"trade_risk", R"({"rowIndex":null})", "invalid args `rowIndex` for command `trade_risk`: invalid type: null, expected i64"},
    {"trade_risk", R"({"rowIndex":"1","stop":"x"})",
     "invalid args `rowIndex` for command `trade_risk`: invalid type: string \"1\", expected i64"},
    {"trade_risk", R"({"rowIndex":1,"stop":"5"})", "invalid args `stop` for command `trade_risk`: invalid type: string \"5\", expected f64"},
    {"trade_risk", R"({"rowIndex":1,"stop":5,"target":5.25,"unknown":true})", PROCEEDS},
    {"trade_risk", R"({"rowIndex":9223372036854775807})", PROCEEDS},
    {"trade_risk", R"({"rowIndex":9223372036854775808})",
     "invalid args `rowIndex` for command `trade_risk`: invalid value: integer `9223372036854775808`, expected i64"},
    {"trade_risk", R"({"rowIndex":-9223372036854775808})", PROCEEDS},
    {"save_account_settings", R"({"accountId":"a","startingBalance":null})", PROCEEDS},
    {"save_account_settings", R"({"accountId":"a"})", PROCEEDS},
    {"save_account_settings", R"({"accountId":"a","startingBalance":"1000"})",
     "invalid args `startingBalance` for command `save_account_settings`: invalid type: string \"1000\", expected f64"},
    {"save_account_settings", R"({"accountId":7})",
     "invalid args `accountId` for command `save_account_settings`: invalid type: integer `7`, expected a string"},
    {"sync_xp", R"({})", PROCEEDS},
    {"sync_xp", R"({"kinds":null})", PROCEEDS},
    {"sync_xp", R"({"kinds":[]})", PROCEEDS},
    {"sync_xp", R"({"kinds":["trade"]})", PROCEEDS},
    {"sync_xp", R"({"kinds":[1]})", "invalid args `kinds` for command `sync_xp`: invalid type: integer `1`, expected a string"},
    {"sync_xp", R"({"kinds":"trade"})", "invalid args `kinds` for command `sync_xp`: invalid type: string \"trade\", expected a sequence"},
    {"delete_trades", R"({"rowIndices":[2,3],"dataVersion":0})", PROCEEDS},
    {"delete_trades", R"({"rows":[[2,3],[7,7]],"dataVersion":0})", PROCEEDS},
    {"delete_trades", R"({"rowIndices":null,"rows":[[2,3]],"dataVersion":0})", PROCEEDS},
    {"delete_trades", R"({"rowIndices":[2,"3"],"dataVersion":0})",
     "invalid args `rowIndices` for command `delete_trades`: invalid type: string \"3\", expected i64"},
    {"delete_trades", R"({"rowIndices":5,"dataVersion":0})", "invalid args `rowIndices` for command `delete_trades`: invalid type: integer `5`, expected a sequence"},
    {"delete_trades", R"({"rowIndices":[2,3]})",
     "invalid args `dataVersion` for command `delete_trades`: command delete_trades missing required key dataVersion"},
    {"delete_trades", R"({"rows":[[2,3]],"dataVersion":"4"})",
     "invalid args `dataVersion` for command `delete_trades`: invalid type: string \"4\", expected i64"},
    {"delete_trades", R"({"rows":[[2,3]],"dataVersion":4.5})",
     "invalid args `dataVersion` for command `delete_trades`: invalid type: floating point `4.5`, expected i64"},
    {"delete_trades", R"({"rows":{"from":2,"to":3},"dataVersion":0})",
     "invalid args `rows` for command `delete_trades`: invalid type: map, expected a sequence"},
    {"delete_trades", R"({"rows":[2,3],"dataVersion":0})",
     "invalid args `rows` for command `delete_trades`: invalid type: integer `2`, expected a tuple of size 2"},
    {"delete_trades", R"({"rows":[[2,3,4]],"dataVersion":0})",
     "invalid args `rows` for command `delete_trades`: invalid length 3, expected a tuple of size 2"},
    {"delete_trades", R"({"rows":[[2]],"dataVersion":0})",
     "invalid args `rows` for command `delete_trades`: invalid length 1, expected a tuple of size 2"},
    {"delete_trades", R"({"rows":[[2,"3"]],"dataVersion":0})",
     "invalid args `rows` for command `delete_trades`: invalid type: string \"3\", expected i64"},
    {"delete_trades", R"({"rows":[[null,3]],"dataVersion":0})",
     "invalid args `rows` for command `delete_trades`: invalid type: null, expected i64"},
    {"delete_trades", R"({"rows":[[9,2]],"dataVersion":0})",
     "invalid args `rows` for command `delete_trades`: invalid value: range [9, 2], expected a first row no greater than the last"},
    {"journal_cards", R"({"accountId":"all","rowIndices":[2,3],"mindsetOn":true})", PROCEEDS},
    {"journal_cards", R"({"accountId":"all","rowIndices":[2,3.5],"mindsetOn":true})",
     "invalid args `rowIndices` for command `journal_cards`: invalid type: floating point `3.5`, expected i64"},
    {"journal_cards", R"({"accountId":"all","rowIndices":null,"mindsetOn":true})",
     "invalid args `rowIndices` for command `journal_cards`: invalid type: null, expected a sequence"},
    {"journal_cards", R"({"accountId":"all","rowIndices":[2]})",
     "invalid args `mindsetOn` for command `journal_cards`: command journal_cards missing required key mindsetOn"},
    {"journal_cards", R"({"rowIndices":[2],"mindsetOn":true})",
     "invalid args `accountId` for command `journal_cards`: command journal_cards missing required key accountId"},
    {"read_recap_cards", R"({"cards":[{"period":"weekly","periodKey":"2025-W10"}]})", PROCEEDS},
    {"read_recap_cards", R"({})",
     "invalid args `cards` for command `read_recap_cards`: command read_recap_cards missing required key cards"},
    {"read_recap_cards", R"({"cards":"weekly"})", "Cards are a list of periods and keys"},
    {"add_trade_screenshot", R"({"rowIndex":2,"image":"a","thumb":"b","width":4294967295})", PROCEEDS},
    {"add_trade_screenshot", R"({"rowIndex":2,"image":"a","thumb":"b","width":4294967296})",
     "invalid args `width` for command `add_trade_screenshot`: invalid value: integer `4294967296`, expected u32"},
    {"add_trade_screenshot", R"({"rowIndex":2,"image":"a","thumb":"b","height":-1})",
     "invalid args `height` for command `add_trade_screenshot`: invalid value: integer `-1`, expected u32"},
    {"read_trade_screenshot", R"({"id":"x","thumb":"yes"})",
     "invalid args `thumb` for command `read_trade_screenshot`: invalid type: string \"yes\", expected a boolean"},
    {"dashboard", R"({"accountId":null})", PROCEEDS},
    {"dashboard", R"({"filter":{"range":"all"}})", PROCEEDS},
    {"dashboard", R"({"filter":"all"})",
     "invalid args `filter` for command `dashboard`: invalid type: string \"all\", expected struct DashboardFilter"},
    {"dashboard", R"([])", PROCEEDS},
    {"edit_trade", R"({"rowIndex":2,"data":null})", PROCEEDS},
    {"edit_trade", R"({"rowIndex":2})", "invalid args `data` for command `edit_trade`: command edit_trade missing required key data"},
    {"update_showcase_card", R"({"id":"c","settings":null,"pinned":false})", PROCEEDS},
    {"save_strategy", R"({"name":"n","description":"","confluences":["a"],"color":"#fff","examples":{}})",
     "invalid args `examples` for command `save_strategy`: invalid type: map, expected a sequence"},
    {"stage_backup", R"({})", PROCEEDS},
    {"save_user_setting", R"({"key":"equityMode"})",
     "invalid args `value` for command `save_user_setting`: command save_user_setting missing required key value"},
    {"save_user_setting", R"({"key":"","value":1})", "Invalid settings key"},
    {"open_feedback", R"({"target":"nowhere"})", "Unknown feedback link"},
    {"open_feedback", R"({"target":true})",
     "invalid args `target` for command `open_feedback`: invalid type: boolean `true`, expected a string"},
    {"show_in_folder", R"({})", "invalid args `path` for command `show_in_folder`: command show_in_folder missing required key path"},
    {"check_update", R"({})", PROCEEDS},
    {"list_recaps", R"({})", PROCEEDS},
    {"list_recaps", R"({"query":null})", PROCEEDS},
    {"list_recaps", R"({"query":{}})", PROCEEDS},
    {"list_recaps", R"({"query":{"period":"weekly","query":null,"offset":20,"limit":null,"other":[1]}})", PROCEEDS},
    {"list_recaps", R"({"query":{"offset":null}})",
     "invalid args `query` for command `list_recaps`: invalid type: null, expected usize"},
    {"list_recaps", R"({"query":{"limit":-1}})",
     "invalid args `query` for command `list_recaps`: invalid value: integer `-1`, expected usize"},
    {"list_recaps", R"({"query":{"offset":2.5}})",
     "invalid args `query` for command `list_recaps`: invalid type: floating point `2.5`, expected usize"},
    {"list_recaps", R"({"query":{"period":7}})",
     "invalid args `query` for command `list_recaps`: invalid type: integer `7`, expected a string"},
    {"list_recaps", R"({"query":"weekly"})",
     "invalid args `query` for command `list_recaps`: invalid type: string \"weekly\", expected struct RecapQuery"},
    {"save_account_rule", R"({"accountId":"a","kind":"dailyLoss","rule":{"kind":"dailyLoss","limit":100},"applyAllHistory":false})",
     PROCEEDS},
    {"save_account_rule", R"({"accountId":"a","kind":"dailyLoss","rule":{"limit":null},"applyAllHistory":false})",
     "invalid args `rule` for command `save_account_rule`: invalid type: null, expected f64"},
    // The rule is read before the flag after it is looked for.
    {"save_account_rule", R"({"accountId":"a","kind":"session","rule":{"windows":[{"start":"09:00"}]}})",
     "invalid args `rule` for command `save_account_rule`: missing field `end`"},
    // The rates are read in their place among the arguments, before the flag after them.
    {"import_commit", R"({"previewId":"p","skipDuplicates":true,"commissions":"lots","skipCommissions":1})",
     "invalid args `commissions` for command `import_commit`: invalid type: string \"lots\", expected struct CommissionRates"},
    // Records read by a core reader: a JSON object first, then the reader's own reason, in argument order.
    {"save_account_costs", R"({"accountId":7,"costs":"x"})",
     "invalid args `accountId` for command `save_account_costs`: invalid type: integer `7`, expected a string"},
    {"save_account_costs", R"({"accountId":"a","costs":"x"})",
     "invalid args `costs` for command `save_account_costs`: invalid type: string \"x\", expected struct AccountCosts"},
    {"save_account_costs", R"({"accountId":"a","costs":{"commissionsSkipped":1}})",
     "invalid args `costs` for command `save_account_costs`: invalid type: integer `1`, expected a boolean"},
    {"save_breakeven_rule", R"({"rule":null})", PROCEEDS},
    {"save_breakeven_rule", R"({"rule":["amount",5]})",
     "invalid args `rule` for command `save_breakeven_rule`: invalid type: sequence, expected struct BreakevenRule"},
    {"add_manual_trade", R"({"trade":5})",
     "invalid args `trade` for command `add_manual_trade`: invalid type: integer `5`, expected struct ManualTrade"},
    {"send_feedback", R"({"email":"a@b.c"})",
     "invalid args `message` for command `send_feedback`: command send_feedback missing required key message"},
};

TEST(CommandGlue, each_argument_kind_answers_its_exact_text) {
    // One app serves the whole table, so a case that proceeds may leave its changes for the next.
    // The exact texts expected here come from arguments or fixed checks and do not depend on those
    // changes.
    OpenApp open;
    for (const auto& c : ARGUMENT_CASES) {
        expect_answer(call(open.app, c.command, c.body), c.answer, std::string(c.command) + " " + c.body);
    }
}

// A bytes body has no keys to look up, so the first keyed read fails with a text of its own,
// different from the one for a missing key.
TEST(CommandGlue, a_bytes_body_is_refused_wherever_keyed_arguments_are_read) {
    OpenApp open;
    // `read_trades` is refused at `accountId` although an empty object is enough for it elsewhere
    // in these tests: an optional key may be absent from JSON, but not asked of bytes. The two
    // commands that proceed get through without a keyed read failing on the bytes.
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {
        {"apply_backup", "invalid args `mode` for command `apply_backup`: command apply_backup expected a value for key mode "
                         "but the IPC call used a bytes payload"},
        {"read_trades", "invalid args `accountId` for command `read_trades`: command read_trades expected a value for key "
                        "accountId but the IPC call used a bytes payload"},
        {"stage_backup", PROCEEDS},
        {"discard_backup", PROCEEDS},
    };
    for (const auto& c : cases) {
        // The body is handed over already as bytes, through `call_body`, because `call` takes the
        // text of a JSON body.
        expect_answer(call_body(open.app, c.command, CommandBody(RawBody{"PK\x03\x04"})), c.answer, c.command);
    }
}

// The readers are called directly, without the router. Their results have two layers: the outer
// one tells whether reading succeeded, the inner optional whether a value was given. `Number()`
// and `List()` therefore mean a successful read of nothing.
TEST(CommandGlue, the_two_shared_readers_follow_the_argument_rules) {
    OpenApp open;
    // Each request takes its body by move and points at the shared app, which must outlive it. The
    // command's name is only borrowed from a real command; the keys `n` and `k` are made up for
    // the readers.
    auto request = [&](CommandBody body) { return CommandRequest{"save_account_settings", std::move(body), &open.app, {}}; };
    using Number = std::optional<double>;
    // An integer is accepted where a number is wanted and comes back as a double, so 3 gives 3.0.
    // The opposite direction, a float for an integer, is refused in the table above.
    EXPECT_EQ(optional_number_arg(request(Json::parse(R"({"n":3})")), "n").value(), Number(3.0));
    EXPECT_EQ(optional_number_arg(request(Json::parse(R"({"n":2.5})")), "n").value(), Number(2.5));
    EXPECT_EQ(optional_number_arg(request(Json::parse(R"({"n":null})")), "n").value(), Number());
    // An array is treated as an object without the key, so the 3 inside it is not picked up and
    // the optional argument is simply absent.
    EXPECT_EQ(optional_number_arg(request(Json::parse(R"([3])")), "n").value(), Number());
    // A boolean is not taken as 0 or 1, and a bytes body fails even for an optional argument; both
    // are failures of the outer layer and not an empty value.
    EXPECT_FALSE(optional_number_arg(request(Json::parse(R"({"n":true})")), "n"));
    EXPECT_FALSE(optional_number_arg(request(RawBody{"x"}), "n"));
    using List = std::optional<std::vector<std::string>>;
    EXPECT_EQ(parse_string_list_arg(request(Json::parse(R"({"k":["a","b"]})")), "k").value(),
              List(std::vector<std::string>{"a", "b"}));
    // A missing list stays distinct from an empty one: the inner optional is empty here, while
    // `[]` would give a list with no entries.
    EXPECT_EQ(parse_string_list_arg(request(Json::parse(R"({})")), "k").value(), List());
    // Null stands for absence only in place of a whole argument. Inside the list it is an element
    // of the wrong type, and it fails the whole list instead of being skipped.
    EXPECT_FALSE(parse_string_list_arg(request(Json::parse(R"({"k":["a",null]})")), "k"));
}

// These calls get past the router and the plain argument checks, and the page is given the core's
// sentence as it is, without a prefix. The steps share one database and run in order.
TEST(CommandGlue, core_failures_reach_the_page_as_their_text) {
    OpenApp open;
    EXPECT_EQ(call(open.app, "read_trades", "{}").answer->text, "[]");
    // An empty list is a valid argument, so the refusal comes from the core. The same holds for
    // row 99 below, a well-formed index that no trade in this empty database has.
    EXPECT_EQ(call(open.app, "delete_trades", R"({"rowIndices":[],"dataVersion":0})").answer->text, "Select at least one trade");
    EXPECT_EQ(call(open.app, "trade_risk", R"({"rowIndex":99})").answer->text, "Trade no longer exists");
    const auto created = call(open.app, "create_account", R"({"name":"Main","startingBalance":2500})");
    ASSERT_TRUE(created.answer && created.answer->ok) << created.answer->text;
    // The id is made when the account is created and is not known beforehand, so it is taken from
    // the answer and put into the next call. Building that body with `Json` leaves any quoting to
    // the library.
    const auto account_id = Json::parse(created.answer->text).at("accountId").get<std::string>();
    const auto currency = call(open.app, "save_account_currency", Json{{"accountId", account_id}, {"currency", "eur"}}.dump());
    EXPECT_TRUE(currency.answer->ok) << currency.answer->text;
    // Nothing was reinterpreted in this fresh database, so the undo has no step to go back to and
    // says so.
    EXPECT_EQ(call(open.app, "undo_reinterpret_times", "{}").answer->text, "There is nothing to undo");
    // The value is an object, so it passes the first check, and the record's reader then refuses
    // the text `"2"` for `qty`. Its reason is placed after the usual prefix naming the argument
    // and the command.
    const auto manual = call(open.app, "add_manual_trade", R"({"trade":{"qty":"2"}})");
    EXPECT_EQ(manual.answer->text,
              "invalid args `trade` for command `add_manual_trade`: invalid type for `qty`: expected a number or null");
}

TEST(CommandGlue, a_poisoned_lock_answers_busy_while_lockless_commands_keep_working) {
    OpenApp open;
    // An ordinary exception inside the work does not leave `with_lock`: it comes back as a failure
    // with its message, and the lock counts as poisoned from then on, because the state may have
    // been left half changed.
    const auto failed = open.app.state()->with_lock([](AppState::Guarded&) -> Reply { throw std::runtime_error("boom"); });
    EXPECT_EQ(failed.error(), "Internal error: boom");
    // Two different commands are asked one after the other: the first refusal does not clear the
    // poisoning, so the second is refused as well.
    EXPECT_EQ(call(open.app, "get_user_settings", "{}").answer->text, "Database is busy");
    EXPECT_EQ(call(open.app, "dashboard", "{}").answer->text, "Database is busy");
    // Arguments are still checked first, without the lock.
    EXPECT_EQ(call(open.app, "edit_trade", "{}").answer->text,
              "invalid args `rowIndex` for command `edit_trade`: command edit_trade missing required key rowIndex");
    // This command needs no state and so never meets the lock; it answers just as it does in an
    // app without state.
    EXPECT_EQ(call(open.app, "app_version", "{}").answer->text, "\"0.9.8\"");
}

// Memory running out inside the work never poisons the lock: the transaction rolls back, the trades
// held for reading go, and the next command reads and writes as usual. A thread the work could not start
// and SQLite's own "out of memory" are memory running out too, and answer the same words.
TEST(CommandGlue, memory_running_out_in_a_command_changes_nothing_and_leaves_the_lock_usable) {
    // The three ways memory can run out in the work: an allocation throws, starting a thread
    // throws, or SQLite reports it as an ordinary returned failure. The last involves no
    // exception, so it has to be recognised by its text.
    enum class Failure { Refused, NoThread, SqliteOutOfMemory };
    // The wording depends on what may already be on disk. Only the cases that commit first may say
    // that some was saved; a read, or a write whose transaction rolls back, must say that nothing
    // was changed.
    const struct {
        const char* name;
        Access access;
        bool commit_first;  // the work saved part of its change before memory ran out
        Failure failure;
        const char* answer;
    } cases[] = {
        {"a write inside its transaction", Access::Writes, false, Failure::Refused, "Not enough memory to finish this; nothing was changed."},
        {"a read", Access::ReadsOnly, false, Failure::Refused, "Not enough memory to finish this; nothing was changed."},
        {"a write after a commit", Access::Writes, true, Failure::Refused, "Not enough memory to finish this; some of it may have been saved."},
        {"a read whose thread could not start", Access::ReadsOnly, false, Failure::NoThread, "Not enough memory to finish this; nothing was changed."},
        {"a write whose thread could not start", Access::Writes, false, Failure::NoThread, "Not enough memory to finish this; nothing was changed."},
        {"a write SQLite had no memory for", Access::Writes, false, Failure::SqliteOutOfMemory, "Not enough memory to finish this; nothing was changed."},
        {"a write SQLite had no memory for after a commit", Access::Writes, true, Failure::SqliteOutOfMemory, "Not enough memory to finish this; some of it may have been saved."},
        {"a read SQLite had no memory for", Access::ReadsOnly, false, Failure::SqliteOutOfMemory, "Not enough memory to finish this; nothing was changed."},
    };
    for (const auto& c : cases) {
        // A new app for each case keeps them apart: a row committed by one case, or a lock one
        // left unusable, would otherwise affect the next.
        OpenApp open;
        auto& state = *open.app.state();
        // This read comes first so that the state has trades to hold. Without it the check for
        // `held` being false below could pass though nothing had ever been let go.
        ASSERT_TRUE(open.send("read_trades", "{}").ok) << c.name;
        const auto run_out = [&]() -> Result<Json> {
            switch (c.failure) {
                case Failure::Refused: throw std::bad_alloc();
                // `resource_unavailable_try_again` is the code the standard library gives when a
                // thread cannot be started. It arrives as a `system_error`, not a `bad_alloc`, and
                // must still lead to the memory sentence.
                case Failure::NoThread: throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                case Failure::SqliteOutOfMemory: return fail(CoreError::database("out of memory"));
            }
            // Each enumerator leaves the switch by a throw or a return, so this line only gives
            // the lambda a value to return on its remaining path.
            return Json();
        };
        const auto failed = state.with_lock([&](AppState::Guarded& g) -> Result<Json> {
            // No transaction is open yet, so SQLite commits this insert at once. It therefore
            // survives the failure that follows, which is what the second wording warns of.
            if (c.commit_first) (void)g.conn.execute("INSERT INTO settings (key, value) VALUES ('first', '1')");
            if (c.access == Access::Writes) {
                // The transaction is never committed. It goes out of scope as the block is left,
                // by a throw or by the return, and that takes the second insert back. The call to
                // `run_out` has to stay inside this block for that reason.
                auto tx = Transaction::begin(g.conn);
                (void)g.conn.execute("INSERT INTO settings (key, value) VALUES ('second', '2')");
                return run_out();
            }
            return run_out();
        }, c.access);
        EXPECT_EQ(failed.error(), c.answer) << c.name;
        // Being able to take the lock again is already half of the check, since a poisoned one
        // would answer busy here. The work then looks at what the failed command left behind.
        const auto left = state.with_lock([](AppState::Guarded& g) -> Result<Json> {
            // Only the second row is counted. The first is expected to stay in the cases that
            // commit it, so counting it would tell nothing about the rollback.
            QM_TRY_ASSIGN(second, g.conn.query_int("SELECT count(*) FROM settings WHERE key = 'second'"));
            return Json{{"held", g.held_trades != nullptr}, {"second", *second}, {"open", g.conn.in_transaction()}};
        });
        ASSERT_TRUE(left.has_value()) << c.name << ": " << left.error();
        // The comparison is by text and relies on the keys keeping the order in which they were
        // put in: `held`, `second`, `open`. An open transaction left behind would show here,
        // before the next write ran into it.
        EXPECT_EQ(dump_json(*left), R"({"held":false,"second":0,"open":false})") << c.name;
        EXPECT_EQ(open.send("save_user_setting", R"({"key":"equityMode","value":"equity"})").text, R"({"success":true})") << c.name;
        EXPECT_EQ(open.send("read_trades", "{}").ok, true) << c.name;
    }
}

// The same with the process's address space capped just above its size, as `prlimit --as` does: memory
// runs out while a large JSON value is read, and letting the half-read value go allocates too. Each of
// many failures in a row answers in words and the process lives on; the check runs in a process of its
// own, so the cap never reaches the other tests.
TEST(CommandGlue, memory_running_out_again_and_again_under_a_cap_is_answered_and_never_ends_the_process) {
#if defined(__SANITIZE_ADDRESS__)
    // Skipping returns from the test at once, so the code below is still compiled but does not run
    // in such a build.
    GTEST_SKIP() << "an address sanitizer brings its own allocator";
#endif
    // In this style the child process starts the test program afresh and runs this test up to the
    // exit check, instead of only forking. A fork copies just the calling thread, which is a poor
    // start for a process that is to run workers. The text below is therefore built in both
    // processes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The text comes to a little over 3 MB: 20,000 trades of about 164 bytes each. Parsed, each
    // trade becomes many small allocations, so memory can run out at almost any point within a
    // value.
    std::string trades = "[";
    for (int i = 0; i < 20000; ++i) {
        if (i) trades += ',';
        trades += R"({"rowIndex":)" + std::to_string(i) + R"(,"symbol":"ES","side":"Long","qty":1.0,"entry":5000.0,)" +
                  R"("exit":5010.0,"fees":1.5,"netPnl":48.5,"setup":"Breakout","notes":"a note","tags":["a","b"]})";
    }
    trades += ']';
    // Runs only in the child and leaves by `_Exit` on each path, without running destructors. The
    // code tells which step failed: 2 the first read, 3 the process's size, 4 the cap, 5 a wrong
    // answer under the cap, 6 the save afterwards; 0 is success.
    const auto run = [&] {
        OpenApp open;
        auto& state = *open.app.state();
        if (open.send("read_trades", "{}").text != "[]") std::_Exit(2);
        long pages = 0;
        // The first number in this file is the process's whole mapped size, counted in pages and
        // not in bytes. Zero stands for a failed read and ends the child, since a cap worked out
        // from it would be far too low.
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        if (pages == 0) std::_Exit(3);
        // With 50,000 pages of 4096 bytes the process has 204,800,000 bytes mapped, and 4 MiB more
        // puts the cap at 208,994,304. Only the soft limit is lowered; the hard one stays
        // unlimited, so the process may raise the cap again at the end.
        const rlimit cap{static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + (4 << 20)), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(4);
        // On the app's workers, as commands run, each with a pool of memory of its own: one reads under
        // the lock while another reads a body before taking it, as a commit and a preview sent together do.
        const auto fill = [&] {
            // Keeping each parsed copy is what uses up the memory. The loop has no way out but an
            // exception, so the work below needs no return value, and the copies are released
            // while the exception unwinds.
            std::vector<Json> held;
            for (;;) held.push_back(*parse_json(trades));
        };
        // Repeating shows that a failure gives its memory back and leaves the lock usable. If the
        // first one poisoned the lock, the second attempt would answer busy and end with code 5.
        for (int attempt = 0; attempt < 8; ++attempt) {
            // Both promises live on this turn's stack and the tasks refer to them directly, so
            // neither task may still be running when the turn ends.
            std::promise<Reply> answered;
            std::promise<void> beside;
            open.app.run_task([&] {
                // The exception is left to `with_lock`, which has to turn it into the memory
                // sentence. The access is read-only, so the sentence is the one that says nothing
                // was changed.
                answered.set_value(state.with_lock([&](AppState::Guarded&) -> Reply { fill(); }, Access::ReadsOnly));
            });
            // This task works outside the lock, where nothing turns the exception into an answer,
            // so it catches it itself. Its promise is set after the catch and is thus fulfilled
            // even though `fill` always ends by throwing.
            open.app.run_task([&] {
                try {
                    fill();
                } catch (const std::bad_alloc&) {
                }
                beside.set_value();
            });
            const auto failed = answered.get_future().get();
            // The second task is waited for before the answer is judged. Otherwise the promise it
            // sets could be gone, and its memory would still be in use during the next attempt.
            beside.get_future().wait();
            if (failed || failed.error() != OUT_OF_MEMORY) std::_Exit(5);
        }
        const rlimit lifted{RLIM_INFINITY, RLIM_INFINITY};
        // The cap is lifted before the last save, so that a failure there points to a lock or
        // database left unusable and not to memory still being short.
        setrlimit(RLIMIT_AS, &lifted);
        std::_Exit(open.send("save_user_setting", R"({"key":"equityMode","value":"equity"})").text == R"({"success":true})" ? 0 : 6);
    };
    // The child must end by itself with code 0; a crash or a signal fails the check. The empty
    // pattern accepts whatever was written to the error stream.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

TEST(CommandGlue, settings_round_trip_through_the_commands) {
    OpenApp open;
    // The order matters, since `equityMode` is saved twice and the later value has to win. The
    // values are a text, an object and a null, so kinds other than plain text are stored too.
    const struct {
        const char* body;
        const char* answer;
    } saves[] = {
        {R"({"key":"equityMode","value":"equity"})", R"({"success":true})"},
        {R"({"key":"hintsSeen","value":{"a":true}})", R"({"success":true})"},
        {R"({"key":"displayName","value":null})", R"({"success":true})"},
        {R"({"key":"equityMode","value":"pnl"})", R"({"success":true})"},
    };
    for (const auto& save : saves) {
        const auto result = call(open.app, "save_user_setting", save.body);
        ASSERT_TRUE(result.answer) << save.body;
        EXPECT_TRUE(result.answer->ok) << save.body << ": " << result.answer->text;
        EXPECT_EQ(result.answer->text, save.answer) << save.body;
    }
    const auto settings = call(open.app, "get_user_settings", "{}");
    ASSERT_TRUE(settings.answer && settings.answer->ok);
    const auto parsed = Json::parse(settings.answer->text);
    EXPECT_EQ(parsed.at("equityMode"), "pnl");
    EXPECT_EQ(parsed.at("hintsSeen"), Json::parse(R"({"a":true})"));
    // Saving null keeps the key with a null value and does not remove it; `at` would throw if the
    // key were gone.
    EXPECT_TRUE(parsed.at("displayName").is_null());
    // Four saves over three different keys leave three entries: the second save of `equityMode`
    // replaced the first, and no setting shows up that was not saved.
    EXPECT_EQ(parsed.size(), 3u);
}

// The shared bridge of both transports: a body past the command's limit is answered with the
// command's refusal and never read; one of exactly the limit is read and answered as usual.
TEST(CommandBridge, a_body_past_its_commands_limit_is_refused_in_the_commands_words) {
    OpenApp open;
    constexpr std::size_t MiB = 1024 * 1024;
    // Fills a body up to an exact size with spaces after the JSON, where they are valid and change
    // nothing in its meaning. The size must not be smaller than the text, or the subtraction wraps
    // round to a huge count.
    auto padded = [](std::string json, std::size_t size) { return json.append(size - json.size(), ' '); };
    // Status 413 comes from the size of the body alone, 400 from the command after reading it.
    // `dashboard` passes at exactly 1 MiB and is refused one byte later. The last import has data
    // one character past 69,905,068, yet its body stays within that figure plus 1 MiB, so it is
    // read and refused by the command in the same words.
    struct Case {
        const char* command;
        std::string body;
        int status;
        std::string text;  // for a refusal; empty: the command's own answer
    } cases[] = {
        {"dashboard", padded(R"({"accountId":"all"})", MiB), 200, ""},
        {"dashboard", padded(R"({"accountId":"all"})", MiB + 1), 413, "Request body too large"},
        {"read_goals_calendar", R"({"monthKey":")" + std::string(50 * MiB, 'x') + R"("})", 413, "Request body too large"},
        {"import_read_file", padded(R"({"name":"a.csv","data":""})", 69'905'068 + MiB + 1), 413,
         "The file is larger than the 50 MB import limit."},
        {"import_read_file", R"({"name":"a.csv","data":")" + std::string(69'905'069, 'A') + R"("})", 400,
         "The file is larger than the 50 MB import limit."},
    };
    for (auto& c : cases) {
        // The promise is shared with the callback so that it still exists if an answer arrives
        // after the wait below has been given up.
        auto answered = std::make_shared<std::promise<shell::CommandAnswer>>();
        auto answer = answered->get_future();
        shell::dispatch_command(open.app, c.command, std::move(c.body), "application/json", false,
                                [answered](shell::CommandAnswer a) { answered->set_value(std::move(a)); });
        // Task commands answer through the main loop.
        for (int i = 0; i < 1000 && answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready; ++i)
            g_main_context_iteration(nullptr, FALSE);
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready) << c.command;
        const auto got = answer.get();
        // Only the first 100 characters go into the message, since an answer may be very long.
        EXPECT_EQ(got.status, c.status) << c.command << ": " << got.body.substr(0, 100);
        if (!c.text.empty()) EXPECT_EQ(got.body, c.text) << c.command;
    }
}

// Dispatches one call through the shared bridge and runs the main loop until it is answered; `deflate`
// as a page that takes deflated replies asks, `gone` as a transport whose caller may hang up gives.
shell::CommandAnswer dispatch(App& app, const char* command, std::string body, bool deflate = false,
                              Responder::Gone gone = nullptr) {
    // The callback shares ownership of the promise, so an answer that comes after this function
    // has returned still has somewhere to go.
    auto answered = std::make_shared<std::promise<shell::CommandAnswer>>();
    auto answer = answered->get_future();
    shell::dispatch_command(app, command, std::move(body), "application/json", deflate,
                            [answered](shell::CommandAnswer a) { answered->set_value(std::move(a)); }, std::nullopt,
                            std::move(gone));
    // Waits at most 1000 times 10 ms, about ten seconds, and gives the main loop one turn that
    // does not block after each wait. Blocking on the future alone would hang, because some
    // answers are delivered by that loop, which nothing else runs here.
    for (int i = 0; i < 1000 && answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready; ++i)
        g_main_context_iteration(nullptr, FALSE);
    // A wait that ran out comes back as status 0 with the word `unanswered`, so the caller's own
    // checks fail instead of the test hanging.
    if (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return {0, "", "unanswered"};
    return answer.get();
}

// A large body is read off the main loop, yet its command keeps the place it arrived at: a read sent
// right after it sees its write. Large bodies held at once are bounded: past the bound one is refused.
TEST(CommandBridge, a_large_body_keeps_its_place_and_large_bodies_held_at_once_are_bounded) {
    OpenApp open;
    // Three times the size from which a body counts as large, so the request around it is surely
    // on that path.
    const std::string note(3 * BodyBudget::LARGE, 'n');
    auto write = std::make_shared<std::promise<shell::CommandAnswer>>();
    auto written = write->get_future();
    // The write is only sent and not waited for. The read that follows has a tiny body that needs
    // no such detour, and it could overtake the write if places were not kept.
    shell::dispatch_command(open.app, "save_user_setting", R"({"key":"deskNote","value":")" + note + R"("})",
                            "application/json", false, [write](shell::CommandAnswer a) { write->set_value(std::move(a)); });
    const auto read = dispatch(open.app, "get_user_settings", "{}");
    ASSERT_EQ(read.status, 200) << read.body.substr(0, 200);
    // Finding the whole note proves the order: had the read run first, the key would be missing
    // from this fresh database.
    EXPECT_EQ((*parse_json(read.body))["deskNote"], note);
    ASSERT_EQ(written.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(written.get().body, R"({"success":true})");

    // One ticket for the whole bound uses up the budget without sending any real body. It has to
    // stay alive through the next two calls, because its share is given back when the ticket goes.
    auto held = open.app.body_budget().admit(BodyBudget::BOUND);
    ASSERT_TRUE(held);
    const auto refused = dispatch(open.app, "save_user_setting", R"({"key":"deskNote","value":")" + note + R"("})");
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body, "Too many large requests at once; try again");
    // The budget is still full here, yet a small body is accepted: only large ones need a share.
    EXPECT_EQ(dispatch(open.app, "save_user_setting", R"({"key":"deskNote","value":"small"})").status, 200);
    // Giving the ticket back makes room again, and the same body that was refused a moment ago now
    // goes through.
    held.reset();
    EXPECT_EQ(dispatch(open.app, "save_user_setting", R"({"key":"deskNote","value":")" + note + R"("})").status, 200);
}

// A caller that has gone before its command's turn came (a loopback client hanging up) has no read done
// for it: nothing would take the reply. A write is done all the same, since its caller may have counted
// on it; a caller still there is answered as ever.
TEST(CommandBridge, a_read_whose_caller_has_gone_is_not_done) {
    OpenApp open;
    // The same command, `read_trades`, appears with its caller gone and still there, so the
    // difference in the answer comes from the flag alone. The text with status 400 is what a read
    // that was not done leaves in place of a reply.
    struct Case {
        const char* command;
        const char* body;
        bool gone;
        int status;
        std::string text;
    } cases[] = {
        {"save_user_setting", R"({"key":"goneNote","value":"kept"})", true, 200, R"({"success":true})"},
        {"dashboard", R"({"accountId":"all"})", true, 400, "The command ended without an answer"},
        {"read_trades", "{}", true, 400, "The command ended without an answer"},
        {"read_trades", "{}", false, 200, "[]"},
    };
    for (const auto& c : cases) {
        // The flag is set before the call is sent, so the caller is already gone when the
        // command's turn comes. It is a shared atomic, so it can be read from another thread and
        // lives as long as either side needs it.
        const auto got = dispatch(open.app, c.command, c.body, false, std::make_shared<std::atomic<bool>>(c.gone));
        EXPECT_EQ(got.status, c.status) << c.command << " gone " << c.gone;
        EXPECT_EQ(got.body, c.text) << c.command << " gone " << c.gone;
    }
    // The success answer alone would not prove that the write was done, so the value is read back
    // by a caller that is still there.
    EXPECT_EQ((*parse_json(dispatch(open.app, "get_user_settings", "{}").body))["goneNote"], "kept");
}

// The address space this process has mapped now.
rlim_t mapped_now() {
    // The line gives the size in units of 1024 bytes. Cutting off the seven characters of the
    // label leaves the number, and `stoull` skips the blanks before it and stops at the unit after
    // it: `VmSize: 204800 kB` gives 209,715,200. The result is 0 when there is no such line.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:")) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    return 0;
}

// A raw deflate stream inflated; empty when it does not inflate whole.
std::string inflated(const std::string& deflated) {
    z_stream stream{};
    // A negative window size tells zlib to expect a bare deflate stream without header or
    // checksum, and 15 is the largest window, so any valid stream fits. The zeroed structure above
    // selects zlib's own allocation functions.
    if (inflateInit2(&stream, -15) != Z_OK) return {};
    std::string out;
    // zlib's field is not const, but inflating only reads the input, so casting the const away
    // changes nothing in the caller's text.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    stream.avail_in = static_cast<uInt>(deflated.size());
    int status = Z_OK;
    std::vector<char> buffer(1 << 20);
    // All input is given at once and the output is fetched up to 1 MiB at a time. A complete
    // stream ends the loop with `Z_STREAM_END`; one cut short ends it too, since zlib reports an
    // error once it can make no more progress.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        status = inflate(&stream, Z_NO_FLUSH);
        // The last piece seldom fills the buffer, so only the part written is taken: its size less
        // what zlib left free.
        out.append(buffer.data(), buffer.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    // Part of the text may already be in `out` when the stream breaks off. It is dropped, so a
    // truncated reply cannot pass for a whole one.
    return status == Z_STREAM_END ? out : std::string();
}

// A large reply is escaped to ASCII, and deflated when the page takes it so, after its command is done.
// With the address space capped a little above the process's size, memory for either (or a thread to
// deflate a range on) may be refused: the call is answered all the same, in full or with the memory
// sentence, and never left waiting.
TEST(CommandBridge, a_large_reply_is_answered_whatever_memory_its_way_out_is_refused) {
    OpenApp open;
    // Three million characters beyond ASCII: a reply of 18 MiB once escaped, deflated in ranges.
    std::string note;
    // The character takes two bytes in UTF-8 and six once escaped, so the note grows from 6
    // million bytes to 18 million on its way out.
    for (int i = 0; i < 3'000'000; ++i) note += "\u00e9";
    // Saved before any cap is set, so that below only the reading and the way out can run short of
    // memory.
    ASSERT_EQ(dispatch(open.app, "save_user_setting", R"({"key":"deskNote","value":")" + note + R"("})").status, 200);
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &original), 0);
    constexpr rlim_t MiB = 1024 * 1024;
    for (const bool deflate : {false, true}) {
        // The margins run from less than the escaped reply needs to well above it, so that memory
        // is refused at different steps along the way.
        for (const rlim_t margin : {1 * MiB, 2 * MiB, 4 * MiB, 8 * MiB, 16 * MiB, 24 * MiB, 32 * MiB, 48 * MiB, 64 * MiB}) {
            const std::string where = std::string(deflate ? "deflated" : "as it is") + ", " +
                                      std::to_string(margin / MiB) + " MiB above the process's size";
            // The size is measured anew in each turn, because earlier turns may have left more
            // mapped. Only the soft limit is lowered: with the hard limit kept, the process may
            // set the original one again without special rights.
            const rlimit capped{mapped_now() + margin, original.rlim_max};
            ASSERT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
            const auto got = dispatch(open.app, "get_user_settings", "{}", deflate);
            // The limit is put back before anything is checked. Inflating, parsing and building a
            // failure message all need memory of their own, and running short there would say
            // nothing about the bridge.
            ASSERT_EQ(setrlimit(RLIMIT_AS, &original), 0);
            ASSERT_NE(got.body, "unanswered") << where;
            if (got.status != 200) {
                // Two sentences are allowed, depending on where memory ran out: the one for a
                // command and the bridge's own for a request.
                EXPECT_TRUE(got.body == OUT_OF_MEMORY || got.body == shell::NO_MEMORY_FOR_REQUEST) << where << ": " << got.body;
                continue;
            }
            // Goes by the encoding the answer names and not by what was asked for, so a reply sent
            // as it is gets read correctly in both rounds.
            const std::string text = got.encoding.empty() ? got.body : inflated(got.body);
            const auto settings = parse_json(text);
            ASSERT_TRUE(settings) << where;
            EXPECT_EQ((*settings)["deskNote"], note) << where;
        }
    }
    // Nothing was left holding the way: a reply goes out deflated and escaped as before.
    const auto after = dispatch(open.app, "get_user_settings", "{}", true);
    ASSERT_EQ(after.status, 200);
    // With the memory back, the reply has to be deflated again; a fallback that stayed on after
    // the failures would show here.
    EXPECT_EQ(after.encoding, shell::DEFLATE_RAW);
    const std::string text = inflated(after.body);
    // These two bytes are the note's character in UTF-8. Their absence shows that the text was
    // escaped, and the parse below shows that the escapes still give the same note.
    EXPECT_EQ(text.find("\xc3\xa9"), std::string::npos) << "escaped to ASCII";
    EXPECT_EQ((*parse_json(text))["deskNote"], note);
}

// A body sent without its length takes its share as it arrives: a share grows while it fits beside the
// others, one alone may pass the bound as a body of a given length may, and a growth refused leaves the
// share as it was.
TEST(CommandBridge, a_growing_share_of_the_large_body_budget_stays_within_the_bound) {
    constexpr auto LARGE = BodyBudget::LARGE;
    constexpr auto BOUND = BodyBudget::BOUND;
    // A budget of its own, apart from any app's, so the shares held are exactly those taken here.
    BodyBudget budget;
    BodyBudget::Ticket alone;
    // Nothing else is held, so a single share may reach twice the bound. Without this exception a
    // body larger than the bound could never be taken, however idle the app was.
    EXPECT_TRUE(budget.grow(alone, 2 * BOUND));
    EXPECT_FALSE(budget.admit(LARGE));
    // Assigning an empty ticket lets go of the share the old one held, which makes the budget
    // empty again for the second part.
    alone = BodyBudget::Ticket();

    auto other = budget.admit(BOUND / 2);
    ASSERT_TRUE(other);
    BodyBudget::Ticket growing;
    // The steps are totals for the share and not amounts to add. Beside the other half, growing to
    // `BOUND / 2` fills the budget exactly and is still allowed; `BOUND / 2 + LARGE` would pass it
    // by `LARGE` and is refused.
    const struct {
        std::uint64_t to;
        bool grows;
    } steps[] = {{LARGE, true}, {BOUND / 4, true}, {BOUND / 2, true}, {BOUND / 2 + LARGE, false}};
    for (const auto& step : steps) EXPECT_EQ(budget.grow(growing, step.to), step.grows) << step.to;
    // The refused growth must not have cost the share it already had. Both halves are still held,
    // so there is no room for another large body; had the share been dropped, this would be
    // admitted.
    EXPECT_FALSE(budget.admit(LARGE));
    growing = BodyBudget::Ticket();
    // Only the first half is held now, so exactly one more half fits. Anything the refused growth
    // had wrongly left counted would make this fail.
    EXPECT_TRUE(budget.admit(BOUND / 2));
}

}  // namespace
}  // namespace quillmark::desktop
