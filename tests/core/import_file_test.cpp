/*
 * Checks the way from an uploaded file to CSV text, from the inside out. The extension and the
 * leading bytes decide the reader, read_import_file returns the text or a refusal, and
 * import_read_file wraps the same work behind base64 input and JSON output. Replies are compared
 * as whole JSON strings, so a changed key or key order fails too. Workbooks are built in memory,
 * so no sample files are needed.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include "quillmark/sources.h"
#include "workbook_files.h"

using namespace quillmark;

namespace {

// A string literal passed here ends at its first zero byte. Data with zeros inside must come as a
// std::string built with an explicit length.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::string base64(const std::vector<std::uint8_t>& data) {
    // The length from sodium counts the closing zero byte: five input bytes give eight characters
    // plus one. pop_back removes that extra byte, which would otherwise travel along as part of
    // the base64 text.
    std::string out(sodium_base64_encoded_len(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data.data(), data.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

const char* PDF_ADVICE = "PDF statements can't be imported reliably. Export as CSV or Excel instead.";

}  // namespace

// The result is in lower case. A name without a full stop is returned whole, so a file called just
// csv counts as CSV, while a trailing full stop gives an empty extension.
TEST(ImportFile, extension_is_the_text_after_the_last_full_stop) {
    const struct {
        const char* name;
        const char* extension;
    } cases[] = {{"report.XLSX", "xlsx"}, {"a.b.Csv", "csv"}, {"csv", "csv"}, {"report", "report"}, {"x.", ""}};
    for (const auto& c : cases) EXPECT_EQ(import_file_extension(c.name), c.extension) << c.name;
}

TEST(ImportFile, reads_each_kind_of_file_or_refuses_it) {
    // Twelve bytes: the two-byte mark and five characters of two bytes. The literal is split after
    // \xFE because a hex escape would otherwise swallow the D that follows; the UTF-8 marks below
    // are split likewise.
    const auto utf16 = std::string("\xFF\xFE" "D\0a\0t\0e\0\n\0", 12);
    const auto workbook = quillmark::testing::make_xlsx(
        {{"Trades", {{"Date", "Symbol", "Qty"}, {"2024-01-02", "ES", "n:1"}}}});
    const std::string html =
        "<table><tr><td>Date</td><td>Symbol</td><td>Qty</td><td>Price</td></tr>"
        "<tr><td>2024-01-02 10:00</td><td>ES</td><td>1</td><td>10</td></tr></table>";
    std::vector<std::uint8_t> at_limit(IMPORT_SIZE_LIMIT, 'a');
    // One byte more than the buffer above, so the pair shows that a file of exactly the limit is
    // still accepted.
    std::vector<std::uint8_t> over_limit(IMPORT_SIZE_LIMIT + 1, 'a');
    const struct {
        const char* name;
        std::string file_name;
        // The same stray byte FF reads differently by context: without a mark the text falls back
        // to windows-1252 and gives C3 BF, but after a UTF-8 mark it becomes the replacement
        // character EF BF BD. Content also overrides the name: a file called report.xlsx that
        // starts with %PDF is refused as a PDF.
        std::vector<std::uint8_t> data;
        // Null means that success is enough, which spares the case at the limit from spelling out
        // its huge text. PDF refusals are JSON with a platform hint; the other refusals are plain
        // sentences.
        const char* expected_json;  // the reply, or the error text
    } cases[] = {
        {"csv", "trades.csv", bytes("\xEF\xBB\xBF" "Date,Qty\n"), R"({"kind":"csv","csvText":"Date,Qty\n","sheets":[],"sheet":null})"},
        {"txt in utf16", "t.TXT", bytes(utf16), R"({"kind":"csv","csvText":"Date\n","sheets":[],"sheet":null})"},
        {"csv not utf8 is windows-1252", "t.csv", bytes("a\xFF"), "{\"kind\":\"csv\",\"csvText\":\"a\xC3\xBF\",\"sheets\":[],\"sheet\":null}"},
        {"csv marked utf8 with a broken byte", "t.csv", bytes("\xEF\xBB\xBF" "a\xFF"),
         "{\"kind\":\"csv\",\"csvText\":\"a\xEF\xBF\xBD\",\"sheets\":[],\"sheet\":null}"},
        {"name without extension read as csv", "csv", bytes("x"), R"({"kind":"csv","csvText":"x","sheets":[],"sheet":null})"},
        {"xlsx", "book.xlsx", workbook, R"({"kind":"excel","csvText":"Date,Symbol,Qty\n2024-01-02,ES,1\n","sheets":["Trades"],"sheet":"Trades"})"},
        {"xlsm is the same reader", "book.xlsm", workbook, R"({"kind":"excel","csvText":"Date,Symbol,Qty\n2024-01-02,ES,1\n","sheets":["Trades"],"sheet":"Trades"})"},
        {"html", "report.htm", bytes(html), R"({"kind":"html","csvText":"Date,Symbol,Qty,Price\n2024-01-02 10:00,ES,1,10\n","sheets":[],"sheet":null})"},
        {"pdf by extension", "statement.PDF", bytes("hello"), R"({"refused":{"message":"PDF statements can't be imported reliably. Export as CSV or Excel instead.","platform":null}})"},
        {"pdf by content", "report.xlsx", bytes("%PDF-1.7 Tradovate"), R"({"refused":{"message":"PDF statements can't be imported reliably. Export as CSV or Excel instead.","platform":"tradovate"}})"},
        {"pdf hint from the name", "MT5 report.pdf", bytes("%PDF"), R"({"refused":{"message":"PDF statements can't be imported reliably. Export as CSV or Excel instead.","platform":"metatrader"}})"},
        {"file at the limit", "big.csv", at_limit, nullptr},
        {"file over the limit", "big.csv", over_limit, "The file is larger than the 50 MB import limit."},
        {"other extension", "report", bytes("x"), "This file type can't be imported. Export as CSV, HTML or XLSX."},
        {"binary junk named xlsx", "junk.xlsx", {0x00, 0x01, 0x02, 0xFF}, "This workbook can't be read: the file is not a spreadsheet workbook"},
        {"truncated xlsx", "cut.xlsx", std::vector<std::uint8_t>(workbook.begin(), workbook.begin() + 100), "This workbook can't be read: the file is not a valid zip archive (it may be cut short)"},
        {"html without table", "r.html", bytes("<p>nothing</p>"), "No table of trades was found in this HTML file. Save the report from the platform again, or export it as CSV."},
    };
    for (const auto& c : cases) {
        // No sheet is named, so the workbook cases also check that the reader picks Trades by
        // itself and reports it.
        auto reply = read_import_file(c.file_name, c.data, std::nullopt);
        if (!c.expected_json) {
            EXPECT_TRUE(reply) << c.name;
            continue;
        }
        const std::string got = reply ? dump_json(reply->to_json()) : reply.error().display();
        EXPECT_EQ(got, c.expected_json) << c.name;
    }
}

TEST(ImportFile, platform_hint_looks_at_name_and_first_two_mebibytes) {
    // Fills 2 x 1024 x 1024 bytes, so the mt4 added next starts at the first byte past the
    // searched part and must not be found.
    std::vector<std::uint8_t> late(2'097'152, 'x');
    late.insert(late.end(), {'m', 't', '4'});
    const struct {
        const char* name;
        std::string file_name;
        std::vector<std::uint8_t> data;
        // With several matches the order of the word table decides, not the position in the text:
        // TradingView stands first in the content, yet metatrader is expected. Upper and lower
        // case make no difference.
        std::optional<std::string> platform;
    } cases[] = {
        {"nothing", "a.pdf", bytes("%PDF"), std::nullopt},
        {"name", "NinjaTrader.pdf", bytes(""), "ninjatrader"},
        {"first word in table order wins", "x.pdf", bytes("TradingView and MetaTrader"), "metatrader"},
        {"content", "x.pdf", bytes("...TRADOVATE..."), "tradovate"},
        {"past two mebibytes", "x.pdf", late, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(platform_hint(c.file_name, c.data), c.platform) << c.name;
}

TEST(ImportFile, command_decodes_base64_and_answers_json) {
    // Notes holds no trades table. It is passed over when no sheet is named, yet still listed in
    // the reply, and asking for it by name gives an error instead of a silent switch to Trades.
    const auto workbook = quillmark::testing::make_xlsx(
        {{"Notes", {{"hello"}}}, {"Trades", {{"Date", "Symbol", "Qty"}, {"2024-01-02", "ES", "n:1"}}}});
    const struct {
        const char* name;
        std::string file_name;
        // White space around the base64 is allowed. 50 x 1024 x 1024 bytes encode to 69,905,068
        // characters, so the last case is one character longer. That length is not valid base64
        // either, yet the size message is expected, so the length has to be checked before
        // decoding.
        std::string data;
        std::optional<std::string> sheet;
        const char* expected;
    } cases[] = {
        {"csv", "a.csv", "  " + base64(bytes("Date\n")) + "\n", std::nullopt, R"({"kind":"csv","csvText":"Date\n","sheets":[],"sheet":null})"},
        {"workbook, best sheet", "b.xlsx", base64(workbook), std::nullopt, R"({"kind":"excel","csvText":"Date,Symbol,Qty\n2024-01-02,ES,1\n","sheets":["Notes","Trades"],"sheet":"Trades"})"},
        {"workbook, other sheet", "b.xlsx", base64(workbook), "Notes", "No table of trades was found on the sheet \"Notes\". Choose another sheet."},
        {"bad base64", "a.csv", "not base64!", std::nullopt, "The file could not be read."},
        {"base64 too long", "a.csv", std::string(69'905'069, 'A'), std::nullopt, "The file is larger than the 50 MB import limit."},
    };
    for (const auto& c : cases) {
        auto reply = import_read_file(c.file_name, c.data, c.sheet);
        // The command already answers with JSON, so it is dumped directly, without the to_json
        // step that read_import_file replies need.
        const std::string got = reply ? dump_json(*reply) : reply.error().display();
        EXPECT_EQ(got, c.expected) << c.name;
    }
}
