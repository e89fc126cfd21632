/*
 * Parses JSON in two passes over the same text. KeyCheck first listens to the parser's events and
 * stops it at a broken rule, leaving the reason in failure; then an ordinary parse builds the
 * value. The remaining functions word type errors for readers of the parsed value.
 */
#include "fills/strict_json.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace quillmark {
namespace {

constexpr std::size_t MAX_DEPTH = 127;

// A first pass over the text that refuses doubled keys and deep nesting; the keys of each open
// object are few, so a flat list per level is enough.
class KeyCheck : public nlohmann::json_sax<Json> {
public:
    // Set on each path that returns false, since parse_json_strict reports this text when the
    // first pass stops.
    std::string failure;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        // Objects alone get a key list, but objects and arrays both count towards depth_. A key
        // event comes only inside an object, after its nested containers have closed, so
        // levels_.back() is the list of the object that owns the key.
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
        // The 127th open level passes and the 128th fails, whatever the mix of objects and arrays.
        if (++depth_ <= MAX_DEPTH) return true;
        failure = "recursion limit exceeded";
        return false;
    }
    std::vector<std::vector<std::string>> levels_;
    std::size_t depth_ = 0;
};

}  // namespace

Result<Json> parse_json_strict(std::string_view text) {
    KeyCheck check;
    // This pass has to come first, because the ordinary parse accepts a doubled key without
    // complaint.
    if (!Json::sax_parse(text.begin(), text.end(), &check)) return fail(CoreError::json(check.failure));
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        return fail(CoreError::json(e.what()));
    }
}

std::string json_kind_text(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string: return fmt::format("string \"{}\"", shortened_text(value.get_ref<const std::string&>()));
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
    // The parser stores -3 as signed and 3 as unsigned; both are reported as integers, and each is
    // read through its own type so that large unsigned values keep their size.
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
