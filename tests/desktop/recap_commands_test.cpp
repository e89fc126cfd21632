// The recap commands through the router: repeated members refused, a saved recap read back in its view.
#include <gtest/gtest.h>

#include "desktop_support.h"

namespace quillmark::desktop {
namespace {

using namespace testing;

using RecapApp = OpenApp;

// Runs all cases against one application, so a recap stored by any refused save would still be
// there for the listing at the end.
TEST(RecapCommands, repeated_members_are_refused_and_store_nothing) {
    RecapApp fx;
    struct Case {
        const char* command;
        const char* body;
        const char* error;  // null when the command succeeds
    };
    // The repeated `x` sits in `other`, not in `query`, and does not stop the command. The last
    // two cases repeat nothing: they show that a day key needs zero padding and that period names
    // are case sensitive.
    const Case cases[] = {
        {"save_recap", R"({"recap":{"period":"daily","periodKey":"2024-03-05","notes":"a","notes":"b"}})",
         "invalid args `recap` for command `save_recap`: duplicate field `notes`"},
        {"save_recap", R"({"recap":{"period":"daily","period":"weekly","periodKey":"2024-W10"}})",
         "invalid args `recap` for command `save_recap`: duplicate field `period`"},
        {"list_recaps", R"({"query":{"limit":1,"limit":2}})",
         "invalid args `query` for command `list_recaps`: duplicate field `limit`"},
        {"list_recaps", R"({"query":{"period":"daily"},"other":{"x":1,"x":2}})", nullptr},
        {"save_recap", R"({"recap":{"period":"daily","periodKey":"2024-3-5"}})", "Invalid daily period: 2024-3-5"},
        {"list_recaps", R"({"query":{"period":"Weekly"}})", "Period must be daily, weekly or monthly"},
    };
    for (const Case& c : cases) {
        Answer answer = fx.send(c.command, c.body);
        EXPECT_EQ(answer.ok, c.error == nullptr) << c.body << ": " << answer.text;
        if (c.error) EXPECT_EQ(answer.text, c.error) << c.body;
    }
    // Every save above is refused, so the journal must still list no recaps.
    EXPECT_EQ(fx.send("list_recaps", "{}").text, R"({"rows":[],"total":0,"offset":0,"hasMore":false})");
}

// Reads a week with a saved recap, then a day and a month without one, and ends with keys that do
// not fit.
TEST(RecapCommands, read_recap_answers_every_period_with_its_story) {
    RecapApp fx;
    // The one recap stored here; the weekly read below must return its `improve` text.
    Answer saved = fx.send("save_recap", R"({"recap":{"period":"weekly","periodKey":"2024-W10","improve":"Size down"}})");
    ASSERT_TRUE(saved.ok) << saved.text;

    Answer week = fx.send("read_recap", R"({"period":"weekly","periodKey":"2024-W10"})");
    ASSERT_TRUE(week.ok) << week.text;
    Json view = Json::parse(week.text);
    EXPECT_EQ(view["recap"]["improve"], "Size down");
    EXPECT_EQ(view["next"], "2024-W11");
    EXPECT_EQ(view["story"]["period"], "weekly");

    // Nothing was saved under this day, yet the read succeeds and carries a story.
    Answer day = fx.send("read_recap", R"({"period":"daily","periodKey":"2024-03-05"})");
    ASSERT_TRUE(day.ok) << day.text;
    EXPECT_TRUE(Json::parse(day.text)["story"].contains("scores"));

    Answer month = fx.send("read_recap", R"({"period":"monthly","periodKey":"2024-03"})");
    ASSERT_TRUE(month.ok) << month.text;
    Json equity = Json::parse(month.text)["story"]["equity"];
    // Comparing the dumped text fixes member order and number form as well as values: zero is
    // written 0.0, an unknown starting balance is null, and a journal without trades gives empty
    // lists and currencies.
    EXPECT_EQ(dump_json(equity), R"({"before":0.0,"previous":[],"previousPnl":0.0,"startingBalance":null,"start":0.0,)"
                                 R"("closes":[],"previousCloses":[],"currency":"","previousCurrency":""})");

    // "2024-03" is a well-formed month key, but the key is checked against the period it is sent
    // with.
    EXPECT_EQ(fx.send("read_recap", R"({"period":"weekly","periodKey":"2024-03"})").text, "Invalid weekly period: 2024-03");
    EXPECT_EQ(fx.send("read_recap", R"({"period":"weekly"})").text,
              "invalid args `periodKey` for command `read_recap`: command read_recap missing required key periodKey");
}

// Checks the card's period, label and date range for a week and a month, then the refusals.
TEST(RecapCommands, read_recap_card_answers_weeks_and_months_only) {
    RecapApp fx;
    struct Case {
        const char* body;
        const char* answer;  // the reply's first members, or the failure text
        bool ok;
    };
    // Week 10 of 2025 runs from Monday 3 March to Sunday 9 March, and February 2025 ends on the
    // 28th because it is not a leap year. "2025-10" lacks the W of a week key, and "2025-3" lacks
    // the zero of a month key.
    const Case cases[] = {
        {R"({"period":"weekly","periodKey":"2025-W10"})",
         R"({"period":"weekly","key":"2025-W10","label":"Week 10 · 3–9 Mar 2025","start":"2025-03-03","end":"2025-03-09",)",
         true},
        {R"({"period":"monthly","periodKey":"2025-02"})",
         R"({"period":"monthly","key":"2025-02","label":"February 2025","start":"2025-02-01","end":"2025-02-28",)", true},
        {R"({"period":"daily","periodKey":"2025-03-07"})", "Recap cards are weekly or monthly", false},
        {R"({"period":"weekly","periodKey":"2025-10"})", "Invalid weekly period: 2025-10", false},
        {R"({"period":"monthly","periodKey":"2025-3"})", "Invalid monthly period: 2025-3", false},
        {R"({"period":"weekly"})",
         "invalid args `periodKey` for command `read_recap_card`: command read_recap_card missing required key periodKey",
         false},
    };
    for (const Case& c : cases) {
        Answer answer = fx.send("read_recap_card", c.body);
        // An unexpected outcome ends the test here, since comparing a reply with a failure text
        // would say nothing useful.
        ASSERT_EQ(answer.ok, c.ok) << c.body << ": " << answer.text;
        // A success is matched only by its opening members, which leaves the rest of the card free
        // to change; a failure text must match whole.
        if (c.ok) EXPECT_TRUE(answer.text.starts_with(c.answer)) << c.body << ": " << answer.text;
        else EXPECT_EQ(answer.text, c.answer) << c.body;
    }
}

}  // namespace
}  // namespace quillmark::desktop
