// The showcase and experience-point commands through the router.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "backup_fixture.h"
#include "desktop_support.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"

namespace quillmark::desktop {
namespace {

using namespace testing;

// Sends showcase and experience commands as JSON text and compares the answers with rows read
// straight from the database. The fixture adds SQL access through the app's own connection, under
// the state lock, so tests can plant rows and triggers or change dates between commands. Tests
// that need trades call add_four_trades on a new database, and the row numbers 2 to 5 in their
// requests rely on that. Several tables run against one database, so their entries build on
// earlier ones and must keep their order. The overlap tests hold the state lock while they start
// calls, then let go and collect the answers.
struct ShowcaseApp : OpenApp {
    void sql(const std::string& text) {
        app.state()->with_lock([&](AppState::Guarded& g) -> Reply {
            // A failing statement marks the test as failed but does not stop it. The error is read
            // only when there is one, and the empty Json merely satisfies the callback's return
            // type.
            auto done = g.conn.execute_batch(text);
            EXPECT_TRUE(done) << text << ": " << (done ? "" : done.error().display());
            return Json();
        });
    }
    // The first column of each row, as text.
    std::vector<std::string> rows(const std::string& query) {
        std::vector<std::string> out;
        app.state()->with_lock([&](AppState::Guarded& g) -> Reply {
            EXPECT_TRUE(g.conn.query(query, {}, [&](const Row& row) -> Status {
                // Only column 0 is kept, so a query that needs several columns joins them into one
                // with ||, as CARD_STATE does. Returning an empty Status reports no error for the
                // row.
                out.push_back(row.get_text(0));
                return {};
            })) << query;
            return Json();
        });
        return out;
    }
    // Rows 2 to 5 (a new database starts at 2): a loss, a win, a breakeven trade and one without a P&L,
    // the first two journalled.
    void add_four_trades() {
        // Inside this function the name hides the database Row that rows() uses.
        struct Row {
            const char* time;
            std::optional<double> net;
            bool journalled;
        };
        // The first two trades share a day, which nets -50 + 80 = 30. Zero and no P&L are separate
        // entries because neither counts as a loss, and the lesson checks need both.
        const Row rows[] = {{"2025-03-04 09:30:00", -50, true},
                            {"2025-03-04 10:30:00", 80, true},
                            {"2025-03-05 09:30:00", 0, false},
                            {"2025-03-06 09:30:00", std::nullopt, false}};
        app.state()->with_lock([&](AppState::Guarded& g) -> Reply {
            // Insertion order fixes the row numbers: the loss is 2, the win 3, the breakeven trade
            // 4 and the one without a P&L 5.
            for (const Row& row : rows) {
                Trade t;
                t.date = t.entry_time = row.time;
                t.symbol = "ES";
                t.side = "Long";
                t.account = "acc";
                t.net_pnl = row.net;
                // Both fields are set together or not at all. The trades left without them can be
                // journalled later by a test that needs a new award.
                if (row.journalled) {
                    t.plan_followed = "yes";
                    t.mindset = "calm";
                }
                EXPECT_TRUE(insert_trade(g.conn, t)) << row.time;
            }
            return Json();
        });
    }
};

// kind|style|auto|removed|pinned|note|settings|created kept
constexpr const char* CARD_STATE =
    "SELECT id||' '||kind||'|'||style||'|'||auto||'|'||removed||'|'||pinned||'|'||note||'|'||settings||'|'||"
    "(created='2000-01-01T00:00:00+00:00') FROM showcase_cards ORDER BY id";

std::string png_url() {
    // The eight bytes of the PNG signature are followed by three arbitrary ones, 11 in all. No
    // real image follows, so the export cannot depend on decoding the picture.
    return "data:image/png;base64," + base64_encode(Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3});
}

TEST(ShowcaseCommands, export_image_writes_the_png_to_downloads) {
    ShowcaseApp fx;
    struct Case {
        const char* name;
        std::string body;
        bool ok;
        std::string expected;  // the saved file's name, or the failure text
    };
    // Order matters: "same name" gets the suffix (2) only because the case before it has already
    // saved Week 10.png in the same Downloads folder.
    const Case cases[] = {
        {"png", Json{{"fileName", "Week 10"}, {"dataUrl", png_url()}}.dump(), true, "Week 10.png"},
        {"same name", Json{{"fileName", "Week 10"}, {"dataUrl", png_url()}}.dump(), true, "Week 10 (2).png"},
        {"jpeg", Json{{"fileName", "x"}, {"dataUrl", "data:image/jpeg;base64,/9j/4AAQSkZJRg=="}}.dump(), false,
         "Only PNG images can be saved"},
        {"not base64", R"({"fileName":"x","dataUrl":"%%%"})", false, "The image data could not be read"},
        {"slash", Json{{"fileName", "a/b"}, {"dataUrl", png_url()}}.dump(), false,
         "Use a file name with letters, numbers, spaces, dots, dashes or underscores"},
        {"missing url", R"({"fileName":"x"})", false,
         "invalid args `dataUrl` for command `export_image`: command export_image missing required key dataUrl"},
    };
    for (const auto& c : cases) {
        Answer answer = fx.send("export_image", c.body);
        ASSERT_EQ(answer.ok, c.ok) << c.name << ": " << answer.text;
        if (!c.ok) {
            EXPECT_EQ(answer.text, c.expected) << c.name;
            continue;
        }
        fs::path path = *fx.platform.downloads / c.expected;
        // The whole text is compared, so the order of the keys and the full path count as well as
        // the values.
        EXPECT_EQ(answer.text, Json({{"success", true}, {"path", path.string()}}).dump()) << c.name;
        // 8 signature bytes plus 3 more: the decoded bytes are written unchanged.
        EXPECT_EQ(fs::file_size(path), 11u) << c.name;
    }
}

// With both a bad image and no Downloads folder, the image error is the one answered. The folder
// is missed only once the image has passed.
TEST(ShowcaseCommands, export_image_without_downloads_answers_after_checking_the_image) {
    ShowcaseApp fx;
    fx.platform.downloads.reset();
    EXPECT_EQ(fx.send("export_image", R"({"fileName":"x","dataUrl":"%%%"})").text, "The image data could not be read");
    EXPECT_EQ(fx.send("export_image", Json{{"fileName", "x"}, {"dataUrl", png_url()}}.dump()).text,
              "The Downloads folder could not be found");
}

// One database is walked through the steps, each starting from the cards the last one left. Adding
// trade-2 again changes the same card rather than making a second, and a refused step must leave
// the rows as they were.
TEST(ShowcaseCommands, card_commands_move_cards_through_their_states) {
    ShowcaseApp fx;
    fx.add_four_trades();
    struct Step {
        const char* command;
        std::string body;
        const char* error;  // null when the command succeeds
        std::vector<std::string> cards;  // CARD_STATE afterwards
    };
    // Over the note limit, but sent to a removed card: the answer is that the card is gone, so
    // that check comes before the length.
    const std::string long_note(600, 'x');
    // The two kinds of card come back differently after removal. A trade card added again starts
    // afresh, with an empty note, the new settings and a new created time; a day card keeps its
    // note, settings and created time. Removing clears the pin and can be repeated without error.
    // In an update, null settings leave the stored ones alone, and notes are trimmed before they
    // are stored.
    const Step steps[] = {
        {"add_to_showcase", R"({"rowIndex":2,"kind":"trade","settings":{"a":1},"note":"  hi  "})", nullptr,
         {R"(trade-2 trade||0|0|0||{"a":1}|0)"}},
        {"add_to_showcase", R"({"rowIndex":2,"kind":"lesson","settings":{"b":2},"note":"  Size down  "})", nullptr,
         {R"(trade-2 lesson||0|0|0|Size down|{"b":2}|1)"}},
        {"update_showcase_card", R"({"id":"trade-2","pinned":true})", nullptr,
         {R"(trade-2 lesson||0|0|1|Size down|{"b":2}|1)"}},
        {"update_showcase_card", R"({"id":"trade-2","note":"Size\u0000up"})", "Notes cannot hold control characters",
         {R"(trade-2 lesson||0|0|1|Size down|{"b":2}|1)"}},
        {"update_showcase_card", R"({"id":"trade-2","note":" Wait for the close ","settings":null})", nullptr,
         {R"(trade-2 lesson||0|0|1|Wait for the close|{"b":2}|1)"}},
        {"update_showcase_card", R"({"id":"trade-2","settings":{"hideMoney":true}})", nullptr,
         {R"(trade-2 lesson||0|0|1|Wait for the close|{"hideMoney":true}|1)"}},
        {"remove_showcase_card", R"({"id":"trade-2"})", nullptr,
         {R"(trade-2 lesson||0|1|0|Wait for the close|{"hideMoney":true}|1)"}},
        {"remove_showcase_card", R"({"id":"trade-2"})", nullptr,
         {R"(trade-2 lesson||0|1|0|Wait for the close|{"hideMoney":true}|1)"}},
        {"update_showcase_card", Json{{"id", "trade-2"}, {"note", long_note}}.dump(),
         "This card is no longer in your Showcase", {R"(trade-2 lesson||0|1|0|Wait for the close|{"hideMoney":true}|1)"}},
        {"add_to_showcase", R"({"rowIndex":2,"kind":"trade","settings":{}})", nullptr, {R"(trade-2 trade||0|0|0||{}|0)"}},
        {"add_day_to_showcase", R"({"date":"2025-03-04"})", nullptr,
         {R"(daily-results-2025-03-04 daily|results|0|0|0||{"hideMoney":false}|0)", R"(trade-2 trade||0|0|0||{}|1)"}},
        {"update_showcase_card", R"({"id":"daily-results-2025-03-04","note":"Good day","pinned":true,"settings":[1]})",
         nullptr,
         {R"(daily-results-2025-03-04 daily|results|0|0|1|Good day|[1]|1)", R"(trade-2 trade||0|0|0||{}|1)"}},
        {"remove_showcase_card", R"({"id":"daily-results-2025-03-04"})", nullptr,
         {R"(daily-results-2025-03-04 daily|results|0|1|0|Good day|[1]|1)", R"(trade-2 trade||0|0|0||{}|1)"}},
        {"add_day_to_showcase", R"({"date":"2025-03-04"})", nullptr,
         {R"(daily-results-2025-03-04 daily|results|0|0|0|Good day|[1]|1)", R"(trade-2 trade||0|0|0||{}|1)"}},
        {"remove_showcase_card", R"({"id":"trade-4"})", "This card is no longer in your Showcase",
         {R"(daily-results-2025-03-04 daily|results|0|0|0|Good day|[1]|1)", R"(trade-2 trade||0|0|0||{}|1)"}},
    };
    for (const Step& step : steps) {
        // Every card is backdated before each step, so the last field of CARD_STATE tells whether
        // the step kept the time. The first add ends in 0 because the card is new; turning it into
        // a lesson ends in 1.
        fx.sql("UPDATE showcase_cards SET created='2000-01-01T00:00:00+00:00';");
        Answer answer = fx.send(step.command, step.body);
        EXPECT_EQ(answer.ok, step.error == nullptr) << step.command << " " << step.body << ": " << answer.text;
        if (step.error) EXPECT_EQ(answer.text, step.error) << step.command << " " << step.body;
        // Checked after refused steps too, which is how a partial write would show.
        EXPECT_EQ(fx.rows(CARD_STATE), step.cards) << step.command << " " << step.body;
    }

    // An automatic trade card becomes the user's own when the trade is added by hand.
    fx.sql(R"sql(INSERT INTO showcase_cards(id,kind,style,reference,settings,note,pinned,auto,removed,created)
                 VALUES ('trade-3','trade','','3','{}','',0,1,0,'2000-01-01T00:00:00+00:00');)sql");
    // The planted card has auto 1 and the old created time. Adding the trade by hand turns auto to
    // 0, replaces the settings and gives it a new created time, hence the final 0.
    ASSERT_TRUE(fx.send("add_to_showcase", R"({"rowIndex":3,"kind":"trade","settings":{"shot":false}})").ok);
    // Cards are ordered by id, so trade-3 comes last, after the daily card and trade-2.
    EXPECT_EQ(fx.rows(CARD_STATE).back(), R"(trade-3 trade||0|0|0||{"shot":false}|0)");
}

TEST(ShowcaseCommands, card_refusals_come_in_order_and_write_nothing) {
    ShowcaseApp fx;
    fx.add_four_trades();
    // Settings are the same empty object each time, so a case differs only in row, kind and note.
    auto add = [](std::int64_t row, const char* kind, const std::string& note) {
        return Json{{"rowIndex", row}, {"kind", kind}, {"settings", Json::object()}, {"note", note}}.dump();
    };
    std::string emoji_500;
    // One emoji is four bytes in UTF-8, so this is 500 characters but 2000 bytes. It tells a limit
    // on characters from a limit on bytes.
    for (int i = 0; i < 500; ++i) emoji_500 += "\xF0\x9F\x98\x80";
    const std::string over = std::string(501, 'x');
    // 2 + 498 + 2 = 502 characters, though only 498 would remain after trimming. The refusal shows
    // that the length is checked with the spaces still on.
    const std::string padded = "  " + std::string(498, 'x') + "  ";
    struct Case {
        const char* command;
        std::string body;
        const char* error;
    };
    // The first cases break several rules at once to fix the order of the checks: the trade
    // exists, the kind is known, a lesson is a loss, then the note. Row 99 with a bad kind and a
    // long note is told only that the trade is missing. Kinds are case-sensitive. The note with a
    // zero byte is built with an explicit length of 9, since it would otherwise end after "Size".
    const Case cases[] = {
        {"add_to_showcase", add(99, "poster", over), "This trade no longer exists"},
        {"add_to_showcase", add(3, "poster", over), "Choose a trade or a lesson card"},
        {"add_to_showcase", add(3, "Lesson", ""), "Choose a trade or a lesson card"},
        {"add_to_showcase", add(3, "lesson", over), "Only losing trades can be saved as a Lesson"},
        {"add_to_showcase", add(4, "lesson", ""), "Only losing trades can be saved as a Lesson"},
        {"add_to_showcase", add(5, "lesson", ""), "Only losing trades can be saved as a Lesson"},
        {"add_to_showcase", add(2, "lesson", over), "Keep the note under 500 characters"},
        {"add_to_showcase", add(2, "lesson", padded), "Keep the note under 500 characters"},
        {"add_to_showcase", add(3, "trade", over), "Keep the note under 500 characters"},
        {"add_to_showcase", add(2, "lesson", emoji_500 + "x"), "Keep the note under 500 characters"},
        {"add_to_showcase", add(2, "lesson", std::string("Size\0down", 9)), "Notes cannot hold control characters"},
        {"add_to_showcase", R"({"rowIndex":1.5,"kind":"trade","settings":{}})",
         "invalid args `rowIndex` for command `add_to_showcase`: invalid type: floating point `1.5`, expected i64"},
        {"update_showcase_card", R"({"id":"trade-2","note":"x"})", "This card is no longer in your Showcase"},
        {"remove_showcase_card", R"({"id":"trade-2"})", "This card is no longer in your Showcase"},
        {"add_day_to_showcase", R"({"date":"2025-3-4"})", "Invalid daily period: 2025-3-4"},
        {"add_day_to_showcase", R"({"date":"2025-03-09"})", "This day has no trades to put on a card"},
        {"sync_xp", R"({"kinds":["trade",2]})", "invalid args `kinds` for command `sync_xp`: invalid type: integer `2`, expected a string"},
        {"mark_achievements_seen", R"({"ids":["a",1]})",
         "invalid args `ids` for command `mark_achievements_seen`: invalid type: integer `1`, expected a string"},
    };
    for (const Case& c : cases) {
        Answer answer = fx.send(c.command, c.body);
        // The body is cut to 80 bytes in messages because some notes run to 2000 bytes.
        EXPECT_FALSE(answer.ok) << c.command << " " << c.body.substr(0, 80);
        EXPECT_EQ(answer.text, c.error) << c.command << " " << c.body.substr(0, 80);
    }
    // One check after all the cases is enough, since a card written by any of them would still be
    // there.
    EXPECT_TRUE(fx.rows("SELECT id FROM showcase_cards").empty());

    // The limits themselves: 500 characters, and 500 four-byte characters, are accepted.
    EXPECT_TRUE(fx.send("add_to_showcase", add(2, "lesson", std::string(500, 'x'))).ok);
    EXPECT_TRUE(fx.send("add_to_showcase", add(2, "lesson", emoji_500)).ok);
    // Both accepted adds were for row 2, so there is a single card. SQLite's length() counts
    // characters in text, so the emoji note gives 500 and not 2000.
    EXPECT_EQ(fx.rows("SELECT length(note) FROM showcase_cards"), std::vector<std::string>{"500"});
}

TEST(ShowcaseCommands, sync_xp_hands_each_award_out_once_per_kind) {
    ShowcaseApp fx;
    fx.add_four_trades();
    // A finished goal gives an award that comes from no trade, so the first call can ask for that
    // kind alone.
    fx.sql(R"sql(
        INSERT INTO personal_goals(id,period,kind,label,enabled,position,created)
          VALUES ('g1','daily','custom','Stretch',1,0,'2025-03-01T08:00:00+00:00');
        INSERT INTO goal_checks(goal_id,period_key,done,updated) VALUES ('g1','2025-03-04',1,'2025-03-04T20:00:00+00:00');
    )sql");
    struct Case {
        const char* body;
        std::vector<std::string> fresh;  // kinds handed out, achievement awards aside
    };
    // Awards: two trades (5 each) and their day (10) on 2025-03-04, one goal (5).
    const Case cases[] = {
        {R"({"kinds":["goal"]})", {"goal"}},
        {R"({"kinds":["goal"]})", {}},
        {R"({"kinds":["trade","day","achievement","bonus"]})", {"day", "trade", "trade"}},
        {R"({"kinds":[]})", {}},
        {"{}", {}},
    };
    // Set by the first call and compared with every later one: handing awards out must not change
    // the total, which already counts those still waiting.
    std::optional<std::int64_t> total;
    for (const Case& c : cases) {
        Answer answer = fx.send("sync_xp", c.body);
        ASSERT_TRUE(answer.ok) << c.body << ": " << answer.text;
        Json reply = Json::parse(answer.text);
        std::vector<std::string> keys, kinds;
        for (const auto& [key, value] : reply.items()) keys.push_back(key);
        // The keys are compared as a list, so their order in the reply is part of the check.
        EXPECT_EQ(keys, (std::vector<std::string>{"xp", "before", "fresh"})) << c.body;
        std::int64_t fresh_xp = 0;
        for (const auto& event : reply["fresh"]) {
            // Added before achievements are filtered out, because "before" has to account for
            // their experience too.
            fresh_xp += event["xp"].get<std::int64_t>();
            if (event["kind"] != "achievement") kinds.push_back(event["kind"]);
        }
        // Sorted so that the test does not depend on the order in which awards are listed.
        std::ranges::sort(kinds);
        EXPECT_EQ(kinds, c.fresh) << c.body;
        if (!total) total = reply["xp"]["total"].get<std::int64_t>();
        EXPECT_EQ(reply["xp"]["total"], *total) << c.body;
        // "before" is the total less what this reply hands out. After the first call, which hands
        // out one goal award of 5, it is the total minus 5, so awards still waiting count as
        // already earned.
        EXPECT_EQ(reply["before"]["total"], *total - fresh_xp) << c.body;
    }
    // 5 + 5 for the trades, 10 for their day and 5 for the goal make 25. Achievements may add to
    // that, so this is a lower bound.
    EXPECT_GE(*total, 25);
}

// Identical calls that overlap share one computation; the awards it hands out are shown once.
TEST(ShowcaseCommands, overlapping_identical_sync_xp_calls_hand_the_awards_out_once) {
    ShowcaseApp fx;
    fx.add_four_trades();
    std::vector<std::future<Answer>> answers;
    {
        // While this is held no call can get at the state, so the three overlap. It must be
        // released at the end of the block, before the waits below.
        HeldLock lock(*fx.app.state());
        for (const char* body : {"{}", "{}", R"({"kinds":[]})"}) answers.push_back(start_call(fx.app, "sync_xp", body));
    }
    std::vector<Json> replies;
    for (auto& answer : answers) {
        // The wait is bounded so that a call left unanswered is reported here, and get() is
        // reached only once the answer is ready.
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        Answer a = answer.get();
        ASSERT_TRUE(a.ok) << a.text;
        replies.push_back(Json::parse(a.text));
    }
    EXPECT_FALSE(replies[0]["fresh"].empty());
    for (std::size_t i = 1; i < replies.size(); ++i) {
        EXPECT_EQ(replies[i]["xp"], replies[0]["xp"]) << i;
        // Later callers start from the level the first reply ended on, so the same rise is not
        // shown twice.
        EXPECT_EQ(replies[i]["before"], replies[0]["xp"]) << i;
        EXPECT_EQ(replies[i]["fresh"], Json::array()) << i;
    }
}

// A write between overlapping syncs parts them: the syncs before it share one reply, those after it
// another, and each caller hears one that counts every write answered before it called.
TEST(ShowcaseCommands, overlapping_sync_xp_calls_parted_by_a_write_are_each_answered_after_it) {
    ShowcaseApp fx;
    fx.add_four_trades();
    // Row 4 is the breakeven trade that starts without a journal, so saving one there earns
    // experience the first two syncs cannot have counted.
    const char* const calls[][2] = {
        {"sync_xp", "{}"},
        {"sync_xp", "{}"},
        {"save_trade_journal", R"({"rowIndex":4,"data":{"planFollowed":"yes","mindset":"calm"}})"},
        {"sync_xp", "{}"},
        {"sync_xp", "{}"},
    };
    std::vector<std::future<Answer>> answers;
    {
        HeldLock lock(*fx.app.state());
        // The calls are started in table order while the lock is held, which puts the write
        // between the two pairs.
        for (const auto& [command, body] : calls) answers.push_back(start_call(fx.app, command, body));
    }
    std::vector<std::int64_t> xp;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        ASSERT_EQ(answers[i].wait_for(std::chrono::seconds(10)), std::future_status::ready) << i;
        Answer a = answers[i].get();
        EXPECT_TRUE(a.ok) << i << ": " << a.text;
        // The write at index 2 has no total and is skipped, so xp[0] and xp[1] are the syncs
        // before it, and xp[2] and xp[3] those at indexes 3 and 4. A failed reply adds -1, which
        // keeps the positions aligned.
        if (i != 2) xp.push_back(a.ok ? Json::parse(a.text)["xp"].value("total", std::int64_t{-1}) : -1);
    }
    ASSERT_EQ(xp.size(), 4u);
    EXPECT_EQ(xp[1], xp[0]);
    EXPECT_GT(xp[2], xp[0]) << "the journal saved before the third sync earns experience";
    EXPECT_EQ(xp[3], xp[2]);
}

