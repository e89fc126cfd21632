/*
 * Checks how trade tables in broker HTML reports become CSV text. Small helpers build the markup,
 * and one reader turns a reply or an error into a single string, so a test compares whole output
 * with one EXPECT_EQ. The first two tests fix the relabelled columns of two report layouts, the
 * third a long page with two competing sections, and the last a table of small pages with one rule
 * apiece. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "quillmark/sources.h"

using namespace quillmark;

namespace {

// Cell text goes in unescaped, so a test can pass entities or tags through a cell and have them
// parsed as markup.
std::string row(std::initializer_list<std::string> cells, const char* tag = "td") {
    std::string out = "<tr>";
    for (const auto& c : cells) out += std::string("<") + tag + ">" + c + "</" + tag + ">";
    return out + "</tr>";
}

// A section heading is a row with one cell. The colspan stays at 13 whatever the width of the
// table below it, and the heading text must not appear in the expected CSV.
std::string title(const std::string& text) { return "<tr><td colspan=\"13\">" + text + "</td></tr>"; }

// Expected both for pages that hold no usable table and for a page refused because of its nesting,
// so a match does not tell which of the two happened.
const char* NO_TABLE =
    "No table of trades was found in this HTML file. Save the report from the platform again, or export it as CSV.";

// Folds success and failure into one string, which lets the case table list CSV and error text in
// the same column.
std::string read(const std::string& html) {
    auto reply = read_html_statement(html);
    return reply ? reply->csv_text : reply.error().display();
}

}  // namespace

// Deals has two data rows and Positions one, yet Positions must win, so row count alone does not
// decide. Time and Price each occur twice in the header: the first of each becomes the open value
// and the second the close value, which keeps the CSV column names distinct.
TEST(HtmlStatement, metatrader5_positions_table_wins_and_is_relabelled) {
    const std::string mt5 =
        "<html><body><table>" + title("Positions") +
        row({"Time", "Position", "Symbol", "Type", "Volume", "Price", "S / L", "T / P", "Time", "Price",
             "Commission", "Swap", "Profit"}, "th") +
        row({"2024.01.02 10:00:00", "1001", "EURUSD", "buy", "0.1", "1.1", "", "", "2024.01.02 11:00:00", "1.2",
             "0", "0", "10"}) +
        title("Orders") +
        row({"Open Time", "Order", "Symbol", "Type", "Volume", "Price", "S / L", "T / P", "Time", "State", "Comment"}) +
        title("Deals") + row({"Time", "Deal", "Symbol", "Type", "Direction", "Volume", "Price", "Order", "Commission",
                              "Swap", "Profit", "Balance", "Comment"}) +
        row({"2024.01.02 10:00:00", "1", "EURUSD", "buy", "in", "0.1", "1.1", "5", "0", "0", "0", "0", ""}) +
        row({"2024.01.02 11:00:00", "2", "EURUSD", "sell", "out", "0.1", "1.2", "6", "0", "0", "10", "10", ""}) +
        "</table></body></html>";
    // The two empty stop and target cells must survive as empty fields, seen as three commas in a
    // row after 1.1. Dropping them would shift the close time and everything after it to the left.
    EXPECT_EQ(read(mt5),
              "Open Time,Ticket,Symbol,Type,Volume,Open Price,S / L,T / P,Close Time,Close Price,Commission,Swap,"
              "Gross P&L\n2024.01.02 10:00:00,1001,EURUSD,buy,0.1,1.1,,,2024.01.02 11:00:00,1.2,0,0,10\n");
}

// This layout already names its two times and its ticket, so just the repeated Price and the
// Profit column get new names.
TEST(HtmlStatement, metatrader4_closed_transactions_relabel_prices_and_profit) {
    const std::string mt4 = "<table>" + title("Closed Transactions:") +
                            row({"Ticket", "Open Time", "Type", "Size", "Item", "Price", "S / L", "T / P",
                                 "Close Time", "Price", "Commission", "Taxes", "Swap", "Profit"}) +
                            row({"123", "2024.01.02 10:00:00", "buy", "1", "eurusd", "1.1", "0", "0",
                                 "2024.01.02 11:00:00", "1.2", "0", "0", "0", "10"}) +
                            "</table>";
    EXPECT_EQ(read(mt4),
              "Ticket,Open Time,Type,Size,Item,Open Price,S / L,T / P,Close Time,Close Price,Commission,Taxes,Swap,"
              "Gross P&L\n123,2024.01.02 10:00:00,buy,1,eurusd,1.1,0,0,2024.01.02 11:00:00,1.2,0,0,0,10\n");
}

TEST(HtmlStatement, a_long_report_keeps_every_row_and_its_sections) {
    std::string html = "<html><body><table>" + title("Positions") + row({"Time", "Position", "Symbol", "Volume", "Price", "Profit"});
    std::string expected = "Open Time,Ticket,Symbol,Volume,Open Price,Gross P&L\n";
    // The minute runs from 10 to 59 and so needs no zero padding. Row 0 has the price 0.5 and the
    // profit -0, which must come out exactly as written, as text and not as a reformatted number.
    for (int i = 0; i < 6000; ++i) {
        const std::string time = "2024.01.02 10:" + std::to_string(10 + i % 50) + ":00";
        // The row tag is upper case, has a line break before its attribute and is never closed.
        // Its seven cells include one hidden by an unquoted class; without that one, six remain to
        // match the six header columns.
        html += "<TR\n class=\"r\"><td>" + time + "</td><td>" + std::to_string(i) + "</td><td>ES</td><td>1</td><td>" +
                std::to_string(i) + ".5</td><td class=hidden>x</td><td>-" + std::to_string(i) + "</td>\n";
        expected += time + "," + std::to_string(i) + ",ES,1," + std::to_string(i) + ".5,-" + std::to_string(i) + "\n";
    }
    // A second section with more rows, 9000 against 6000, that must neither win nor leak into the
    // Positions rows.
    html += title("Deals") + row({"Time", "Deal", "Symbol", "Volume", "Price", "Profit", "Balance", "Comment"});
    for (int i = 0; i < 9000; ++i) html += row({"2024.01.02 10:00:00", "1", "ES", "1", "2", "3", "4", "x"});
    html += "</table></body></html>";
    // Stops the test if the page has shrunk to 786,432 bytes or less, since the comparison below
    // would then no longer cover a long report.
    ASSERT_GT(html.size(), 3u * 256 * 1024);
    EXPECT_EQ(read(html), expected);
}

TEST(HtmlStatement, rows_cells_and_tables_follow_the_page) {
    // Built from plain td cells, so a header has to be recognised by its words and not by th tags.
    const std::string header = row({"Date", "Symbol", "Qty", "Price"});
    // Rows without a date are skipped, as with ticket 12345678, while 12345679 stays because its
    // second cell is a date-time. The TOTALS row stays without a date; the Subtotal row does not.
    // A row with fewer cells ends the table: after the three-cell CL row, the complete GC row is
    // lost as well.
    const struct {
        const char* name;
        // Entities are decoded once, so &amp;lt; ends as the text &lt; and not as a bare bracket.
        // Runs of white space, Unicode spaces included, shrink to one plain space and vanish at
        // the ends of a cell.
        std::string html;
        // Between tables of equal score, two rows beat one, and at one row each the later table
        // wins. A heading row is what lets the second table start; a header of equal width without
        // one is skipped, and its CL row joins the first table.
        std::string expected;
    } cases[] = {
        {"no rows at all", "<p>Report</p>", NO_TABLE},
        {"header without data rows", "<table>" + header + "</table>", NO_TABLE},
        {"hidden cell drops out, so the row no longer fits",
         "<table>" + header + row({"2024-01-02 10:00", "ES", "1", "10"}) +
             "<tr><td>2024-01-03 10:00</td><td class=\"hidden\">x</td><td>NQ</td><td>1</td><td>2</td></tr></table>",
         "Date,Symbol,Qty,Price\n2024-01-02 10:00,ES,1,10\n2024-01-03 10:00,NQ,1,2\n"},
        {"entities and white space",
         "<table>" + header + row({"2024-01-02 10:00", "A &amp;lt; B", "1&nbsp;000", "  a \n  b "}) + "</table>",
         "Date,Symbol,Qty,Price\n2024-01-02 10:00,A &lt; B,1 000,a b\n"},
        {"every kind of white space splits words",
         "<table>" + header +
             row({"2024-01-02 10:00", "\u2003E\u00A0S\u3000", "\t1\u2028", "a\u202F\u205F b\u2009" + std::string(5000, ' ')}) +
             "</table>",
         "Date,Symbol,Qty,Price\n2024-01-02 10:00,E S,1,a b\n"},
        {"ticket number is not a date, a date-time later in the row is",
         "<table>" + header + row({"12345678", "ES", "1", "10"}) + row({"12345679", "2024-01-02 10:00:00", "1", "2"}) +
             "</table>",
         "Date,Symbol,Qty,Price\n12345679,2024-01-02 10:00:00,1,2\n"},
        {"totals row stays",
         "<table>" + header + row({"2024-01-02 10:00", "ES", "1", "10"}) + row({"TOTALS", "", "1", "10"}) + "</table>",
         "Date,Symbol,Qty,Price\n2024-01-02 10:00,ES,1,10\nTOTALS,,1,10\n"},
        {"sub-heading inside a table is skipped, a shorter row ends it",
         "<table>" + header + row({"2024-01-02 10:00", "ES", "1", "10"}) + row({"Subtotal", "", "", ""}) +
             row({"2024-01-03 10:00", "NQ", "2", "20"}) + row({"2024-01-04 10:00", "CL", "3"}) +
             row({"2024-01-05 10:00", "GC", "4", "40"}) + "</table>",
         "Date,Symbol,Qty,Price\n2024-01-02 10:00,ES,1,10\n2024-01-03 10:00,NQ,2,20\n"},
        {"equal scores: more rows wins",
         "<table>" + header + row({"2024-01-02 10:00", "ES", "1", "10"}) + row({"2024-01-03 10:00", "NQ", "2", "20"}) +
             title("Other") + row({"Time", "Ticker", "Volume", "Note"}) + row({"2024-01-04 10:00", "CL", "3", "x"}) +
             "</table>",
         "Date,Symbol,Qty,Price\n2024-01-02 10:00,ES,1,10\n2024-01-03 10:00,NQ,2,20\n"},
        {"equal scores and rows: the later table",
         "<table>" + header + row({"2024-01-02 10:00", "ES", "1", "10"}) + "</table><table>" + title("Other") +
             row({"Time", "Ticker", "Volume", "Note"}) + row({"2024-01-04 10:00", "CL", "3", "x"}) + "</table>",
         "Time,Ticker,Volume,Note\n2024-01-04 10:00,CL,3,x\n"},
        {"a header of the same width inside a table is passed over like any other row",
         "<table>" + header + row({"2024-01-02 10:00", "ES", "1", "10"}) + row({"Time", "Ticker", "Volume", "Note"}) +
             row({"2024-01-04 10:00", "CL", "3", "x"}) + "</table>",
         "Date,Symbol,Qty,Price\n2024-01-02 10:00,ES,1,10\n2024-01-04 10:00,CL,3,x\n"},
        {"unclosed formatting tags in every cell do not pile up",
         [] {
             std::string html = "<table>" + row({"Date", "Symbol", "Qty"});
             // Leaves font, b and i open in each of the 600 rows, 1800 tags in total. If they
             // nested across rows, the depth would grow with the length of the report.
             for (int i = 0; i < 600; ++i) html += "<tr><td><font size=1><b>2024-01-02 10:00<td><i>ES<td>1";
             return html + "</table>";
         }(),
         [] {
             std::string csv = "Date,Symbol,Qty\n";
             for (int i = 0; i < 600; ++i) csv += "2024-01-02 10:00,ES,1\n";
             return csv;
         }()},
        {"a page nested thousands deep is refused before parsing",
         "<table>" + row({"Date", "Symbol", "Qty"}) + "<tr><td>2024-01-02 10:00</td><td>ES</td><td>" +
             [] {
                 std::string deep;
                 // The row is otherwise complete and dated, so the 100,000 open divs are the one
                 // reason for the refusal.
                 for (int i = 0; i < 100000; ++i) deep += "<div>";
                 return deep;
             }() + "1</td></tr></table>",
         NO_TABLE},
        {"tags inside a script neither nest nor show",
         [] {
             std::string script = "<SCRIPT>var s = '";
             // Inside a script these divs are plain text and must not count as nesting. The script
             // tags mix upper and lower case, so finding the end of the script cannot depend on
             // case.
             for (int i = 0; i < 1000; ++i) script += "<div>";
             return script + "';</Script>";
         }() + "<table>" + header + row({"2024-01-02 10:00", "ES<script>x</script>", "1", "10"}) + "</table>",
         "Date,Symbol,Qty,Price\n2024-01-02 10:00,ES,1,10\n"},
        {"upper-case tags and a cell with a comma",
         "<TABLE><TR><TH>Date</TH><TH>Symbol</TH><TH>Qty</TH></TR><TR><TD>01/02/2024 10:00</TD><TD>E,S</TD><TD>1</TD></TR></TABLE>",
         "Date,Symbol,Qty\n01/02/2024 10:00,\"E,S\",1\n"},
    };
    // EXPECT keeps the loop going after a mismatch, and the name tells which page failed.
    for (const auto& c : cases) EXPECT_EQ(read(c.html), c.expected) << c.name;
}
