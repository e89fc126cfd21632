// The week and month stories, their suggestions, recap lateness and the recap view, over trades and
// recaps built in memory.
#include <gtest/gtest.h>

#include "quillmark/recap_story.h"
#include "quillmark/recap_view.h"
#include "quillmark/recaps.h"

using namespace quillmark;

namespace {

// Dereferences the parse result unchecked, so callers must pass text that is a valid date.
NaiveDate day(const char* text) { return *parse_date(text); }

// Rows are filled by position and the trailing members have defaults, so most tests give a time
// and a P&L alone. A member inserted in the middle would shift the values of the longer rows.
struct TradeRow {
    const char* entry;  // entry time
    double pnl;
    // A trade with an empty answer stays out of the discipline average: the week story below
    // averages four answers over seven trades.
    const char* plan = "";
    std::vector<std::string> mistakes = {};
    // Matters where a test needs the gap between one trade's exit and the next entry, as the quick
    // re-entry count does.
    const char* exit = "";
    const char* account = "acc";
};

// Fills the members the stories read and leaves the rest at their defaults. The outcome is one of
// those, so tests that depend on wins and losses assign it afterwards.
std::vector<Trade> make_trades(const std::vector<TradeRow>& rows) {
    std::vector<Trade> trades;
    // Numbering starts at 2, so the trade at index i has row index i + 2. Expected values such as
    // bestTrade 2 and the row indexes 4 and 3 of the recap view rely on this.
    std::int64_t row = 2;
    for (const auto& made : rows) {
        Trade trade;
        trade.row_index = row++;
        trade.symbol = "NQ";
        trade.side = "Long";
        trade.account = made.account;
        trade.date = trade.entry_time = made.entry;
        trade.exit_time = made.exit;
        trade.net_pnl = made.pnl;
        trade.plan_followed = made.plan;
        trade.mistakes = made.mistakes;
        trades.push_back(std::move(trade));
    }
    return trades;
}

Recap daily(const char* key) {
    Recap recap;
    recap.period = "daily";
    recap.period_key = key;
    return recap;
}

Recap weekly(const char* key) {
    Recap recap = daily(key);
    recap.period = "weekly";
    return recap;
}

// Joins one member of each entry in list order, so a single comparison checks order, count and
// values together. Strings keep their JSON quotes, and a space follows each value, the last one
// included.
std::string keys_of(const Json& list, const char* member) {
    std::string out;
    for (const auto& entry : list) out += dump_json(entry[member]) + " ";
    return out;
}

}  // namespace

// A daily recap is due the day after its date, a weekly or monthly one three days after the period
// ends. Week 10 of 2024 ends on 10 March and is due on the 13th; February ends on the 29th and is
// due on 3 March. Writing on the due day itself is still on time.
TEST(RecapLateness, due_days_and_late_writing) {
    struct Case {
        Recap recap;
        const char* written;  // null: none
        const char* due;      // "" when the key does not fit
        bool late;
    };
    // The unpadded key does not parse, so there is no due day, and without one even a date years
    // later is not late.
    Recap bad_key = daily("2024-3-4");
    Recap month = daily("2024-02");
    month.period = "monthly";
    // The row written "2024-03-20 10:00:00" is a week past its due day yet not late: lateness
    // needs a plain date, and text with a time does not count as one. A recap that was not written
    // is not late either.
    const Case cases[] = {
        {daily("2024-03-04"), "2024-03-05", "2024-03-05", false},
        {daily("2024-03-04"), "2024-03-06", "2024-03-05", true},
        {weekly("2024-W10"), "2024-03-13", "2024-03-13", false},
        {weekly("2024-W10"), "2024-03-14", "2024-03-13", true},
        {weekly("2024-W10"), "2024-03-20 10:00:00", "2024-03-13", false},
        {month, "2024-03-03", "2024-03-03", false},
        {month, "2024-03-04", "2024-03-03", true},
        {month, nullptr, "2024-03-03", false},
        {bad_key, "2030-01-01", "", false},
    };
    for (const auto& c : cases) {
        // The table is const, so the written date goes on a copy, and a null leaves it unset.
        Recap recap = c.recap;
        if (c.written) recap.written = c.written;
        auto due = recap_due(recap);
        EXPECT_EQ(due ? format_date(*due) : "", c.due) << recap.period_key << " " << (c.written ? c.written : "-");
        EXPECT_EQ(recap_written_late(recap), c.late) << recap.period_key << " " << (c.written ? c.written : "-");
    }
}

