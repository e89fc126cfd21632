/*
 * Builds small workbooks in memory and checks the CSV text that the reader makes of them. Test
 * rows are strings in which a prefix sets the cell type: n: for a number, d: for a date serial, t:
 * for an ISO date, b: for a boolean and e: for an error; a string without one is text. The
 * fixtures turn the same rows into xlsx, xlsb, xls or ods bytes, so one expected text can be held
 * against several formats. Where a test needs a damaged or unusual file, it edits the archive
 * parts before zipping them. The other tests cover cell text on its own, the choice of sheet and
 * header, and the size limits.
 */
#include <gtest/gtest.h>

#include "quillmark/json.h"
#include "quillmark/sources.h"
#include "quillmark/workbook.h"
#include "workbook_files.h"

using namespace quillmark;
using quillmark::testing::SheetRows;
using quillmark::testing::TestSheet;

namespace {

Cell number(double v) { return Cell{.kind = CellKind::Float, .number = v}; }
// The text "raw" is what cell_to_text falls back on when the number is no calendar date, so seeing
// it in a result proves the fallback was taken.
Cell serial(double v, bool date1904 = false) {
    return Cell{.kind = CellKind::DateTime, .number = v, .date1904 = date1904, .text = "raw"};
}
Cell text_cell(CellKind kind, std::string t) { return Cell{.kind = kind, .text = std::move(t)}; }

// Two title rows stand above the header and a blank row splits the data. The expected CSV starts
// at the header and has neither, so the reader must find the header and drop empty rows.
const SheetRows TRADES = {
    {"Account statement"},
    {"Generated 2024"},
    {"Date", "Symbol", "Side", "Qty", "Price", "Profit"},
    {"d:45293.3958333333", "ES", "Buy", "n:2", "n:4780.25", "n:125.5"},
    {"", "", "", "", "", ""},
    {"d:45294", "NQ", "Sell", "n:1", "n:16800", "e:#DIV/0!"},
};
// The last line ends in a comma because the error cell becomes an empty field and still keeps its
// column.
const char* TRADES_CSV =
    "Date,Symbol,Side,Qty,Price,Profit\n"
    "2024-01-02 09:30:00,ES,Buy,2,4780.25,125.5\n"
    "2024-01-03,NQ,Sell,1,16800,\n";

}  // namespace

// Numbers come out in full without an exponent, and whole ones without a decimal point, so 1e-7
// gives 0.0000001 and 1234.0 gives 1234. Times at midnight lose their time part, and fractions of
// a second are cut. In the 1900 system serial 1 is January 1, but serial 61 is March 1, although
// that is really day 60 (31 + 28 + 1), because the system counts a February 29 that never was.
TEST(CellText, each_kind_becomes_its_text) {
    const struct {
        const char* name;
        Cell cell;
        const char* expected;
    } cases[] = {
        {"integer", Cell{.kind = CellKind::Int, .integer = -42}, "-42"},
        {"whole float", number(1234.0), "1234"},
        {"negative zero", number(-0.0), "0"},
        {"fraction", number(0.1), "0.1"},
        {"fraction 2", number(1234.5), "1234.5"},
        {"big whole number in full", number(1e15), "1000000000000000"},
        {"bigger", number(1.5e20), "150000000000000000000"},
        {"tiny", number(1e-7), "0.0000001"},
        {"text trimmed", text_cell(CellKind::Text, "  ES \t"), "ES"},
        {"true", Cell{.kind = CellKind::Bool, .boolean = true}, "true"},
        {"false", Cell{.kind = CellKind::Bool}, "false"},
        {"date at midnight", serial(45293), "2024-01-02"},
        {"date and time", serial(45293.3958333333), "2024-01-02 09:30:00"},
        {"1900 serial 1", serial(1), "1900-01-01"},
        {"1900 serial 61", serial(61), "1900-03-01"},
        {"1904 serial 0", serial(0, true), "1904-01-01"},
        {"serial out of the calendar", serial(1e12), "raw"},
        {"iso date time", text_cell(CellKind::DateTimeIso, "2024-01-02T09:30:00"), "2024-01-02 09:30:00"},
        {"iso midnight", text_cell(CellKind::DateTimeIso, "2024-01-02T00:00:00"), "2024-01-02"},
        {"iso with fraction", text_cell(CellKind::DateTimeIso, "2024-01-02T09:30:05.250"), "2024-01-02 09:30:05"},
        {"iso date alone unchanged", text_cell(CellKind::DateTimeIso, "2024-01-02"), "2024-01-02"},
        {"duration unchanged", text_cell(CellKind::DurationIso, "PT01H30M00S"), "PT01H30M00S"},
        {"error", text_cell(CellKind::Error, "#DIV/0!"), ""},
        {"empty", Cell{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cell_to_text(c.cell), c.expected) << c.name;
}

// The three formats store cells in quite different ways, so comparing each with the same text
// catches a reader that drifts from the others.
TEST(Workbook, every_format_gives_the_same_table) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> data;
    } cases[] = {
        {"xlsx", quillmark::testing::make_xlsx({{"Trades", TRADES}})},
        {"xlsb", quillmark::testing::make_xlsb({{"Trades", TRADES}})},
        {"xls", quillmark::testing::make_xls({{"Trades", TRADES}})},
    };
    for (const auto& c : cases) {
        auto reply = read_workbook(c.data, std::nullopt);
        ASSERT_TRUE(reply) << c.name << ": " << reply.error().display();
        EXPECT_EQ(reply->kind, "excel") << c.name;
        EXPECT_EQ(reply->csv_text, TRADES_CSV) << c.name;
        EXPECT_EQ(reply->sheet, "Trades") << c.name;
    }
}

