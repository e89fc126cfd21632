#include "quillmark/json.h"
#include "quillmark/json_writing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

namespace quillmark {

namespace {

// Builds the value while the text is read. Members are appended as they come and checked for repeats
// once per object (a later repeat replaces the value in the first one's place), so an object of many
// members reads in linear time; nesting deeper than MAX_JSON_DEPTH ends the reading.
class ValueBuilder : public nlohmann::json_sax<Json> {
public:
    explicit ValueBuilder(Json& root) : root_(root) {}
    std::string failure;

    bool null() override { return put(nullptr); }
    bool boolean(bool value) override { return put(value); }
    bool number_integer(number_integer_t value) override { return put(value); }
    bool number_unsigned(number_unsigned_t value) override { return put(value); }
    // The reader itself refuses a number that overflows a double ("number overflow parsing ...").
    bool number_float(number_float_t value, const string_t&) override { return put(value); }
    bool string(string_t& value) override { return put(std::move(value)); }
    bool binary(binary_t& value) override { return put(Json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool key(string_t& name) override {
        auto& members = open_.back()->get_ref<Json::object_t&>();
        members.emplace_back(std::move(name), nullptr);
        member_ = &members.back().second;
        return true;
    }
    bool end_object() override {
        drop_repeated_members(open_.back()->get_ref<Json::object_t&>());
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override {
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        failure = e.what();
        return false;
    }

private:
    Json* place(Json&& value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        if (open_.back()->is_array()) {
            auto& items = open_.back()->get_ref<Json::array_t&>();
            items.push_back(std::move(value));
            return &items.back();
        }
        *member_ = std::move(value);
        return member_;
    }
    bool put(Json&& value) {
        place(std::move(value));
        return true;
    }
    bool open(Json&& container) {
        if (open_.size() >= MAX_JSON_DEPTH) {
            failure = "recursion limit exceeded";
            return false;
        }
        open_.push_back(place(std::move(container)));
        return true;
    }
    // Repeats are rare: small objects are checked pairwise, larger ones through a set of names.
    static void drop_repeated_members(Json::object_t& object) {
        Json::object_t::Container& members = object;
        bool repeated = false;
        if (members.size() <= 16) {
            for (std::size_t i = 1; i < members.size() && !repeated; ++i)
                for (std::size_t j = 0; j < i && !repeated; ++j) repeated = members[i].first == members[j].first;
        } else {
            std::unordered_set<std::string_view> names;
            names.reserve(members.size());
            for (const auto& member : members) {
                if (!names.insert(member.first).second) {
                    repeated = true;
                    break;
                }
            }
        }
        if (!repeated) return;
        std::unordered_map<std::string_view, std::size_t> first;
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < members.size(); ++i) {
            auto [at, added] = first.emplace(members[i].first, kept.size());
            if (added) {
                kept.push_back(i);
            } else {
                kept[at->second] = i;
            }
        }
        Json::object_t::Container unique;
        unique.reserve(kept.size());
        for (std::size_t slot = 0; slot < kept.size(); ++slot) {
            // A repeated name keeps its first place and takes its last value.
            unique.emplace_back(members[kept[slot]].first, std::move(members[kept[slot]].second));
        }
        members = std::move(unique);
    }

    Json& root_;
    std::vector<Json*> open_;
    Json* member_ = nullptr;
};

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
    Json value;
    ValueBuilder builder(value);
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) return fail(CoreError::json(builder.failure));
    return value;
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

namespace {
// About how long the compact text of a value is, erring long: the text is then written into one
// buffer instead of regrowing (and copying) a large reply several times. Pages reserved beyond the
// end are never touched.
std::size_t text_size_estimate(const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            std::size_t size = 2;
            for (const auto& [key, member] : value.get_ref<const Json::object_t&>())
                size += key.size() + key.size() / 8 + 4 + text_size_estimate(member);
            return size;
        }
        case Json::value_t::array: {
            std::size_t size = 2;
            for (const Json& item : value.get_ref<const Json::array_t&>()) size += 1 + text_size_estimate(item);
            return size;
        }
        case Json::value_t::string: {
            const std::size_t length = value.get_ref<const std::string&>().size();
            return length + length / 8 + 2;
        }
        case Json::value_t::binary: return value.get_binary().size() + 2;
        default: return 24;
    }
}
}  // namespace

std::string dump_json(const Json& value) {
    // The commonest small values written directly, without setting up the serializer.
    if (value.is_null()) return "null";
    if (value.is_array() && value.empty()) return "[]";
    if (value.is_object() && value.empty()) return "{}";
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (!value.is_structured()) return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string text;
    text.reserve(text_size_estimate(value));
    append_json_value(text, value);
    return text;
}

void append_member(Json& object, std::string name, Json value) {
    if (!object.is_object()) object = Json::object();
    auto& members = object.get_ref<Json::object_t&>();
    if (members.size() == members.capacity()) {
        // A member's name is const, so the vector, growing, would copy every value (whole trade lists
        // among them): the values are moved into the larger room here instead.
        Json::object_t grown;
        grown.reserve(std::max<std::size_t>(8, members.size() * 2));
        for (auto& [key, member] : members) grown.emplace_back(key, std::move(member));
        members.swap(grown);
    }
    members.emplace_back(std::move(name), std::move(value));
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

namespace {
// The length in bytes of the first SHOWN_TEXT_LIMIT characters (UTF-8 code points) of the text.
std::size_t shown_length(std::string_view text) {
    std::size_t at = 0;
    for (std::size_t count = 0; at < text.size() && count < SHOWN_TEXT_LIMIT; ++count) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return at;
}
}  // namespace

std::string shortened_text(std::string_view text) {
    const std::size_t shown = shown_length(text);
    if (shown == text.size()) return std::string(text);
    return std::string(text.substr(0, shown)) + "\u2026";
}

std::string describe_json_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case Json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
        case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case Json::value_t::number_float: return fmt::format("floating point `{}`", float_text(value.get<double>()));
        case Json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            const std::size_t shown = shown_length(text);
            if (shown == text.size()) return fmt::format("string {}", dump_json(value));
            return fmt::format("string {}\u2026", dump_json(Json(text.substr(0, shown))));
        }
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

CoreError json_type_error(const Json& found, std::string_view expected) {
    return CoreError::json(fmt::format("invalid type: {}, expected {}", describe_json_value(found), expected));
}

}  // namespace quillmark
