/*
 * Checks how trading statistics turn into insight cards, and how one card is then picked from
 * them. The small builders make rows and wrap them as statistics, compute_insights turns those
 * into a JSON list of cards, and the lookup helpers find cards by id so the tests can check type,
 * title, body and strength. The picking tests skip that path and feed hand-made cards to
 * choose_insight, where strength acts as a weight. The tests share only constants and builders, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "quillmark/insights.h"

namespace quillmark {
namespace {

// The exact opening tags expected from the formatting helpers. The expectations add the closing
// tag themselves, so a change to the markup, even in spacing, fails the comparisons.
const char* GREEN = R"(<span style="color:var(--green);font-weight:700">)";
const char* RED = R"(<span style="color:var(--red);font-weight:700">)";

// Members of extra are written last, so an extra "pnl" or "outcome" would replace the argument of
// that name.
Json row(double pnl, const char* outcome, Json extra = Json::object()) {
    Json r = {{"pnl", pnl}, {"outcome", outcome}};
    for (auto& [key, value] : extra.items()) r[key] = value;
    return r;
}

// Statistics with every row on one day, plus the given members.
Json stats_with(std::vector<Json> rows, Json extra = Json::object()) {
    Json s = {{"dailyTrades", {{"2024-03-01", rows}}}};
    for (auto& [key, value] : extra.items()) s[key] = value;
    return s;
}

// Keeps the order of the cards, so a caller can check ranking as well as presence.
std::vector<std::string> ids_of(const Json& cards) {
    std::vector<std::string> ids;
    for (const Json& card : cards) ids.push_back(card["id"]);
    return ids;
}

// The result points into cards and is null when no card has the id. If cards is a temporary, use
// the pointer within the same full expression; otherwise keep the list in a variable.
const Json* card_of(const Json& cards, const std::string& id) {
    for (const Json& card : cards)
        if (card["id"] == id) return &card;
    return nullptr;
}

TEST(InsightHelpers, MoneyPercentEscapeAndWinRate) {
    EXPECT_EQ(insight_money_html(1234.5), fmt::format("{}+$1,234.50</span>", GREEN));
    EXPECT_EQ(insight_money_html(-80), fmt::format("{}-$80.00</span>", RED));
    // Negative zero must read as a gain of nothing: green with a plus sign, not "-$0.00".
    EXPECT_EQ(insight_money_html(-0.0), fmt::format("{}+$0.00</span>", GREEN));
    EXPECT_EQ(insight_percent_html(55.5), fmt::format("{}55.5%</span>", GREEN));
    EXPECT_EQ(insight_percent_html(12), fmt::format("{}12%</span>", RED));
    EXPECT_EQ(escape_html(R"(<a & "b" 'c'>)"), "&lt;a &amp; &quot;b&quot; &#39;c&#39;&gt;");
    Json rows = Json::array({row(1, "win"), row(1, "win"), row(-1, "loss"), row(0, "breakeven")});
    std::vector<const Json*> refs;
    for (const Json& r : rows) refs.push_back(&r);
    // Two wins out of three decided trades give 66.7, rounded to 67. Counting the breakeven row
    // would give 50.
    EXPECT_EQ(insight_win_rate(refs), 67);
}

TEST(Insights, CardKindsThresholdsAndTexts) {
    EXPECT_TRUE(compute_insights(stats_with({Json{{"pnl", nullptr}}})).empty());
    EXPECT_TRUE(compute_insights(Json(nullptr)).empty());

    // The three rows net -50 + 10 + 10 = -30. The title names Revenge once although the rows spell
    // it in two ways.
    Json tilt = compute_insights(stats_with({row(-50, "loss", {{"emotionalState", "FOMO"}}),
                                             row(10, "win", {{"emotionalState", "Revenge"}}),
                                             row(10, "win", {{"emotionalState", "revenge"}})}));
    ASSERT_NE(card_of(tilt, "tilt"), nullptr);
    EXPECT_EQ((*card_of(tilt, "tilt"))["title"], "FOMO & Revenge Is Costing You");
    EXPECT_EQ((*card_of(tilt, "tilt"))["strength"], 80.0);
    // A single losing emotional trade does not make a card, however clear the loss.
    EXPECT_EQ(card_of(compute_insights(stats_with({row(-50, "loss", {{"emotionalState", "FOMO"}})})), "tilt"), nullptr);

    struct QualityCase {
        std::vector<double> high_wins;  // 1 win, 0 loss per high trade
        std::vector<double> low_wins;
        bool card;
    };
    // Uses both 4 and 5 for high quality and both 1 and 2 for low, so each group mixes two
    // ratings.
    auto quality_rows = [](int high_wins, int high_losses, int low_wins, int low_losses) {
        std::vector<Json> rows;
        for (int i = 0; i < high_wins; ++i) rows.push_back(row(10, "win", {{"entryQuality", 5}}));
        for (int i = 0; i < high_losses; ++i) rows.push_back(row(-10, "loss", {{"entryQuality", 4}}));
        for (int i = 0; i < low_wins; ++i) rows.push_back(row(10, "win", {{"entryQuality", 1}}));
        for (int i = 0; i < low_losses; ++i) rows.push_back(row(-10, "loss", {{"entryQuality", 2}}));
        return rows;
    };
    // High 3 of 4 (75) against low 3 of 5 (60): gap 15, no card; against 2 of 5 (40): gap 35.
    EXPECT_EQ(card_of(compute_insights(stats_with(quality_rows(3, 1, 3, 2))), "entry_quality"), nullptr);
    Json quality = compute_insights(stats_with(quality_rows(3, 1, 2, 3)));
    ASSERT_NE(card_of(quality, "entry_quality"), nullptr);
    // The strength is nine times the 35-point gap in win rate, 315.
    EXPECT_EQ((*card_of(quality, "entry_quality"))["strength"], 9 * 35.0);

    // With the plan followed 2 of 3 trades win (67), without it 1 of 2 (50). The rates are rounded
    // before subtracting, so the gap is 17 and the strength 85.
    std::vector<Json> risk{row(10, "win", {{"riskFollowed", true}}), row(10, "win", {{"riskFollowed", true}}),
                           row(-10, "loss", {{"riskFollowed", true}}), row(-10, "loss", {{"riskFollowed", false}}),
                           row(10, "win", {{"riskFollowed", false}})};
    Json plan = compute_insights(stats_with(risk));
    EXPECT_EQ((*card_of(plan, "risk_followed"))["type"], "positive");
    EXPECT_EQ((*card_of(plan, "risk_followed"))["strength"], 17.0 * 5);
    // Only the outcome changes; the pnl stays at 10. The followed rate drops to 1 of 3 (33), below
    // 50, which turns the card into a warning with strength 30 instead of five times the gap.
    risk[0]["outcome"] = "loss";
    Json flipped = compute_insights(stats_with(risk));
    EXPECT_EQ((*card_of(flipped, "risk_followed"))["type"], "warning");
    EXPECT_EQ((*card_of(flipped, "risk_followed"))["strength"], 30.0);
}

TEST(Insights, SetupsSymbolsAndEscapedNames) {
    struct Case {
        const char* name;
        double a_pnl, b_pnl;
        std::vector<std::string> ids;
    } cases[] = {
        {"a profitable best and a losing worst", 50, -30, {"best_setup", "worst_setup"}},
        {"both losing: no best setup", -10, -30, {"worst_setup"}},
        {"both winning", 10, 30, {"best_setup"}},
    };
    for (const auto& c : cases) {
        // The outcome labels stay fixed while the pnl varies, so a setup labelled "win" can still
        // lose money. The "(untagged)" rows net +10; in the case where both setups lose, they
        // would be the best setup if they counted as one.
        std::vector<Json> rows{row(c.a_pnl, "win", {{"setup", " <A&B> "}}), row(0, "breakeven", {{"setup", "<A&B>"}}),
                               row(c.b_pnl, "loss", {{"setup", "Fade"}}), row(0, "breakeven", {{"setup", "Fade"}}),
                               row(5, "win", {{"setup", "(untagged)"}}), row(5, "win", {{"setup", "(untagged)"}})};
        Json cards = compute_insights(stats_with(rows));
        std::vector<std::string> ids;
        for (const auto& id : ids_of(cards))
            if (id.ends_with("_setup")) ids.push_back(id);
        // Sorting makes the check independent of how the cards are ranked.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids) << c.name;
    }
    std::vector<Json> rows{row(50, "win", {{"setup", "<A&B>"}}), row(1, "win", {{"setup", "<A&B>"}}),
                           row(-30, "loss", {{"setup", "Fade"}}), row(-1, "loss", {{"setup", "Fade"}})};
    // The name is escaped because titles are HTML. The "&" joining two emotions in the tilt title
    // above is fixed text and stays raw.
    EXPECT_EQ((*card_of(compute_insights(stats_with(rows)), "best_setup"))["title"], "&lt;A&amp;B&gt; Is Your Strongest Setup");

    std::vector<Json> symbols;
    for (int i = 0; i < 3; ++i) symbols.push_back(row(-10, "loss", {{"symbol", ""}}));
    for (int i = 0; i < 3; ++i) symbols.push_back(row(20, "win", {{"symbol", "ES"}}));
    Json symbol_cards = compute_insights(stats_with(symbols));
    const Json* worst = card_of(symbol_cards, "worst_symbol");
    ASSERT_NE(worst, nullptr);
    EXPECT_EQ((*worst)["title"], "-- Is Your Problem Market");
    EXPECT_EQ((*worst)["strength"], 30.0);
}

// Fills consecutive days from the 1st, so at most 31 values give real dates.
Json calendar_of(const std::vector<double>& values) {
    Json calendar = Json::object();
    for (std::size_t i = 0; i < values.size(); ++i) calendar[fmt::format("2024-03-{:02}", i + 1)] = values[i];
    return calendar;
}

TEST(Insights, RecentResultsRevengeScoresAndOrder) {
    struct Case {
        const char* name;
        double earlier, recent;
        const char* id;  // nullptr: neither card
        // In the improving case this is five times the recent daily result, 5 * 121 = 605.
        double strength;
    } cases[] = {
        {"exactly 1.2 times", 100, 120, nullptr, 0},
        {"improving", 100, 121, "improving", 605},
        {"declining", 100, 50, "declining", 150},
        {"losing earlier period", -100, 50, nullptr, 0},
    };
    for (const auto& c : cases) {
        std::vector<double> days{c.earlier};
        // Seven recent days follow one earlier day. Totals would be 840 against 100 in the first
        // case, so getting no card there shows that daily averages are compared, and that exactly
        // 1.2 times is not enough.
        days.insert(days.end(), 7, c.recent);
        Json cards = compute_insights(stats_with({row(1, "win")}, {{"calendarTrades", calendar_of(days)}}));
        bool improving = card_of(cards, "improving"), declining = card_of(cards, "declining");
        if (!c.id) {
            EXPECT_FALSE(improving || declining) << c.name;
            continue;
        }
        ASSERT_NE(card_of(cards, c.id), nullptr) << c.name;
        EXPECT_DOUBLE_EQ((*card_of(cards, c.id))["strength"].get<double>(), c.strength) << c.name;
    }

    // Each losing day is followed by a trading day with an emotional trade; the second time, the
    // 3rd lies between them without any entry.
    Json revenge = {{"dailyTrades",
                     {{"2024-03-01", {row(-10, "loss")}},
                      {"2024-03-02", {row(-10, "loss", {{"emotionalState", "FOMO"}})}},
                      {"2024-03-04", {Json{{"emotionalState", "Revenge"}}}}}},
                    {"calendarTrades", calendar_of({-10, -10})},
                    {"dayOutcomes", {{"2024-03-01", "loss"}, {"2024-03-02", "loss"}}}};
    // Added separately because calendar_of cannot leave out the 3rd.
    revenge["calendarTrades"]["2024-03-04"] = 0;
    EXPECT_EQ((*card_of(compute_insights(revenge), "revenge_pattern"))["strength"], 80.0);

    Json map = Json::object();
    // Three days at 50 followed by three at 60, a rise of 10 points.
    for (int d = 1; d <= 6; ++d) map[fmt::format("2024-03-{:02}", d)] = {{"overallScore", d <= 3 ? 50 : 60}};
    Json scored = compute_insights(stats_with({row(1, "win")}, {{"journalData", {{"dailyJournalMap", map}}}}));
    ASSERT_NE(card_of(scored, "score_improving"), nullptr);
    EXPECT_EQ((*card_of(scored, "score_improving"))["strength"], 100.0);
    EXPECT_NE((*card_of(scored, "score_improving"))["body"].get<std::string>().find("from 50% to 60%"), std::string::npos);

    Json emotions = Json::array({{{"emotion", "Calm"}, {"count", 4}, {"winRate", 75}, {"pnlRaw", 200}},
                                 {{"emotion", "FOMO"}, {"count", 3}, {"winRate", 33}, {"pnlRaw", -100}}});
    Json both = compute_insights(stats_with({row(1, "win")}, {{"journalData", {{"emotionStats", emotions}}}}));
    // Comparing the whole list also proves that no other card appears and that the best emotion
    // comes first.
    EXPECT_EQ(ids_of(both), (std::vector<std::string>{"best_emotion", "worst_emotion"}));
    EXPECT_EQ(both[1]["title"], "Trading FOMO Hurts Your Results");
}

TEST(InsightPick, WeightsExcludeAndNullCases) {
    Json cards = Json::array({{{"id", "a"}, {"strength", 3}}, {{"id", "b"}, {"strength", 1}}});
    struct Case {
        double r;
        std::optional<std::string> exclude;
        const char* id;
    } cases[] = {{0.75, std::nullopt, "a"}, {0.76, std::nullopt, "b"}, {0.1, "a", "b"}, {0.9, "zzz", "b"}};
    for (const auto& c : cases) EXPECT_EQ(choose_insight(cards, c.exclude, c.r)["id"], c.id) << c.r;
    Json single = Json::array({{{"id", "a"}, {"strength", -2}}});
    // Excluding the only card would leave nothing to show, so it is returned anyway.
    EXPECT_EQ(choose_insight(single, "a", 0.5)["id"], "a");
    Json zeros = Json::array({{{"id", "a"}, {"strength", nullptr}}, {{"id", "b"}, {"strength", 0}}});
    // With no weight at all the first card wins, even for a fraction near 1.
    EXPECT_EQ(choose_insight(zeros, std::nullopt, 0.99)["id"], "a");
    Json mixed = Json::array({{{"id", "p"}, {"strength", 1}}, {{"id", "n"}, {"strength", -5}}});
    EXPECT_EQ(choose_insight(mixed, std::nullopt, 0.01)["id"], "p");
    EXPECT_TRUE(choose_insight(Json::array(), std::nullopt).is_null());
    EXPECT_TRUE(choose_insight(Json::object(), std::nullopt).is_null());
    // No fraction is passed here, so only the kind of result is checked, not which card it is.
    EXPECT_TRUE(choose_insight(cards, std::nullopt).is_object());
    // The version digit sits in byte 6, so even an otherwise empty id gives 2^-10.
    EXPECT_DOUBLE_EQ(*fraction_of_uuid("00000000-0000-4000-8000-000000000000"), 0.0009765625);
    // Byte 7 is the most significant: 0x80 there gives 128/256 = 0.5, while 0x40 in byte 6 above
    // counts 256 times less per unit, 64/65536.
    EXPECT_DOUBLE_EQ(*fraction_of_uuid("00000000-0000-0080-0000-000000000000"), 0.5);
}

}  // namespace
}  // namespace quillmark