TEST(ShowcaseCommands, read_commands_add_the_level_and_a_year_of_activity) {
    ShowcaseApp fx;
    fx.add_four_trades();
    Answer showcase = fx.send("read_showcase", "{}");
    ASSERT_TRUE(showcase.ok) << showcase.text;
    Json payload = Json::parse(showcase.text);
    // The next line steps back from end(), which is valid only when the object has an entry.
    ASSERT_FALSE(payload.empty());
    EXPECT_EQ(std::prev(payload.end()).key(), "xp");
    const Json level = payload["xp"];

    Answer achievements = fx.send("read_achievements", "{}");
    ASSERT_TRUE(achievements.ok) << achievements.text;
    Json reply = Json::parse(achievements.text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : reply.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"achievements", "new", "streak", "xp", "recent", "activity"}));
    // Both reads must report the same level, since nothing is written by the test between them.
    EXPECT_EQ(reply["xp"], level);
    // The two journalled trades and their day give at least three awards. The list is capped at
    // eight.
    ASSERT_GE(reply["recent"].size(), 3u);
    EXPECT_LE(reply["recent"].size(), 8u);
    // 364 is 52 whole weeks of 7 days.
    EXPECT_EQ(reply["activity"]["days"].size(), 364u);
}

// A restored backup may hold any amount in `xp`: a total no trader earns still gets its level, and the
// commands behind it are answered.
TEST(ShowcaseCommands, a_restored_backup_with_a_vast_experience_total_is_answered) {
    // In the second case the sum would be 1.5e19, above the 64-bit maximum of about 9.22e18, so
    // the expected total is that maximum and not a wrapped or negative number.
    const struct {
        std::vector<const char*> amounts;  // the `xp` of each restored award, as SQL
        std::int64_t total, level;
    } cases[] = {
        {{"5000000000000000000"}, 5'000'000'000'000'000'000, 632'455'531},
        // Beyond the 64-bit range SQLite keeps a real number; the sum stops at the largest total.
        {{"5000000000000000000", "1e19"}, std::numeric_limits<std::int64_t>::max(), 858'993'458},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amounts.back());
        ShowcaseApp fx;
        std::string rows;
        // The amount serves twice: quoted inside the key, which keeps the two awards apart, and
        // unquoted as the value, so SQLite reads 1e19 as a number.
        for (const char* xp : c.amounts)
            rows += std::string("INSERT INTO xp_events(key,kind,xp,date,awarded) VALUES ('bonus:") + xp + "','bonus'," + xp +
                    ",'2025-03-04','2025-03-04T09:00:00+00:00');";
        const std::string backup = quillmark::testing::backup_zip(quillmark::testing::database_bytes(rows));
        // The archive is sent as a raw body rather than JSON. Staging must succeed first, because
        // the apply step names no file of its own.
        Call staged = call_body(fx.app, "stage_backup", RawBody{backup});
        ASSERT_TRUE(staged.answer && staged.answer->ok) << (staged.answer ? staged.answer->text : "no answer");
        Answer applied = fx.send("apply_backup", R"({"mode":"keep"})");
        ASSERT_TRUE(applied.ok) << applied.text;
        // The three experience commands are followed by one that has nothing to do with it, to
        // show that the app still answers after handling the huge total.
        for (const char* command : {"read_showcase", "read_achievements", "sync_xp", "read_strategies"}) {
            Answer answer = fx.send(command, "{}");
            ASSERT_TRUE(answer.ok) << command << ": " << answer.text;
            if (std::string_view(command) == "read_strategies") continue;
            const Json xp = Json::parse(answer.text)["xp"];
            EXPECT_EQ(xp["total"], c.total) << command;
            EXPECT_EQ(xp["level"], c.level) << command;
        }
    }
}

