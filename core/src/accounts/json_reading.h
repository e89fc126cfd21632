#pragma once
// Errors of the account records' JSON readers, worded as the command layer reports invalid arguments.
#include <string_view>

#include "quillmark/error.h"
#include "quillmark/json.h"

namespace quillmark::json_reading {

// "invalid type: string \"x\", expected f64"
std::unexpected<CoreError> invalid_type(const Json& value, std::string_view expected);

}  // namespace quillmark::json_reading
