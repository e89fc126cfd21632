// Reading JSON from outside: the nesting limit, repeated member names, numbers out of range, and how
// a message quotes an enormous text.
#include <gtest/gtest.h>

#include "quillmark/json.h"

using namespace quillmark;

namespace {

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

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

TEST(JsonReading, values_read_as_before) {
    struct Case {
        const char* text;
        const char* read;  // compact form, or the error display
    };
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

TEST(JsonReading, a_quoted_text_is_cut_after_200_characters) {
    const std::string plain(200, 'x');
    struct Case {
        std::string label;
        Json value;
        std::string described;
    };
    std::string two_hundred_e_acute;
    for (int i = 0; i < 200; ++i) two_hundred_e_acute += "\xC3\xA9";
    const Case cases[] = {
        {"200 characters", Json(plain), "string \"" + plain + "\""},
        {"201 characters", Json(plain + "y"), "string \"" + plain + "\"\u2026"},
        {"50 MiB", Json(std::string(50 << 20, 'z')), "string \"" + std::string(200, 'z') + "\"\u2026"},
        {"two-byte characters", Json(two_hundred_e_acute + "\xC3\xA9"), "string \"" + two_hundred_e_acute + "\"\u2026"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe_json_value(c.value), c.described) << c.label;
    EXPECT_EQ(shortened_text(std::string(300, 'q')), std::string(200, 'q') + "\u2026");
    EXPECT_EQ(shortened_text("short"), "short");
}

TEST(JsonReading, appended_members_keep_their_order) {
    Json object = Json::object();
    append_member(object, "b", 1);
    append_member(object, "a", 2);
    EXPECT_EQ(dump_json(object), R"({"b":1,"a":2})");
    EXPECT_EQ(object["a"], 2);
}

}  // namespace
