// The dashboard command through the router: its filter argument, stored values of odd shapes, and a
// failure that leaves the lock usable.
#include <gtest/gtest.h>

#include "desktop_support.h"
#include "quillmark/settings.h"

namespace quillmark::desktop {
namespace {

using namespace testing;

// Lets a test plant rows in the database directly, so the commands meet stored values chosen by
// the test.
struct DashboardApp : OpenApp {
    void sql(const char* text) {
        // The text runs on the app's own connection under the state's lock. The empty Json only
        // fills the return type; a failed statement is reported through EXPECT_TRUE, and the test
        // goes on.
        app.state()->with_lock([&](AppState::Guarded& g) -> Reply {
            EXPECT_TRUE(g.conn.execute_batch(text)) << text;
            return Json();
        });
    }
};

TEST(DashboardCommand, filter_argument_forms_and_refusals) {
    DashboardApp fx;
    const std::string prefix = "invalid args `filter` for command `dashboard`: ";
    struct Case {
        const char* body;
        const char* error;  // null when the reply is built
    };
    // Replies are built for an absent filter, a null one, an array form and an object with an
    // unknown member. A repeated member is refused even when each value is valid alone: range
    // "all" then "day" gives the duplicate error, because start_call and call read the body with
    // RepeatedMembers::Note and pass the repeats along with the value.
    const Case cases[] = {
        {R"({})", nullptr},
        {R"({"accountId":null,"filter":null})", nullptr},
        {R"({"filter":["3m",null,null,["A"]]})", nullptr},
        {R"({"filter":{"range":{"custom":null},"start":"2026-01-01","end":"2026-01-31","extra":1}})", nullptr},
        {R"({"filter":{"range":"all","range":"day"}})", "duplicate field `range`"},
        {R"({"filter":{"confluenceView":{"strategy":"A","strategy":"B"}}})", "duplicate field `strategy`"},
        {R"({"filter":{"range":"year"}})",
         "unknown variant `year`, expected one of `all`, `day`, `week`, `month`, `3m`, `threeMonths`, `custom`"},
        {R"({"filter":true})", "invalid type: boolean `true`, expected struct DashboardFilter"},
        {R"({"filter":{"confluenceView":[1]}})", "invalid type: integer `1`, expected a string"},
    };
    for (const Case& c : cases) {
        Answer answer = fx.send("dashboard", c.body);
        if (c.error) {
            EXPECT_FALSE(answer.ok) << c.body;
            EXPECT_EQ(answer.text, prefix + c.error) << c.body;
        } else {
            EXPECT_TRUE(answer.ok) << c.body << ": " << answer.text;
        }
    }
    // A repeated member outside the filter is no concern of the filter's reader.
    EXPECT_TRUE(fx.send("dashboard", R"({"accountId":"A","other":{"x":1,"x":2}})").ok);
    // The same refusal from another command, with that command's name in the prefix.
    EXPECT_EQ(fx.send("pick_insight", R"({"filter":{"range":"all","range":"day"}})").text,
              "invalid args `filter` for command `pick_insight`: duplicate field `range`");
}

TEST(DashboardCommand, odd_stored_settings_still_give_a_full_reply) {
    DashboardApp fx;
    // Each value is valid JSON text of an unusual shape: a number, a string, a number and an
    // array.
    fx.sql(R"(INSERT OR REPLACE INTO settings(key,value) VALUES ('sessionWindows','5'),('journalCardFields','"x"'),
              ('tradingDayStart','7'),('startingBalanceMigration','[1]');)");
    Answer answer = fx.send("dashboard", "{}");
    ASSERT_TRUE(answer.ok) << answer.text;
    Json reply = Json::parse(answer.text);
    // Counts the top-level members of the reply, so adding or removing one means changing this
    // number.
    EXPECT_EQ(reply.size(), 45u);
    // The array comes back unchanged under balance.legacy, while the object stored below, which
    // carries an assignedTo, gives null there.
    EXPECT_EQ(reply["balance"]["legacy"], Json::parse("[1]"));
    EXPECT_EQ(reply["settings"]["sessionWindows"], 5);

    fx.sql(R"(UPDATE settings SET value='{"legacyBalance":500,"assignedTo":"acc"}' WHERE key='startingBalanceMigration';)");
    EXPECT_EQ(Json::parse(fx.send("dashboard", "{}").text)["balance"]["legacy"], nullptr);
}

// The text in the mistakes column is not JSON, so the reply fails as a whole instead of leaving
// the trade out.
TEST(DashboardCommand, unreadable_stored_trade_answers_its_error_and_the_lock_stays_usable) {
    DashboardApp fx;
    fx.sql(R"(INSERT INTO trades(date_time,symbol,side,net_pnl,account_id,mistakes)
              VALUES ('2026-03-02 09:30:00','ES','Long',10,'A','not json');)");
    Answer answer = fx.send("dashboard", "{}");
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.text.starts_with("Invalid data: ")) << answer.text;
    EXPECT_FALSE(fx.app.state()->poisoned());
    // Deleting the row also takes the lock, so this step and the dashboard call after it both show
    // that the lock still works.
    fx.sql("DELETE FROM trades;");
    EXPECT_TRUE(fx.send("dashboard", "{}").ok);
}

TEST(DashboardCommand, an_exception_inside_a_reading_command_leaves_the_lock_usable) {
    DashboardApp fx;
    // The exception does not leave with_lock: it comes back as an error made of "Internal error: "
    // and the exception's text. The call is marked ReadsOnly, and the state is not poisoned
    // afterwards.
    auto failed = fx.app.state()->with_lock([](AppState::Guarded&) -> Reply { throw std::runtime_error("boom"); },
                                            Access::ReadsOnly);
    EXPECT_EQ(failed.error(), "Internal error: boom");
    EXPECT_FALSE(fx.app.state()->poisoned());
    EXPECT_TRUE(fx.send("dashboard", "{}").ok);
}

}  // namespace
}  // namespace quillmark::desktop