// Feeds hand-made week figures to the suggestion rules, so each rule's threshold is tested apart
// from the trades that would produce the figures.
TEST(WeekSuggestions, rules_in_order_limited_to_three) {
    std::string accented;
    // Each of these letters takes two bytes in UTF-8, so the line is 40 characters but 80 bytes. A
    // 60-character limit that counted bytes would wrongly drop it.
    for (int i = 0; i < 40; ++i) accented += "\u00e9";
    // Builds the same text and count entries that a story holds under its repeated improve lines.
    auto improve = [](std::vector<std::pair<std::string, int>> lines) {
        Json list = Json::array();
        for (auto& [text, count] : lines) list.push_back(Json{{"text", text}, {"count", count}});
        return list;
    };
    auto mistake = [](const char* tag, const char* label, int count) {
        return Json{{"tag", tag}, {"label", label}, {"count", count}, {"pnl", -10.0}};
    };
    struct Case {
        const char* name;
        // The rows fill this by position: repeated lines, top mistake, quick re-entries, trades,
        // trading days, trades on the busiest day, impulsive trades. Members left out keep their
        // defaults.
        WeekFigures figures;
        const char* expected;  // "key|label|why;" per suggestion
    };
    // In the first case the trade cap and impulse figures would qualify too, but three earlier
    // rules fill the list. For the cap, 10 trades over 5 days average 2: a busiest day of 4 brings
    // the suggestion and one of 3 does not. Seven trades on a single day bring none, as there is
    // no other day to compare with. Counts of one are below the threshold for mistakes, re-entries
    // and impulsive trades.
    const Case cases[] = {
        {"all five rules hold",
         {improve({{"Size down", 3}}), mistake("oversized", "Oversized", 3), 2, 20, 2, 14, 2},
         "repeated-improve|Size down|Under improve on 3 days this week;"
         "mistake-oversized|Stick to my planned size|Oversized on 3 trades this week;"
         "quick-reentry|No re-entry within 5 min of a loss|2 quick re-entries after a loss this week;"},
        {"a 61-character line is passed over",
         {improve({{std::string(61, 'x'), 4}, {std::string(20, 'y'), 2}}), nullptr},
         "repeated-improve|yyyyyyyyyyyyyyyyyyyy|Under improve on 2 days this week;"},
        {"60 characters and 40 accented letters qualify",
         {improve({{std::string(60, 'x'), 2}}), nullptr},
         "repeated-improve|xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx|Under improve on 2 days this week;"},
        {"a tag without a built-in focus", {Json::array(), mistake("c-late", "Late exit", 2)},
         "mistake-c-late|Avoid \u201cLate exit\u201d|Late exit on 2 trades this week;"},
        {"a mistake on one trade, one re-entry, one impulsive trade",
         {Json::array(), mistake("oversized", "Oversized", 1), 1, 0, 0, 0, 1}, ""},
        {"trade cap", {Json::array(), nullptr, 0, 10, 5, 4, 0},
         "trade-cap|Stop after 2 trades a day|Your busiest day had 4 trades;"},
        {"busiest day below the cap", {Json::array(), nullptr, 0, 10, 5, 3, 0}, ""},
        {"even days at the cap", {Json::array(), nullptr, 0, 9, 3, 3, 0}, ""},
        {"one trading day", {Json::array(), nullptr, 0, 7, 1, 7, 0}, ""},
        {"impulsive trades", {Json::array(), nullptr, 0, 0, 0, 0, 2},
         "pause-after-impulse|Take a 15-minute break after an impulsive trade|2 Impulsive or Tilted trades this week;"},
    };
    for (const auto& c : cases) {
        // Joining the suggestions into one string makes the comparison cover their order and
        // number as well as their wording.
        std::string got;
        for (const auto& s : build_week_suggestions(c.figures))
            got += s["key"].get<std::string>() + "|" + s["label"].get<std::string>() + "|" + s["why"].get<std::string>() + ";";
        EXPECT_EQ(got, c.expected) << c.name;
    }
    // Kept out of the table because only the number of suggestions matters here, not their text.
    WeekFigures accented_line{improve({{accented, 2}}), nullptr};
    EXPECT_EQ(build_week_suggestions(accented_line).size(), 1u);
}

