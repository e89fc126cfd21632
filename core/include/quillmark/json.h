#pragma once
// JSON with insertion order, and the small conversions every module shares.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quillmark/error.h"

namespace quillmark {

using Json = nlohmann::ordered_json;

// How deeply arrays and objects may nest in JSON read from outside; far beyond any real value, and
// shallow enough that copying or writing the value can never exhaust the stack.
inline constexpr std::size_t MAX_JSON_DEPTH = 128;

// Parses JSON text in time linear in its length; numbers that overflow a double (1e400) and nesting
// deeper than MAX_JSON_DEPTH are refused like any malformed text. A repeated member name keeps its
// first place and its last value.
Result<Json> parse_json(std::string_view text);
// Parses JSON text as record readers want it: an object that names a key twice fails with
// "duplicate field `{key}`", nesting past 127 levels with "recursion limit exceeded".
Result<Json> parse_json_strict(std::string_view text);
// Adds a member to an object without looking for an earlier one of the same name: for members
// written from a source whose names are already unique, such as a map.
void append_member(Json& object, std::string name, Json value);
// Compact JSON text: no spaces, members in insertion order; invalid UTF-8 is replaced, never thrown.
std::string dump_json(const Json& value);
// A number as JSON: null when it is not finite.
Json finite_or_null(double value);
// How many characters of a value a message quotes before cutting it short.
inline constexpr std::size_t SHOWN_TEXT_LIMIT = 200;
// The text as a message quotes it: whole up to SHOWN_TEXT_LIMIT characters, else its first ones and "…".
std::string shortened_text(std::string_view text);
// How a reader names a value it did not expect: "null", "boolean `true`", "integer `5`",
// "floating point `2.0`", "string \"x\"", "sequence" or "map". A string longer than 200 characters is
// shown by its first 200 and an ellipsis.
std::string describe_json_value(const Json& value);
// "invalid type: {found}, expected {expected}" as a JSON error.
CoreError json_type_error(const Json& found, std::string_view expected);

}  // namespace quillmark