// The trigger refuses only the second id in the request. The update of the first has then already
// been tried, so sniper staying at 0 shows that the whole request was undone.
TEST(ShowcaseCommands, mark_achievements_seen_marks_all_or_nothing) {
    ShowcaseApp fx;
    fx.sql(R"sql(
        INSERT INTO showcase_achievements(id,unlocked,seen) VALUES ('sniper','2025-03-04',0),('comeback','2025-03-05',0);
        CREATE TRIGGER refuse_comeback BEFORE UPDATE ON showcase_achievements WHEN NEW.id='comeback'
          BEGIN SELECT RAISE(ABORT, 'refused'); END;
    )sql");
    const char* SEEN = "SELECT id||' '||seen FROM showcase_achievements ORDER BY id";
    // The text given to RAISE comes back as the database's error message, behind the command's own
    // prefix.
    EXPECT_EQ(fx.send("mark_achievements_seen", R"({"ids":["sniper","comeback"]})").text, "Database error: refused");
    EXPECT_EQ(fx.rows(SEEN), (std::vector<std::string>{"comeback 0", "sniper 0"}));

    fx.sql("DROP TRIGGER refuse_comeback;");
    // An empty list is a success that changes nothing. An unknown id is passed over without an
    // error and does not keep sniper from being marked.
    const char* bodies[] = {R"({"ids":[]})", R"({"ids":["sniper","no-such-id"]})"};
    for (const char* body : bodies) EXPECT_EQ(fx.send("mark_achievements_seen", body).text, R"({"success":true})") << body;
    EXPECT_EQ(fx.rows(SEEN), (std::vector<std::string>{"comeback 0", "sniper 1"}));
}