// One week, Monday 4 to Sunday 10 March 2024, arranged so that several rules meet a tie or a
// limit. The last trade falls in the week before and may affect nothing but the previous
// discipline.
TEST(WeekStory, days_ties_discipline_mistakes_and_answers) {
    // Monday and Tuesday both make 100, Wednesday and Thursday both lose 40, and both mistake tags
    // occur twice. The entry at 10:05:59 comes 5 minutes 59 seconds after a losing exit and still
    // counts as a re-entry within 5 minutes.
    std::vector<Trade> trades = make_trades({
        {"2024-03-04 09:30:00", 100, "yes", {"oversized"}},
        {"2024-03-05 09:30:00", 60, "yes", {"oversized"}},
        {"2024-03-05 10:00:00", 40, "partly"},
        {"2024-03-06 09:00:00", -40, "no", {"moved-stop"}, "2024-03-06 10:00:00"},
        {"2024-03-06 10:05:59", 0},
        {"2024-03-07 11:00:00", -40, "", {"moved-stop"}},
        {"2024-03-09 11:00:00", 0.30},
        {"2024-02-27 11:00:00", -5, "no"},
    });
    // Index 6 is Saturday's 0.30 trade. A gain inside its 50-cent breakeven amount must make the
    // day read breakeven, not win.
    trades[6].breakeven_amount_cents = 50;
    trades[6].outcome = TradeOutcome::Breakeven;

    Recap tuesday = daily("2024-03-05");
    tuesday.rating = 4;
    tuesday.improve = "size down";
    Recap friday = daily("2024-03-08");
    friday.focus = " Wait for the open ";
    // The same line twice in one recap counts once, so together with Tuesday's "size down" the
    // repeat count is 2, not 3. The repeated entry takes the earlier day's spelling.
    friday.improve = "Size down\nSize down";
    friday.went_well = "Patience";
    // Lies outside the week on purpose: the answer to Friday's focus is given in the next recap,
    // so the story must look past its own last day to find it.
    Recap monday = daily("2024-03-11");
    monday.focus_check = "yes";
    monday.notes = "Checked";
    Recap only_check = daily("2024-03-06");
    only_check.focus_check = "no";
    // Out of date order on purpose, since the answers must come back sorted by day.
    std::vector<Recap> recaps{monday, friday, tuesday, only_check};
    MistakeTagLabels labels{{"moved-stop", "Moved stop"}};

    Json story = build_week_story_at(trades, recaps, day("2024-03-04"), day("2024-03-10"), labels, false);
    std::string members;
    for (const auto& [key, value] : story.items()) members += key + " ";
    // Compares the sequence of members, not just their presence, so adding or moving one in the
    // story needs this text changed too.
    EXPECT_EQ(members, "period days pnl outcome trades tradeList bestTrade bestDay worstDay discipline topMistake clean "
                       "previousClean quickReentries impulsive suggestions recapped answers repeated won lost avgWin avgLoss avgTrade ");
    EXPECT_EQ(keys_of(story["days"], "date"),
              "\"2024-03-04\" \"2024-03-05\" \"2024-03-06\" \"2024-03-07\" \"2024-03-09\" ");
    EXPECT_EQ(keys_of(story["days"], "outcome"), "\"win\" \"win\" \"loss\" \"loss\" \"breakeven\" ");
    // Yes counts as 1, partly as a half and no as 0, so one yes and one partly give 75.
    EXPECT_EQ(story["days"][1]["discipline"], 75);
    EXPECT_EQ(story["days"][1]["recap"], true);
    EXPECT_EQ(story["days"][2]["recap"], false);  // a focus answer alone closes nothing
    // Counts traded days that have a recap. Friday's recap is left out because Friday has no
    // trade, though its answers still appear below.
    EXPECT_EQ(story["recapped"], 1);
    EXPECT_EQ(story["bestDay"]["date"], "2024-03-05");   // the later of equal wins
    EXPECT_EQ(story["worstDay"]["date"], "2024-03-06");  // the earlier of equal losses
    EXPECT_EQ(story["bestTrade"]["rowIndex"], 2);
    // The week's answers are yes, yes, partly and no: 2.5 out of 4. The previous week holds a
    // single no, hence 0 and not null.
    EXPECT_EQ(dump_json(story["discipline"]), R"({"current":63,"previous":0})");  // 62.5 rounds to 63
    // Both tags occur on two trades, but moved-stop lost 80 while oversized made 160. The label
    // comes from the map passed in.
    EXPECT_EQ(dump_json(story["topMistake"]), R"({"tag":"moved-stop","label":"Moved stop","count":2,"pnl":-80.0})");
    EXPECT_EQ(story["quickReentries"], 1);
    EXPECT_EQ(story["trades"], 7);
    EXPECT_EQ(story["pnl"], 120.3);
    EXPECT_EQ(story["outcome"], "win");
    // Tuesday set no focus, so its focusKept stays null even though Wednesday answered "no".
    // Wednesday's lone focus answer makes no entry of its own.
    EXPECT_EQ(dump_json(story["answers"]),
              R"([{"date":"2024-03-05","rating":4,"wentWell":[],"improve":["size down"],"focus":null,"focusKept":null},)"
              R"({"date":"2024-03-08","rating":null,"wentWell":["Patience"],"improve":["Size down","Size down"],)"
              R"("focus":"Wait for the open","focusKept":"yes"}])");
    EXPECT_EQ(dump_json(story["repeated"]), R"({"wentWell":[],"improve":[{"text":"size down","count":2}]})");
    // One quick re-entry is below that rule's threshold of two, so two suggestions remain.
    EXPECT_EQ(keys_of(story["suggestions"], "key"), "\"repeated-improve\" \"mistake-moved-stop\" ");

    // With weekend goals on, Monday looks back to Sunday only, so Friday's focus goes unchecked.
    Json weekends = build_week_story_at(trades, recaps, day("2024-03-04"), day("2024-03-10"), labels, true);
    EXPECT_EQ(weekends["answers"][1]["focusKept"], nullptr);

    // Without trades, sums read 0.0 while rates, averages and best or worst picks read null, so a
    // reader can tell no data from a zero result.
    Json empty = build_week_story_at({}, {}, day("2024-03-04"), day("2024-03-10"), {}, false);
    EXPECT_EQ(dump_json(empty),
              R"({"period":"weekly","days":[],"pnl":0.0,"outcome":"breakeven","trades":0,"tradeList":[],)"
              R"("bestTrade":null,"bestDay":null,"worstDay":null,"discipline":{"current":null,"previous":null},)"
              R"("topMistake":null,"clean":{"clean":0,"journalled":0,"rate":null},)"
              R"("previousClean":{"clean":0,"journalled":0,"rate":null},"quickReentries":0,"impulsive":0,)"
              R"("suggestions":[],"recapped":0,"answers":[],"repeated":{"wentWell":[],"improve":[]},)"
              R"("won":0.0,"lost":0.0,"avgWin":null,"avgLoss":null,"avgTrade":null})");
}

