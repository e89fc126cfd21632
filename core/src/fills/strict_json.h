#pragma once
// JSON reading for stored records: doubled keys and nesting past 127 levels are refused, and the
// messages name what a record reader expected.
#include <string>
#include <string_view>

#include "quillmark/error.h"
#include "quillmark/json.h"

namespace quillmark {

// Parses JSON text; an object that names a key twice fails with "duplicate field `{}`".
Result<Json> parse_json_strict(std::string_view text);
// "string \"abc\"", "integer `3`", "floating point `1.5`", "boolean `true`", "null", "map", "sequence".
std::string json_kind_text(const Json& value);
// A Json error "invalid type: {kind}, expected {expected}".
CoreError invalid_type(const Json& value, std::string_view expected);

}  // namespace quillmark