// Here dates arrive as ISO text rather than as serials, yet must end up in the same form: a space
// for the T, and no time at midnight. The value 1.0 must come out as 1.
TEST(Workbook, ods_reads_values_dates_and_text) {
    const SheetRows rows = {
        {"Date", "Symbol", "Qty", "Price", "Closed"},
        {"t:2024-01-02T09:30:00", "ES", "n:2", "n:4780.25", "b:1"},
        {"t:2024-01-03T00:00:00", "NQ", "n:1.0", "n:16800", "b:0"},
    };
    auto reply = read_workbook(quillmark::testing::make_ods({{"Sheet1", rows}}), std::nullopt);
    ASSERT_TRUE(reply) << reply.error().display();
    EXPECT_EQ(reply->csv_text,
              "Date,Symbol,Qty,Price,Closed\n2024-01-02 09:30:00,ES,2,4780.25,true\n2024-01-03,NQ,1,16800,false\n");
}

TEST(Workbook, ods_repeats_rows_and_columns_and_caps_them) {
    // Writes a header, then one row element that stands for many rows and columns, then a large
    // empty tail of 1048000 by 1024 cells. That tail alone is over a thousand million cells, so
    // the small case below reads only if empty repeats do not count towards the limit.
    auto content = [](const std::string& repeated_rows, const std::string& repeated_columns) {
        return std::string(R"(<?xml version="1.0"?><office:document-content xmlns:office="o" xmlns:table="t" xmlns:text="x"><office:body><office:spreadsheet><table:table table:name="S">)"
                           R"(<table:table-row><table:table-cell office:value-type="string"><text:p>Date</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Symbol</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Qty</text:p></table:table-cell></table:table-row>)"
                           R"(<table:table-row table:number-rows-repeated=")") +
               repeated_rows +
               R"("><table:table-cell office:value-type="string" table:number-columns-repeated=")" + repeated_columns +
               R"("><text:p>x</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="3"/></table:table-row>)"
               R"(<table:table-row table:number-rows-repeated="1048000"><table:table-cell table:number-columns-repeated="1024"/></table:table-row>)"
               R"(</table:table></office:spreadsheet></office:body></office:document-content>)";
    };
    auto ods = [&](const std::string& n, const std::string& m) {
        return quillmark::testing::make_zip(
            {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content(n, m)}});
    };
    // Two repeated text cells and one number give x,x,3, and the row repeat of 2 gives that line
    // twice.
    auto reply = read_workbook(ods("2", "2"), std::nullopt);
    ASSERT_TRUE(reply) << reply.error().display();
    EXPECT_EQ(reply->csv_text, "Date,Symbol,Qty\nx,x,3\nx,x,3\n");

    // A million rows of 41 cells (40 repeated and one number) would make 41 million, above the
    // limit of 32 million. The file itself stays tiny, so the cap has to work on the repeat counts
    // and not on the file size.
    auto huge = read_workbook(ods("1000000", "40"), std::nullopt);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().display(), "This workbook can't be read: a sheet is larger than 32000000 cells");
}