// A week can straddle two months. Its trades are split by clipping the week to each month, while
// its written answers go whole to the month that holds its Thursday.
TEST(MonthStory, weeks_clipped_to_the_month_answers_by_thursday_and_equity) {
    // The row whose entry is not a date carries 1000, an amount that would show in any total it
    // leaked into.
    std::vector<Trade> trades = make_trades({
        {"2025-03-10 10:00:00", 50},
        {"2025-04-01 10:00:00", 20},
        {"2025-04-01 11:00:00", -5},
        {"2025-04-29 10:00:00", 30},
        {"2025-05-02 10:00:00", -10},
        {"2025-06-01 10:00:00", 7},
        {"not a date", 1000},
    });
    // Week 18 runs from 28 April to 4 May 2025 and its Thursday is 1 May, so April shows the
    // week's trades and May shows its answers.
    Recap split_week = weekly("2025-W18");
    split_week.improve = "\r\nFirst\r\n\r\n  Second  ";
    split_week.focus = "  ";
    // Notes mark the week as recapped but are not an answer, so April's answer list stays empty
    // although this week belongs to April.
    Recap notes_only = weekly("2025-W14");
    notes_only.notes = "Only notes";
    std::vector<Recap> recaps{split_week, notes_only};

    Json april = build_month_story(trades, recaps, day("2025-04-01"), day("2025-04-30"), {}, false);
    EXPECT_EQ(april["period"], "monthly");
    EXPECT_EQ(dump_json(april["weeks"]),
              R"([{"key":"2025-W14","start":"2025-04-01","end":"2025-04-06","pnl":15.0,"outcome":"win","trades":2,)"
              R"("level":null,"recap":true,"discipline":null},)"
              R"({"key":"2025-W18","start":"2025-04-28","end":"2025-04-30","pnl":30.0,"outcome":"win","trades":1,)"
              R"("level":null,"recap":true,"discipline":null}])");
    EXPECT_EQ(dump_json(april["answers"]), "[]");
    // The first figure sums all trades before the month; the list holds the traded days of the
    // previous month alone. For May the sum is 50 + 15 + 30 = 95, while April contributes 45.
    EXPECT_EQ(dump_json(april["equity"]), R"({"before":50.0,"previous":[50.0],"previousPnl":50.0})");

    Json may = build_month_story(trades, recaps, day("2025-05-01"), day("2025-05-31"), {}, false);
    // May has one traded week in these rows, and weeks without trades are not listed.
    EXPECT_EQ(keys_of(may["weeks"], "start"), "\"2025-05-01\" ");
    EXPECT_EQ(dump_json(may["answers"]),
              R"([{"week":"2025-W18","date":"2025-04-28","rating":null,"wentWell":[],"improve":["First","Second"],)"
              R"("focus":null,"focusKept":null}])");
    EXPECT_EQ(dump_json(may["equity"]), R"({"before":95.0,"previous":[15.0,30.0],"previousPnl":45.0})");

    // June 2025 begins on a Sunday.
    Json june = build_month_story(trades, recaps, day("2025-06-01"), day("2025-06-30"), {}, false);
    // Week 22 runs from 26 May to 1 June, so clipping leaves a single day that is both start and
    // end.
    EXPECT_EQ(dump_json(june["weeks"][0]["key"]) + dump_json(june["weeks"][0]["start"]) + dump_json(june["weeks"][0]["end"]),
              R"("2025-W22""2025-06-01""2025-06-01")");
    Json empty = build_month_story({}, {}, day("2025-06-01"), day("2025-06-30"), {}, false);
    EXPECT_EQ(dump_json(empty["weeks"]), "[]");
    EXPECT_EQ(dump_json(empty["equity"]), R"({"before":0.0,"previous":[],"previousPnl":0.0})");
}

