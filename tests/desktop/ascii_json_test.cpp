// Replies leave as ASCII JSON text that reads back as the same value.
#include <gtest/gtest.h>

#include "ascii_json.h"
#include "quillmark/json.h"

namespace quillmark::desktop {
namespace {

TEST(AsciiJson, characters_beyond_ascii_become_escapes_and_read_back_the_same) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Characters up to U+FFFF take one escape, higher ones two. U+1F4C8 less 0x10000 is 0xF4C8;
    // its upper ten bits, 0x3D, give d83d and its lower ten, 0xC8, give dcc8. Literals are split
    // before a "b" because the hex escape would otherwise swallow it as another digit.
    const Case cases[] = {
        {"ascii alone is untouched", R"({"a":"plain \"text\"","b":[1,2.5]})", R"({"a":"plain \"text\"","b":[1,2.5]})"},
        {"two bytes", "[\"caf\xC3\xA9\"]", R"(["caf\u00e9"])"},
        {"three bytes, twice", "[\"a\xE2\x80\x94" "b\xE2\x80\x94\"]", R"(["a\u2014b\u2014"])"},
        {"four bytes as a surrogate pair", "[\"\xF0\x9F\x93\x88 up\"]", R"(["\ud83d\udcc8 up"])"},
        {"at the very end and start of a long run", std::string("[\"\xC3\xA9") + std::string(40, 'x') + "\xC3\xA9\"]",
         R"(["\u00e9)" + std::string(40, 'x') + R"(\u00e9"])"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        escape_non_ascii(text);
        EXPECT_EQ(text, c.expected) << c.name;
        // Parsing both texts shows that the value is unchanged, which matching the expected
        // spelling alone would not.
        auto before = parse_json(c.text);
        auto after = parse_json(text);
        ASSERT_TRUE(before && after) << c.name;
        EXPECT_EQ(*before, *after) << c.name;
    }
}

TEST(AsciiJson, bytes_starting_no_valid_sequence_become_replacement_characters) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // One replacement is written for each bad byte and not for each broken sequence: the three
    // bytes of the encoded surrogate give three. Most rows are bare fragments and not JSON, so
    // nothing is parsed here.
    const Case cases[] = {
        {"lone continuation byte", "[\"a\x80" "b\"]", R"(["a\ufffdb"])"},
        {"cut off at the end", "\xE2\x80", R"(\ufffd\ufffd)"},
        {"overlong form", "\xC0\xAF", R"(\ufffd\ufffd)"},
        {"surrogate written as UTF-8", "\xED\xA0\x80", R"(\ufffd\ufffd\ufffd)"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        escape_non_ascii(text);
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quillmark::desktop