TEST(Workbook, date_systems_follow_the_workbook_flag) {
    const SheetRows rows = {{"Date", "Symbol", "Qty"}, {"d:0", "ES", "n:1"}};
    // The loop holds function pointers, which carry no default arguments, so the date flag has to
    // be passed even where it is false.
    for (auto make : {quillmark::testing::make_xlsx, quillmark::testing::make_xlsb}) {
        auto reply = read_workbook(make({{"S", rows}}, true), std::nullopt);
        ASSERT_TRUE(reply) << reply.error().display();
        EXPECT_EQ(reply->csv_text, "Date,Symbol,Qty\n1904-01-01,ES,1\n");
    }
    // The two systems lie 1462 days apart. Serial 45293 is 2024-01-02 when counted from 1900, so
    // with the 1904 flag it becomes 2028-01-03, and the .25 is 06:00.
    const SheetRows later = {{"Date", "Symbol", "Qty"}, {"d:45293.25", "ES", "n:1"}};
    auto xls = read_workbook(quillmark::testing::make_xls({{"S", later}}, true), std::nullopt);
    ASSERT_TRUE(xls) << xls.error().display();
    EXPECT_EQ(xls->csv_text, "Date,Symbol,Qty\n2028-01-03 06:00:00,ES,1\n");
}

TEST(Workbook, booleans_and_errors_read_alike_in_every_format) {
    // The error sits in the middle of its row, so a reader that dropped it would shift the
    // quantity into the profit column.
    const SheetRows rows = {{"Symbol", "Closed", "Profit", "Qty"},
                            {"ES", "b:1", "e:#DIV/0!", "n:1"},
                            {"NQ", "b:0", "n:5", "n:1"}};
    const struct {
        const char* name;
        std::vector<std::uint8_t> data;
    } cases[] = {
        {"xlsx", quillmark::testing::make_xlsx({{"S", rows}})},
        {"xlsb", quillmark::testing::make_xlsb({{"S", rows}})},
        {"xls", quillmark::testing::make_xls({{"S", rows}})},
    };
    for (const auto& c : cases) {
        auto reply = read_workbook(c.data, std::nullopt);
        ASSERT_TRUE(reply) << c.name << ": " << reply.error().display();
        EXPECT_EQ(reply->csv_text, "Symbol,Closed,Profit,Qty\nES,true,,1\nNQ,false,5,1\n") << c.name;
    }
}

// In the cell test the fallback text was made up; here the readers must supply it themselves, and
// it has to be the plain number, not an empty field or an exponent.
TEST(Workbook, a_date_serial_outside_the_calendar_keeps_its_number) {
    const SheetRows rows = {{"Date", "Symbol", "Qty"}, {"d:1000000000000", "ES", "n:1"}};
    const struct {
        const char* name;
        std::vector<std::uint8_t> data;
    } cases[] = {
        {"xlsx", quillmark::testing::make_xlsx({{"S", rows}})},
        {"xlsb", quillmark::testing::make_xlsb({{"S", rows}})},
    };
    for (const auto& c : cases) {
        auto reply = read_workbook(c.data, std::nullopt);
        ASSERT_TRUE(reply) << c.name << ": " << reply.error().display();
        EXPECT_EQ(reply->csv_text, "Date,Symbol,Qty\n1000000000000,ES,1\n") << c.name;
    }
}

