// The round-trip formats: rows to trades, partial closes, tickets, totals and skipped rows.
#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quillmark/brokers.h"
#include "statement_cases.h"

namespace quillmark {
namespace {

// ---- Tradovate ----

const std::string TRADOVATE_HEADER = "symbol,qty,buyFillId,sellFillId,buyPrice,sellPrice,pnl,boughtTimestamp,soldTimestamp";

// The first two pairs are long and overlap in time, so they merge. The third was sold before it
// was bought, which makes it a short and a trade of its own.
TEST(Tradovate, pairs_of_one_position_become_one_trade) {
    ParsedStatement parsed = parse_with("tradovate", TRADOVATE_HEADER + "\n"
        "MESZ4,1,100,200,6000,6002,10.0625,01/02/2025 09:30:00,01/02/2025 09:35:00\n"
        "MESZ4,1,101,201,6001,6005,0.0625,01/02/2025 09:32:00,01/02/2025 09:40:00\n"
        "MESZ4,-2,300,301,6010,6008,-20,01/02/2025 10:05:00,01/02/2025 10:00:00\n");
    const auto& trades = trades_of(parsed);
    ASSERT_EQ(trades.size(), 2u);
    const Trade& first = trades[0];
    EXPECT_EQ(first.qty, 2);
    // Prices are averaged by quantity: (6000 + 6001) / 2 = 6000.5 for the entry and (6002 + 6005)
    // / 2 = 6003.5 for the exit.
    EXPECT_EQ(first.entry, 6000.5);
    EXPECT_EQ(first.exit, 6003.5);
    // Rounding comes after adding: 10.0625 + 0.0625 = 10.125 gives 10.13, whereas rounding each
    // pair first would give 10.06 + 0.06 = 10.12.
    EXPECT_EQ(first.gross_pnl, 10.13);
    EXPECT_EQ(first.entry_time, "2025-01-02 09:30:00");
    EXPECT_EQ(first.date, "2025-01-02 09:30:00");
    // The trade runs from the earliest opening to the latest close of its pairs.
    EXPECT_EQ(first.exit_time, "2025-01-02 09:40:00");
    EXPECT_EQ(first.symbol, "MES");
    EXPECT_EQ(first.symbol_raw, "MESZ4");
    EXPECT_EQ(first.side, "Long");
    EXPECT_EQ(first.currency, "USD");
    // The ticket joins the opening fill id of the first pair to the closing fill id of the last; a
    // file with just the first pair would give 100:200 instead.
    EXPECT_EQ(first.ticket, "tradovate:100:201");
    EXPECT_EQ(first.pnl_source, "tradovate-gross");
    // The export's P&L is taken as gross, and the net stays unknown rather than being set equal to
    // it.
    EXPECT_EQ(first.net_pnl, std::nullopt);
    // Each pair is kept with its unrounded P&L and its ids as text. The dumped string is compared,
    // so the order of the keys and the .0 on whole numbers count as well.
    EXPECT_EQ(first.fills.dump(),
              R"([{"buyFillId":"100","sellFillId":"200","qty":1.0,"entry":6000.0,"exit":6002.0,"pnl":10.0625,)"
              R"("opened":"2025-01-02 09:30:00","closed":"2025-01-02 09:35:00"},)"
              R"({"buyFillId":"101","sellFillId":"201","qty":1.0,"entry":6001.0,"exit":6005.0,"pnl":0.0625,)"
              R"("opened":"2025-01-02 09:32:00","closed":"2025-01-02 09:40:00"}])");
    const Trade& short_trade = trades[1];
    EXPECT_EQ(short_trade.side, "Short");
    // The minus sign of the file's -2 is dropped; the direction comes from the times, not from the
    // quantity.
    EXPECT_EQ(short_trade.qty, 2);
    // For a short the sale is the entry, so the two price columns change places, and the ticket
    // below puts the sell id 301 first.
    EXPECT_EQ(short_trade.entry, 6008);
    EXPECT_EQ(short_trade.exit, 6010);
    EXPECT_EQ(short_trade.entry_time, "2025-01-02 10:00:00");
    EXPECT_EQ(short_trade.gross_pnl, -20);
    EXPECT_EQ(short_trade.ticket, "tradovate:301:300");
    EXPECT_EQ(parsed.zone, StatementZone{});
}

TEST(Tradovate, direction_and_grouping) {
    // Fill ids settle what the clock cannot. With equal times the side with the lower id opened
    // the trade. When a pair opens at the very moment the previous one closed, its opening id is
    // held against the closing id 200: an id of 200 starts a new trade, 150 joins the old one.
    struct Case {
        const char* name;
        std::string rows;
        std::vector<std::string> sides;  // one per trade
        std::vector<double> quantities;
    };
    const Case cases[] = {
        {"equal times, lower buy id is long", "ES,1,100,101,1,2,1,01/02/2025 09:30:00,01/02/2025 09:30:00\n", {"Long"}, {1}},
        {"equal times, higher buy id is short", "ES,1,101,100,1,2,1,01/02/2025 09:30:00,01/02/2025 09:30:00\n", {"Short"}, {1}},
        {"equal times, unreadable buy id counts as 0", "ES,1,x,100,1,2,1,01/02/2025 09:30:00,01/02/2025 09:30:00\n", {"Long"}, {1}},
        {"opening at the close with a higher id starts anew",
         "ES,1,100,200,1,2,1,01/02/2025 09:30:00,01/02/2025 09:35:00\n"
         "ES,1,200,300,1,2,1,01/02/2025 09:35:00,01/02/2025 09:40:00\n",
         {"Long", "Long"}, {1, 1}},
        {"opening at the close with a lower id joins",
         "ES,1,100,200,1,2,1,01/02/2025 09:30:00,01/02/2025 09:35:00\n"
         "ES,1,150,300,1,2,1,01/02/2025 09:35:00,01/02/2025 09:40:00\n",
         {"Long"}, {2}},
        {"long and short never share",
         "ES,1,100,200,1,2,1,01/02/2025 09:30:00,01/02/2025 09:35:00\n"
         "ES,1,201,101,1,2,1,01/02/2025 09:33:00,01/02/2025 09:31:00\n",
         {"Long", "Short"}, {1, 1}},
        {"symbol case separates positions",
         "MESZ4,1,100,200,1,2,1,01/02/2025 09:30:00,01/02/2025 09:35:00\n"
         "mesz4,1,101,201,1,2,1,01/02/2025 09:31:00,01/02/2025 09:36:00\n",
         {"Long", "Long"}, {1, 1}},
    };
    for (const auto& c : cases) {
        ParsedStatement parsed = parse_with("tradovate", TRADOVATE_HEADER + "\n" + c.rows);
        std::vector<std::string> sides;
        std::vector<double> quantities;
        for (const Trade& t : trades_of(parsed)) {
            sides.push_back(t.side);
            // A trade without a quantity shows up as -1 and fails the comparison with its case
            // name, instead of throwing here.
            quantities.push_back(t.qty.value_or(-1));
        }
        EXPECT_EQ(sides, c.sides) << c.name;
        EXPECT_EQ(quantities, c.quantities) << c.name;
    }
}

TEST(Tradovate, rows_passed_over_and_unreadable_ids) {
    // Row 3 lacks both symbol and P&L and must report the numbers, so the numeric check runs
    // first. The last row still becomes a trade despite its bad fill id.
    ParsedStatement parsed = parse_with("tradovate", TRADOVATE_HEADER + "\n"
        "ES,1,1,2,1,2,,01/02/2025 09:30:00,01/02/2025 09:31:00\n"
        ",1,1,2,1,2,,01/02/2025 09:30:00,01/02/2025 09:31:00\n"
        "ES,1,1,2,1,2,5,01/02/2025,01/02/2025 09:31:00\n"
        ",1,1,2,1,2,5,01/02/2025 09:30:00,01/02/2025 09:31:00\n"
        "ES,1,abc,2,1,2,-10.125,01/02/2025 09:30:00,01/02/2025 09:31:00\n");
    EXPECT_EQ(parsed.skipped, (std::vector<SkippedRow>{
                                  {"Row 2", "quantity, prices or P&L could not be read"},
                                  {"Row 3", "quantity, prices or P&L could not be read"},
                                  {"Row 4", "symbol or time missing"},
                                  {"Row 5", "symbol or time missing"},
                              }));
    ASSERT_EQ(trades_of(parsed).size(), 1u);
    const Trade& trade = trades_of(parsed)[0];
    EXPECT_EQ(trade.ticket, "");  // an unreadable fill id gives no ticket
    // Halves round away from zero: -10.125 becomes -10.13, not -10.12.
    EXPECT_EQ(trade.gross_pnl, -10.13);
    // The pair keeps the id as the file writes it, although it did not read as a number.
    EXPECT_EQ(trade.fills[0]["buyFillId"], "abc");
}

TEST(Tradovate, zero_quantities_leave_no_average_prices) {
    ParsedStatement parsed = parse_with("tradovate", TRADOVATE_HEADER + "\nES,0,1,2,1,2,0,01/02/2025 09:30:00,01/02/2025 09:31:00\n");
    const Trade& trade = trades_of(parsed).at(0);
    // A zero quantity is not skipped here, unlike in the fill readers. The average divides by a
    // total of 0, so the price is set but holds NaN; testing whether the optional has a value does
    // not rule that out.
    EXPECT_TRUE(std::isnan(*trade.entry));
    EXPECT_TRUE(std::isnan(*trade.exit));
}

// ---- TopstepX ----

const std::string TOPSTEPX_HEADER = "Id,ContractName,EnteredAt,ExitedAt,EntryPrice,ExitPrice,Fees,PnL,Size,Type,TradeDay";

TEST(TopstepX, times_with_offsets_become_utc) {
    struct Case {
        const char* text;
        std::optional<std::string> utc;
    };
    // The offset is subtracted, so 14:30:05 at -05:00 is 19:30:05 in UTC, and the result may roll
    // over the day or the year in either direction. Outer blanks are fine. A missing offset, an
    // ISO layout or an offset of 24 hours gives nullopt instead of an assumed time.
    const Case cases[] = {
        {"01/15/2025 14:30:05 -05:00", "2025-01-15 19:30:05"},
        {"01/15/2025 22:00:00 -05:00", "2025-01-16 03:00:00"},
        {"01/01/2025 00:30:00 +02:00", "2024-12-31 22:30:00"},
        {" 01/15/2025 14:30:05 +05:30 ", "2025-01-15 09:00:05"},
        {"01/15/2025 14:30:05", std::nullopt},
        {"2025-01-15T14:30:05Z", std::nullopt},
        {"01/15/2025 14:30:05 +24:00", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(topstepx_time_to_utc(c.text), c.utc) << c.text;
}

TEST(TopstepX, rows_become_trades) {
    ParsedStatement parsed = parse_with("topstepx", TOPSTEPX_HEADER + "\n"
        "12345,MESH5,01/15/2025 14:30:05 -05:00,01/15/2025 14:35:00 -05:00,6000.25,6002.5,-1.24,22.5,-2, long ,2025-01-15\n"
        ",/MNQZ4,01/15/2025 14:30:05 -05:00,01/15/2025 14:35:00 -05:00,20000,19990,,-40,2,SHORT,2025-01-15\n");
    const auto& trades = trades_of(parsed);
    ASSERT_EQ(trades.size(), 2u);
    // Size -2 and fees -1.24 are stored without their signs. The side comes from the Type column,
    // trimmed and in any case.
    EXPECT_EQ(trades[0].qty, 2);
    EXPECT_EQ(trades[0].entry, 6000.25);
    EXPECT_EQ(trades[0].exit, 6002.5);
    EXPECT_EQ(trades[0].gross_pnl, 22.5);
    EXPECT_EQ(trades[0].commission, 1.24);
    // The date is the moment of entry in UTC, which the TradeDay column, a bare day, could not
    // supply.
    EXPECT_EQ(trades[0].date, "2025-01-15 19:30:05");
    EXPECT_EQ(trades[0].entry_time, "2025-01-15 19:30:05");
    EXPECT_EQ(trades[0].exit_time, "2025-01-15 19:35:00");
    EXPECT_EQ(trades[0].symbol, "MES");
    EXPECT_EQ(trades[0].symbol_raw, "MESH5");
    EXPECT_EQ(trades[0].side, "Long");
    EXPECT_EQ(trades[0].ticket, "topstepx:12345");
    EXPECT_EQ(trades[0].pnl_source, "broker-gross");
    EXPECT_TRUE(trades[0].fills.is_null());
    EXPECT_EQ(trades[1].side, "Short");
    // An empty fee counts as 0 here, whereas an empty NinjaTrader commission stays unknown.
    EXPECT_EQ(trades[1].commission, 0);
    EXPECT_EQ(trades[1].ticket, "");  // no id, no ticket
    // The times were already moved to UTC by their own offsets, so the zone is fixed and they must
    // not be shifted again.
    EXPECT_EQ(parsed.zone, (StatementZone{StatementZone::Kind::Fixed, "UTC"}));
}

TEST(TopstepX, rows_passed_over_with_their_reason) {
    const std::string t = "01/15/2025 14:30:05 -05:00";
    // The second row has neither a valid direction nor a P&L and reports the direction, which
    // fixes the order of those checks. An empty contract is no reason to skip, though the
    // Tradovate reader refuses a row without a symbol.
    expect_row_outcomes<Trade>("topstepx", TOPSTEPX_HEADER, {
        {"buy is no direction", "1,ES," + t + "," + t + ",1,2,0,5,1,Buy,", "No long or short"},
        {"direction before numbers", "1,ES," + t + "," + t + ",1,2,0,,1,Sell,", "No long or short"},
        {"time without offset", "1,ES,01/15/2025 14:30:05," + t + ",1,2,0,5,1,Long,", "Entry or exit time could not be read"},
        {"unreadable pnl", "1,ES," + t + "," + t + ",1,2,0,,1,Long,", "Size, prices or P&L could not be read"},
        {"empty contract is kept", "1,," + t + "," + t + ",1,2,0,5,1,Long,", ""},
    });
}

// ---- cTrader ----

const std::string CTRADER_HEADER =
    "ID,Symbol,Opening Direction,Closing Direction,Opening time (UTC+2),Closing time (UTC+2),Entry Price,"
    "Closing Price,Closing Quantity,Swap,Commission,Gross EUR,Net eur";

TEST(CTrader, partial_closes_add_up_and_times_move_to_utc) {
    // Dates are day first, so 02/01/2025 is 2 January. The two rows with id 77 are partial closes
    // of one position, and the fraction of a second on the first must not keep them apart.
    ParsedStatement parsed = parse_with("ctrader", CTRADER_HEADER + "\n"
        "77,EURUSD_SB,Buy,Sell,02/01/2025 09:30:15.123,02/01/2025 10:00:00,1.1000,1.1010,1,-0.5,-0.70,10,8.80\n"
        "77,EURUSD_SB,Buy,Sell,02/01/2025 09:30:15,02/01/2025 11:00:00,1.1000,1.1030,3,,-2.10,90,87.9\n"
        "78,EURUSD_SB,Buy,Sell,02/01/2025 09:30:15,02/01/2025 11:00:00,1.1001,1.1030,3,,,,1\n"
        ",xauusd_sb,SELL,Buy,01/01/2025 01:00:00,01/01/2025 01:30:00,2000,1990,1,-1.25,,,10\n"
        ",,,,Totals,,,,,,,,107.70\n");
    const auto& trades = trades_of(parsed);
    ASSERT_EQ(trades.size(), 3u);
    const Trade& merged = trades[0];
    EXPECT_EQ(merged.qty, 4);
    // Weighted by size: (1 times 1.1010 + 3 times 1.1030) / 4 = 1.1025.
    EXPECT_EQ(merged.exit, 1.1025);
    // The header says UTC+2, so two hours come off 09:30:15 and the milliseconds are dropped.
    EXPECT_EQ(merged.entry_time, "2025-01-02 07:30:15");
    EXPECT_EQ(merged.date, "2025-01-02 07:30:15");
    EXPECT_EQ(merged.exit_time, "2025-01-02 09:00:00");
    EXPECT_EQ(merged.net_pnl, 96.7);
    EXPECT_EQ(merged.gross_pnl, 100);
    // Commissions lose their sign before adding, 0.70 + 2.10 = 2.80, while the swap keeps its own.
    // The second row's empty swap cell adds nothing to -0.5.
    EXPECT_EQ(merged.commission, 2.8);
    EXPECT_EQ(merged.swap, -0.5);
    EXPECT_EQ(merged.symbol, "EURUSD");
    EXPECT_EQ(merged.symbol_raw, "EURUSD_SB");
    // No cell holds the currency; it comes from the header of an amount column and is stored in
    // capitals.
    EXPECT_EQ(merged.currency, "EUR");
    EXPECT_EQ(merged.ticket, "ctrader:77");
    EXPECT_EQ(merged.pnl_source, "broker-net");
    EXPECT_EQ(trades[1].ticket, "ctrader:78");
    // Empty gross and commission cells stay unknown instead of being worked out from the net.
    EXPECT_EQ(trades[1].gross_pnl, std::nullopt);
    EXPECT_EQ(trades[1].commission, std::nullopt);
    EXPECT_EQ(trades[2].side, "Short");
    // The _SB ending is removed when in capitals; this lower-case name stays as it is.
    EXPECT_EQ(trades[2].symbol, "xauusd_sb");
    EXPECT_EQ(trades[2].swap, -1.25);
    // Taking two hours off 01:00 on 1 January crosses into the previous year.
    EXPECT_EQ(trades[2].entry_time, "2024-12-31 23:00:00");
    EXPECT_EQ(trades[2].ticket, "");  // no position id, no ticket
    // The Totals line is neither a trade nor a skipped row: its net cell becomes the broker's
    // total, which here agrees with the trades, 96.7 + 1 + 10 = 107.7.
    EXPECT_EQ(parsed.broker_total, 107.7);
    EXPECT_TRUE(parsed.skipped.empty());
    EXPECT_EQ(parsed.zone, (StatementZone{StatementZone::Kind::Fixed, "UTC"}));
}

TEST(CTrader, time_header_offsets) {
    struct Case {
        const char* header;
        const char* time;
    };
    // The offset is subtracted, so UTC-3:30 moves 09:30:15 on to 13:00:15 and utc+10 moves it back
    // to the evening before. UTC+25 is out of range and counts as no offset. The last header holds
    // the minus sign U+2212; its literal is split so that the digit 1 does not become part of the
    // hex escape.
    const Case cases[] = {
        {"Opening time", "2025-01-02 09:30:15"},
        {"Opening time (UTC)", "2025-01-02 09:30:15"},
        {"Opening time (UTC-3:30)", "2025-01-02 13:00:15"},
        {"Opening time (utc+10)", "2025-01-01 23:30:15"},
        {"Opening time (UTC+25)", "2025-01-02 09:30:15"},
        {"Opening time (UTC\xE2\x88\x92" "1)", "2025-01-02 10:30:15"},
    };
    for (const auto& c : cases) {
        ParsedStatement parsed = parse_with("ctrader",
            std::string("Symbol,Opening Direction,") + c.header + ",Closing time,Entry Price,Closing Price,Closing Quantity,Net USD\n"
            "EURUSD,Buy,02/01/2025 09:30:15,02/01/2025 10:00:00,1,1,1,1\n");
        ASSERT_EQ(trades_of(parsed).size(), 1u) << c.header;
        EXPECT_EQ(trades_of(parsed)[0].entry_time, c.time) << c.header;
        // The closing header names no offset, so its time stays put: each column is moved by its
        // own header.
        EXPECT_EQ(trades_of(parsed)[0].exit_time, "2025-01-02 10:00:00") << c.header;
    }
}

TEST(CTrader, rows_passed_over_with_their_reason) {
    const std::string header = "Symbol,Opening Direction,Opening time,Closing time,Entry Price,Closing Price,Closing Quantity,Net USD";
    // Seconds are required here, while the Match-Trader reader accepts times without them. The
    // header has no ID column, which is no reason to skip a row.
    expect_row_outcomes<Trade>("ctrader", header, {
        {"clean", "EURUSD,Buy,02/01/2025 09:30:15,02/01/2025 10:00:00,1,1,1,1", ""},
        {"long is no direction", "EURUSD,Long,02/01/2025 09:30:15,02/01/2025 10:00:00,1,1,1,1", "No opening direction"},
        {"no seconds", "EURUSD,Buy,02/01/2025 09:30,02/01/2025 10:00:00,1,1,1,1", "Opening or closing time could not be read"},
        {"iso layout", "EURUSD,Buy,2025-01-02 09:30:15,02/01/2025 10:00:00,1,1,1,1", "Opening or closing time could not be read"},
        {"no net", "EURUSD,Buy,02/01/2025 09:30:15,02/01/2025 10:00:00,1,1,1,", "Quantity, prices or net P&L could not be read"},
    });
    // A missing net column gives the same reason as an empty net cell.
    ParsedStatement no_net = parse_with("ctrader", "Symbol,Opening Direction,Opening time,Closing time,Entry Price,Closing Price,Closing Quantity\n"
                                                   "EURUSD,Buy,02/01/2025 09:30:15,02/01/2025 10:00:00,1,1,1\n");
    EXPECT_EQ(no_net.skipped, (std::vector<SkippedRow>{{"Row 2", "Quantity, prices or net P&L could not be read"}}));
    ParsedStatement empty = parse_with("ctrader", CTRADER_HEADER + "\n");
    EXPECT_TRUE(trades_of(empty).empty());
    // Without a Totals line the total is unset, which is not the same as a total of 0.
    EXPECT_EQ(empty.broker_total, std::nullopt);
}

// ---- Match-Trader ----

const std::string MATCHTRADER_HEADER = "ID,Symbol,Open time,Volume,Side,Close time,Open price,Close Price,Swap,Commission,Profit";

TEST(MatchTrader, partial_closes_of_one_position_add_up) {
    ParsedStatement parsed = parse_with("matchtrader", MATCHTRADER_HEADER + "\n"
        "1001,EURUSD,03/14/2025 09:30:05,0.5,buy,03/14/2025 10:00,1.1000,1.2000,-1.00,-3.50,95.50\n"
        "1001,EURUSD,03/14/2025 09:30:05,1.5,BUY,03/14/2025 11:00:00,1.1000,1.2040,0.5,1,10.005\n"
        "1002,EURUSD,03/14/2025 09:30:05,0.5,buy,03/14/2025 10:00,1.1000,1.2000,,,5\n"
        ",EURUSD,03/14/2025 09:30:05,0.5,Sell,03/14/2025 10:00,1.1000,1.2000,,,5\n"
        ",EURUSD,03/14/2025 09:30:05,0.5,Sell,03/14/2025 10:00,1.1000,1.2000,,,5\n");
    const auto& trades = trades_of(parsed);
    ASSERT_EQ(trades.size(), 4u);
    const Trade& merged = trades[0];
    EXPECT_EQ(merged.qty, 2);
    // Weighted by size: (0.5 times 1.2000 + 1.5 times 1.2040) / 2 = 1.203.
    EXPECT_EQ(merged.exit, 1.203);
    EXPECT_EQ(merged.entry, 1.1);
    EXPECT_EQ(merged.entry_time, "2025-03-14 09:30:05");
    EXPECT_EQ(merged.exit_time, "2025-03-14 11:00:00");
    // The sum is 95.50 + 10.005 = 105.505, rounded to cents after adding.
    EXPECT_EQ(merged.net_pnl, 105.51);
    // Each commission loses its sign before adding, 3.50 + 1 = 4.5; adding them as signed would
    // give -2.5.
    EXPECT_EQ(merged.commission, 4.5);
    EXPECT_EQ(merged.swap, -0.5);
    // The gross is worked back from the net by adding the commission and taking off the signed
    // swap: 105.505 + 4.5 + 0.5 = 110.505, which rounds to 110.51.
    EXPECT_EQ(merged.gross_pnl, 110.51);
    EXPECT_EQ(merged.side, "Long");
    EXPECT_EQ(merged.ticket, "matchtrader:1001");
    EXPECT_EQ(merged.pnl_source, "broker-net");
    EXPECT_EQ(merged.symbol_raw, "");
    EXPECT_EQ(merged.currency, "");
    EXPECT_EQ(trades[1].ticket, "matchtrader:1002");
    // Empty cost cells count as 0 here, so the gross equals the profit; the cTrader reader leaves
    // an empty commission unknown.
    EXPECT_EQ(trades[1].commission, 0);
    EXPECT_EQ(trades[1].gross_pnl, 5);
    // Rows without an id stay separate trades without a ticket.
    EXPECT_EQ(trades[2].ticket, "");
    EXPECT_EQ(trades[3].ticket, "");
    EXPECT_EQ(trades[2].qty, 0.5);
    // A time given without seconds stays that way; none are added.
    EXPECT_EQ(trades[2].exit_time, "2025-03-14 10:00");
    EXPECT_EQ(parsed.zone, (StatementZone{StatementZone::Kind::BrokerDefault, "UTC"}));
}

// The profit is the file's own, after commission and swap: a cost cell that does not read leaves it
// the net, names the row, and leaves the costs and the gross unknown rather than 0.
TEST(MatchTrader, an_unreadable_commission_or_swap_is_named_and_left_unknown) {
    // Rows 4 and 5 are partial closes of position 3, one with readable costs and one without, to
    // show what a single bad cell does to the sums.
    ParsedStatement parsed = parse_with("matchtrader", MATCHTRADER_HEADER + "\n"
        "1,EURUSD,03/14/2025 09:30:05,1,Buy,03/14/2025 10:00,1.1,1.2,-1.00,1e13,95.50\n"
        "2,EURUSD,03/14/2025 09:30:05,1,Buy,03/14/2025 10:00,1.1,1.2,5\u00BD,3.50,95.50\n"
        "3,EURUSD,03/14/2025 09:30:05,1,Buy,03/14/2025 10:00,1.1,1.2,-1.00,3.50,95.50\n"
        "3,EURUSD,03/14/2025 09:30:05,1,Buy,03/14/2025 11:00,1.1,1.2,0,N/A,10\n");
    const auto& trades = trades_of(parsed);
    ASSERT_EQ(trades.size(), 3u);
    EXPECT_EQ(trades[0].net_pnl, 95.5);
    EXPECT_EQ(trades[0].commission, std::nullopt);
    // The swap of this row did read and is kept; one unknown cost is enough to leave the gross
    // unknown.
    EXPECT_EQ(trades[0].swap, -1);
    EXPECT_EQ(trades[0].gross_pnl, std::nullopt);
    EXPECT_EQ(trades[1].commission, 3.5);
    EXPECT_EQ(trades[1].swap, std::nullopt);
    EXPECT_EQ(trades[1].gross_pnl, std::nullopt);
    EXPECT_EQ(trades[2].net_pnl, 105.5);  // a partial close whose commission is unknown leaves the sum unknown
    EXPECT_EQ(trades[2].commission, std::nullopt);
    // Both swaps read, -1.00 and 0, so their sum is known although that of the commissions is not.
    EXPECT_EQ(trades[2].swap, -1);
    EXPECT_EQ(trades[2].gross_pnl, std::nullopt);
    const std::string kept = "could not be read; the profit is kept as the net P&L and the costs are left unknown";
    // Warnings go by file row, not by trade: position 3 is named through row 5 alone, since row 4
    // read in full.
    EXPECT_EQ(parsed.warnings, (std::vector<std::string>{"Row 2: the commission " + kept, "Row 3: the swap " + kept,
                                                         "Row 5: the commission " + kept}));
}

TEST(MatchTrader, only_rows_of_one_symbol_and_side_merge) {
    // The four rows share id 7, so the id alone does not merge them. The first and last agree in
    // symbol and side and join even though other rows lie between them, and the trade keeps the
    // place of its first row.
    ParsedStatement parsed = parse_with("matchtrader", MATCHTRADER_HEADER + "\n"
        "7,EURUSD,03/14/2025 09:30:05,1,Buy,03/14/2025 10:00:00,1.1,1.2,,,1\n"
        "7,GBPUSD,03/14/2025 09:30:05,1,Buy,03/14/2025 10:00:00,1.1,1.2,,,1\n"
        "7,EURUSD,03/14/2025 09:30:05,1,Sell,03/14/2025 10:00:00,1.1,1.2,,,1\n"
        "7,EURUSD,03/14/2025 09:30:05,1,Buy,03/14/2025 10:00:00,1.1,1.2,,,1\n");
    const auto& trades = trades_of(parsed);
    ASSERT_EQ(trades.size(), 3u);
    EXPECT_EQ(trades[0].qty, 2);
}

TEST(MatchTrader, rows_passed_over_with_their_reason) {
    // The row named "profit before times" has neither a profit nor readable times and must report
    // the profit, which fixes the order of those checks.
    expect_row_outcomes<Trade>("matchtrader", MATCHTRADER_HEADER, {
        {"sell", "1,EURUSD,03/14/2025 09:30,1,Sell,03/14/2025 09:31,1,1,,,1", ""},
        {"long is no side", "1,EURUSD,03/14/2025 09:30,1,Long,03/14/2025 09:31,1,1,,,1", "No buy or sell"},
        {"profit before times", "1,EURUSD,x,1,Buy,y,1,1,,,", "Volume, prices or profit could not be read"},
        {"date only", "1,EURUSD,03/14/2025 09:30,1,Buy,03/14/2025,1,1,,,1", "Open or close time could not be read"},
    });
    // Sizes 1 and -1 cancel to 0, so the average exit divides by zero. The exit is set but not
    // finite, and code using it cannot take a set value for a usable price.
    ParsedStatement zero = parse_with("matchtrader", MATCHTRADER_HEADER + "\n"
        "1,EURUSD,03/14/2025 09:30,1,Buy,03/14/2025 09:31,1,1,,,1\n"
        "1,EURUSD,03/14/2025 09:30,-1,Buy,03/14/2025 09:31,1,1,,,1\n");
    EXPECT_FALSE(std::isfinite(*trades_of(zero).at(0).exit));
}

// Partial closes of one position add their sizes exactly and average the exit by size from the exact
// sums, kept to ten decimals as every reader keeps a size and a price: the figures a trader works out.
TEST(PartialCloses, sizes_and_exits_add_up_as_written_in_both_formats) {
    struct Case {
        const char* closes[2][2];  // size and closing price of each partial close
        double qty, exit;
    };
    // The results are compared exactly, and 0.1 + 0.2 added as doubles would miss 0.3. In the
    // sixth case (1 times 1 + 2 times 2) / 3 is kept as 1.6666666667. In the seventh the size
    // 0.00000000003 rounds to 0.0 at ten decimals, yet the exit is still 1.5 because it is
    // averaged before that rounding.
    const Case cases[] = {
        {{{"0.1", "1.20000"}, {"0.2", "1.20000"}}, 0.3, 1.2},
        {{{"0.1", "1.20000"}, {"0.7", "1.20000"}}, 0.8, 1.2},
        {{{"0.1", "1.1"}, {"0.2", "1.4"}}, 0.3, 1.3},
        {{{"1", "1.1010"}, {"3", "1.1030"}}, 4, 1.1025},
        {{{"0.5", "1.2000"}, {"1.5", "1.2040"}}, 2, 1.203},
        {{{"1", "1"}, {"2", "2"}}, 3, 1.6666666667},
        {{{"0.00000000001", "1.5"}, {"0.00000000002", "1.5"}}, 0.0, 1.5},
        {{{"0.0000000001", "1.5"}, {"0.0000000002", "1.5"}}, 0.0000000003, 1.5},
        {{{"4503599627370.4", "2"}, {"4503599627370.6", "2"}}, 9007199254741, 2},
    };
    for (const auto& c : cases) {
        // cTrader puts the closing price before the quantity and Match-Trader the size before the
        // price, so the arguments change places between the two calls below.
        const std::string ctrader_row = "7,EURUSD,Buy,Sell,02/01/2025 09:30:15,02/01/2025 10:00:00,1.1000,{},{},,,,1\n";
        const std::string matchtrader_row = "7,EURUSD,03/14/2025 09:30:05,{},buy,03/14/2025 10:00,1.1000,{},0,0,1\n";
        // fmt::runtime is needed because the row templates are std::string values, which fmt
        // cannot check at compile time.
        const ParsedStatement parsed[] = {
            parse_with("ctrader", CTRADER_HEADER + "\n" + fmt::format(fmt::runtime(ctrader_row), c.closes[0][1], c.closes[0][0]) +
                                      fmt::format(fmt::runtime(ctrader_row), c.closes[1][1], c.closes[1][0])),
            parse_with("matchtrader", MATCHTRADER_HEADER + "\n" +
                                          fmt::format(fmt::runtime(matchtrader_row), c.closes[0][0], c.closes[0][1]) +
                                          fmt::format(fmt::runtime(matchtrader_row), c.closes[1][0], c.closes[1][1])),
        };
        for (const ParsedStatement& statement : parsed) {
            SCOPED_TRACE(fmt::format("{} at {} and {} at {}", c.closes[0][0], c.closes[0][1], c.closes[1][0], c.closes[1][1]));
            // A failure leaves the test here, before a first trade is taken from a list that may
            // be empty.
            ASSERT_EQ(trades_of(statement).size(), 1u);
            const Trade& trade = trades_of(statement)[0];
            EXPECT_EQ(trade.qty, c.qty);
            EXPECT_EQ(trade.exit, c.exit);
            // Each close brings a net of 1, so 2 shows that both rows went into the trade.
            EXPECT_EQ(trade.net_pnl, 2);
        }
    }
}

}  // namespace
}  // namespace quillmark
