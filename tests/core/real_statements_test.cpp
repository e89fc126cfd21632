// Statements as brokers really write them, read the way a user reaches them: the file through
// import_read_file, its table through import_preview, the preview through import_commit.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "quillmark/import.h"
#include "quillmark/sources.h"
#include "quillmark/storage.h"
#include "quillmark/text.h"
#include "temp_folder.h"
#include "workbook_files.h"

using namespace quillmark;

namespace {

// GoogleTest builds a new object of this class for each test, so a test starts with its own folder
// and an empty database and can count rows without regard to the others.
class RealStatements : public ::testing::Test {
protected:
    // Opening happens here and not in a constructor because ASSERT_TRUE needs a void function. If
    // it fails, GoogleTest does not run the test body, so db() is not reached with an empty
    // optional.
    void SetUp() override {
        auto opened = open_database((temp_.path() / "quillmark.sqlite3").string());
        ASSERT_TRUE(opened) << opened.error().display();
        db_.emplace(std::move(*opened));
    }

    Database& db() { return *db_; }

    // The table text of a file as import_read_file answers it.
    std::string read_file(std::string_view name, const std::vector<std::uint8_t>& data) {
        // The file's content is handed over as base64 text, so binary workbooks and plain text
        // take the same path.
        auto reply = import_read_file(name, base64_encode(Bytes(data.begin(), data.end())), std::nullopt);
        // EXPECT and not ASSERT, because the function returns a value. After a failure the caller
        // gets an empty string and its own checks fail in turn.
        EXPECT_TRUE(reply) << reply.error().display();
        if (!reply) return {};
        // A reply can succeed and still carry no table text; for these tests that counts as a
        // failure too.
        EXPECT_TRUE((*reply)["csvText"].is_string()) << dump_json(*reply);
        return (*reply)["csvText"].is_string() ? (*reply)["csvText"].get<std::string>() : std::string();
    }
    // Copies the characters to bytes unchanged, so a text file passes through the same reader as a
    // workbook and the reader itself has to work out what it is.
    std::string read_text_file(std::string_view name, std::string_view text) {
        return read_file(name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    // Gives no column mapping, so the importer has to recognise the columns from the header. On
    // failure it returns a null Json, which the callers' row-count checks reject.
    Json preview(std::string_view csv, PreviewOptions options = {}) {
        auto reply = import_preview(db(), csv, std::nullopt, options);
        EXPECT_TRUE(reply) << reply.error().display();
        return reply ? *reply : Json();
    }
    Json preview_mapped(std::string_view csv, const Json& mapping) {
        auto reply = import_preview(db(), csv, mapping, {});
        EXPECT_TRUE(reply) << reply.error().display();
        return reply ? *reply : Json();
    }

    // The commit finds the preview by its id. The options are separate from the preview's, so a
    // test that previews in UTC passes UTC again here.
    Json commit(const Json& preview_reply, CommitOptions options = {}) {
        auto result = import_commit(db(), preview_reply["previewId"].get<std::string>(), options);
        EXPECT_TRUE(result) << result.error().display();
        return result ? *result : Json();
    }

    // A query that yields no number gives -1, which no COUNT can return, so it cannot pass for a
    // real count.
    std::int64_t count(std::string_view sql) { return db().query_int(sql).value().value_or(-1); }

    // Declared before the database on purpose: members are destroyed in reverse order, so the
    // database closes its file before the folder object goes.
    quillmark::testing::TempFolder temp_;
    std::optional<Database> db_;
};

}  // namespace

TEST_F(RealStatements, fills_of_several_accounts_in_one_file_make_trades_per_account) {
    // A trade copier's executions: the same instrument traded in three accounts, one contract each.
    const std::string csv = read_text_file("executions.csv",
        "Instrument,Action,Quantity,Price,Time,ID,E/X,Position,Order ID,Name,Commission,Rate,Account,Connection\n"
        "MNQ 03-25,Buy,1,21000,1/6/2025 9:30:00 AM,e1,Entry,1 L,o1,Entry,0.62,1,APEX-1,Live\n"
        "MNQ 03-25,Buy,1,21000.25,1/6/2025 9:30:00 AM,e2,Entry,1 L,o2,Entry,0.62,1,APEX-2,Live\n"
        "MNQ 03-25,Buy,1,21000.5,1/6/2025 9:30:01 AM,e3,Entry,1 L,o3,Entry,0.62,1,APEX-3,Live\n"
        "MNQ 03-25,Sell,1,21010,1/6/2025 9:40:00 AM,e4,Exit,-,o4,Exit,0.62,1,APEX-1,Live\n"
        "MNQ 03-25,Sell,1,20990,1/6/2025 9:41:00 AM,e5,Exit,-,o5,Exit,0.62,1,APEX-2,Live\n"
        "MNQ 03-25,Sell,1,21005,1/6/2025 9:42:00 AM,e6,Exit,-,o6,Exit,0.62,1,APEX-3,Live\n");
    // The times in the file name no zone, so one is chosen, and the same one is used for the
    // commit below.
    PreviewOptions utc;
    utc.timezone = "UTC";
    Json p = preview(csv, utc);
    EXPECT_EQ(p["detected"]["id"], "ninjatrader");
    ASSERT_EQ(p["rowCount"], 3) << dump_json(p["trades"]);
    // Collected by account, so the check does not depend on the order in which the trades are
    // listed.
    std::map<std::string, double> pnl_by_account;
    for (const Json& t : p["trades"]) {
        // Read as one account, the three buys would pile up to a position of 3 before the first
        // sell; a quantity of 1 shows that they were matched per account.
        EXPECT_EQ(t["qty"], 1.0) << t["account"];
        pnl_by_account[t["account"].get<std::string>()] = t["grossPnl"].get<double>();
    }
    // Gross figures at 2 per point and contract, without the commission: 21010 - 21000 = 10 gives
    // 20, 20990 - 21000.25 = -10.25 gives -20.5, and 21005 - 21000.5 = 4.5 gives 9.
    EXPECT_EQ(pnl_by_account, (std::map<std::string, double>{{"APEX-1", 20.0}, {"APEX-2", -20.5}, {"APEX-3", 9.0}}));

    CommitOptions commit_utc;
    commit_utc.timezone = "UTC";
    Json r = commit(p, commit_utc);
    EXPECT_EQ(r["count"], 3);
    // No position is left over, so each sell found the buy of its own account.
    EXPECT_EQ(r["openPositions"], 0);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT account_id) FROM trades"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE quantity=1"), 3);
}