TEST(Workbook, xls_dates_read_like_the_other_formats) {
    // Serial 60 in the 1900 system is the day that never was and reads as February 28, the same as
    // 59; in the 1904 system 59 is a true February 29, as its count starts at 0. For the cut
    // seconds, 45293.3958333 lies about 3 milliseconds before 09:30 and gives 09:29:59, while the
    // longer 45293.3958333333 used in the first table is only microseconds short and gives
    // 09:30:00.
    const struct {
        const char* name;
        const char* serial;
        bool date1904;
        const char* expected;
    } cases[] = {
        {"1900 time of day alone", "d:0.5", false, "1899-12-31 12:00:00"},
        {"1900 serial 1", "d:1", false, "1900-01-01"},
        {"1900 serial 59", "d:59", false, "1900-02-28"},
        {"1900 serial 60 has no leap day", "d:60", false, "1900-02-28"},
        {"1900 serial 60 with a time", "d:60.5", false, "1900-02-28 12:00:00"},
        {"1900 serial 61", "d:61", false, "1900-03-01"},
        {"1904 time of day alone", "d:0.25", true, "1904-01-01 06:00:00"},
        {"1904 serial 59 is a real leap day", "d:59", true, "1904-02-29"},
        {"seconds are cut, not rounded", "d:45293.3958333", false, "2024-01-02 09:29:59"},
        {"1904 serial 60", "d:60", true, "1904-03-01"},
    };
    for (const auto& c : cases) {
        const SheetRows rows = {{"Date", "Symbol", "Qty"}, {c.serial, "ES", "n:1"}};
        const std::string expected = std::string("Date,Symbol,Qty\n") + c.expected + ",ES,1\n";
        // Both makers are held to one expected text, so a change to date handling in one reader
        // shows up as a difference from the other.
        for (auto make : {quillmark::testing::make_xls, quillmark::testing::make_xlsx}) {
            auto reply = read_workbook(make({{"S", rows}}, c.date1904), std::nullopt);
            ASSERT_TRUE(reply) << c.name << ": " << reply.error().display();
            EXPECT_EQ(reply->csv_text, expected) << c.name;
        }
    }
}

TEST(Workbook, picks_the_sheet_with_the_best_header) {
    // The sheets differ in how many header names are recognised: none in the summary, three in the
    // second, where Remark does not count, and four in each of the last two. The final one uses
    // other words for its columns, so it ties with Trades and must lose by coming later.
    const SheetRows summary = {{"Balance", "n:1000"}, {"Equity", "n:1200"}};
    const SheetRows four = {{"Date", "Symbol", "Qty", "Entry Price"}, {"2024-01-02", "ES", "n:1", "n:10"}};
    const SheetRows three = {{"Date", "Symbol", "Qty", "Remark"}, {"2024-01-03", "NQ", "n:2", "x"}};
    const SheetRows four_again = {{"Time", "Ticker", "Volume", "Open"}, {"2024-01-04", "CL", "n:3", "n:70"}};
    auto book = quillmark::testing::make_xlsx(
        {{"Summary", summary}, {"Three", three}, {"Trades", four}, {"Later", four_again}});

    auto best = read_workbook(book, std::nullopt);
    ASSERT_TRUE(best) << best.error().display();
    EXPECT_EQ(best->sheet, "Trades");
    // The list keeps the workbook's own order and includes sheets without a table, so that one can
    // be chosen by name.
    EXPECT_EQ(best->sheets, (std::vector<std::string>{"Summary", "Three", "Trades", "Later"}));
    EXPECT_EQ(best->csv_text, "Date,Symbol,Qty,Entry Price\n2024-01-02,ES,1,10\n");

    // A sheet asked for by name is used even though another one has a better header.
    auto asked = read_workbook(book, std::string("Three"));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->sheet, "Three");
    EXPECT_EQ(asked->csv_text, "Date,Symbol,Qty,Remark\n2024-01-03,NQ,2,x\n");

    // A named sheet without a table is an error and does not fall back to a better one. Names must
    // match in case, so "trades" does not find "Trades". The last name is over five million
    // letters long, and the message must show only the first SHOWN_TEXT_LIMIT of them and an
    // ellipsis.
    const struct {
        const char* name;
        std::optional<std::string> sheet;
        std::string error;
    } failures[] = {
        {"no table", "Summary", "No table of trades was found on the sheet \"Summary\". Choose another sheet."},
        {"missing", "trades", "The workbook has no sheet called \"trades\"."},
        {"huge name quoted short", std::string(5 << 20, 's'),
         "The workbook has no sheet called \"" + std::string(SHOWN_TEXT_LIMIT, 's') + "\u2026\"."},
    };
    for (const auto& f : failures) {
        auto r = read_workbook(book, f.sheet);
        ASSERT_FALSE(r) << f.name;
        EXPECT_EQ(r.error().display(), f.error) << f.name;
    }
}

