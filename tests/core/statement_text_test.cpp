/*
 * Checks how raw statement bytes become UTF-8 text and how a table is written back as CSV. The
 * decoder goes by a byte order mark if there is one. Without a mark, zero bytes at even or odd
 * positions give UTF-16 away, and other input is kept when it is valid UTF-8 or else read as
 * Windows-1252. Small helpers build the byte inputs.
 */
#include <gtest/gtest.h>

#include "quillmark/sources.h"

using namespace quillmark;

namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Pairs each character with a zero high byte, which is correct UTF-16 for ASCII input alone.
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
    // Inputs with a zero byte give their length, since a std::string made from a bare literal ends
    // at the first zero. The unmarked UTF-16 cases sit at the limit of detection: sixteen
    // little-endian or fifteen big-endian bytes hold eight zeros, while "Date,Sy" holds seven and
    // stays undecoded.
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
        // Marked as UTF-8: broken bytes are replaced.
        {"invalid utf8 after a mark", "\xEF\xBB\xBF\xC3\x28", "\xEF\xBF\xBD("},
        {"truncated sequence is one replacement", "\xEF\xBB\xBF" "a\xE2\x82", "a\xEF\xBF\xBD"},
        {"overlong and surrogate bytes", "\xEF\xBB\xBF\xC0\xAF\xED\xA0\x80",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        // Unmarked and not UTF-8: read as Windows-1252, every byte its own character.
        {"windows-1252 accents", "Soci\xE9t\xE9,Stra\xDF" "e\n", "Soci\xC3\xA9t\xC3\xA9,Stra\xC3\x9F" "e\n"},
        {"windows-1252 high range", "\x80\x85\x92\x9F", "\xE2\x82\xAC\xE2\x80\xA6\xE2\x80\x99\xC5\xB8"},
        {"windows-1252 undefined bytes stay distinct", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"a lone broken byte in utf8 text", "\xC3\x28", "\xC3\x83("},
        {"two leading marks go", "\xEF\xBB\xBF\xEF\xBB\xBF" "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
        {"plain utf8 kept", "Datum,\xC3\x9C" "bersicht\n", "Datum,\xC3\x9C" "bersicht\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_statement_text(bytes(c.input)), c.expected) << c.name;
    }
}

TEST(StatementText, zero_byte_fraction_samples_the_first_kilobyte) {
    // The second argument picks the even or odd bytes. Each half has eight samples here, just
    // enough to be judged; seven give 0 even when every byte is zero.
    const auto le = bytes(utf16("abcdefgh", true, false));
    EXPECT_FLOAT_EQ(zero_byte_fraction(le, 1), 1.0f);
    EXPECT_FLOAT_EQ(zero_byte_fraction(le, 0), 0.0f);
    EXPECT_FLOAT_EQ(zero_byte_fraction(bytes(std::string(14, '\0')), 0), 0.0f);  // 7 sampled
    // The zeros start after byte 1024, outside the sample, so they do not count.
    std::string late(1024, 'a');
    late += std::string(2000, '\0');
    EXPECT_FLOAT_EQ(zero_byte_fraction(bytes(late), 0), 0.0f);
}

TEST(StatementText, table_csv_quotes_only_where_needed) {
    EXPECT_EQ(write_table_csv({"Date", "Note"}, {{"1,5", "say \"hi\""}}),
              "Date,Note\n\"1,5\",\"say \"\"hi\"\"\"\n");
    // Line breaks and carriage returns force quotes; empty cells and outer blanks do not.
    EXPECT_EQ(write_table_csv({"a", "b", "c"}, {{"x", "", "y"}, {"line\nbreak", "cr\r", " pad "}}),
              "a,b,c\nx,,y\n\"line\nbreak\",\"cr\r\", pad \n");
    EXPECT_EQ(write_table_csv({"only"}, {}), "only\n");
}
