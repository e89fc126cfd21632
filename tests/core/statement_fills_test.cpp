// The execution and order-history formats: rows to fills, skipped rows and their reasons.
#include <gtest/gtest.h>

#include "quillmark/brokers.h"
#include "statement_cases.h"

namespace quillmark {
namespace {

// ---- Tradovate orders ----

const std::string TRADOVATE_ORDERS_HEADER =
    "Order ID,B/S,Contract,Status,Avg Fill Price,Filled Qty,Fill Time,Timestamp,Type,Limit Price,Stop Price";

// Side and status are matched loosely: "Buy" and the single letter S both read, and " FILLED "
// counts despite its blanks and capitals. Four orders give three fills and one skipped row.
TEST(TradovateOrders, filled_orders_become_fills_with_brackets) {
    ParsedStatement parsed = parse_with("tradovate-orders", TRADOVATE_ORDERS_HEADER + "\n"
        "101,Buy,MNQZ4,Filled,20000.25,2,01/06/2025 09:30:05,01/06/2025 09:30:00,Market,,\n"
        "102,Sell,MNQZ4,Canceled,,0,,01/06/2025 09:30:06,Stop,,19990\n"
        "103,Sell,MNQZ4,Filled,20010,2,01/06/2025 09:45:00,01/06/2025 09:30:06,Limit,20010,\n"
        ",S,MNQZ4, FILLED ,20011,1,01/06/2025 10:00:00,01/06/2025 09:59:00,Market,,\n");
    const auto& fills = fills_of(parsed);
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[0].id, "101");
    // The broker's order id serves as the key when there is one; the fourth row shows the
    // fallback.
    EXPECT_EQ(fills[0].key, "101");
    // The time comes from Fill Time, not from Timestamp, which says 09:30:00 for this order.
    EXPECT_EQ(fills[0].time, "2025-01-06 09:30:05");
    EXPECT_EQ(fills[0].symbol, "MNQZ4");
    EXPECT_TRUE(fills[0].buy);
    EXPECT_EQ(fills[0].qty, 2);
    EXPECT_EQ(fills[0].fill_qty, 2);
    EXPECT_EQ(fills[0].price, 20000.25);
    // Row numbers count the header as row 1, so the first order is row 2.
    EXPECT_EQ(fills[0].label, "Row 2");
    EXPECT_EQ(fills[0].stop, 19990);  // the cancelled stop still counts
    // The limit price of order 103, which closed the position, becomes the entry's target. Both
    // bracket orders carry a Timestamp of 09:30:06, one second after the entry filled.
    EXPECT_EQ(fills[0].target, 20010);
    // The closing fill gets no stop of its own; the bracket belongs to the fill that opened the
    // position.
    EXPECT_EQ(fills[1].stop, std::nullopt);
    EXPECT_EQ(fills[2].id, "");
    // Without an order id the key is put together from time, symbol, side letter, quantity and
    // price, so reading the same row again gives the same key.
    EXPECT_EQ(fills[2].key, "2025-01-06 10:00:00|MNQZ4|S|1|20011");
    // The reason quotes the status as the file spells it, here with one l, where the Rithmic rows
    // below say "Cancelled".
    EXPECT_EQ(parsed.skipped, (std::vector<SkippedRow>{{"Row 3", "Order not filled (Canceled)"}}));
    EXPECT_EQ(parsed.zone, StatementZone{});
    EXPECT_TRUE(parsed.warnings.empty());
}

TEST(TradovateOrders, rows_passed_over_with_their_reason) {
    // An empty last string marks a row that must become a fill; otherwise it is the reason
    // expected. The short row lacks everything after the side, and the missing status is reported
    // rather than the missing contract, quantity or time, so the status check has to stay ahead of
    // those.
    expect_row_outcomes<Fill>("tradovate-orders", TRADOVATE_ORDERS_HEADER, {
        {"buy word b", "1,b,ES,Filled,5000,1,01/06/2025 09:30:05,,Market,,", ""},
        {"long is no side", "1,Long,ES,Filled,5000,1,01/06/2025 09:30:05,,Market,,", "No buy or sell"},
        {"bot is no side", "1,Bot,ES,Filled,5000,1,01/06/2025 09:30:05,,Market,,", "No buy or sell"},
        {"empty side", "1,,ES,Filled,5000,1,01/06/2025 09:30:05,,Market,,", "No buy or sell"},
        {"empty status", "1,Buy,ES,,5000,1,01/06/2025 09:30:05,,Market,,", "Order not filled (no status)"},
        {"zero quantity", "1,Buy,ES,Filled,5000,0,01/06/2025 09:30:05,,Market,,", "Filled quantity or price could not be read"},
        {"negative quantity", "1,Buy,ES,Filled,5000,-1,01/06/2025 09:30:05,,Market,,", "Filled quantity or price could not be read"},
        {"empty price", "1,Buy,ES,Filled,,1,01/06/2025 09:30:05,,Market,,", "Filled quantity or price could not be read"},
        {"date only", "1,Buy,ES,Filled,5000,1,01/06/2025,,Market,,", "No symbol or readable time"},
        {"empty contract", "1,Buy,,Filled,5000,1,01/06/2025 09:30:05,,Market,,", "No symbol or readable time"},
        {"short row", "1,Buy", "Order not filled (no status)"},
    });
}

// The label comes from the number stored with the row, not from its position: the table holds a
// single row, numbered 7.
TEST(TradovateOrders, labels_follow_the_table_numbers) {
    StatementTable table = statement_table_from_csv(TRADOVATE_ORDERS_HEADER + "\n");
    // The row stops after Fill Time, seven cells for eleven columns, so the missing trailing cells
    // must read as empty rather than fail.
    table.rows.push_back({7, {"1", "Buy", "ES", "Filled", "5000", "1", "01/06/2025 09:30:05"}});
    auto parsed = find_statement_format("tradovate-orders")->parse(table);
    EXPECT_EQ(fills_of(parsed).at(0).label, "Row 7");
}

// ---- NinjaTrader ----

const std::string NINJA_HEADER = "Instrument,Action,Quantity,Price,Time,ID,E/X,Commission";

// The actions are whole phrases matched in any case, and the times use a twelve-hour clock with
// month, day and hour unpadded.
TEST(NinjaTrader, executions_become_fills) {
    ParsedStatement parsed = parse_with("ninjatrader", NINJA_HEADER + "\n"
        "MES 03-25,Buy,2,\"6,001.25\",1/6/2025 9:30:05 AM,abc1,Entry,-0.62\n"
        "MES 03-25,Sell Short,1,6000,1/6/2025 9:31:00 AM,,EXIT,\n"
        "MES 03-25,BUY TO COVER,1,6000,1/6/2025 9:32:00 AM,abc1,X,1.1\n");
    const auto& fills = fills_of(parsed);
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[0].time, "2025-01-06 09:30:05");
    // The cell is quoted because it contains a thousands comma, which is dropped: 6,001.25 reads
    // as 6001.25.
    EXPECT_EQ(fills[0].price, 6001.25);
    // Costs are stored without their sign, so -0.62 in the file becomes 0.62.
    EXPECT_EQ(fills[0].commission, 0.62);
    EXPECT_EQ(fills[0].direction, "in");
    EXPECT_EQ(fills[1].commission, std::nullopt);
    // E/X is read by whole word in any case: Entry gives in and EXIT gives out, while the bare X
    // of the third row leaves the direction empty.
    EXPECT_EQ(fills[1].direction, "out");
    EXPECT_FALSE(fills[1].buy);
    EXPECT_EQ(fills[1].key, "2025-01-06 09:31:00|MES 03-25|S|1|6000");
    EXPECT_EQ(fills[2].direction, "");
    // Two executions with the same id share a key and both stay in the result, so code that goes
    // by keys must expect repeats.
    EXPECT_EQ(fills[2].key, fills[0].key);
    // Nothing in the sample states a zone, so the result names "local" as a broker default rather
    // than a fixed zone.
    EXPECT_EQ(parsed.zone, (StatementZone{StatementZone::Kind::BrokerDefault, "local"}));
}

