// delete_trades as the page sends it: rows and ranges of rows with the data version they were read at.
// Rows chosen in the journal in place are deleted, those chosen in one since replaced are not.
#include <algorithm>
#include <limits>

#include <gtest/gtest.h>

#include "desktop_support.h"
#include "quillmark/trade_deletion.h"

namespace quillmark::desktop {
namespace {

using namespace testing;

// The tests count on a new Journal holding no trades, as symbols() is compared with exactly the
// names they added. Its helpers go through send() as the page does, except version(), which looks
// at the database file.
struct Journal : OpenApp {
    // The row index of a new trade.
    std::int64_t add(const std::string& symbol) {
        // The net P&L is given outright, so the trade needs no quantity or prices.
        const Answer added = send("add_manual_trade", Json{{"trade", {{"date", "2024-01-02"}, {"symbol", symbol}, {"side", "Long"}, {"netPnl", 5}}}}.dump());
        EXPECT_TRUE(added.ok) << added.text;
        return Json::parse(added.text).at("rowIndex").get<std::int64_t>();
    }
    // The data version as stored, read by a connection of its own.
    std::int64_t version() {
        auto db = Database::open((*platform.data / "quillmark.sqlite3").string());
        EXPECT_TRUE(db);
        // A missing row reads as -1.
        return db->query_int("SELECT version FROM data_version WHERE id = 1").value().value_or(-1);
    }
    // The symbols of the stored trades, in row order.
    std::vector<std::string> symbols() {
        std::vector<std::pair<std::int64_t, std::string>> rows;
        for (const Json& trade : Json::parse(send("read_trades", "{}").text))
            rows.emplace_back(trade.at("rowIndex").get<std::int64_t>(), trade.at("symbol").get<std::string>());
        // Pairs compare by their first member, so this orders the trades by row index whatever
        // order read_trades lists them in.
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> names;
        for (auto& row : rows) names.push_back(row.second);
        return names;
    }
};

using Names = std::vector<std::string>;

TEST(TradeDeletion, rows_and_ranges_read_in_the_journal_in_place_delete_its_stored_trades) {
    struct Case {
        const char* name;
        std::string args;  // with READ for the version the rows were read at
        const char* answer;
        Names left;
    };
    // Rows A to E sit in that order. In the first case FIRST to SECOND takes A and B and FOURTH
    // takes D, so three go and C and E stay. Repeats count once: the five overlapping ranges cover
    // only A to D, hence 4. Six ranges are refused though they would merge into one, so the limit
    // applies to ranges as sent; single rows do not count towards it, since five ranges with two
    // rowIndices pass.
    const Case cases[] = {
        {"a range and a row", R"("rows":[[FIRST,SECOND]],"rowIndices":[FOURTH])", R"({"success":true,"deleted":3})", {"C", "E"}},
        {"ranges naming no stored trade, and repeats", R"("rows":[[-5,1],[SECOND,SECOND],[SECOND,SECOND]])", R"({"success":true,"deleted":1})",
         {"A", "C", "D", "E"}},
        {"the widest range", R"("rows":[[-9223372036854775808,9223372036854775807]])", R"({"success":true,"deleted":5})", {}},
        {"five ranges in five trades, overlapping and repeated",
         R"("rows":[[FIRST,FOURTH],[SECOND,SECOND],[FIRST,SECOND],[FIRST,FOURTH],[FOURTH,FOURTH]],"rowIndices":[SECOND,SECOND])",
         R"({"success":true,"deleted":4})", {"E"}},
        {"more ranges than trades",
         R"("rows":[[FIRST,FIRST],[FIRST,FIRST],[FIRST,FIRST],[FIRST,FIRST],[FIRST,FIRST],[FIRST,FIRST]])",
         "Nothing was deleted: the request names 6 ranges of rows, more than the 5 trades in the journal.",
         {"A", "B", "C", "D", "E"}},
        {"nothing chosen", R"("rows":[],"rowIndices":[])", "Select at least one trade", {"A", "B", "C", "D", "E"}},
        {"no rows given", "", "Select at least one trade", {"A", "B", "C", "D", "E"}},
    };
    for (const Case& c : cases) {
        // A journal for each case, because a deletion that succeeds would change the rows the next
        // case counts on.
        Journal j;
        std::vector<std::int64_t> row;
        for (const char* symbol : {"A", "B", "C", "D", "E"}) row.push_back(j.add(symbol));
        // The version is read after the last add, as a page that has just loaded these rows would
        // hold it. The comma is left out for empty args, which keeps the body valid JSON.
        std::string body = "{" + c.args + (c.args.empty() ? "" : ",") + R"("dataVersion":)" + std::to_string(j.version()) + "}";
        // Replaces every occurrence of a mark, since a case may name the same row several times.
        // The search ends because the digits put in never contain a mark.
        for (auto [mark, at] : {std::pair{"FIRST", 0}, {"SECOND", 1}, {"FOURTH", 3}})
            for (std::size_t p; (p = body.find(mark)) != std::string::npos;) body.replace(p, std::string(mark).size(), std::to_string(row[at]));
        EXPECT_EQ(j.send("delete_trades", body).text, c.answer) << c.name;
        EXPECT_EQ(j.symbols(), c.left) << c.name;
    }
}

// However the page or another client spells a choice, its rows are listed once, in a few ranges.
TEST(TradeDeletion, rows_and_ranges_merge_into_the_fewest_ranges_before_any_row_is_listed) {
    constexpr std::int64_t LOWEST = std::numeric_limits<std::int64_t>::min(), HIGHEST = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        std::vector<RowRange> ranges;
        std::vector<std::int64_t> rows;
        std::vector<std::pair<std::int64_t, std::int64_t>> merged;
    };
    // In the second case 5-12 and 10-20 overlap and 14-15 lies inside, giving 5-20. Ranges also
    // join when one starts right after the other ends: 1-4 and 5-9 become 1-9, while 11 stays
    // apart because row 10 is not chosen. A single row acts as a range of one, so 4 and 10
    // lengthen 5-9 to 4-10. The whole span reaches HIGHEST, where adding one to find the next row
    // would overflow.
    const Case cases[] = {
        {"one range repeated", std::vector<RowRange>(10000, RowRange{2, 3001}), {}, {{2, 3001}}},
        {"overlapping and nested", {{10, 20}, {5, 12}, {14, 15}, {30, 40}}, {}, {{5, 20}, {30, 40}}},
        {"touching ranges join, a gap keeps them apart", {{1, 4}, {5, 9}, {11, 12}}, {}, {{1, 9}, {11, 12}}},
        {"rows inside, beside and apart from a range", {{5, 9}}, {7, 10, 4, 20, 20}, {{4, 10}, {20, 20}}},
        {"rows alone, repeated and unordered", {}, {8, 3, 3, 4}, {{3, 4}, {8, 8}}},
        {"a range backwards names nothing", {{9, 5}}, {1}, {{1, 1}}},
        {"the whole span", {{LOWEST, 0}, {1, HIGHEST}, {HIGHEST, HIGHEST}}, {HIGHEST}, {{LOWEST, HIGHEST}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::int64_t, std::int64_t>> merged;
        // Copied into plain pairs, which EXPECT_EQ can compare and print.
        for (const RowRange& range : merged_row_ranges(TradeDeletion{c.rows, c.ranges, 0})) merged.emplace_back(range.from, range.to);
        EXPECT_EQ(merged, c.merged) << c.name;
    }
}

TEST(TradeDeletion, rows_read_before_the_journal_was_replaced_delete_nothing) {
    Journal j;
    for (const char* symbol : {"A", "B", "C"}) j.add(symbol);
    const std::int64_t before_reset = j.version();
    // Rows 2 to 4 are those of the three trades, as the last case shows by deleting three. The
    // version and closing brace are added per case.
    const std::string old_rows = R"({"rows":[[2,4]],"dataVersion":)";
    ASSERT_TRUE(j.send("reset_workspace", "{}").ok);
    // The fresh journal hands out the same row indexes again.
    for (const char* symbol : {"X", "Y", "Z"}) j.add(symbol);
    const std::int64_t now = j.version();
    struct Case {
        const char* name;
        std::int64_t read_at;
        const char* answer;
        Names left;
    };
    // The cases share one journal, so their order matters: the refused ones must leave X, Y and Z
    // for the last, which deletes them. A version ahead of the stored one is refused just as an
    // older one is.
    const Case cases[] = {
        {"read before the reset", before_reset, DELETION_READ_ELSEWHERE, {"X", "Y", "Z"}},
        {"read at the very start", 0, DELETION_READ_ELSEWHERE, {"X", "Y", "Z"}},
        {"a version not reached yet", now + 1000, DELETION_READ_ELSEWHERE, {"X", "Y", "Z"}},
        {"read since", now, R"({"success":true,"deleted":3})", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(j.send("delete_trades", old_rows + std::to_string(c.read_at) + "}").text, c.answer) << c.name;
        EXPECT_EQ(j.symbols(), c.left) << c.name;
    }
}

// A choice need not carry the newest version. Adding C, deleting B and saving a setting all come
// after read_at, yet A is still deleted with it; only replacing the journal, as in the test above,
// makes a choice stale.
TEST(TradeDeletion, later_writes_to_the_same_journal_leave_a_choice_standing) {
    Journal j;
    const std::int64_t a = j.add("A"), b = j.add("B");
    const std::int64_t read_at = j.version();
    j.add("C");
    ASSERT_TRUE(j.send("delete_trades", Json{{"rowIndices", {b}}, {"dataVersion", read_at}}.dump()).ok);
    ASSERT_TRUE(j.send("save_user_setting", R"({"key":"theme","value":"dark"})").ok);
    // The inner braces make a one-row range, so rows is sent as [[a,a]].
    EXPECT_EQ(j.send("delete_trades", Json{{"rows", {{a, a}}}, {"dataVersion", read_at}}.dump()).text, R"({"success":true,"deleted":1})");
    EXPECT_EQ(j.symbols(), Names{"C"});
}

}  // namespace
}  // namespace quillmark::desktop
