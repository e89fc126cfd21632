#include "accounts/json_reading.h"

#include <fmt/format.h>

namespace quillmark::json_reading {

namespace {

// How the reader names a value it did not expect.
std::string describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case Json::value_t::string: return fmt::format("string {}", dump_json(value));
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return fmt::format("integer `{}`", dump_json(value));
        case Json::value_t::number_float: return fmt::format("floating point `{}`", dump_json(value));
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

}  // namespace

std::unexpected<CoreError> invalid_type(const Json& value, std::string_view expected) {
    return fail(CoreError::json(fmt::format("invalid type: {}, expected {}", describe(value), expected)));
}

}  // namespace quillmark::json_reading