// A Commission cell that holds something unreadable is no cost of 0: the fill's commission stays
// unknown and the row is named, with its symbol, for the preview to say where the commission then
// comes from; an empty cell is no commission stated.
TEST(NinjaTrader, an_unreadable_commission_is_named_by_row_and_left_unknown) {
    // 1e13 is a well-formed number but is refused like text, whereas the typographic minus sign
    // U+2212 is accepted and then dropped with the sign.
    ParsedStatement parsed = parse_with("ninjatrader", NINJA_HEADER + "\n"
        "MES 03-25,Buy,1,6000,1/6/2025 9:30:05 AM,a1,Entry,1e13\n"
        "MES 03-25,Sell,1,6001,1/6/2025 9:31:00 AM,a2,Exit,\u22120.62\n"
        "MES 03-25,Buy,1,6000,1/6/2025 9:32:00 AM,a3,Entry,\n"
        "MES 03-25,Sell,1,6001,1/6/2025 9:33:00 AM,a4,Exit,0.62 x 2\n");
    const auto& fills = fills_of(parsed);
    ASSERT_EQ(fills.size(), 4u);
    EXPECT_EQ(fills[0].commission, std::nullopt);
    EXPECT_EQ(fills[1].commission, 0.62);
    // The empty cell looks the same as an unreadable one in the fill; the difference is that row 4
    // appears neither in the warnings nor in unread_costs.
    EXPECT_EQ(fills[2].commission, std::nullopt);
    EXPECT_EQ(fills[3].commission, std::nullopt);
    EXPECT_EQ(parsed.warnings, (std::vector<std::string>{"Row 2: the commission could not be read",
                                                         "Row 5: the commission could not be read"}));
    // The same row numbers as in the warnings, given as data, so a caller need not take them out
    // of the message text.
    EXPECT_EQ(parsed.unread_costs,
              (std::vector<UnreadCost>{{2, "", "MES 03-25", 0}, {5, "", "MES 03-25", 1}}));
}