// The card is stored before the experience refresh runs and is not undone when the refresh fails.
// The caller therefore sees an error although the card exists.
TEST(ShowcaseCommands, a_failing_refresh_answers_its_error_and_keeps_the_card) {
    ShowcaseApp fx;
    fx.add_four_trades();
    // Refusing every insert into xp_events makes the refresh fail at its first new award, while
    // writes to the cards still work.
    fx.sql("CREATE TRIGGER refuse_xp BEFORE INSERT ON xp_events BEGIN SELECT RAISE(ABORT, 'xp refused'); END;");
    EXPECT_EQ(fx.send("add_day_to_showcase", R"({"date":"2025-03-04"})").text, "Database error: xp refused");
    EXPECT_EQ(fx.rows("SELECT id FROM showcase_cards"), std::vector<std::string>{"daily-results-2025-03-04"});
    // The awards are still missing, so a plain read tries to store them as well and meets the same
    // refusal.
    EXPECT_EQ(fx.send("read_showcase", "{}").text, "Database error: xp refused");
    fx.sql("DROP TRIGGER refuse_xp;");
    // Once the trigger is gone the same read succeeds, so the earlier failure left nothing behind
    // that blocks a retry.
    EXPECT_TRUE(fx.send("read_showcase", "{}").ok);
}

}  // namespace
}  // namespace quillmark::desktop