TEST(Workbook, header_row_needs_three_cells_within_thirty_rows) {
    // Thirty filler rows push a good header to row 31, one past the last row that is searched. The
    // other case has its header in row 1 but only two recognised cells.
    SheetRows late(30, std::vector<std::string>{"note"});
    late.push_back({"Date", "Symbol", "Qty"});
    late.push_back({"2024-01-02", "ES", "n:1"});
    SheetRows two_cells = {{"Date", "Symbol"}, {"2024-01-02", "ES"}};
    const struct {
        const char* name;
        SheetRows rows;
    } cases[] = {{"row 31", late}, {"two cells", two_cells}};
    for (const auto& c : cases) {
        auto r = read_workbook(quillmark::testing::make_xlsx({{"Only", c.rows}}), std::nullopt);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().display(), "No table of trades was found on the sheet \"Only\". Choose another sheet.")
            << c.name;
    }
}

TEST(Workbook, broken_workbooks_are_refused_with_a_reason) {
    const auto good = quillmark::testing::make_xlsx({{"S", {{"Date", "Symbol", "Qty"}, {"x", "y", "n:1"}}}});
    auto parts = quillmark::testing::xlsx_parts({{"S", {{"Date", "Symbol", "Qty"}}}});
    // The workbook part still lists the sheet, but its content is gone. Such a sheet is treated as
    // having no data, hence the same message as for a workbook without sheets.
    std::erase_if(parts, [](const auto& p) { return p.first == "xl/worksheets/sheet1.xml"; });
    const auto sheet_missing = quillmark::testing::make_zip(parts);
    const auto no_sheets = quillmark::testing::make_xlsx({});
    // The first bytes decide which reader is tried. PK leads to the zip message, D0 CF 11 E0 to
    // the Excel one, and bytes that match neither are called no spreadsheet. Half a zip fails
    // because the directory of a zip archive is at its end.
    const struct {
        const char* name;
        std::vector<std::uint8_t> data;
        const char* error;
    } cases[] = {
        {"truncated zip", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2),
         "This workbook can't be read: the file is not a valid zip archive (it may be cut short)"},
        {"junk", {'P', 'K', 3, 4, 0xFF, 0, 1, 2, 3}, "This workbook can't be read: the file is not a valid zip archive (it may be cut short)"},
        {"not a workbook", {'h', 'e', 'l', 'l', 'o', 0, 1}, "This workbook can't be read: the file is not a spreadsheet workbook"},
        {"zip without workbook", quillmark::testing::make_zip({{"a.txt", "hi"}}), "This workbook can't be read: the archive holds no workbook"},
        {"no sheets", no_sheets, "This workbook has no sheets with data."},
        {"sheet part missing", sheet_missing, "This workbook has no sheets with data."},
        {"xls junk", {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0}, "This workbook can't be read: the file is damaged or is not an Excel workbook"},
    };
    for (const auto& c : cases) {
        auto r = read_workbook(c.data, std::nullopt);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().display(), c.error) << c.name;
    }
}