// Last month's P&L is the exact sum of its trades rounded once, as its own story reads it, not the sum
// of its days already rounded.
TEST(MonthStory, last_months_pnl_rounds_once_from_its_trades) {
    std::vector<Trade> trades = make_trades({{"2025-11-03 10:00:00", 290.13}, {"2025-11-04 10:00:00", -12.345}});
    // The exact sum is 277.785, which rounds to 277.79. Adding the rounded days, 290.13 and
    // -12.35, would give 277.78.
    Json december = build_month_story(trades, {}, day("2025-12-01"), day("2025-12-31"), {}, false);
    EXPECT_EQ(dump_json(december["equity"]), R"({"before":277.79,"previous":[290.13,-12.35],"previousPnl":277.79})");
    Json november = build_month_story(trades, {}, day("2025-11-01"), day("2025-11-30"), {}, false);
    EXPECT_EQ(november["pnl"], 277.79);
}

// The sum covers distinct traded accounts: A traded twice counts once and the untraded C is
// ignored, so 5000 + 2500 gives 7500. With no trades, or with one account lacking a balance, there
// is no sum at all.
TEST(StartingBalances, every_traded_account_must_have_one) {
    struct Case {
        std::vector<const char*> accounts;
        std::map<std::string, double> balances;
        std::optional<double> sum;
    };
    const Case cases[] = {
        {{}, {{"A", 5000}}, std::nullopt},
        {{"A", "B"}, {{"A", 5000}}, std::nullopt},
        {{"B", "A", "A"}, {{"A", 5000}, {"B", 2500}, {"C", 1}}, 7500},
    };
    for (const auto& c : cases) {
        std::vector<TradeRow> rows;
        for (const char* account : c.accounts) rows.push_back({"2024-01-02 10:00:00", 1, "", {}, "", account});
        EXPECT_EQ(sum_starting_balances(make_trades(rows), c.balances), c.sum) << c.accounts.size();
    }
}

