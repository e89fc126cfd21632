// The goal commands through the router: argument kinds, a save, tick and reorder, and the two reads.
#include <gtest/gtest.h>

#include "desktop_support.h"

namespace quillmark::desktop {
namespace {

using namespace testing;

using GoalApp = OpenApp;

// One app serves the whole test, so the goal saved first is still there for the later cases to
// tick, reorder and delete by its id.
TEST(GoalCommands, answer_through_the_router) {
    GoalApp fx;
    Answer made = fx.send("save_personal_goal", R"({"period":"daily","label":" No  revenge ","enabled":true,"weight":3})");
    ASSERT_TRUE(made.ok) << made.text;
    Json goal = Json::parse(made.text);
    // The outer spaces are trimmed and the inner run of two becomes one, so " No  revenge " is
    // kept as "No revenge".
    EXPECT_EQ(goal["label"], "No revenge");
    std::string id = goal["id"];

    struct Case {
        const char* command;
        std::string body;
        const char* answer;  // the whole reply
    };
    // The order matters: the cases that use the saved id come before the last one, which deletes
    // it. A tick is accepted with `done` true and also with `done` left out.
    const Case cases[] = {
        {"save_personal_goal", R"({"period":"daily","label":"x","enabled":true,"weight":2.5})",
         "invalid args `weight` for command `save_personal_goal`: invalid type: floating point `2.5`, expected i64"},
        {"reorder_personal_goals", R"({"ids":"auto-journal"})",
         "invalid args `ids` for command `reorder_personal_goals`: invalid type: string \"auto-journal\", expected a sequence"},
        {"set_goal_check", R"({"goalId":"auto-journal","periodKey":"2024-03-01","done":"yes"})",
         "invalid args `done` for command `set_goal_check`: invalid type: string \"yes\", expected a boolean"},
        {"read_goals_status", R"({"dayKey":"2024-02-30"})", "Invalid daily period: 2024-02-30"},
        {"read_goals_calendar", R"({"monthKey":"2024-13"})", "Invalid monthly period: 2024-13"},
        {"set_goal_check", R"({"goalId":")" + id + R"(","periodKey":"2024-03-01","done":true})", R"({"success":true})"},
        {"set_goal_check", R"({"goalId":")" + id + R"(","periodKey":"2024-03-01"})", R"({"success":true})"},
        {"reorder_personal_goals", R"({"ids":[")" + id + R"(","auto-journal"]})", R"({"success":true})"},
        {"delete_personal_goal", R"({"id":"auto-journal"})", "Default goals can be turned off but not removed"},
        {"delete_personal_goal", R"({"id":")" + id + R"("})", R"({"success":true})"},
    };
    // Only the text is compared, so a refusal and a success are told apart by their wording alone.
    for (const auto& c : cases) EXPECT_EQ(fx.send(c.command, c.body).text, c.answer) << c.command << " " << c.body;

    Answer status = fx.send("read_goals_status", "{}");
    ASSERT_TRUE(status.ok) << status.text;
    Json reply = Json::parse(status.text);
    std::string keys;
    for (const auto& [key, value] : reply.items()) keys += key + " ";
    // One string checks names and order together. It needs a Json that keeps insertion order,
    // since sorted keys would start with "commitment".
    EXPECT_EQ(keys, "today currentWeek currentMonth firstTradingDay goals dayFocus commitment day week month streaks due ");
    // These five are what remains after the saved goal was deleted and the removal of
    // "auto-journal" was refused.
    EXPECT_EQ(reply["goals"].size(), 5u);
    EXPECT_EQ(reply["day"]["key"], reply["today"]);
    // A null month is accepted like an absent one, where "2024-13" above was refused.
    Answer calendar = fx.send("read_goals_calendar", R"({"monthKey":null})");
    ASSERT_TRUE(calendar.ok) << calendar.text;
    EXPECT_EQ(Json::parse(calendar.text)["hasDailyGoals"], true);
}

}  // namespace
}  // namespace quillmark::desktop
