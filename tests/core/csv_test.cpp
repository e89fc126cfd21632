/*
 * Checks CSV reading at two levels: text into records of fields, then records into a table with
 * headers and numbered rows. Quotes change the meaning of commas and line breaks only when they
 * open a field, and damaged text still gives records instead of an error.
 */
#include <gtest/gtest.h>

#include "quillmark/brokers.h"
#include "quillmark/csv.h"

namespace quillmark {
namespace {

TEST(CsvRecords, read_quoted_fields_and_line_endings) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<CsvRecord> expected;
    };
    const Case cases[] = {
        {"plain", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
        {"crlf and no final break", "a,b\r\n1,2", {{"a", "b"}, {"1", "2"}}},
        {"lone cr", "a\r1", {{"a"}, {"1"}}},
        {"quotes with commas, breaks and doubled quotes", "\"x,y\",\"line\nbreak\",\"say \"\"hi\"\"\"\n",
         {{"x,y", "line\nbreak", "say \"hi\""}}},
        {"empty fields", ",,\n", {{"", "", ""}}},
        {"byte-order mark dropped", "\xEF\xBB\xBFsymbol,qty\n", {{"symbol", "qty"}}},
        {"open quote runs to the end", "a,\"b\nc", {{"a", "b\nc"}}},
        {"a quote inside a field is text", "a,5\" wide,b\nc,d\n", {{"a", "5\" wide", "b"}, {"c", "d"}}},
        {"text after a closing quote joins the field", "\"ab\"c,d\n", {{"abc", "d"}}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(read_csv_records(c.text), c.expected) << c.name;
}

// The header is record 1 and the blank line still counts as record 3, so NQ is row 4. The short YM
// row keeps its single cell and is not padded to the header's width.
TEST(CsvRecords, table_numbers_rows_by_record_and_skips_blank_lines) {
    StatementTable table = statement_table_from_csv("Symbol,Qty\nES,1\n\n\"NQ\",2\nYM\n");
    EXPECT_EQ(table.headers, (std::vector<std::string>{"Symbol", "Qty"}));
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.rows[0].number, 2u);
    EXPECT_EQ(table.rows[1].number, 4u);
    EXPECT_EQ(table.rows[1].cells, (std::vector<std::string>{"NQ", "2"}));
    EXPECT_EQ(table.rows[2].cells.size(), 1u);
}

}  // namespace
}  // namespace quillmark