TEST(RecapView, neighbours_empty_recaps_lateness_and_day_trades) {
    GoalInputs inputs;
    // One Tuesday trade separates date and time with a T and the other has no time, so both forms
    // must land on the same day. The trade of 12 March lies after the day set as today.
    inputs.trades = make_trades({
        {"2024-03-01 10:00:00", 5},
        {"2024-03-05T09:31:00", -20},
        {"2024-03-05", 10},
        {"2024-03-12 10:00:00", 5},
    });
    // The plan text of this trade is empty, so the "no" expected in the day's trade list comes
    // from this flag.
    inputs.trades[1].risk_followed = false;
    inputs.trades[1].outcome = TradeOutcome::Loss;
    Recap late = daily("2024-03-05");
    late.went_well = "Held";
    // A recap for 5 March is due on the 6th, which makes this one a day late.
    late.written = "2024-03-07";
    inputs.recap_list = {late};
    inputs.today = day("2024-03-10");

    // The failure message calls error() only when the expectation fails, because the macro
    // evaluates streamed operands in that case alone. A failed view yields a null Json, so the
    // test carries on.
    auto view = [&](const char* period, const char* key) {
        auto reply = build_recap_view(inputs, period, key);
        EXPECT_TRUE(reply) << key << ": " << reply.error().display();
        return reply.value_or(Json());
    };
    struct Case {
        const char* period;
        const char* key;
        const char* previous;
        const char* next;
    };
    // Daily steps go to days with trades or a recap, and to today, which has neither here. Nothing
    // after today is offered, so 10 March has no next although 12 March was traded. Weekly and
    // monthly steps follow the calendar, quiet periods included, and stop at the one holding
    // today.
    const Case neighbours[] = {
        {"daily", "2024-03-03", "\"2024-03-01\"", "\"2024-03-05\""},
        {"daily", "2024-03-05", "\"2024-03-01\"", "\"2024-03-10\""},
        {"daily", "2024-03-10", "\"2024-03-05\"", "null"},
        {"daily", "2024-03-20", "\"2024-03-10\"", "null"},
        {"weekly", "2024-W10", "\"2024-W09\"", "null"},
        {"weekly", "2024-W09", "\"2024-W08\"", "\"2024-W10\""},
        {"monthly", "2024-02", "\"2024-01\"", "\"2024-03\""},
        {"monthly", "2024-03", "\"2024-02\"", "null"},
    };
    for (const auto& c : neighbours) {
        Json v = view(c.period, c.key);
        EXPECT_EQ(dump_json(v["previous"]) + " " + dump_json(v["next"]), std::string(c.previous) + " " + c.next) << c.key;
    }

    // A day with nothing saved still gets a full recap with blank fields and its due day, and it
    // is not late because it has no written date.
    Json empty = view("daily", "2024-03-03");
    EXPECT_EQ(dump_json(empty["recap"]),
              R"({"period":"daily","periodKey":"2024-03-03","rating":null,"wentWell":"","improve":"","focus":"",)"
              R"("notes":"","focusCheck":null,"updated":"","written":null,"legacy":false,"legacyEmotionalState":""})");
    EXPECT_EQ(empty["late"], false);
    EXPECT_EQ(empty["due"], "2024-03-04");
    EXPECT_EQ(empty["summary"]["trades"], 0);
    EXPECT_EQ(dump_json(empty["trades"]), "[]");

    Json tuesday = view("daily", "2024-03-05");
    EXPECT_EQ(tuesday["late"], true);
    // Trades are ordered by time, and the one without a time comes first although its row index is
    // higher.
    EXPECT_EQ(dump_json(tuesday["trades"]),
              R"([{"rowIndex":4,"time":"","symbol":"NQ","side":"Long","accountId":"acc","pnl":10.0,"outcome":null,)"
              R"("journalled":false,"plan":null,"currency":"USD"},)"
              R"({"rowIndex":3,"time":"09:31","symbol":"NQ","side":"Long","accountId":"acc","pnl":-20.0,"outcome":"loss",)"
              R"("journalled":true,"plan":"no","currency":"USD"}])");
    EXPECT_EQ(tuesday["story"]["period"], "daily");

    Json week = view("weekly", "2024-W10");
    EXPECT_EQ(week["label"], "Week 10 \u00b7 4\u201310 Mar 2024");
    EXPECT_EQ(week["previousFocus"], nullptr);
    // The trade list belongs to the daily view; a week's trades are counted in its story.
    EXPECT_EQ(dump_json(week["trades"]), "[]");
    EXPECT_EQ(week["story"]["period"], "weekly");
    EXPECT_EQ(week["story"]["trades"], 2);
    // The trades of 1, 5 and 12 March fall in three different weeks. The last one counts too, so
    // today does not cut the story short.
    EXPECT_EQ(view("monthly", "2024-03")["story"]["weeks"].size(), 3u);

    EXPECT_EQ(build_recap_view(inputs, "weekly", "2024-W99").error().display(), "Invalid weekly period: 2024-W99");
    EXPECT_EQ(build_recap_view(inputs, "yearly", "2024").error().display(), "Period must be daily, weekly or monthly");
}