TEST(Workbook, xml_text_entities_are_decoded) {
    // In the named case the expected quotes are doubled, as CSV requires inside a quoted field.
    // The euro sign is written apart from "AB" because a hex escape would take the A and B as
    // further digits. An ampersand that starts no known entity must stay as it is, even 100000 of
    // them in a row.
    const struct {
        const char* name;
        std::string raw;
        std::string expected;
    } cases[] = {
        {"named", "A &amp; B &lt;x&gt; &quot;q&quot; &apos;", "A & B <x> \"\"q\"\" '"},
        {"numeric", "&#8364;&#x41;&#X42;", "\xE2\x82\xAC" "AB"},
        {"unknown entity kept", "&bogus; x", "&bogus; x"},
        {"bare ampersands kept", "a & b &" + std::string(20, 'c') + ";", "a & b &" + std::string(20, 'c') + ";"},
        {"many bare ampersands", std::string(100000, '&'), std::string(100000, '&')},
    };
    for (const auto& c : cases) {
        auto parts = quillmark::testing::xlsx_parts({{"S", {{"Date", "Symbol", "Qty"}, {"MARKER", "y", "n:1"}}}});
        for (auto& [name, content] : parts) {
            // The raw text goes straight into the sheet part, so the reader meets the entities
            // exactly as written. This needs the fixture to keep strings inside the sheet; if they
            // moved elsewhere, find would return npos and replace would throw.
            if (name == "xl/worksheets/sheet1.xml") content.replace(content.find("MARKER"), 6, c.raw);
        }
        auto reply = read_workbook(quillmark::testing::make_zip(parts), std::nullopt);
        ASSERT_TRUE(reply) << c.name << ": " << reply.error().display();
        // Only an expected value with a quote in it is wrapped in quotes; the other cases hold
        // nothing that CSV has to quote.
        const std::string quoted = c.expected.find('"') != std::string::npos ? "\"" + c.expected + "\"" : c.expected;
        EXPECT_EQ(reply->csv_text, "Date,Symbol,Qty\n" + quoted + ",y,1\n") << c.name;
    }
}

TEST(Workbook, a_far_away_cell_is_refused_by_the_range_cap) {
    auto parts = quillmark::testing::xlsx_parts({{"S", {{"Date", "Symbol", "Qty"}}}});
    for (auto& [name, content] : parts) {
        if (name == "xl/worksheets/sheet1.xml") {
            // This is the last cell an xlsx sheet can have, so the range becomes 1048576 by 16384,
            // over 17 thousand million cells. Only four cells are filled, which shows that the cap
            // counts the range spanned and not the cells present.
            content.insert(content.find("</sheetData>"),
                           R"(<row r="1048576"><c r="XFD1048576"><v>1</v></c></row>)");
        }
    }
    auto r = read_workbook(quillmark::testing::make_zip(parts), std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "This workbook can't be read: a sheet is larger than 32000000 cells");
}

TEST(Workbook, decompression_is_capped) {
    std::string bomb = R"(<?xml version="1.0"?><worksheet><sheetData>)";
    // Three megabytes of blanks shrink to almost nothing in the zip, so only a limit on the
    // expanded size can stop them.
    bomb += std::string(3u << 20, ' ');
    bomb += "</sheetData></worksheet>";
    auto parts = quillmark::testing::xlsx_parts({{"S", {{"Date"}}}});
    for (auto& [name, content] : parts) {
        if (name == "xl/worksheets/sheet1.xml") content = bomb;
    }
    const auto data = quillmark::testing::make_zip(parts);
    auto limits = WORKBOOK_LIMITS;
    // Works on a copy of the limits and lowers the part size to 1 MB, so the test can stay small.
    limits.part_bytes = 1u << 20;
    auto book = open_workbook(data, limits);
    ASSERT_TRUE(book);
    // Opening succeeds and the refusal comes here, because the sheet part is not expanded until it
    // is read.
    auto sheet = (*book)->read_sheet(0);
    ASSERT_FALSE(sheet);
    EXPECT_EQ(sheet.error().message(), "it expands to more than 1 MB");
}
