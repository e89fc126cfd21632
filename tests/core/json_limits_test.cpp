// Reading JSON from outside: the nesting limit, repeated member names, numbers out of range, and how
// a message quotes an enormous text.
#include <gtest/gtest.h>

#include "quillmark/json.h"
#include "quillmark/json_writing.h"

using namespace quillmark;

namespace {

// The innermost array is empty, so the depth is exactly the number of brackets opened: 2 gives
// [[]].
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The innermost value is the number 1, which adds no level: 2 gives {"a":{"a":1}}.
std::string nested_objects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
    return text + "1" + std::string(depth, '}');
}

TEST(JsonReading, nesting_up_to_the_limit_reads_and_deeper_is_refused) {
    struct Case {
        std::string label;
        std::string text;
        bool reads;
    };
    // The limit itself still reads; one level more does not, for arrays and objects alike. The
    // texts of 100,000 levels must come back as the same ordinary refusal and not exhaust the call
    // stack, also when the deep part lies inside a member of a shallow object.
    const Case cases[] = {
        {"arrays at the limit", nested_arrays(MAX_JSON_DEPTH), true},
        {"arrays past the limit", nested_arrays(MAX_JSON_DEPTH + 1), false},
        {"objects at the limit", nested_objects(MAX_JSON_DEPTH), true},
        {"objects past the limit", nested_objects(MAX_JSON_DEPTH + 1), false},
        {"100,000 levels", nested_arrays(100000), false},
        {"an argument 100,000 levels down", R"({"key":"k","value":)" + nested_arrays(100000) + "}", false},
    };
    for (const auto& c : cases) {
        auto value = parse_json(c.text);
        EXPECT_EQ(value.has_value(), c.reads) << c.label;
        if (!value) EXPECT_EQ(value.error().display(), "Invalid data: recursion limit exceeded") << c.label;
    }
}

// An object of `count` members k1, k2, ... followed by `tail`: past sixteen members the names are
// looked up by a set rather than one by one.
std::string many_members(int count, const std::string& tail) {
    // Members end in a comma, so the tail must hold at least one member or the object would close
    // right after a comma. With count 2 and the tail "b":0 the text is {"k1":1,"k2":2,"b":0}.
    std::string text = "{";
    for (int i = 1; i <= count; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    return text + tail + "}";
}

// Changes the first match only. The searched text must occur: find would otherwise give npos, and
// replace throws on that position.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

TEST(JsonReading, repeated_members_are_kept_last_refused_or_noted_by_policy) {
    struct Case {
        std::string label;
        std::string text;
        std::string kept;     // the KeepLast value
        std::string refused;  // the Refuse error, empty when it reads
        std::vector<std::pair<std::string, std::string>> noted;  // object path and name, in reading order
    };
    // A repeat keeps the member's first place and takes its last value. A name given three times
    // is noted twice. Paths are JSON Pointers, where "/" in a name becomes ~1 and "~" becomes ~0.
    // A repeat is noted when its name is read, hence "a" before the "c" inside its value, and it
    // stays noted even if the object around it is replaced later. In the last case k3 first
    // appears before the count passes sixteen and k21 after it, and both are caught.
    const Case cases[] = {
        {"no repeat", R"({"a":{"b":1},"b":[{"a":2}]})", R"({"a":{"b":1},"b":[{"a":2}]})", "", {}},
        {"outermost", R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})", "duplicate field `a`", {{"", "a"}}},
        {"first repeat in reading order",
         R"({"f":{"x":1,"x":2},"l":[0,{"y":1,"y":2,"y":3}],"a/b~":{"z":0,"z":1},"f":2})",
         R"({"f":2,"l":[0,{"y":3}],"a/b~":{"z":1}})", "duplicate field `x`",
         {{"/f", "x"}, {"/l/1", "y"}, {"/l/1", "y"}, {"/a~1b~0", "z"}, {"", "f"}}},
        {"inside a repeated member", R"({"a":1,"a":{"c":1,"c":2}})", R"({"a":{"c":2}})", "duplicate field `a`",
         {{"", "a"}, {"/a", "c"}}},
        {"after sixteen members", many_members(20, R"("k3":0,"k21":21,"k21":22)"),
         replaced(many_members(20, R"("k21":22)"), R"("k3":3,)", R"("k3":0,)"),
         "duplicate field `k3`", {{"", "k3"}, {"", "k21"}}},
    };
    for (const auto& c : cases) {
        auto kept = read_json(c.text, RepeatedMembers::KeepLast);
        ASSERT_TRUE(kept) << c.label;
        EXPECT_EQ(dump_json(kept->value), c.kept) << c.label;
        EXPECT_TRUE(kept->repeats.empty()) << c.label;

        auto strict = read_json(c.text, RepeatedMembers::Refuse);
        EXPECT_EQ(strict ? std::string() : strict.error().message(), c.refused) << c.label;

        auto noted = read_json(c.text, RepeatedMembers::Note);
        ASSERT_TRUE(noted) << c.label;
        EXPECT_EQ(dump_json(noted->value), c.kept) << c.label;
        std::vector<std::pair<std::string, std::string>> found;
        for (const auto& r : noted->repeats) found.emplace_back(r.object_path, r.name);
        EXPECT_EQ(found, c.noted) << c.label;

        // Text with a repeat is never the writer's own form, whatever the object's size.
        EXPECT_EQ(is_written_json(c.text), c.noted.empty()) << c.label;
    }
}