// The week's trade list carries each P&L rounded (12.345 as 12.35, 0.125 as 0.13); the story's won and
// lost are the exact sums, so won − lost reads the story's net, and the day story answers alike.
TEST(WeekStory, won_and_lost_are_exact_sums_that_read_the_net) {
    std::vector<Trade> trades = make_trades({{"2024-03-04 09:30:00", 189234.71},
                                             {"2024-03-05 09:30:00", 12.345},
                                             {"2024-03-05 10:30:00", 0.125},
                                             {"2024-03-06 09:30:00", -128782.68}});
    // The outcome is set from the sign here because won, lost and their averages depend on it; the
    // dereference holds since make_trades gives every trade a P&L.
    for (Trade& trade : trades) trade.outcome = *trade.net_pnl > 0 ? TradeOutcome::Win : TradeOutcome::Loss;
    Json week = build_week_story_at(trades, {}, day("2024-03-04"), day("2024-03-10"), {}, false);
    EXPECT_EQ(week["pnl"].dump(), "60464.5");
    // The exact wins sum to 189247.18. Adding them already rounded, with 12.35 and 0.13, would
    // give 189247.19 and miss the net by a cent.
    EXPECT_EQ(week["won"].dump(), "189247.18");
    EXPECT_EQ(week["lost"].dump(), "128782.68");
    EXPECT_EQ(week["avgWin"].dump(), "63082.39");
    EXPECT_EQ(week["avgLoss"].dump(), "-128782.68");
    EXPECT_EQ(week["tradeList"][1]["pnl"].dump(), "12.35");

    Json tuesday = build_day_story(trades, "2024-03-05", {});
    EXPECT_EQ(tuesday["pnl"].dump(), "12.47");
    EXPECT_EQ(tuesday["won"].dump(), "12.47");
    EXPECT_EQ(tuesday["lost"].dump(), "0.0");
    EXPECT_EQ(tuesday["avgWin"].dump(), "6.24");  // 6.235
    EXPECT_EQ(tuesday["avgLoss"].dump(), "null");
}

