#pragma once
// JSON with insertion order, and the small conversions every module shares.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmark/error.h"

namespace quillmark {

using Json = nlohmann::ordered_json;

// How deeply arrays and objects may nest in JSON read from outside or from storage, the outermost
// one included: far beyond any real value, and shallow enough that copying or writing the value can
// never exhaust the stack. Every reader and checker of JSON text holds to this one limit.
inline constexpr std::size_t MAX_JSON_DEPTH = 127;

// What reading does with a member name that one object gives twice.
enum class RepeatedMembers {
    KeepLast,  // the member keeps its first place and takes its last value
    Refuse,    // reading fails with "duplicate field `{name}`" at the first repeat
    Note,      // as KeepLast, and every repeat is noted with where it stands
};

// A repeated member: the JSON pointer of its object ("" for the outermost one, "/filter" for the
// member `filter`) and the name.
struct RepeatedMember {
    std::string object_path;
    std::string name;
};

struct JsonReading {
    Json value;
    std::vector<RepeatedMember> repeats;  // only with RepeatedMembers::Note, in reading order
};

// Reads JSON text in one pass, in time linear in its length. Numbers that overflow a double (1e400)
// and nesting deeper than MAX_JSON_DEPTH ("recursion limit exceeded") are refused like any malformed
// text; repeated member names are handled as `repeats` says.
Result<JsonReading> read_json(std::string_view text, RepeatedMembers repeats);
// The same, taking the text when it reads: where it is mostly one long string (a file's text), that
// string's value is made in the text's own memory rather than copied. A text that does not read is
// left as it was.
Result<JsonReading> read_json(std::string&& text, RepeatedMembers repeats);
// read_json keeping the last value of a repeated member.
Result<Json> parse_json(std::string_view text);

// The character a JSON escape of one letter stands for (the letter after the backslash); none for
// "u" and any letter JSON does not escape.
std::optional<char> json_short_escape(char letter);
// read_json as record readers want it: an object that names a key twice fails with
// "duplicate field `{key}`".
Result<Json> parse_json_strict(std::string_view text);
// Adds a member to an object without looking for an earlier one of the same name: for members
// written from a source whose names are already unique, such as a map.
void append_member(Json& object, std::string name, Json value);
// Compact JSON text: no spaces, members in insertion order; invalid UTF-8 is replaced, never thrown.
std::string dump_json(const Json& value);
// A number as JSON: null when it is not finite.
Json finite_or_null(double value);
// How many characters of a value a message quotes before cutting it short.
inline constexpr std::size_t SHOWN_TEXT_LIMIT = 100;
// The text as a message quotes it: whole up to SHOWN_TEXT_LIMIT characters, else its first ones and "…".
std::string shortened_text(std::string_view text);
// How a reader names a value it did not expect: "null", "boolean `true`", "integer `5`",
// "floating point `2.0`", "string \"x\"", "sequence" or "map". A string longer than SHOWN_TEXT_LIMIT
// characters is shown by its first ones and an ellipsis.
std::string describe_json_value(const Json& value);
// "invalid type: {found}, expected {expected}" as a JSON error.
CoreError json_type_error(const Json& found, std::string_view expected);

}  // namespace quillmark