TEST(JsonReading, every_reader_holds_to_the_one_nesting_limit) {
    const std::string texts[] = {nested_arrays(MAX_JSON_DEPTH), nested_arrays(MAX_JSON_DEPTH + 1),
                                 nested_objects(MAX_JSON_DEPTH), nested_objects(MAX_JSON_DEPTH + 1)};
    for (const auto& text : texts) {
        // parse_json serves as the measure, its own limit being fixed by the nesting test above.
        // The texts have no spaces or repeats, so is_written_json can refuse them for depth alone.
        const bool within = parse_json(text).has_value();
        EXPECT_EQ(parse_json_strict(text).has_value(), within) << text.size();
        EXPECT_EQ(read_json(text, RepeatedMembers::Note).has_value(), within) << text.size();
        EXPECT_EQ(is_written_json(text), within) << text.size();
    }
}

TEST(JsonReading, values_read_as_before) {
    struct Case {
        const char* text;
        const char* read;  // compact form, or the error display
    };
    // 18446744073709551615 is the largest unsigned 64-bit number and would be rounded if it passed
    // through a double. 1e400 is beyond a double's range of about 1.8e308 and is refused, not read
    // as infinity. The seventeen-member object repeats k2 and k1 after the sixteenth name. The
    // error details are worded by the JSON library, so a change in its wording shows up here.
    const Case cases[] = {
        {R"({"b":1,"a":[true,null,"x"],"c":{"d":2.5}})", R"({"b":1,"a":[true,null,"x"],"c":{"d":2.5}})"},
        {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
        {R"({"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,"k11":11,"k12":12,)"
         R"("k13":13,"k14":14,"k15":15,"k16":16,"k17":17,"k2":20,"k1":{"x":1}})",
         R"({"k1":{"x":1},"k2":20,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,"k11":11,"k12":12,)"
         R"("k13":13,"k14":14,"k15":15,"k16":16,"k17":17})"},
        {R"([{"a":1,"a":2},{"a":3}])", R"([{"a":2},{"a":3}])"},
        {"18446744073709551615", "18446744073709551615"},
        {"-12", "-12"},
        {"1e400", "Invalid data: [json.exception.out_of_range.406] number overflow parsing '1e400'"},
        {"[1,]", "Invalid data: [json.exception.parse_error.101] parse error at line 1, column 4: syntax error while "
                 "parsing value - unexpected ']'; expected '[', '{', or a literal"},
    };
    for (const auto& c : cases) {
        auto value = parse_json(c.text);
        EXPECT_EQ(value ? dump_json(*value) : value.error().display(), c.read) << c.text;
    }
}

