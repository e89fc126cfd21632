#include <gtest/gtest.h>

#include "quillmark/sources.h"

using namespace quillmark;

namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::string utf16(std::string_view ascii, bool little_endian, bool bom) {
    std::string out;
    if (bom) out += little_endian ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : ascii) {
        if (little_endian) {
            out += c;
            out += '\0';
        } else {
            out += '\0';
            out += c;
        }
    }
    return out;
}

}  // namespace

TEST(StatementText, decodes_each_encoding_to_utf8) {
    const struct {
        const char* name;
        std::string input;
        std::string expected;
    } cases[] = {
        {"empty", "", ""},
        {"one byte", "a", "a"},
        {"utf16 le with mark", std::string("\xFF\xFE" "a\0", 4), "a"},
        {"utf16 be with mark", std::string("\xFE\xFF\0a", 4), "a"},
        {"utf16 le without mark, 16 bytes", utf16("Date,Symbol", true, false).substr(0, 16), "Date,Sym"},
        {"utf16 le too short to tell", utf16("Date,Sy", true, false), utf16("Date,Sy", true, false)},
        {"utf16 be without mark, 15 bytes", utf16("Date,Sym", false, false).substr(0, 15), "Date,Sy"},
        {"odd utf16 loses its last byte", std::string("\xFF\xFE" "a\0b", 5), "a"},
        {"lone high surrogate", std::string("\xFF\xFE\x00\xD8" "a\0", 6), "\xEF\xBF\xBD" "a"},
        {"lone low surrogate", std::string("\xFF\xFE\x00\xDC", 4), "\xEF\xBF\xBD"},
        {"surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
        {"invalid utf8", "\xC3\x28", "\xEF\xBF\xBD("},
        {"truncated sequence is one replacement", "a\xE2\x82", "a\xEF\xBF\xBD"},
        {"overlong and surrogate bytes", "\xC0\xAF\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"two leading marks go", "\xEF\xBB\xBF\xEF\xBB\xBF" "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
        {"plain utf8 kept", "Datum,\xC3\x9C" "bersicht\n", "Datum,\xC3\x9C" "bersicht\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_statement_text(bytes(c.input)), c.expected) << c.name;
    }
}

TEST(StatementText, zero_byte_fraction_samples_the_first_kilobyte) {
    const auto le = bytes(utf16("abcdefgh", true, false));
    EXPECT_FLOAT_EQ(zero_byte_fraction(le, 1), 1.0f);
    EXPECT_FLOAT_EQ(zero_byte_fraction(le, 0), 0.0f);
    EXPECT_FLOAT_EQ(zero_byte_fraction(bytes(std::string(14, '\0')), 0), 0.0f);  // 7 sampled
    std::string late(1024, 'a');
    late += std::string(2000, '\0');
    EXPECT_FLOAT_EQ(zero_byte_fraction(bytes(late), 0), 0.0f);
}

TEST(StatementText, table_csv_quotes_only_where_needed) {
    EXPECT_EQ(write_table_csv({"Date", "Note"}, {{"1,5", "say \"hi\""}}),
              "Date,Note\n\"1,5\",\"say \"\"hi\"\"\"\n");
    EXPECT_EQ(write_table_csv({"a", "b", "c"}, {{"x", "", "y"}, {"line\nbreak", "cr\r", " pad "}}),
              "a,b,c\nx,,y\n\"line\nbreak\",\"cr\r\", pad \n");
    EXPECT_EQ(write_table_csv({"only"}, {}), "only\n");
}