TEST_F(RealStatements, copied_fills_without_ids_stay_apart_per_account) {
    // Without execution ids the three copies of one execution are still three fills.
    const std::string csv = read_text_file("executions.csv",
        "Instrument,Action,Quantity,Price,Time,E/X,Account\n"
        "ES 03-25,Buy,1,6000,1/6/2025 9:30:00 AM,Entry,A\n"
        "ES 03-25,Buy,1,6000,1/6/2025 9:30:00 AM,Entry,B\n"
        "ES 03-25,Sell,1,6001,1/6/2025 9:35:00 AM,Exit,A\n"
        "ES 03-25,Sell,1,6001,1/6/2025 9:35:00 AM,Exit,B\n");
    PreviewOptions utc;
    utc.timezone = "UTC";
    Json p = preview(csv, utc);
    // The buys of A and B agree in instrument, price, quantity and second. Only the account column
    // tells them apart, so dropping one as a repeat would leave fewer than two whole trades.
    ASSERT_EQ(p["rowCount"], 2) << dump_json(p["trades"]);
    EXPECT_EQ(p["trades"][0]["account"], "A");
    EXPECT_EQ(p["trades"][1]["account"], "B");
    CommitOptions commit_utc;
    commit_utc.timezone = "UTC";
    EXPECT_EQ(commit(p, commit_utc)["count"], 2);
    // The file has no id column, and the import must not store ids of its own making in the table
    // that recognises repeated fills.
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_fill_ids"), 0);
}