// Every average of a story is one exact sum divided and rounded once: +100 and +1.005 average 50.5025,
// which reads 50.50 as the average win and as the average trade alike (their rounded P&Ls would give 50.51).
TEST(WeekStory, averages_divide_the_exact_sums_and_round_once) {
    std::vector<Trade> trades = make_trades({{"2024-03-04 09:30:00", 100}, {"2024-03-05 09:30:00", 1.005}});
    for (Trade& trade : trades) trade.outcome = TradeOutcome::Win;
    Json week = build_week_story_at(trades, {}, day("2024-03-04"), day("2024-03-10"), {}, false);
    EXPECT_EQ(week["avgWin"].dump(), "50.5");
    EXPECT_EQ(week["avgTrade"].dump(), "50.5");
    // The nearest double to 1.005 lies slightly below it, so expecting 1.01 requires rounding by
    // the decimal value; rounding the binary value would give 1.0.
    EXPECT_EQ(week["tradeList"][1]["pnl"].dump(), "1.01");
    Json tuesday = build_day_story(trades, "2024-03-05", {});
    EXPECT_EQ(tuesday["avgTrade"].dump(), "1.01");  // 1.005 alone
}

// The month's equity line adds the balance and the trades' own amounts and rounds each value once, as the
// dashboard's equity does: 100.005 before the month and 100.005 in it end at 200.01 over the balance, not
// at the 200.02 of two amounts rounded apart.
TEST(MonthStory, equity_line_adds_exact_amounts_and_rounds_once) {
    std::vector<Trade> trades = make_trades({{"2025-11-03 10:00:00", 100.005}, {"2025-12-01 10:00:00", 100.005},
                                             {"2025-12-02 10:00:00", -0.004}});
    Json december = build_month_story(trades, {}, day("2025-12-01"), day("2025-12-31"), {}, false);
    // Adds start, closes and previousCloses to the story's equity in place, so the story has to be
    // built first.
    add_month_equity_line(december, trades, 215000.0, day("2025-12-01"));
    EXPECT_EQ(december["equity"]["start"].dump(), "215100.01");
    // The second day's loss of 0.004 leaves 215200.006, which still reads 215200.01.
    EXPECT_EQ(dump_json(december["equity"]["closes"]), "[215200.01,215200.01]");
    // The previous month's line is drawn from this month's start so that the two can be compared:
    // 215100.005 + 100.005, not November's real close of 215100.01.
    EXPECT_EQ(dump_json(december["equity"]["previousCloses"]), "[215200.01]");

    Json without = build_month_story(trades, {}, day("2025-12-01"), day("2025-12-31"), {}, false);
    add_month_equity_line(without, trades, std::nullopt, day("2025-12-01"));
    // Without a balance the line starts at zero and leaves out the 100.005 earned before the
    // month, so the closes are December's own running sum: 100.005, then 100.001.
    EXPECT_EQ(without["equity"]["start"].dump(), "0.0");
    EXPECT_EQ(dump_json(without["equity"]["closes"]), "[100.01,100.0]");
}
