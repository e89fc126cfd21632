// The strategy, journal and tag commands answer through the command layer with their exact replies.
#include <gtest/gtest.h>

#include "desktop_support.h"
#include "handler_helpers.h"

namespace quillmark::desktop {
namespace {

using namespace testing;


// The steps share one app and build on each other. " Breakout " is stored trimmed, "breakout" is
// then refused as a duplicate, and "BREAKOUT" deletes it, so names match whatever their case and
// the next read is empty.
TEST(JournalCommands, answer_in_order_through_the_router) {
    OpenApp open;
    struct Step {
        const char* command;
        const char* body;
        bool ok;
        std::string reply;  // the whole reply, or its start when it ends in "*"
    };
    // Keep the order when adding steps. 2024-02-30 is refused while the leap day 2024-02-29 is
    // stored and read back. No step adds a trade, so row 7 matches nothing: the cards for [7,7]
    // are two nulls, one for each index asked, duplicates included, and saving a journal for it is
    // refused.
    const Step steps[] = {
        {"save_strategy", R"({"name":" Breakout ","description":"","confluences":["VWAP"],"color":"#30d158","originalName":null})",
         true, R"({"success":true})"},
        {"save_strategy", R"({"name":"breakout","description":"","confluences":[],"color":""})", false,
         "A strategy called \"Breakout\" already exists"},
        {"read_strategies", "{}", true, R"([{"name":"Breakout","description":"","confluences":["VWAP"],"color":"#30d158","created":")" "*"},
        {"delete_strategy", R"({"name":"BREAKOUT"})", true, R"({"success":true})"},
        {"read_strategies", "{}", true, "[]"},
        {"save_daily_journal", R"({"dateKey":"2024-02-30","dailyNotes":"","emotionalState":""})", false,
         "A valid local YYYY-MM-DD date is required"},
        {"save_daily_journal", R"({"dateKey":"2024-02-29","dailyNotes":"Patient","emotionalState":"calm"})", true,
         R"({"success":true})"},
        {"read_journal", "{}", true, R"([{"date":"2024-02-29","dailyNotes":"Patient","emotionalState":"calm"}])"},
        {"create_journal_tag", R"({"label":"  Late   entry ","kind":null})", true, R"({"id":"c-)" "*"},
        {"create_journal_tag", R"({"label":"late ENTRY"})", false, "A tag called \"Late entry\" already exists"},
        {"delete_journal_tag", R"({"id":"trending","kind":"context"})", true, R"({"success":true})"},
        {"merge_journal_tags", R"({"source":"a","target":"a"})", false, "Choose a different tag to merge into"},
        {"quiz_summary", R"({"rowIndices":[]})", true,
         R"({"scores":{"tiltScore":0.0,"disciplineScore":0.0,"overallScore":0.0},"totalPnl":0.0,"unresolved":0})"},
        {"journal_cards", R"({"accountId":"all","rowIndices":[],"mindsetOn":true})", true, "[]"},
        {"journal_cards", R"({"accountId":"all","rowIndices":[7,7],"mindsetOn":true})", true, "[null,null]"},
        {"journal_preview",
         R"({"accountId":"all","rowIndex":7,"setup":"","plan":"yes","mindset":"","mistakes":[],"mindsetOn":false})", true,
         R"({"grade":{"level":5,"score":100,"provisional":false,"hint":"Clean execution"},"similar":null})"},
        {"save_trade_journal", R"({"rowIndex":7,"data":{}})", false, "Trade no longer exists"},
    };
    for (const auto& step : steps) {
        auto result = call(open.app, step.command, step.body);
        // This must stop the test, because the next lines dereference the answer.
        ASSERT_TRUE(result.answer) << step.command;
        EXPECT_EQ(result.answer->ok, step.ok) << step.command << ": " << result.answer->text;
        // Replies that carry a creation time or a generated id can't be written out whole, so the
        // star is cut off and the rest compared as a prefix: for the new tag, the nine characters
        // up to and including "c-".
        if (step.reply.ends_with('*'))
            EXPECT_TRUE(result.answer->text.starts_with(step.reply.substr(0, step.reply.size() - 1)))
                << step.command << ": " << result.answer->text;
        else
            EXPECT_EQ(result.answer->text, step.reply) << step.command;
    }
}

// 9,300 losing trades of 9,999,999,999,999.99 on one day, each tagged with a mistake, sum to
// -92,999,999,999,999,907: past the 64-bit count of cents. Every figure that shows such a sum shows it
// exactly, as the day's recap does.
TEST(JournalCommands, figures_that_show_a_sum_past_the_64_bit_cents_limit_show_it_exactly) {
    OpenApp open;
    // 9,300 times 9,999,999,999,999.99 is 93,000,000,000,000,000 less 93. In cents each trade is
    // 999,999,999,999,999, and the 9,224th takes the total past 9,223,372,036,854,775,807. Doubles
    // of this size are 16 apart, so the literal stands for the nearest one, and "exactly" below
    // means that same double.
    constexpr double lost = -92999999999999907.0;
    open.app.state()->with_lock([&](AppState::Guarded& g) -> Reply {
        // One transaction holds all the inserts; without it SQLite would commit each of the 9,300
        // rows separately.
        EXPECT_TRUE(g.conn.execute_batch("BEGIN;"));
        for (int i = 0; i < 9300; ++i)
            EXPECT_TRUE(g.conn.execute("INSERT INTO trades(date_time,entry_time,symbol,side,quantity,net_pnl,account_id,"
                                       "mistakes,plan_followed) VALUES ('2024-03-05 10:00:00','2024-03-05 10:00:00','ES',"
                                       "'Long',1,-9999999999999.99,'acc','[\"late\"]','no')"));
        EXPECT_TRUE(g.conn.execute_batch("COMMIT;"));
        return Json();
    });
    // The checks here are EXPECT because a gtest ASSERT can't be used in a function that returns a
    // value. A refused command is reported with its text and gives an empty Json.
    const auto reply = [&](const char* command, const char* body) {
        auto result = call(open.app, command, body);
        EXPECT_TRUE(result.answer && result.answer->ok) << command << ": " << (result.answer ? result.answer->text : "");
        return result.answer && result.answer->ok ? Json::parse(result.answer->text) : Json();
    };
    const Json session = reply("journal_session", R"({"accountId":"acc","date":"2024-03-05","mindsetOn":false})");
    const Json recap = reply("read_recap", R"({"period":"daily","periodKey":"2024-03-05"})");
    const Json cost = reply("dashboard", R"({"accountId":"acc"})")["mistakeCost"];
    // Nets carry the sign of the loss and costs are the same amount turned positive. Every trade
    // has the one tag "late", so the first tag and the first waterfall step each carry the full
    // sum, and taking the cost away leaves 0.
    const struct {
        const char* figure;
        Json value;
        double expected;
    } figures[] = {
        {"the recap's day", recap["story"]["pnl"], lost},
        {"the journal session's day", session["pnl"], lost},
        {"mistakeNet", cost["mistakeNet"], lost},
        {"the running P&L", cost["actual"], lost},
        {"the donut's cost", cost["donut"]["cost"], -lost},
        {"the tag's cost", cost["donut"]["tags"][0]["cost"], -lost},
        {"the tag's net", cost["donut"]["tags"][0]["net"], lost},
        {"fix first: the cost", cost["fixFirst"]["cost"], -lost},
        {"fix first: without it", cost["fixFirst"]["without"], 0.0},
        {"the waterfall's end", cost["waterfall"]["actual"], lost},
        {"the waterfall's step", cost["waterfall"]["steps"][0]["net"], lost},
    };
    // The comparison has no tolerance: a sum that was clamped, wrapped or rounded to a
    // neighbouring double fails, and the figure's name tells which one.
    for (const auto& f : figures) EXPECT_EQ(f.value, f.expected) << f.figure;
}

}  // namespace
}  // namespace quillmark::desktop
