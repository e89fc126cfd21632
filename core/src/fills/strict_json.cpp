#include "fills/strict_json.h"

#include <unordered_set>
#include <vector>

#include <fmt/format.h>

namespace quillmark {
namespace {

constexpr std::size_t MAX_DEPTH = 127;

struct StrictFailure {
    std::string message;
};

}  // namespace

Result<Json> parse_json_strict(std::string_view text) {
    std::vector<std::unordered_set<std::string>> open_objects;
    std::size_t depth = 0;
    auto check = [&](int, Json::parse_event_t event, Json& parsed) -> bool {
        switch (event) {
        case Json::parse_event_t::object_start:
            open_objects.emplace_back();
            [[fallthrough]];
        case Json::parse_event_t::array_start:
            if (++depth > MAX_DEPTH) throw StrictFailure{"recursion limit exceeded"};
            break;
        case Json::parse_event_t::object_end:
            open_objects.pop_back();
            [[fallthrough]];
        case Json::parse_event_t::array_end:
            --depth;
            break;
        case Json::parse_event_t::key:
            if (!open_objects.back().insert(parsed.get<std::string>()).second)
                throw StrictFailure{fmt::format("duplicate field `{}`", parsed.get<std::string>())};
            break;
        default:
            break;
        }
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), check);
    } catch (const StrictFailure& f) {
        return fail(CoreError::json(f.message));
    } catch (const std::exception& e) {
        return fail(CoreError::json(e.what()));
    }
}

std::string json_kind_text(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string: return fmt::format("string \"{}\"", value.get_ref<const std::string&>());
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
    case Json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", value.get<double>());
    case Json::value_t::object: return "map";
    case Json::value_t::array: return "sequence";
    default: return "null";
    }
}

CoreError invalid_type(const Json& value, std::string_view expected) {
    return CoreError::json(fmt::format("invalid type: {}, expected {}", json_kind_text(value), expected));
}

}  // namespace quillmark