namespace {

// UTF-8 text as UTF-16 bytes, with or without a byte-order mark.
std::string utf16(std::string_view utf8, bool little_endian, bool bom) {
    std::u32string points;
    // Decodes to code points first, because a character outside the basic plane needs two UTF-16
    // units. The text is taken to be well-formed UTF-8; the step at the end of the loop skips the
    // whole character.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte alone gives the length: below 0x80 one byte, below 0xE0 two, below 0xF0
        // three, otherwise four.
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The shift leaves only the lead byte's payload bits: 0x1F for two bytes, 0x07 for four.
        // Each following byte adds six bits, so F0 9D 84 9E becomes 0x1D11E.
        char32_t c = n == 1 ? lead : lead & (0xFF >> (n + 1));
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        points.push_back(c);
        i += n;
    }
    std::string out;
    // Writes one 16-bit unit as two bytes in the chosen order.
    auto unit = [&](char16_t u) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out += little_endian ? lo : hi;
        out += little_endian ? hi : lo;
    };
    // The mark goes through the same byte order as the text, so it comes out as FF FE in
    // little-endian and FE FF in big-endian, which is how a reader tells the two apart.
    if (bom) unit(0xFEFF);
    for (char32_t c : points) {
        if (c < 0x10000) {
            unit(static_cast<char16_t>(c));
        } else {
            // Splits the value above 0x10000 into two ten-bit halves. For 0x1D11E the rest is
            // 0xD11E, which gives the pair D834 and DD1E.
            unit(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            unit(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

// Every XML part of a package rewritten in UTF-16, its declaration saying so.
std::vector<std::pair<std::string, std::string>> in_utf16(std::vector<std::pair<std::string, std::string>> parts,
                                                          bool little_endian, bool bom) {
    // The parts were passed by value, so they are changed in place and the caller's list stays as
    // it was.
    for (auto& [name, text] : parts) {
        // Parts with other endings keep their bytes; only the XML ones are converted.
        if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
        std::string declared = text;
        // The declaration has to be changed while the text is still UTF-8, since the search for
        // its end would not find it among two-byte units. The two characters of the closing mark
        // are replaced along with it.
        if (declared.starts_with("<?xml")) {
            const auto end = declared.find("?>");
            declared.replace(0, end + 2, R"(<?xml version="1.0" encoding="UTF-16" standalone="yes"?>)");
        } else {
            // A part without a declaration gets one, as the cases without a byte-order mark leave
            // the reader only the declaration and the byte pattern to go by.
            declared.insert(0, R"(<?xml version="1.0" encoding="UTF-16"?>)");
        }
        text = utf16(declared, little_endian, bom);
    }
    return parts;
}

}  // namespace

TEST_F(RealStatements, workbooks_written_in_utf16_read_like_their_utf8_form) {
    // A long note of characters outside the basic plane crosses the reader's chunk boundaries.
    std::string note;
    // Each of these characters takes four bytes in UTF-8 and in UTF-16. The single letter in the
    // middle, one byte or two, shifts the characters after it, so a chunk boundary that fell
    // between characters before it can fall inside one after it.
    for (int i = 0; i < 40000; ++i) note += i == 25000 ? "a" : "\xF0\x9D\x84\x9E";
    const std::vector<quillmark::testing::TestSheet> sheets{
        {"Report", {{"Date", "Symbol", "Side", "Qty", "Entry", "Exit", "P&L", "Notes"},
                    {"2024-01-02 09:30", "ES", "Long", "n:1", "n:4700", "n:4710", "n:500", "Caf\xC3\xA9 \xE2\x82\xAC"},
                    {"2024-01-03 09:30", "NQ", "Short", "n:2", "n:17000", "n:16990", "n:400", note}}}};
    using quillmark::testing::make_zip;
    // The UTF-8 workbook is read by the same code and sets the expected text, so the cases below
    // test the encoding and not the layout of the table.
    const std::string expected = read_file("plain.xlsx", quillmark::testing::make_xlsx(sheets));
    // Without this, a reader that returned nothing for any of the files would pass the
    // comparisons.
    ASSERT_NE(expected.find("Caf\xC3\xA9"), std::string::npos);
    const struct {
        const char* name;
        const char* file_name;
        std::vector<std::uint8_t> data;
    } cases[] = {
        {"xlsx, UTF-16LE with mark", "report.xlsx", make_zip(in_utf16(quillmark::testing::xlsx_parts(sheets), true, true))},
        {"xlsm, UTF-16BE with mark", "report.xlsm", make_zip(in_utf16(quillmark::testing::xlsx_parts(sheets), false, true))},
        {"xlsx, UTF-16LE by its declaration", "report.xlsx", make_zip(in_utf16(quillmark::testing::xlsx_parts(sheets), true, false))},
        {"ods, UTF-16LE with mark", "report.ods", make_zip(in_utf16(quillmark::testing::ods_parts(sheets), true, true))},
        {"ods, UTF-16BE by its declaration", "report.ods", make_zip(in_utf16(quillmark::testing::ods_parts(sheets), false, false))},
    };
    for (const auto& c : cases) {
        const std::string got = read_file(c.file_name, c.data);
        // Compared inside EXPECT_TRUE and cut to 120 characters, so a mismatch does not print the
        // note of about 160,000 bytes twice.
        EXPECT_TRUE(got == expected) << c.name << " read as: " << got.substr(0, 120);
    }
    // One of the converted files goes on through preview and commit, to show that its text also
    // works as an import.
    Json p = preview(read_file("report.xlsx", cases[0].data));
    EXPECT_EQ(p["rowCount"], 2);
    EXPECT_EQ(commit(p)["count"], 2);
}

namespace {

// One MetaTrader 5 account-history report: its sections as rows of cells, a title row being one cell.
const std::vector<std::vector<std::string>> MT5_REPORT = {
    {"Trade History Report"},
    {"Name:", "A. Trader"},
    {"Account:", "5012345 (USD, Demo)"},
    {"Positions"},
    {"Time", "Position", "Symbol", "Type", "Volume", "Price", "S / L", "T / P", "Time", "Price", "Commission", "Swap", "Profit"},
    {"2024.01.02 10:00:00", "1001", "EURUSD", "buy", "0.1", "1.1", "1.095", "1.11", "2024.01.02 11:30:00", "1.105", "-0.7", "0", "50"},
    {"2024.01.03 14:00:00", "1002", "XAUUSD", "sell", "0.2", "2050.5", "2060", "2030", "2024.01.03 15:15:00", "2055.5", "-1.4", "-0.5", "-100"},
    {"Orders"},
    {"Open Time", "Order", "Symbol", "Type", "Volume", "Price", "S / L", "T / P", "Time", "State", "Comment"},
    {"2024.01.02 10:00:00", "2001", "EURUSD", "buy", "0.1 / 0.1", "market", "", "", "2024.01.02 10:00:00", "filled", ""},
    {"2024.01.02 11:30:00", "2002", "EURUSD", "sell", "0.1 / 0.1", "market", "", "", "2024.01.02 11:30:00", "filled", ""},
    {"Deals"},
    {"Time", "Deal", "Symbol", "Type", "Direction", "Volume", "Price", "Order", "Commission", "Fee", "Swap", "Profit", "Balance", "Comment"},
    {"2024.01.01 09:00:00", "1", "", "balance", "", "", "", "", "0", "0", "0", "10000", "10000", "Deposit"},
    {"2024.01.02 10:00:00", "3001", "EURUSD", "buy", "in", "0.1", "1.1", "2001", "-0.35", "0", "0", "0", "9999.65", ""},
    {"2024.01.02 11:30:00", "3002", "EURUSD", "sell", "out", "0.1", "1.105", "2002", "-0.35", "0", "0", "50", "10049.3", ""},
    {"Results"},
    {"Total Net Profit:", "-52.6", "Gross Profit:", "50", "Gross Loss:", "-100"},
};

// Writes the cells without escaping, which works because none of the report's texts contains an
// ampersand or an angle bracket. A new row with one would need escaping here.
std::string mt5_html() {
    std::string html = "<html><body><table>";
    for (const auto& row : MT5_REPORT) {
        html += "<tr>";
        // A title row spans 13 columns, the width of the Positions table, so in HTML too it is one
        // cell above the table.
        if (row.size() == 1) html += "<th colspan=\"13\">" + row[0] + "</th>";
        else for (const auto& cell : row) html += "<td>" + cell + "</td>";
        html += "</tr>\n";
    }
    return html + "</table></body></html>";
}

// The same report as a sheet; prices and volumes are number cells as the terminal writes them.
std::vector<std::uint8_t> mt5_xlsx() {
    quillmark::testing::SheetRows rows;
    for (const auto& row : MT5_REPORT) {
        std::vector<std::string> cells;
        for (const auto& cell : row) {
            // Digits, minus signs and dots alone can make a number cell: 0.1 becomes n:0.1, while
            // the volume 0.1 / 0.1 and the times, with their spaces and colons, stay text. The
            // empty check is needed because an empty cell has no foreign character either.
            const bool number = !cell.empty() && cell.find_first_not_of("-0123456789.") == std::string::npos &&
                                cell.find('.') != 4;
            cells.push_back(number ? "n:" + cell : cell);
        }
        rows.push_back(std::move(cells));
    }
    return quillmark::testing::make_xlsx({{"Sheet1", rows}});
}

}  // namespace

TEST_F(RealStatements, a_metatrader_report_gives_the_same_trades_from_html_and_workbook) {
    const std::string from_html = read_text_file("ReportHistory-5012345.html", mt5_html());
    const std::string from_xlsx = read_file("ReportHistory-5012345.xlsx", mt5_xlsx());
    // The report has two Time and two Price columns. The expected header names them apart as open
    // and close, so that a mapping by column name can tell them from each other.
    const std::string header =
        "Open Time,Ticket,Symbol,Type,Volume,Open Price,S / L,T / P,Close Time,Close Price,Commission,Swap,Gross P&L\n";
    EXPECT_TRUE(from_html.starts_with(header)) << from_html;
    EXPECT_TRUE(from_xlsx.starts_with(header)) << from_xlsx;

    // Only these fields are compared between the two files; the rest of each trade may differ.
    const char* keys[] = {"date", "entryTime", "exitTime", "symbol", "side", "qty", "entry", "exit",
                          "initialStop", "target", "commission", "grossPnl", "resolvedPnl"};
    std::vector<Json> kept;
    for (const std::string& csv : {from_html, from_xlsx}) {
        Json p = preview(csv);
        Json trades = Json::array();
        for (const Json& t : p["trades"]) {
            Json picked = Json::object();
            // A missing field is recorded as a text of its own, so it does not compare equal to a
            // field that is present but null.
            for (const char* key : keys) picked[key] = t.contains(key) ? t[key] : Json("<missing>");
            trades.push_back(picked);
        }
        kept.push_back(trades);
        // Two rows are the two positions. The Orders and Deals sections describe the same trading
        // again, and reading them as well would add to the count.
        EXPECT_EQ(p["rowCount"], 2) << dump_json(trades);
    }
    // Compared as text, so a number in one file and the same digits as a string in the other count
    // as a difference.
    EXPECT_EQ(dump_json(kept[0]), dump_json(kept[1]));
    ASSERT_EQ(kept[1].size(), 2u);
    EXPECT_EQ(kept[1][0]["symbol"], "EURUSD");
    // If both times were taken from the first Time column, entry and exit would be equal.
    EXPECT_NE(kept[1][0]["exitTime"], kept[1][0]["entryTime"]);

    Json p = preview(from_xlsx);
    EXPECT_EQ(commit(p)["count"], 2);
}

TEST_F(RealStatements, tradovate_prices_in_32nds_are_read_as_decimals) {
    // The price is a whole number, a space and three digits: two for the 32nds and one for the
    // part of a 32nd, where 2, 5 and 7 stand for a quarter, a half and three quarters. So 110 045
    // is 110 + 4.5/32 = 110.140625.
    const std::string csv = read_text_file("Performance.csv",
        "symbol,_priceFormat,_priceFormatType,_tickSize,buyFillId,sellFillId,qty,buyPrice,sellPrice,pnl,"
        "boughtTimestamp,soldTimestamp,duration\n"
        "ZNH5,-5,1,0.015625,101,102,1,110 040,110 045,$15.63,01/06/2025 09:30:00,01/06/2025 09:40:00,10min\n"
        "ZBH5,-5,1,0.03125,103,104,2,116 000,115 305,$(93.75),01/06/2025 10:00:00,01/06/2025 10:05:00,5min\n"
        "ZFH5,-5,1,0.0078125,105,106,1,106 172,106 177,$15.63,01/06/2025 10:00:00,01/06/2025 10:05:00,5min\n"
        "ZNH5,-5,1,0.015625,107,108,1,110 345,110 350,$15.63,01/06/2025 11:00:00,01/06/2025 11:10:00,10min\n"
        "ZNH5,-5,1,0.015625,109,110,1,110 044,110 050,$15.63,01/06/2025 12:00:00,01/06/2025 12:10:00,10min\n"
        "ESH5,-2,0,0.25,111,112,1,6000.25,6001.00,$37.50,01/06/2025 13:00:00,01/06/2025 13:05:00,5min\n");
    Json p = preview(csv);
    EXPECT_EQ(p["detected"]["id"], "tradovate");
    EXPECT_EQ(p["notes"], Json::array());  // a report of whole trades carries no fill notes
    // The symbols come without their contract month, ZNH5 as ZN. The ES row is written in plain
    // decimals and has to pass through unchanged beside the others.
    const struct {
        const char* symbol;
        double entry, exit;
    } expected[] = {
        {"ZN", 110.125, 110.140625},          // 4/32 and 4.5/32
        {"ZB", 116.0, 115.953125},            // 30.5/32
        {"ZF", 106.539063, 106.554688},       // 17.25/32 and 17.75/32, kept to six decimals
        {"ES", 6000.25, 6001.0},
    };
    ASSERT_EQ(p["rowCount"], 4) << dump_json(p["trades"]);
    for (std::size_t i = 0; i < 4; ++i) {
        const Json& t = p["trades"][i];
        EXPECT_EQ(t["symbol"], expected[i].symbol);
        EXPECT_EQ(t["entry"], expected[i].entry) << expected[i].symbol;
        EXPECT_EQ(t["exit"], expected[i].exit) << expected[i].symbol;
    }
    // Row numbers count the header as row 1. Row 5 has 110 345, and 34 is more than 31 whole
    // 32nds; row 6 has 110 044, whose last digit names no quarter. Both rows are left out with a
    // warning instead of being given a guessed price.
    EXPECT_EQ(dump_json(p["warnings"]),
              R"(["Row 5: prices in 32nds could not be read","Row 6: prices in 32nds could not be read"])");
    EXPECT_EQ(commit(p)["count"], 4);
    // A price read by just dropping the space would be stored as 110040, so a bond price above
    // 1000 shows that mistake.
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE entry_price > 1000 AND symbol != 'ES'"), 0);
}

// A spreadsheet re-save writes small crypto prices and large figures with an exponent: a text file and
// a workbook's text cells give the prices and the P&L they write.
TEST_F(RealStatements, prices_written_with_an_exponent_read_as_written) {
    // The net is 1,000,000 times exit minus entry: an entry of 1.234E-05 gives 12.4 - 12.34 =
    // 0.06, and 2.5E-07 gives 12.4 - 0.25 = 12.15. An empty optional means the field must be null.
    const struct {
        const char* entry_cell;
        std::optional<double> entry;
        std::optional<double> net;  // 1,000,000 units sold at 1.24E-05
    } cases[] = {
        {"1.234E-05", 1.234e-5, 0.06},         {"1.5E+05", 150000, -149999999987.6}, {"1E-05", 0.00001, 2.4},
        {"2.5E-07", 2.5e-7, 12.15},            {"USD 1e3", 1000, -999999987.6},
        {"1e300", std::nullopt, std::nullopt},  // past the amount bound: no entry, so no P&L
    };
    const std::vector<std::string> header{"Date", "Symbol", "Side", "Qty", "Entry", "Exit"};
    for (const auto& c : cases) {
        const std::vector<std::string> row{"2019-04-01 10:00:00", "SHIBUSD", "Buy", "1000000", c.entry_cell, "1.240E-05"};
        // The cells are joined without quoting, so none of them may contain a comma.
        const std::string csv = fmt::format("{}\n{}\n", fmt::join(header, ","), fmt::join(row, ","));
        // The same header and row as a text file and as a workbook. The workbook cells carry no
        // number prefix, so they are text cells and the exponent has to be read from their text.
        const std::pair<const char*, std::string> files[] = {
            {"text", read_text_file("shib.csv", csv)},
            {"workbook", read_file("shib.xlsx", quillmark::testing::make_xlsx({{"Trades", {header, row}}}))},
        };
        for (const auto& [layout, text] : files) {
            const std::string label = std::string(layout) + " " + c.entry_cell;
            Json p = preview(text);
            ASSERT_EQ(p["rowCount"], 1) << label;
            const Json& t = p["trades"][0];
            EXPECT_EQ(t["exit"], 1.24e-5) << label;
            // Compared exactly, so the parser has to arrive at the same double as the literal, not
            // just close to it.
            if (c.entry) EXPECT_EQ(t["entry"], *c.entry) << label;
            else EXPECT_TRUE(t["entry"].is_null()) << label << ": " << dump_json(t["entry"]);
            // When the net is missing, 1e300 takes its place, so the check fails with a label
            // instead of get throwing on a null. The tolerance of 0.005 allows for rounding to
            // cents.
            if (c.net) EXPECT_NEAR(t["netPnl"].is_number() ? t["netPnl"].get<double>() : 1e300, *c.net, 0.005) << label;
            else EXPECT_TRUE(t["netPnl"].is_null()) << label << ": " << dump_json(t["netPnl"]);
        }
    }
}

TEST_F(RealStatements, signed_quantities_and_cash_rows_of_a_mapped_trade_file) {
    // The sign and the side are read together. SELL with -8000 agrees and gives a short of 8000,
    // and -2 without a side is a short too, but BUY with -1 contradicts itself and the row is
    // skipped.
    const std::string csv = read_text_file("activity.csv",
        "Date,Symbol,Buy/Sell,Quantity,Entry,Exit,Net P&L\n"
        "2024-03-01 09:30,EURUSD,SELL,-8000,1.085,1.084,8\n"
        "2024-03-01 10:30,ES,,-2,5100,5090,1000\n"
        "2024-03-01 11:30,NQ,BUY,-1,18000,18010,200\n"
        "2024-03-01 12:30,AAPL,BUY,10,170,171,10\n"
        "2024-03-02,,Deposit,,,,5000\n"
        "2024-03-02,AAPL,Dividend,,,,2.4\n"
        "2024-03-02,,Interest,,,,1.1\n"
        "2024-03-02,XYZ,Stock Distribution,5,,,0\n"
        "2024-03-02,,Withdrawal,,,,-100\n"
        "2024-03-02,,Fee,,,,-3\n"
        "2024-03-02,AAPL,Tax,,,,-0.36\n"
        "2024-03-02,,Transfer,,,,-50\n");
    Json p = preview(csv);
    ASSERT_EQ(p["rowCount"], 3) << dump_json(p["warnings"]);
    const struct {
        const char* symbol;
        const char* side;
        double qty;
    } expected[] = {{"EURUSD", "Short", 8000}, {"ES", "Short", 2}, {"AAPL", "Long", 10}};
    for (std::size_t i = 0; i < 3; ++i) {
        const Json& t = p["trades"][i];
        EXPECT_EQ(t["symbol"], expected[i].symbol);
        EXPECT_EQ(t["side"], expected[i].side) << expected[i].symbol;
        EXPECT_EQ(t["qty"], expected[i].qty) << expected[i].symbol;
        // A sign that agrees with the side is an ordinary way of writing, so it must leave no flag
        // on the trade.
        EXPECT_EQ(t["flags"], Json::array()) << expected[i].symbol;
    }
    // The raw strings use the delimiter x because the texts contain a closing bracket followed by
    // a quote, which would end a plain raw string early.
    EXPECT_EQ(dump_json(p["warnings"]),
              R"x(["Row 4: negative quantity beside a buy; skipped",)x"
              R"x("Row 6: deposit entry skipped (not a trade)","Row 7: dividend entry skipped (not a trade)",)x"
              R"x("Row 8: interest entry skipped (not a trade)","Row 9: stock distribution entry skipped (not a trade)",)x"
              R"x("Row 10: withdrawal entry skipped (not a trade)","Row 11: fee entry skipped (not a trade)",)x"
              R"x("Row 12: tax entry skipped (not a trade)","Row 13: transfer entry skipped (not a trade)"])x");
    // One contradicting NQ row and eight cash rows, out of twelve; with the three trades that
    // accounts for the whole file.
    EXPECT_EQ(p["skipped"], 9);
    EXPECT_EQ(commit(p)["count"], 3);
    // The direction is kept in the side, so the stored quantity has to be positive even where the
    // file wrote a minus.
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE quantity < 0"), 0);
}

TEST_F(RealStatements, signed_quantities_and_cash_rows_of_a_mapped_fill_file) {
    // Rows 2 and 3 are a long of 8000. Rows 5 and 6 have no side, so the sign decides: -3000 sells
    // and opens a short, 3000 buys it back. Row 4, a buy of -5000, must be left out, or it would
    // disturb the position that follows.
    const std::string csv = read_text_file("fills.csv",
        "Time,Symbol,Buy/Sell,Quantity,Price,Fill ID\n"
        "2024-03-01 09:30:00,EURUSD,BUY,8000,1.085,1\n"
        "2024-03-01 09:45:00,EURUSD,SELL,-8000,1.086,2\n"
        "2024-03-01 10:00:00,EURUSD,BUY,-5000,1.086,3\n"
        "2024-03-01 10:05:00,EURUSD,,-3000,1.087,4\n"
        "2024-03-01 10:10:00,EURUSD,,3000,1.086,5\n"
        "2024-03-02 00:00:00,AAPL,Dividend,10,0.24,6\n");
    Json p = preview(csv);
    // The file has one price per row and no entry and exit, so it is read as fills that still have
    // to be matched into trades.
    EXPECT_EQ(p["fillLevel"], true);
    ASSERT_EQ(p["rowCount"], 2) << dump_json(p["warnings"]);
    EXPECT_EQ(p["trades"][0]["side"], "Long");
    EXPECT_EQ(p["trades"][0]["qty"], 8000.0);
    EXPECT_EQ(p["trades"][1]["side"], "Short");
    EXPECT_EQ(p["trades"][1]["qty"], 3000.0);
    // The dividend row has a symbol, a quantity, a price and an id like any fill; only its action
    // text shows that it is no trade.
    EXPECT_EQ(dump_json(p["warnings"]),
              R"x(["Row 4: negative quantity beside a buy; skipped","Row 7: dividend entry skipped (not a trade)"])x");
    EXPECT_EQ(commit(p)["count"], 2);
}

TEST_F(RealStatements, cash_rows_written_with_more_words_are_no_trades) {
    // A broker's activity file: the kind of a cash row leads its action text; a trade whose text
    // only mentions such a word later is a trade.
    const std::string csv = read_text_file("activity.csv",
        "Time,Symbol,Buy/Sell,Quantity,Price,Fill ID\n"
        "2024-03-01 09:30:00,AAPL,Market buy,10,170,1\n"
        "2024-03-01 09:45:00,AAPL,Market sell,10,171,2\n"
        "2024-03-02 00:00:00,AAPL,Dividend (Ordinary),10,0.24,3\n"
        "2024-03-02 00:00:00,VYM,DIVIDEND (Dividend),5,0.5,4\n"
        "2024-03-02 00:00:00,,Interest on cash,1,1.1,5\n"
        "2024-03-02 00:00:00,,Deposit(bank),1,500,6\n"
        "2024-03-02 00:00:00,,Stock distribution (spin-off),1,1,7\n"
        "2024-03-03 09:30:00,VYM,Market buy dividend fund,5,100,8\n"
        "2024-03-03 09:45:00,VYM,Market sell,5,101,9\n"
        "2024-03-03 10:00:00,VYM,Fees,5,101,10\n");
    Json p = preview(csv);
    // The AAPL pair and the VYM pair. The VYM buy reads Market buy dividend fund, so a search for
    // the word dividend anywhere in the text would lose it and leave its sell without a buy.
    ASSERT_EQ(p["rowCount"], 2) << dump_json(p["warnings"]);
    EXPECT_EQ(p["trades"][1]["symbol"], "VYM");
    // The warnings quote the action in lower case and in full. Deposit(bank) shows that a bracket
    // ends the leading word even without a space. Fees in row 11 is not taken as a cash kind and
    // gets the general warning instead, but is skipped all the same.
    EXPECT_EQ(dump_json(p["warnings"]),
              R"x(["Row 4: dividend (ordinary) entry skipped (not a trade)",)x"
              R"x("Row 5: dividend (dividend) entry skipped (not a trade)",)x"
              R"x("Row 6: interest on cash entry skipped (not a trade)","Row 7: deposit(bank) entry skipped (not a trade)",)x"
              R"x("Row 8: stock distribution (spin-off) entry skipped (not a trade)",)x"
              R"x("Row 11: no buy/sell, quantity or price; skipped"])x");
    EXPECT_EQ(commit(p)["count"], 2);
}

TEST_F(RealStatements, copy_traded_accounts_are_no_duplicates_of_each_other) {
    // One execution copied into three funded accounts at the same price and second: each account
    // holds its own trade. A trade repeats only a trade of its own account, within the file and
    // against the stored trades (here the same trade stored before in APEX-1 and in APEX-9).
    const std::string header =
        "Instrument,Action,Quantity,Price,Time,ID,E/X,Position,Order ID,Name,Commission,Rate,Account,Connection\n";
    // Makes one whole trade, a buy and a sell ten minutes later, for one account. The id is the
    // only other thing that varies: x1 gives the fills x1a and x1b.
    auto rows = [](const char* id, const char* account) {
        return fmt::format("MNQ 03-25,Buy,1,21000,1/6/2025 9:30:00 AM,{0}a,Entry,1 L,{0}a,Entry,0.62,1,{1},Live\n"
                           "MNQ 03-25,Sell,1,21010,1/6/2025 9:40:00 AM,{0}b,Exit,-,{0}b,Exit,0.62,1,{1},Live\n",
                           id, account);
    };
    PreviewOptions utc;
    utc.timezone = "UTC";
    CommitOptions skip;
    skip.timezone = "UTC";
    skip.skip_duplicates = true;
    // With both options on, a trade taken for a certain or a possible repeat would be left out, so
    // a wrong match between accounts would show in the commit counts.
    skip.skip_possible = true;
    // Stored first, so the second file meets the same trade in APEX-1, and in APEX-9, an account
    // that the second file does not name.
    Json earlier = preview(read_text_file("earlier.csv", header + rows("x1", "APEX-1") + rows("x9", "APEX-9")), utc);
    EXPECT_EQ(commit(earlier, skip)["count"], 2);

    Json p = preview(read_text_file("copies.csv", header + rows("e1", "APEX-1") + rows("e2", "APEX-2") + rows("e3", "APEX-3")), utc);
    ASSERT_EQ(p["rowCount"], 3) << dump_json(p["trades"]);
    // The fill ids differ between the files, x1a against e1a, so APEX-1 is recognised by the trade
    // itself. APEX-2 and APEX-3 match it in all but the account and must not count, not even as
    // possible repeats.
    EXPECT_EQ(p["duplicateCount"], 1);
    EXPECT_EQ(p["possibleDuplicateCount"], 0);
    for (const Json& t : p["trades"]) EXPECT_EQ(t["_isDupe"], t["account"] == "APEX-1") << t["account"];
    // The zone chosen for the first file went to APEX-1 and APEX-9, so they are stored accounts now, and
    // APEX-1, the first of them, is the account this file goes to when none is chosen.
    EXPECT_EQ(dump_json(p["fileAccounts"]),
              R"([{"id":"APEX-2","trades":1,"isNew":true},{"id":"APEX-3","trades":1,"isNew":true}])");
    // Three trades less the one repeat in APEX-1.
    EXPECT_EQ(commit(p, skip)["count"], 2);
    // One trade each: APEX-1 did not get a second, APEX-2 and APEX-3 got theirs, and APEX-9 was
    // left alone.
    for (const char* account : {"APEX-1", "APEX-2", "APEX-3", "APEX-9"})
        EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM trades WHERE account_id='{}'", account)), 1) << account;
}

TEST_F(RealStatements, rows_that_name_their_accounts_make_no_empty_import_account) {
    const std::string csv = read_text_file("executions.csv",
        "Instrument,Action,Quantity,Price,Time,ID,E/X,Position,Order ID,Name,Commission,Rate,Account,Connection\n"
        "MNQ 03-25,Buy,1,21000,1/6/2025 9:30:00 AM,e1,Entry,1 L,o1,Entry,0.62,1,APEX-1,Live\n"
        "MNQ 03-25,Buy,1,21000,1/6/2025 9:30:00 AM,e2,Entry,1 L,o2,Entry,0.62,1,APEX-2,Live\n"
        "MNQ 03-25,Sell,1,21010,1/6/2025 9:40:00 AM,e4,Exit,-,o4,Exit,0.62,1,APEX-1,Live\n"
        "MNQ 03-25,Sell,1,21010,1/6/2025 9:40:00 AM,e5,Exit,-,o5,Exit,0.62,1,APEX-2,Live\n");
    PreviewOptions utc;
    utc.timezone = "UTC";
    CommitOptions commit_utc;
    commit_utc.timezone = "UTC";
    Json p = preview(csv, utc);
    // The review names the accounts that receive trades, and which of them the commit makes.
    EXPECT_EQ(dump_json(p["fileAccounts"]),
              R"([{"id":"APEX-1","trades":1,"isNew":true},{"id":"APEX-2","trades":1,"isNew":true}])");
    EXPECT_EQ(commit(p, commit_utc)["count"], 2);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT account_id) FROM trades"), 2);
    // Looks for accounts without a trade. An import account made although the rows name their own
    // would be found here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE account_id NOT IN (SELECT account_id FROM trades)"), 0);

    // A file without accounts still makes the import's own account, which receives its trades.
    const std::string own = read_text_file("fills.csv",
        "Time,Symbol,Buy/Sell,Quantity,Price,Fill ID\n"
        "2024-03-01 09:30:00,ES,BUY,1,5000,f1\n"
        "2024-03-01 09:45:00,ES,SELL,1,5001,f2\n");
    Json own_preview = preview(own);
    // The list holds only accounts named by the rows, so it is empty here although the commit
    // makes an account.
    EXPECT_EQ(own_preview["fileAccounts"], Json::array());
    EXPECT_EQ(commit(own_preview)["count"], 1);
    // Counts rows in accounts and not in trades, so it shows that the account the ES trade points
    // to really exists.
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE account_id IN (SELECT account_id FROM trades WHERE symbol='ES')"), 1);
}

TEST_F(RealStatements, every_fill_format_with_an_account_column_keeps_accounts_apart) {
    // In each format two accounts buy at the same price and second and then sell at different
    // prices. The IBKR rows also write a sale as SLD with -1, where sign and side agree.
    const struct {
        const char* format;
        std::string csv;
    } cases[] = {
        {"rithmic",
         "Account,Status,Buy/Sell,Qty To Fill,Symbol,Avg Fill Price,Order Number,Qty Filled,Update Time (CDT)\n"
         "R-1,Filled,B,0,ESH5,6000,1,1,01/06/2025 09:30:00\n"
         "R-2,Filled,B,0,ESH5,6000,2,1,01/06/2025 09:30:00\n"
         "R-1,Filled,S,0,ESH5,6002,3,1,01/06/2025 09:35:00\n"
         "R-2,Filled,S,0,ESH5,6001,4,1,01/06/2025 09:36:00\n"},
        {"tradovate-orders",
         "Account,Order ID,B/S,Contract,Status,Avg Fill Price,Filled Qty,Fill Time,Timestamp,Type,Limit Price,"
         "Stop Price\n"
         "T-1,1,Buy,ESH5,Filled,6000,1,01/06/2025 09:30:00,01/06/2025 09:30:00,Market,,\n"
         "T-2,2,Buy,ESH5,Filled,6000,1,01/06/2025 09:30:00,01/06/2025 09:30:00,Market,,\n"
         "T-1,3,Sell,ESH5,Filled,6002,1,01/06/2025 09:35:00,01/06/2025 09:35:00,Market,,\n"
         "T-2,4,Sell,ESH5,Filled,6001,1,01/06/2025 09:36:00,01/06/2025 09:36:00,Market,,\n"},
        {"ibkr",
         "ClientAccountID,Symbol,Buy/Sell,Quantity,Price,Date/Time,TradeID,IBExecID,IBCommission,Code\n"
         "U-1,ES,BOT,1,6000,20250106;093000,1,E1,-1,O\n"
         "U-2,ES,BOT,1,6000,20250106;093000,2,E2,-1,O\n"
         "U-1,ES,SLD,-1,6002,20250106;093500,3,E3,-1,C\n"
         "U-2,ES,SLD,-1,6001,20250106;093600,4,E4,-1,C\n"},
    };
    for (const auto& c : cases) {
        PreviewOptions utc;
        utc.timezone = "UTC";
        // The text goes straight to the preview, without read_file, since these cases are about
        // recognising the format and its account column.
        Json p = preview(c.csv, utc);
        EXPECT_EQ(p["detected"]["id"], c.format);
        ASSERT_EQ(p["rowCount"], 2) << c.format << dump_json(p["warnings"]);
        // Fills pooled across the accounts would build a position of 2, so a quantity of 1 in each
        // trade rules that out.
        for (const Json& t : p["trades"]) EXPECT_EQ(t["qty"], 1.0) << c.format << " " << t["account"];
        // The count was asserted above, so both trades exist; here they must belong to different
        // accounts.
        EXPECT_NE(p["trades"][0]["account"], p["trades"][1]["account"]) << c.format;
    }
}
