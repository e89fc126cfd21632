/*
 * Feeds small tables of inputs to the text, JSON and stored-file helpers and compares the answers
 * exactly, down to the error sentences. Most tests keep a local table of cases and run one loop
 * over it, so a new rule is usually covered by adding a row. Non-ASCII text is spelled as UTF-8
 * bytes, which keeps the cases independent of the encoding of the source. Tests that need files or
 * a database make their own and share nothing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <regex>
#include <set>
#include <string>

#include "quillmark/json.h"
#include "quillmark/storage.h"
#include "quillmark/text.h"
#include "storage_fixtures.h"

using namespace quillmark;
namespace fs = std::filesystem;
using quillmark::testing::TempFolder;
using quillmark::testing::write_file;

// Lengths are code points, not bytes: the first case holds four two-byte letters, so taking 2
// returns four bytes. A limit beyond the end returns the whole text.
TEST(Text, characters_are_counted_and_cut_by_code_point) {
    struct Case {
        std::string text;
        std::size_t n;
        std::string taken;
        std::size_t count;
    };
    // The euro sign is a separate literal from "10" because a hex escape takes in every hex digit
    // that follows it.
    const Case cases[] = {
        {"\xC3\xA9\xC3\xA8\xC3\xAA\xC3\xAB", 2, "\xC3\xA9\xC3\xA8", 4},
        {"abc", 5, "abc", 3},
        {"abc", 0, "", 3},
        {"", 3, "", 0},
        {"a\xF0\x9F\x93\x88z", 2, "a\xF0\x9F\x93\x88", 3},
        {"\xE2\x82\xAC" "10", 1, "\xE2\x82\xAC", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(take_chars(c.text, c.n), c.taken) << c.text << " " << c.n;
        EXPECT_EQ(char_count(c.text), c.count) << c.text;
    }
}

// Trimming also removes the no-break, em and ideographic spaces, while the case functions leave
// them in place. Case mapping can change the length, as sharp s becomes "SS", and depends on
// position: the last capital sigma of a word gets its own lower-case form.
TEST(Text, unicode_trim_and_case) {
    struct Case {
        std::string text;
        std::string trimmed;
        std::string upper;
        std::string lower;
    };
    const Case cases[] = {
        {"  es \n", "es", "  ES \n", "  es \n"},
        {"\xC2\xA0\xE2\x80\x83stra\xC3\x9F" "e\xE3\x80\x80", "stra\xC3\x9F" "e", "\xC2\xA0\xE2\x80\x83STRASSE\xE3\x80\x80",
         "\xC2\xA0\xE2\x80\x83stra\xC3\x9F" "e\xE3\x80\x80"},
        {"\xC3\xA9s", "\xC3\xA9s", "\xC3\x89S", "\xC3\xA9s"},
        {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCE\xA3\xCE\x91\xCE\xA3", "\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"},
        {" \t ", "", " \t ", " \t "},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_unicode(c.text), c.trimmed) << c.text;
        EXPECT_EQ(to_upper_unicode(c.text), c.upper) << c.text;
        EXPECT_EQ(to_lower_unicode(c.text), c.lower) << c.text;
    }
    EXPECT_TRUE(is_valid_utf8("\xC3\xA9 ok"));
    // A lead byte with nothing after it is an unfinished character; 0xFF cannot occur in UTF-8 at
    // all.
    EXPECT_FALSE(is_valid_utf8("\xC3"));
    EXPECT_FALSE(is_valid_utf8("\xFF"));
}

TEST(Text, integers_and_ascii_case_comparison) {
    // The lowest value has no positive counterpart in 64 bits, so printing it by negating first
    // would overflow.
    EXPECT_EQ(i64_to_string(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(i64_to_string(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
    EXPECT_EQ(i64_to_string(0), "0");
    EXPECT_EQ(i64_to_string(-42), "-42");

    struct Case {
        std::string a, b;
        bool equal;
    };
    // Only A to Z are folded. "[" and "{" differ by 0x20, just as "A" and "a" do, and so do the
    // last bytes of the two accented letters; a comparison that merely ignored that bit would call
    // both pairs equal.
    const Case cases[] = {
        {"Net P&L", "net p&l", true},
        {"\xC3\x89", "\xC3\xA9", false},
        {"abc", "abcd", false},
        {"", "", true},
        {"a_b", "A_B", true},
        {"[", "{", false},
    };
    for (const auto& c : cases) EXPECT_EQ(eq_ignore_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

// The prefix is optional, and white space around the text or after the comma is ignored. Padding
// is not: without the final "=" the text is refused.
TEST(Text, image_data_urls_decode_with_or_without_the_prefix) {
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 1, 2};
    const std::string b64 = base64_encode(png);
    // Eleven bytes are three groups of three and two left over, hence sixteen characters ending in
    // a single "=".
    EXPECT_EQ(b64, "iVBORw0KGgoAAQI=");
    struct Case {
        std::string text;
        bool readable;
    };
    const Case cases[] = {
        {"data:image/png;base64," + b64, true},
        {b64, true},
        {"\r\n " + b64 + "\n", true},
        {"data:image/png;base64,\n" + b64 + "\n", true},
        {"data:;base64," + b64, true},  // the media type is not looked at
        {"not base64!", false},
        {"iVBORw0KGgoAAQI", false},  // padding missing
        {"data:image/png;base64,@@@@", false},
    };
    for (const auto& c : cases) {
        auto decoded = decode_image_data_url(c.text);
        EXPECT_EQ(decoded.has_value(), c.readable) << c.text;
        if (decoded) EXPECT_EQ(*decoded, png) << c.text;
        else EXPECT_EQ(decoded.error(), CoreError::validation("The image data could not be read")) << c.text;
    }
}

// A plain name is made of ASCII letters, digits, hyphens and single dots. Separators, "..",
// spaces, underscores and the empty name are refused.
TEST(Text, stored_file_names_are_plain_and_only_those_are_removed) {
    struct Case {
        const char* name;
        bool plain;
    };
    const Case cases[] = {
        {"a1b2-c3.png", true}, {"shot.thumb.jpg", true}, {"", false},        {"..", false},
        {"a..png", false},     {"../x.png", false},      {"dir/x.png", false}, {"dir\\x.png", false},
        {"x y.png", false},    {"x_y.png", false},       {"\xC3\xA9.png", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_stored_file_name(c.name), c.plain) << c.name;

    TempFolder folder;
    auto shots = folder / "screenshots";
    fs::create_directories(shots);
    write_file(shots / "keep.png", "x");
    write_file(shots / "a.png", "x");
    write_file(shots / "b.png", "x");
    write_file(folder / "outside.png", "x");
    // Refused and missing names are skipped without ending the run: b.png comes last and is still
    // removed. Joined to the folder, "../outside.png" would have reached the file one level up.
    remove_stored_files(shots, {"../outside.png", "a.png", "missing.png", "..", "b.png"});
    EXPECT_TRUE(fs::exists(folder / "outside.png"));
    EXPECT_TRUE(fs::exists(shots / "keep.png"));
    EXPECT_FALSE(fs::exists(shots / "a.png"));
    EXPECT_FALSE(fs::exists(shots / "b.png"));
}

TEST(Text, statement_with_one_text_parameter) {
    auto db = Database::open(":memory:");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute_batch("CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('a'),('b'),('a');"));
    // The result is the number of rows changed, here the two holding "a".
    auto changed = execute_with_text(*db, "DELETE FROM t WHERE v=?1", "a");
    ASSERT_TRUE(changed);
    EXPECT_EQ(*changed, 2);
    auto broken = execute_with_text(*db, "DELETE FROM missing WHERE v=?1", "a");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().display().starts_with("Database error: "));
}

TEST(Text, ids_and_time_stamps) {
    // Version 4 layout: the third group starts with 4 and the fourth with 8, 9, a or b.
    std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    // Enough ids to draw more than one block of random bytes.
    for (int i = 0; i < 600; ++i) {
        auto id = new_uuid();
        EXPECT_TRUE(std::regex_match(id, uuid)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 600u);
    // The fraction is absent or has 3, 6 or 9 digits, and UTC is written as +00:00, not Z.
    std::regex rfc3339(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
    for (int i = 0; i < 5; ++i) {
        auto now = utc_now_rfc3339();
        EXPECT_TRUE(std::regex_match(now, rfc3339)) << now;
    }
}

// The function only words the error; it does not check the value, so even 7 is reported as not
// being an i64. Floating-point values keep a mark of their kind, 2.0 rather than 2, and integers
// above the signed range print in full.
TEST(Json, type_errors_name_every_kind_of_value_the_same_way) {
    struct Case {
        const char* json;
        const char* expected;
    };
    const Case cases[] = {
        {"null", "invalid type: null, expected i64"},
        {"true", "invalid type: boolean `true`, expected i64"},
        {"false", "invalid type: boolean `false`, expected i64"},
        {"7", "invalid type: integer `7`, expected i64"},
        {"-7", "invalid type: integer `-7`, expected i64"},
        {"18446744073709551615", "invalid type: integer `18446744073709551615`, expected i64"},
        {"2.0", "invalid type: floating point `2.0`, expected i64"},
        {"2.5", "invalid type: floating point `2.5`, expected i64"},
        {"1e300", "invalid type: floating point `1e+300`, expected i64"},
        {R"("a\"b")", R"(invalid type: string "a\"b", expected i64)"},
        {"[1]", "invalid type: sequence, expected i64"},
        {"{}", "invalid type: map, expected i64"},
    };
    for (const auto& c : cases) {
        auto value = parse_json(c.json);
        ASSERT_TRUE(value) << c.json;
        EXPECT_EQ(json_type_error(*value, "i64").message(), c.expected) << c.json;
    }
}

// A key may return in a nested object but not in the same one. 127 nested arrays are read and 128
// refused, and 1e400, too large for a double, fails with the JSON library's own message.
TEST(Json, strict_reading_refuses_doubled_keys_deep_nesting_and_overflow) {
    struct Case {
        std::string json;
        const char* error;  // empty: reads
    };
    const Case cases[] = {
        {R"({"a":1,"b":{"a":2}})", ""},
        {R"({"a":1,"a":2})", "duplicate field `a`"},
        {std::string(127, '[') + std::string(127, ']'), ""},
        {std::string(128, '[') + std::string(128, ']'), "recursion limit exceeded"},
        {R"({"a":1e400})", "[json.exception.out_of_range.406] number overflow parsing '1e400'"},
    };
    for (const auto& c : cases) {
        auto value = parse_json_strict(c.json);
        // Wrapped in a view so that the text is examined, not the pointer.
        if (std::string_view(c.error).empty()) {
            EXPECT_TRUE(value) << c.json.substr(0, 40);
        } else {
            ASSERT_FALSE(value) << c.json.substr(0, 40);
            EXPECT_EQ(value.error().message(), c.error) << c.json.substr(0, 40);
        }
    }
}