TEST(JsonReading, a_quoted_text_is_cut_after_100_characters) {
    const std::string plain(100, 'x');
    struct Case {
        std::string label;
        Json value;
        std::string described;
    };
    // One hundred characters in 200 bytes, so a cut counted in bytes would keep only fifty of
    // them.
    std::string hundred_e_acute;
    for (int i = 0; i < 100; ++i) hundred_e_acute += "\xC3\xA9";
    // Exactly 100 characters stay whole. From 101 on, the ellipsis stands outside the closing
    // quote, which shows that it is not part of the value.
    const Case cases[] = {
        {"100 characters", Json(plain), "string \"" + plain + "\""},
        {"101 characters", Json(plain + "y"), "string \"" + plain + "\"\u2026"},
        {"50 MiB", Json(std::string(50 << 20, 'z')), "string \"" + std::string(100, 'z') + "\"\u2026"},
        {"two-byte characters", Json(hundred_e_acute + "\xC3\xA9"), "string \"" + hundred_e_acute + "\"\u2026"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe_json_value(c.value), c.described) << c.label;
    EXPECT_EQ(shortened_text(std::string(300, 'q')), std::string(100, 'q') + "\u2026");
    EXPECT_EQ(shortened_text(std::string(100, 'q')), std::string(100, 'q'));
    EXPECT_EQ(shortened_text("short"), "short");
}

TEST(JsonReading, appended_members_keep_their_order) {
    Json object = Json::object();
    // The object keeps insertion order, so "b" is written before "a" although it sorts after it;
    // lookup by name works all the same.
    append_member(object, "b", 1);
    append_member(object, "a", 2);
    EXPECT_EQ(dump_json(object), R"({"b":1,"a":2})");
    EXPECT_EQ(object["a"], 2);
}

// A file's text arrives as one string of megabytes; such strings are read in a pass of their own,
// which must give exactly what reading the whole text a character at a time gives: the same value,
// the same repeats, the same refusal.
TEST(JsonReading, long_strings_read_as_the_rest_of_the_text) {
    // a needs no decoding, while b starts with escapes for a newline, a quote, a slash and a tab,
    // so its value is shorter than its text.
    const std::string a(70'000, 'a'), b = "b\\n\\\"\\/\\t\u00e9" + std::string(70'000, 'b');
    struct Case {
        std::string label;
        std::string text;
        std::vector<std::string> repeats = {};
    };
    // No expected values are listed, because the plain library parse below supplies them. Long
    // strings stand as values, as names and beside short ones, and also in texts that must be
    // refused, where even the position in the message has to agree. In the last case the long
    // string begins where the grammar allows none.
    const Case cases[] = {
        {"a file's text among short members", R"({"name":"x.csv","csvText":")" + b + R"(","skip":true})"},
        {"a plain file's text among short members", R"({"name":"x.csv","csvText":")" + a + R"(","skip":true})"},
        {"a plain long name beside an empty one", "{\"\":1,\"" + a + "\":2}"},
        {"a plain long string and an unknown escape after it", "[\"" + a + "\",\"\\x\"]"},
        {"several, in arrays and objects", "[\"" + a + "\",{\"k\":\"" + b + "\"},\"" + a + "\",1.5]"},
        {"a long name given twice", "{\"" + a + "\":1,\"" + a + "\":[\"" + b + "\"]}", {a}},
        {"a \\u escape", "[\"" + a + "\\u00e9\\ud83d\\ude00\"]"},
        {"a raw control byte", "[\"" + a + "\x01\"]"},
        {"a raw tab", "[\"" + a + "\t\"]"},
        {"bytes that are not UTF-8", "[\"" + a + "\xff\"]"},
        {"raw characters of two, three and four bytes", "[\"" + a + "\u00e9\u20ac\U0001F600\u00e9x\"]"},
        {"a lone surrogate in UTF-8", "[\"" + a + "\xed\xa0\x80\"]"},
        {"an overlong form", "[\"" + a + "\xc0\x80\"]"},
        {"past U+10FFFF", "[\"" + a + "\xf4\x90\x80\x80\"]"},
        {"a sequence cut short", "[\"" + a + "\xe2\x82\"]"},
        {"an unknown escape", "[\"" + a + "\\x\"]"},
        {"a missing comma after it", "{\"k\":\"" + a + "\" \"l\":1}"},
        {"no closing quote", "[\"" + a},
        {"a backslash at the very end", "[\"" + a + "\\"},
        {"a quote inside a number", "[1\"" + a + "\"]"},
    };
    // Each text is read as a view, and taken (a body whose one long string becomes its value in place);
    // a text taken that does not read is left as it was.
    for (const auto& c : cases) for (const bool taking : {false, true}) {
        // Reading may consume the text it is given, so c.text stays behind for the comparison.
        std::string given = c.text;
        auto reading = taking ? read_json(std::move(given), RepeatedMembers::Note) : read_json(c.text, RepeatedMembers::Note);
        const std::string label = c.label + (taking ? " (taken)" : "");
        // Compared with EXPECT_TRUE so that a mismatch does not print 70,000 characters.
        if (taking && !reading) EXPECT_TRUE(given == c.text) << label;
        try {
            // The library's own parse is the reference. When it throws, the reader must refuse
            // too, with the same message after its own prefix; when it succeeds, the values must
            // be equal.
            const Json expected = Json::parse(c.text);
            ASSERT_TRUE(reading.has_value()) << label << ": " << reading.error().display().substr(0, 200);
            EXPECT_TRUE(reading->value == expected) << label;
            std::vector<std::string> repeats;
            for (const auto& repeat : reading->repeats) repeats.push_back(repeat.name);
            EXPECT_EQ(repeats, c.repeats) << label;
        } catch (const Json::parse_error& e) {
            ASSERT_FALSE(reading.has_value()) << label;
            EXPECT_EQ(reading.error().display(), std::string("Invalid data: ") + e.what()) << label;
        }
    }
}

}  // namespace
