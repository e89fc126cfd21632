#include "quillmark/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include <fmt/format.h>

namespace quillmark {

namespace {
// Refuses any number that does not fit a finite double while the text is read.
bool refuse_non_finite(int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::value && parsed.is_number_float() &&
        !std::isfinite(parsed.get<double>())) {
        throw Json::other_error::create(501, "number is out of range", nullptr);
    }
    return true;
}

constexpr std::size_t MAX_DEPTH = 127;

// A first pass over the text that refuses doubled keys and deep nesting; the keys of each open
// object are few, so a flat list per level is enough.
class KeyCheck : public nlohmann::json_sax<Json> {
public:
    std::string failure;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        levels_.emplace_back();
        return enter();
    }
    bool key(string_t& key) override {
        auto& keys = levels_.back();
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
            failure = fmt::format("duplicate field `{}`", key);
            return false;
        }
        keys.push_back(key);
        return true;
    }
    bool end_object() override {
        levels_.pop_back();
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        failure = e.what();
        return false;
    }

private:
    bool enter() {
        if (++depth_ <= MAX_DEPTH) return true;
        failure = "recursion limit exceeded";
        return false;
    }
    std::vector<std::vector<std::string>> levels_;
    std::size_t depth_ = 0;
};

}  // namespace

Result<Json> parse_json(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end(), refuse_non_finite);
    } catch (const Json::exception& e) {
        return fail(CoreError::json(e.what()));
    }
}

Result<Json> parse_json_strict(std::string_view text) {
    KeyCheck check;
    if (!Json::sax_parse(text.begin(), text.end(), &check)) return fail(CoreError::json(check.failure));
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        return fail(CoreError::json(e.what()));
    }
}

std::string dump_json(const Json& value) {
    // The commonest small values written directly, without setting up the serializer.
    if (value.is_null()) return "null";
    if (value.is_array() && value.empty()) return "[]";
    if (value.is_object() && value.empty()) return "{}";
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json finite_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

namespace {
// A float in its shortest form, with ".0" when whole, so the text shows it was not an integer.
std::string float_text(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, end);
    if (std::isfinite(value) && text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}
}  // namespace

std::string describe_json_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case Json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
        case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case Json::value_t::number_float: return fmt::format("floating point `{}`", float_text(value.get<double>()));
        case Json::value_t::string: return fmt::format("string {}", dump_json(value));
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

CoreError json_type_error(const Json& found, std::string_view expected) {
    return CoreError::json(fmt::format("invalid type: {}, expected {}", describe_json_value(found), expected));
}

}  // namespace quillmark