TEST(NinjaTrader, rows_passed_over_with_their_reason) {
    // Apart from case the action must match a known phrase exactly, so Short, Cover and a doubled
    // blank are refused although Sell Short and BUY TO COVER are accepted. The row named "price
    // before time" fails both checks and must report the price, which fixes their order. A time
    // without seconds is enough, a bare date is not.
    expect_row_outcomes<Fill>("ninjatrader", NINJA_HEADER, {
        {"sell", "ES,Sell,1,5000,01/06/2025 09:30,,,", ""},
        {"short", "ES,Short,1,5000,01/06/2025 09:30,,,", "No buy or sell"},
        {"cover", "ES,Cover,1,5000,01/06/2025 09:30,,,", "No buy or sell"},
        {"two spaces", "ES,buy  to cover,1,5000,01/06/2025 09:30,,,", "No buy or sell"},
        {"zero quantity", "ES,Buy,0,5000,01/06/2025 09:30,,,", "Quantity or price could not be read"},
        {"negative quantity", "ES,Buy,-1,5000,01/06/2025 09:30,,,", "Quantity or price could not be read"},
        {"price before time", "ES,Buy,1,,01/06/2025,,,", "Quantity or price could not be read"},
        {"date only", "ES,Buy,1,5000,01/06/2025,,,", "No symbol or readable time"},
        {"no instrument", ",Buy,1,5000,01/06/2025 09:30,,,", "No symbol or readable time"},
    });
}

// ---- Rithmic ----

const std::string RITHMIC_HEADER =
    "Account,Status,Buy/Sell,Qty To Fill,Symbol,Avg Fill Price,Order Number,Qty Filled,Commission,price type,"
    "limit price,Stop/Trigger Price,Create Time,Update Time (CDT)";

// Qty To Fill is 0 on both filled orders, so taking the quantity from that column instead of Qty
// Filled would turn them away as zero quantities.
TEST(Rithmic, filled_orders_become_fills_with_brackets_and_zone) {
    ParsedStatement parsed = parse_with("rithmic", RITHMIC_HEADER + "\n"
        "A1,Filled,B,0,ESH5,6000,501,1,-2.25,Market,,,01/06/2025 14:02:30,01/06/2025 14:02:33\n"
        "A1,Cancelled,S,1,ESH5,,502,0,,Stop Market,,5990,01/06/2025 14:02:34,01/06/2025 14:10:00\n"
        "A1,Filled,S,0,ESH5,6010,503,1,,Limit,6010,,01/06/2025 14:02:34,01/06/2025 14:20:00\n");
    const auto& fills = fills_of(parsed);
    ASSERT_EQ(fills.size(), 2u);
    // The time is that of Update Time, three seconds after Create Time.
    EXPECT_EQ(fills[0].time, "2025-01-06 14:02:33");
    EXPECT_EQ(fills[0].commission, 2.25);
    EXPECT_EQ(fills[0].key, "501");
    // The stop is the trigger price of the cancelled order and the target the limit of the filled
    // one; both orders were created at 14:02:34, one second after the entry filled.
    EXPECT_EQ(fills[0].stop, 5990);
    EXPECT_EQ(fills[0].target, 6010);
    EXPECT_EQ(parsed.skipped, (std::vector<SkippedRow>{{"Row 3", "Order not filled (Cancelled)"}}));
    // The (CDT) in the column header makes the zone a fixed one instead of the broker default.
    EXPECT_EQ(parsed.zone, (StatementZone{StatementZone::Kind::Fixed, "America/Chicago"}));
}

