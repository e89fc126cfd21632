/*
 * Tests how a broker statement is recognised by its column names and then read. Header lists are
 * scored against single formats, the detector picks a winner and flags close calls, and the lookup
 * finds a format by id or name. Three shared header lists with known scores are extended or cut
 * down by with and without, so a case shows just what changes the score. The last test skips
 * detection and sends one table of mixed cells through every parser.
 */
#include <gtest/gtest.h>

#include "quillmark/brokers.h"

namespace quillmark {
namespace {

using Headers = std::vector<std::string>;

// The seven names that alone give 0.7; the seven further names in the complete case bring it to 1.
const Headers TRADINGVIEW_REQUIRED{"Symbol", "Side", "Qty", "Fill Price", "Status", "Placing Time", "Closing Time"};
// These eight names need company: two extra columns still score 0, and the third lifts the score
// to 0.9.
const Headers MT5{"Open Time", "Ticket", "Symbol", "Type", "Volume", "Open Price", "Close Time", "Close Price"};
// Ten names worth 0.9 together. One may be missing at a cost, two may not.
const Headers TOPSTEPX{"Id", "ContractName", "EnteredAt", "ExitedAt", "EntryPrice", "ExitPrice", "Fees", "PnL", "Size", "Type"};

// Takes the base by value, so the shared constants stay unchanged.
Headers with(Headers base, std::initializer_list<const char*> more) {
    for (const char* h : more) base.emplace_back(h);
    return base;
}

// Removes a name by its exact spelling, case included. A name that is not in the list leaves it as
// it was, so a typo here would quietly test the full list.
Headers without(Headers base, std::string_view name) {
    std::erase(base, std::string(name));
    return base;
}

// The id must be one the lookup knows, because the result is used at once.
float score_of(std::string_view id, const Headers& headers) { return find_statement_format(id)->score(headers); }

// Pins each format's scoring rule from both sides: the fewest columns that still count, and the
// nearest list that falls to 0.
TEST(FormatScores, follow_each_formats_rule) {
    struct Case {
        const char* name;
        const char* format;
        Headers headers;
        // Sums are written as float expressions, so they are worked out in single precision.
        float expected;
    };
    // NinjaTrader adds 0.3 in proportion to seven optional names: four of them give 0.7 + 0.3 *
    // 4/7, about 0.871. TopstepX multiplies 0.9 by the share found, so nine of ten give 0.81, and
    // TradeDay lifts that to 0.9. For IBKR three extras give 0.6 + 3/9, about 0.933; four would
    // pass 1 by the same sum, and 1 is expected. The cTrader net column needs "Net" in this case
    // and exactly three bytes after it, as in "Net USD".
    const Case cases[] = {
        {"tradovate, any case and spaces", "tradovate",
         {"  Symbol", "QTY", "BUYFILLID", "sellFillId", "buyPrice", "sellPrice", "pnl", "boughtTimestamp", "soldTimestamp", "x"}, 1.0f},
        {"tradovate missing one", "tradovate",
         {"symbol", "qty", "buyFillId", "sellFillId", "buyPrice", "sellPrice", "pnl", "boughtTimestamp"}, 0.0f},
        {"tradovate orders", "tradovate-orders",
         {"Order ID", "B/S", "Contract", "Status", "Avg Fill Price", "Filled Qty", "Fill Time", "Timestamp", "Type", "Limit Price", "Stop Price"}, 1.0f},
        {"tradovate orders without order id", "tradovate-orders",
         {"B/S", "Contract", "Status", "Avg Fill Price", "Filled Qty", "Fill Time", "Timestamp", "Type", "Limit Price", "Stop Price"}, 0.0f},
        {"tradovate orders without limit price", "tradovate-orders",
         {"orderId", "B/S", "Contract", "Status", "Avg Fill Price", "Filled Qty", "Fill Time", "Timestamp", "Type", "Stop Price"}, 0.0f},
        {"mt5 with two extras", "mt5", with(MT5, {"S / L", "Swap"}), 0.0f},
        {"mt5 with three extras", "mt5", with(MT5, {"S / L", "T / P", "Swap"}), 0.9f},
        {"ninjatrader main names", "ninjatrader", {"Instrument", "Action", "Quantity", "Price", "Time", "E/X"}, 0.7f},
        {"ninjatrader all names", "ninjatrader",
         {"Instrument", "Action", "Quantity", "Price", "Time", "E/X", "ID", "Position", "Order ID", "Commission", "Rate", "Account", "Connection"}, 1.0f},
        {"ninjatrader four extras", "ninjatrader",
         {"Instrument", "Action", "Quantity", "Price", "Time", "E/X", "ID", "Position", "Order ID", "Commission"}, 0.7f + 0.3f * (4.0f / 7.0f)},
        {"ninjatrader without E/X", "ninjatrader", {"Instrument", "Action", "Quantity", "Price", "Time"}, 0.0f},
        {"topstepx ten names", "topstepx", TOPSTEPX, 0.9f},
        {"topstepx with trade day", "topstepx", with(TOPSTEPX, {"TradeDay"}), 1.0f},
        {"topstepx nine names", "topstepx", without(TOPSTEPX, "Fees"), 0.9f * 0.9f},
        {"topstepx nine names and trade day", "topstepx", with(without(TOPSTEPX, "Fees"), {"TradeDay"}), 0.9f},
        {"topstepx eight names", "topstepx", without(without(TOPSTEPX, "Fees"), "Size"), 0.0f},
        {"rithmic complete", "rithmic",
         {"Account", "Status", "Buy/Sell", "Qty To Fill", "Symbol", "Avg Fill Price", "Order Number", "Qty Filled", "Update Time (EDT)", "Commission Fill Rate"}, 1.0f},
        {"rithmic without fill rate", "rithmic",
         {"Account", "Status", "Buy/Sell", "Qty To Fill", "Symbol", "Avg Fill Price", "Order Number", "Qty Filled", "Update Time"}, 0.9f},
        {"rithmic without update time", "rithmic",
         {"Account", "Status", "Buy/Sell", "Qty To Fill", "Symbol", "Avg Fill Price", "Order Number", "Qty Filled", "Commission Fill Rate"}, 0.0f},
        {"rithmic without qty to fill", "rithmic",
         {"Account", "Status", "Buy/Sell", "Symbol", "Avg Fill Price", "Order Number", "Qty Filled", "Update Time (EDT)"}, 0.0f},
        {"tradingview required names", "tradingview", TRADINGVIEW_REQUIRED, 0.7f},
        {"tradingview all names", "tradingview",
         with(TRADINGVIEW_REQUIRED, {"Type", "Limit Price", "Stop Price", "Commission", "Order ID", "Leverage", "Margin"}), 1.0f},
        {"tradingview qty in capitals", "tradingview",
         {"Symbol", "Side", " QTY ", "Fill Price", "Status", "Placing Time", "Closing Time"}, 0.7f},
        {"ibkr three extras", "ibkr",
         {"Symbol", "Buy/Sell", "Quantity", "Price", "Date/Time", "TradeID", "IBExecID", "Conid"}, 0.6f + 3.0f / 9.0f},
        {"ibkr two extras", "ibkr", {"Symbol", "Buy/Sell", "Quantity", "Price", "Date/Time", "TradeID", "Conid"}, 0.0f},
        {"ibkr four extras", "ibkr",
         {"Symbol", "Buy/Sell", "Quantity", "Price", "Date/Time", "TradeID", "IBExecID", "Conid", "Code"}, 1.0f},
        {"ctrader complete", "ctrader",
         {"ID", "Symbol", "Opening Direction", "Closing Direction", "Opening time (UTC+2)", "Closing time (UTC+2)", "Entry Price", "Closing Price", "Closing Quantity", "Net USD"}, 1.0f},
        {"ctrader without net", "ctrader",
         {"Symbol", "Opening Direction", "Closing Direction", "Opening time (UTC+2)", "Closing time (UTC+2)", "Entry Price", "Closing Price", "Closing Quantity"}, 0.0f},
        {"ctrader net not three bytes", "ctrader",
         {"Symbol", "Opening Direction", "Closing Direction", "Opening time (UTC+2)", "Closing time (UTC+2)", "Entry Price", "Closing Price", "Closing Quantity", "Net US Dollar"}, 0.0f},
        {"ctrader NET in capitals", "ctrader",
         {"Symbol", "Opening Direction", "Closing Direction", "Opening time (UTC+2)", "Closing time (UTC+2)", "Entry Price", "Closing Price", "Closing Quantity", "NET USD"}, 0.0f},
        {"ctrader one time column", "ctrader",
         {"Symbol", "Opening Direction", "Closing Direction", "Opening time (UTC+2)", "Entry Price", "Closing Price", "Closing Quantity", "Net USD"}, 0.0f},
        {"matchtrader eleven names", "matchtrader",
         {"ID", "Symbol", "Open time", "Volume", "Side", "Close time", "Open price", "close price", "Swap", "Commission", "Profit"}, 0.85f},
        {"matchtrader complete", "matchtrader",
         {"ID", "Symbol", "Open time", "Volume", "Side", "Close time", "Open price", "Close Price", "Swap", "Commission", "Profit", "Stop loss", "Take profit", "Reason"}, 1.0f},
        {"matchtrader missing profit", "matchtrader",
         {"ID", "Symbol", "Open time", "Volume", "Side", "Close time", "Open price", "Close Price", "Swap", "Commission"}, 0.0f},
    };
    // Compares with a tolerance of a few units in the last place, since the same sum may round
    // differently when its steps are taken in another order.
    for (const auto& c : cases) EXPECT_FLOAT_EQ(score_of(c.format, c.headers), c.expected) << c.name;
}

// Detection scores the headers against the formats and keeps the best. A second format that comes
// close sets the ambiguous flag but does not change the winner.
TEST(FormatDetection, picks_the_best_score_and_flags_close_seconds) {
    // With no headers nothing scores, and the result is an empty match rather than the first
    // format with a score of 0.
    EXPECT_EQ(detect_statement_format(StatementTable{}).parser, nullptr);
    EXPECT_EQ(detect_statement_format(StatementTable{}).score, 0.0f);
    EXPECT_FALSE(detect_statement_format(StatementTable{}).ambiguous);

    // The required names alone are enough to be picked, so 0.7 is a sufficient score when no other
    // format comes near.
    FormatMatch tv = detect_statement_format(StatementTable{TRADINGVIEW_REQUIRED, {}});
    ASSERT_NE(tv.parser, nullptr);
    EXPECT_EQ(tv.parser->id(), "tradingview");
    EXPECT_FLOAT_EQ(tv.score, 0.7f);
    EXPECT_FALSE(tv.ambiguous);

    // Tradovate and TradingView both complete: the earlier in the list wins, ambiguously.
    Headers both = {"symbol", "qty", "buyFillId", "sellFillId", "buyPrice", "sellPrice", "pnl", "boughtTimestamp",
                    "soldTimestamp", "Side", "Fill Price", "Status", "Placing Time", "Closing Time", "Type",
                    "Limit Price", "Stop Price", "Commission", "Order ID", "Leverage", "Margin"};
    // Case is ignored, so "symbol" and "qty" count for both formats and each reaches 1. The winner
    // then depends on list order alone, which the lookup test below pins.
    FormatMatch tie = detect_statement_format(StatementTable{both, {}});
    EXPECT_EQ(tie.parser->id(), "tradovate");
    EXPECT_TRUE(tie.ambiguous);

    // 1 against 0.9 is not ambiguous in single precision; 0.9 against 0.81 is.
    Headers one_and_nine = with(MT5, {"S / L", "T / P", "Swap", "symbol", "qty", "buyFillId", "sellFillId", "buyPrice",
                                      "sellPrice", "pnl", "boughtTimestamp", "soldTimestamp"});
    // In single precision 1 - 0.9 is about 0.10000002, just above 0.1f. In double precision it
    // would be just below 0.1, so changing the type of the scores could turn this match ambiguous.
    FormatMatch clear = detect_statement_format(StatementTable{one_and_nine, {}});
    EXPECT_EQ(clear.parser->id(), "tradovate");
    EXPECT_FALSE(clear.ambiguous);
    // TopstepX finds nine of its ten names, since "Type" is already among the MT5 columns and only
    // "Fees" is absent. That gives 0.81, which is 0.09 below the 0.9 of MT5.
    Headers nine_and_eightyone = with(MT5, {"S / L", "T / P", "Swap", "Id", "ContractName", "EnteredAt", "ExitedAt",
                                            "EntryPrice", "ExitPrice", "PnL", "Size"});
    FormatMatch close = detect_statement_format(StatementTable{nine_and_eightyone, {}});
    EXPECT_EQ(close.parser->id(), "mt5");
    EXPECT_TRUE(close.ambiguous);
}

TEST(FormatDetection, reads_headers_through_the_csv_reader) {
    // A byte-order mark and blanks around names do not hide a header.
    StatementTable table = statement_table_from_csv(
        "\xEF\xBB\xBF" "Symbol ,Side,Qty,Fill Price,Status,Placing Time,Closing Time\n");
    // The text has a header line and no data rows, so the match rests on names alone. A mark left
    // on the first name would hide "Symbol", one of the seven required.
    FormatMatch match = detect_statement_format(table);
    ASSERT_NE(match.parser, nullptr);
    EXPECT_EQ(match.parser->id(), "tradingview");
}

// Finds a format by its id or its display name as a whole. Blanks are not trimmed, so " tradovate"
// finds nothing, unlike header names, where surrounding blanks are ignored.
TEST(FormatLookup, by_id_or_name_ignoring_ascii_case) {
    struct Case {
        const char* text;
        const char* id;  // nullptr: none
    };
    const Case cases[] = {{"TRADINGVIEW", "tradingview"}, {"tradingview", "tradingview"}, {"Match-Trader", "matchtrader"},
                          {" tradovate", nullptr},        {"rithmic r | trader pro", "rithmic"}, {"mt5", "mt5"},
                          {"Interactive Brokers", "ibkr"}, {"", nullptr}};
    for (const auto& c : cases) {
        const StatementParser* parser = find_statement_format(c.text);
        if (!c.id) {
            EXPECT_EQ(parser, nullptr) << c.text;
        } else {
            // Ends the test on a failed lookup, before the parser is used below.
            ASSERT_NE(parser, nullptr) << c.text;
            EXPECT_EQ(parser->id(), c.id) << c.text;
        }
    }
    std::vector<std::string_view> ids;
    for (const StatementParser* parser : statement_formats()) {
        ids.push_back(parser->id());
        EXPECT_FALSE(parser->beta());
    }
    // The order is part of the behaviour, not just a listing: on equal scores the earlier format
    // wins, so moving an entry can change which one is detected.
    EXPECT_EQ(ids, (std::vector<std::string_view>{"tradovate", "tradovate-orders", "mt5", "ninjatrader", "topstepx",
                                                   "rithmic", "tradingview", "ibkr", "ctrader", "matchtrader"}));
    EXPECT_EQ(find_statement_format("tradovate")->notes().size(), 2u);
    EXPECT_TRUE(find_statement_format("mt5")->notes().empty());
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// Every format reads any table without failing: odd cells become skipped rows, never a crash.
TEST(StatementFormats, read_any_table_without_failing) {
    // Mixes cells that read well with ones that should trip a parser: numbers too large for a
    // double or a 64-bit integer, an impossible date and time, bytes that are not valid UTF-8, a
    // lone quote, and "nan" and "inf". Dates come in several layouts, so a row can be partly valid
    // for one format and not for another.
    const std::vector<std::string> pool = {
        "", " ", "Buy", "sell", "B", "S", "Long", "Filled", "Cancelled", "Totals", "1", "-1", "0", "(1,234.5)",
        "1e400", "99999999999999999999999", "01/02/2025 09:30:00", "02/01/2025 09:30:15.5", "2025-01-02 09:30",
        "20250102;093015", "01/15/2025 14:30:05 -05:00", "13/13/2025 25:61:61", "Stop", "Limit", "ESZ4",
        "CME:MNQ1!", "1.23457E+11", "O;C", "\xFF\xFE", "\xE2\x80\x8B", "\"", "Entry", "Exit", "-", "nan", "inf",
    };
    // The column names of all ten formats at once.
    const std::vector<std::string> headers = {"symbol", "qty", "buyFillId", "sellFillId", "buyPrice", "sellPrice", "pnl",
                              "boughtTimestamp", "soldTimestamp", "B/S", "Contract", "Status", "Fill Time",
                              "Timestamp", "Type", "Limit Price", "Stop Price", "Avg Fill Price", "Filled Qty",
                              "Order ID", "Instrument", "Action", "Quantity", "Price", "Time", "E/X", "ID",
                              "Commission", "ContractName", "EnteredAt", "ExitedAt", "EntryPrice", "ExitPrice",
                              "Fees", "Size", "Buy/Sell", "Order Number", "Qty Filled", "price type", "limit price",
                              "Stop/Trigger Price", "Update Time (EDT)", "Create Time", "Side", "Fill Price",
                              "Placing Time", "Closing Time", "Date/Time", "TradeID", "IBExecID", "Code",
                              "Opening Direction", "Opening time (UTC+2)", "Closing time (UTC-3)", "Entry Price",
                              "Closing Price", "Closing Quantity", "Swap", "Net USD", "Gross USD", "Open time",
                              "Close time", "Volume", "Open price", "Close Price", "Profit"};
    // With the columns of all formats in one header, each parser finds columns of its own and gets
    // past the header to the cells.
    StatementTable table{headers, {}};
    // A fixed seed gives the same table on each run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    // A linear congruential generator: the unsigned product wraps around, which is well defined,
    // and the comma operator updates the seed before the result is taken. The result uses the
    // upper bits, 0 to 32767, because the low bits of such a generator repeat after short cycles.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (std::uint64_t r = 0; r < 400; ++r) {
        StatementRow row{r + 2, {}};
        // Widths run from 0 to two more than the number of headers, which covers empty rows, short
        // rows and rows with cells that have no column.
        std::size_t width = next() % (headers.size() + 3);
        for (std::size_t c = 0; c < width; ++c) row.cells.push_back(pool[next() % pool.size()]);
        table.rows.push_back(std::move(row));
    }
    for (const StatementParser* parser : statement_formats()) {
        // Called directly, whatever the format would score on these headers. An exception thrown
        // here would fail the test.
        ParsedStatement parsed = parser->parse(table);
        // The parsed rows are a variant with one row list per kind of statement, so the count has
        // to be taken through a visitor.
        std::size_t kept = std::visit(
            [](const auto& rows) -> std::size_t {
                // monostate stands for no rows at all and has no size(), so the branch must be
                // chosen at compile time for the lambda to build.
                if constexpr (std::is_same_v<std::decay_t<decltype(rows)>, std::monostate>) return 0;
                else return rows.size();
            },
            parsed.rows);
        // An upper bound, not an equality, so a parser may turn several table rows into one
        // result. What it rules out is more kept and skipped rows together than the 400 that went
        // in.
        EXPECT_LE(kept + parsed.skipped.size(), table.rows.size()) << parser->id();
        // Skipped rows name their place as text starting with "Row ", and each format has to keep
        // to that form.
        for (const SkippedRow& skipped : parsed.skipped) EXPECT_TRUE(skipped.row.starts_with("Row ")) << parser->id();
    }
}

}  // namespace
}  // namespace quillmark
