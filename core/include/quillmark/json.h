#pragma once
// JSON with insertion order, and the small conversions every module shares.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quillmark/error.h"

namespace quillmark {

using Json = nlohmann::ordered_json;

// Parses JSON text; numbers that overflow a double (1e400) are refused like any malformed text.
Result<Json> parse_json(std::string_view text);
// Compact JSON text: no spaces, members in insertion order; invalid UTF-8 is replaced, never thrown.
std::string dump_json(const Json& value);
// A number as JSON: null when it is not finite.
Json finite_or_null(double value);
// How a reader names a value it did not expect: "null", "boolean `true`", "integer `5`",
// "floating point `2.0`", "string \"x\"", "sequence" or "map".
std::string describe_json_value(const Json& value);
// "invalid type: {found}, expected {expected}" as a JSON error.
CoreError json_type_error(const Json& found, std::string_view expected);

}  // namespace quillmark