TEST(Rithmic, zone_from_the_update_time_header) {
    struct Case {
        const char* header;
        StatementZone zone;
    };
    // The zone is read from the header alone, since these tables have no rows. A known
    // abbreviation in brackets, in any case, gives a fixed zone. No abbreviation, an unlisted one
    // such as PST, or no Update Time column at all gives New York as the broker default.
    const Case cases[] = {
        {"Update Time (CDT)", {StatementZone::Kind::Fixed, "America/Chicago"}},
        {"Update Time (ET)", {StatementZone::Kind::Fixed, "America/New_York"}},
        {"Update Time (gmt)", {StatementZone::Kind::Fixed, "UTC"}},
        {"Update Time", {StatementZone::Kind::BrokerDefault, "America/New_York"}},
        {"Update Time (PST)", {StatementZone::Kind::BrokerDefault, "America/New_York"}},
        {"Status", {StatementZone::Kind::BrokerDefault, "America/New_York"}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_with("rithmic", std::string(c.header) + "\n").zone, c.zone) << c.header;
}

TEST(Rithmic, filled_stop_without_trigger_column_uses_its_fill_price) {
    // With no Stop/Trigger Price column, a stop order's own fill price is what is left to tell its
    // level. The filled stop supplies 5995; the cancelled one has no fill price and must not blank
    // that value.
    ParsedStatement parsed = parse_with("rithmic",
        "Status,Buy/Sell,Symbol,Avg Fill Price,Order Number,Qty Filled,price type,Create Time,Update Time\n"
        "Filled,Buy,ESH5,6000,1,1,Market,01/06/2025 14:00:00,01/06/2025 14:00:01\n"
        "Filled,Sell,ESH5,5995,2,1,Stop Market,01/06/2025 14:00:02,01/06/2025 14:05:00\n"
        "Cancelled,Sell,ESH5,,3,0,Stop Market,01/06/2025 14:00:02,01/06/2025 14:05:00\n");
    EXPECT_EQ(fills_of(parsed).at(0).stop, 5995);
}

TEST(Rithmic, rows_passed_over_with_their_reason) {
    // Price type, commission and Create Time are left out of this header, so a fill has to be
    // readable without them.
    const std::string header = "Status,Buy/Sell,Symbol,Avg Fill Price,Order Number,Qty Filled,Update Time";
    // Partially Filled is refused even though its row has a quantity and a price: the status has
    // to be Filled, in any case.
    expect_row_outcomes<Fill>("rithmic", header, {
        {"b is a buy", "Filled,b,ES,5000,1,1,01/06/2025 14:02:33", ""},
        {"partially filled", "Partially Filled,B,ES,5000,1,1,01/06/2025 14:02:33", "Order not filled (Partially Filled)"},
        {"bought", "FILLED,Bought,ES,5000,1,1,01/06/2025 14:02:33", "No buy or sell"},
        {"zero quantity", "Filled,Sell,ES,5000,1,0,01/06/2025 14:02:33", "Filled quantity or price could not be read"},
        {"empty price", "Filled,Sell,ES,,1,1,01/06/2025 14:02:33", "Filled quantity or price could not be read"},
        {"date only", "Filled,Sell,ES,5000,1,1,01/06/2025", "No symbol or readable time"},
    });
    // A missing Status column gives the same reason as an empty status cell.
    ParsedStatement no_status = parse_with("rithmic", "Buy/Sell,Symbol\nB,ES\n");
    EXPECT_EQ(no_status.skipped, (std::vector<SkippedRow>{{"Row 2", "Order not filled (no status)"}}));
}

// ---- TradingView ----

const std::string TRADINGVIEW_HEADER =
    "Symbol,Side,Type,Qty,Limit Price,Stop Price,Fill Price,Status,Commission,Placing Time,Closing Time,Order ID";

TEST(TradingView, filled_orders_become_fills_with_brackets) {
    ParsedStatement parsed = parse_with("tradingview", TRADINGVIEW_HEADER + "\n"
        "CME_MINI:MNQH2025,Buy,Market,1,,,20000,Filled,-1.25,2025-01-06 14:30:00,2025-01-06 14:30:01,7\n"
        "CME_MINI:MNQH2025,Sell,Stop,1,,19980,,Cancelled,,2025-01-06 14:30:02,2025-01-06 14:40:00,8\n"
        "CME_MINI:MNQH2025,Sell,Limit,1,20030,,20030,Filled,,2025-01-06 14:30:02,2025-01-06 14:40:00,\n"
        "CME_MINI:MNQH2025,Sell,Limit,1,20030,,20030,Filled,,2025-01-06 14:30:02,2025-01-06 14:40:00,\n");
    const auto& fills = fills_of(parsed);
    ASSERT_EQ(fills.size(), 3u);
    // The exchange prefix CME_MINI: is cut off, and the composed key below uses the shortened name
    // too.
    EXPECT_EQ(fills[0].symbol, "MNQH2025");
    EXPECT_EQ(fills[0].commission, 1.25);
    EXPECT_EQ(fills[0].stop, 19980);
    EXPECT_EQ(fills[0].target, 20030);
    // Two identical rows without an order id get equal keys, yet both stay as fills, because the
    // reader cannot tell a repeated row from two equal orders.
    EXPECT_EQ(fills[1].key, fills[2].key);
    // The key carries 14:40:00, the closing time, not the placing time 14:30:02.
    EXPECT_EQ(fills[1].key, "2025-01-06 14:40:00|MNQH2025|S|1|20030");
    EXPECT_EQ(parsed.skipped, (std::vector<SkippedRow>{{"Row 3", "Order not filled (Cancelled)"}}));
    EXPECT_EQ(parsed.zone, (StatementZone{StatementZone::Kind::BrokerDefault, "UTC"}));
}

TEST(TradingView, rows_passed_over_with_their_reason) {
    // The cancelled row has a readable quantity, price and time, so its status alone turns it
    // away. Seconds may be missing from the closing time, but a bare date is refused.
    expect_row_outcomes<Fill>("tradingview", TRADINGVIEW_HEADER, {
        {"plain fill", "ES,sell,Market,1,,,5000,filled,,,2025-01-06 14:30,", ""},
        {"cancelled", "ES,Buy,Market,1,,,5000,Cancelled,,,2025-01-06 14:30,", "Order not filled (Cancelled)"},
        {"empty status", "ES,Buy,Market,1,,,5000,,,,2025-01-06 14:30,", "Order not filled (no status)"},
        {"no side", "ES,Long,Market,1,,,5000,Filled,,,2025-01-06 14:30,", "No buy or sell"},
        {"zero quantity", "ES,Buy,Market,0,,,5000,Filled,,,2025-01-06 14:30,", "Quantity or fill price could not be read"},
        {"negative quantity", "ES,Buy,Market,-2,,,5000,Filled,,,2025-01-06 14:30,", "Quantity or fill price could not be read"},
        {"date only", "ES,Buy,Market,1,,,5000,Filled,,,2025-01-05,", "No symbol or readable time"},
        {"no symbol", ",Buy,Market,1,,,5000,Filled,,,2025-01-06 14:30,", "No symbol or readable time"},
    });
    // Each row is skipped under its own number, even though both fail for the same missing column.
    ParsedStatement no_status = parse_with("tradingview", "Symbol,Side\nES,Buy\nES,Sell\n");
    EXPECT_EQ(no_status.skipped.size(), 2u);
    EXPECT_EQ(no_status.skipped[1], (SkippedRow{"Row 3", "Order not filled (no status)"}));
}

// ---- Interactive Brokers ----

const std::string IBKR_HEADER = "Symbol,Buy/Sell,Quantity,Price,Date/Time,TradeID,IBExecID,IBCommission,Code";

TEST(InteractiveBrokers, executions_become_fills) {
    // Three layouts of date and time have to read: with a semicolon, with dashes and a comma, and
    // with a blank between two runs of digits.
    ParsedStatement parsed = parse_with("ibkr", IBKR_HEADER + "\n"
        "ES,BOT,2,4510.25,20250102;093015,T1,E1,-1.05,O;P\n"
        "ES,SLD,-2,4512,\"2025-01-02, 09:45:00\",1.23457E+11,E2,,C;P\n"
        "ES,SLD,-1,4512,20250102 094600,1.23457E+11,2.5E+10,,P\n");
    const auto& fills = fills_of(parsed);
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_TRUE(fills[0].buy);
    EXPECT_EQ(fills[0].qty, 2);
    EXPECT_EQ(fills[0].id, "T1");
    EXPECT_EQ(fills[0].time, "2025-01-02 09:30:15");
    EXPECT_EQ(fills[0].commission, 1.05);
    // Code is a list parted by semicolons: O;P gives in, C;P gives out, and P alone leaves the
    // direction empty.
    EXPECT_EQ(fills[0].direction, "in");
    EXPECT_FALSE(fills[1].buy);
    // The file writes this sale as -2; the side already tells the direction, so the quantity is
    // stored as 2.
    EXPECT_EQ(fills[1].qty, 2);
    // 1.23457E+11 is a rounded number and no use as an id: the next row shows the same text for
    // another execution. The reader falls back to IBExecID, here E2.
    EXPECT_EQ(fills[1].id, "E2");
    EXPECT_EQ(fills[1].direction, "out");
    // Both ids of this row are in exponent form, so neither is used and the key is composed from
    // the fill's own values.
    EXPECT_EQ(fills[2].id, "");
    EXPECT_EQ(fills[2].key, "2025-01-02 09:46:00|ES|S|1|4512");
    EXPECT_EQ(fills[2].direction, "");
    // Two rows have rounded ids, but the warning is given once for the file.
    EXPECT_EQ(parsed.warnings, (std::vector<std::string>{
        "This file was re-saved in Excel. Export it again from IBKR for reliable duplicate detection."}));
    EXPECT_EQ(parsed.zone, (StatementZone{StatementZone::Kind::BrokerDefault, "America/New_York"}));
}

TEST(InteractiveBrokers, rows_passed_over_with_their_reason) {
    // The quantity is read before the side is judged, since its sign can stand in for a missing
    // side. An unreadable quantity is therefore reported as such even without a side, while a
    // readable 0 has no sign to go by and ends as "No buy or sell".
    expect_row_outcomes<Fill>("ibkr", IBKR_HEADER, {
        {"seconds layout", "ES,BUY,1,1,2025-01-02 09:30:15,,,,", ""},
        {"zero quantity with side", "ES,BUY,0,1,2025-01-02 09:30:15,,,,", "Quantity or price could not be read"},
        // A quantity that does not read is no 0: the row says so, with or without a side.
        {"unreadable quantity", "ES,BUY,1e--5,1,2025-01-02 09:30:15,,,,", "Quantity could not be read"},
        {"unreadable quantity without side", "ES,,\u00BD,1,2025-01-02 09:30:15,,,,", "Quantity could not be read"},
        {"quantity past the bound", "ES,SELL,-1e13,1,2025-01-02 09:30:15,,,,", "Quantity could not be read"},
        {"no side and zero quantity", "ES,,0,1,2025-01-02 09:30:15,,,,", "No buy or sell"},
        {"no price", "ES,BUY,1,,2025-01-02 09:30:15,,,,", "Quantity or price could not be read"},
        {"month first time", "ES,BUY,1,1,01/02/2025 09:30:15,,,,", "Time could not be read"},
        {"date only", "ES,BUY,1,1,2025-01-02,,,,", "Time could not be read"},
        {"no symbol", ",BUY,1,1,2025-01-02 09:30:15,,,,", "No symbol"},
    });
    // With no Buy/Sell column the sign decides the side: -3 is a sale of 3, and 3 is a buy.
    ParsedStatement signed_quantities = parse_with("ibkr", "Symbol,Quantity,Price,Date/Time\nES,-3,1,20250102;093015\nES,3,1,20250102;093016\n");
    ASSERT_EQ(fills_of(signed_quantities).size(), 2u);
    EXPECT_FALSE(fills_of(signed_quantities)[0].buy);
    EXPECT_EQ(fills_of(signed_quantities)[0].qty, 3);
    EXPECT_TRUE(fills_of(signed_quantities)[1].buy);
}

TEST(StatementFormats, empty_tables_give_nothing) {
    // An empty table still gives a list of fills, merely an empty one, so fills_of can be called
    // on each of these results.
    for (std::string_view id : {"tradovate-orders", "ninjatrader", "rithmic", "tradingview", "ibkr"}) {
        ParsedStatement parsed = parse_with(id, "");
        EXPECT_TRUE(fills_of(parsed).empty()) << id;
        EXPECT_TRUE(parsed.skipped.empty()) << id;
    }
    // For mt5 the rows stay at monostate even though the table has a data row, so a caller must
    // test what the variant holds before taking fills or trades from it.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(parse_with("mt5", "Open Time,Ticket\n1,2\n").rows));
}

}  // namespace
}  // namespace quillmark
