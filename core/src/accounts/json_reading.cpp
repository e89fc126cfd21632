/*
 * Wraps the type error for a mismatched JSON value as a failed result.
 */
#include "accounts/json_reading.h"

#include <fmt/format.h>

namespace quillmark::json_reading {

namespace {


}  // namespace

std::unexpected<CoreError> invalid_type(const Json& value, std::string_view expected) {
    return fail(json_type_error(value, expected));
}

}  // namespace quillmark::json_reading
