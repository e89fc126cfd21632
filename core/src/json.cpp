#include "quillmark/json.h"
#include "quillmark/json_writing.h"
#include "json_member_names.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <optional>
#include <vector>

#include <fmt/format.h>

namespace quillmark {

namespace {

// The name of a member of an object being built, by its place.
struct ObjectNameAt {
    const Json::object_t* members;
    std::string_view operator()(std::size_t place) const {
        return static_cast<const Json::object_t::Container&>(*members)[place].first;
    }
};

// "~" and "/" escaped as a JSON pointer token.
std::string pointer_token(std::string_view name) {
    std::string token;
    for (char c : name) {
        if (c == '~')
            token += "~0";
        else if (c == '/')
            token += "~1";
        else
            token += c;
    }
    return token;
}

// Builds the value while the text is read. Members are appended as they come and each name is checked
// against the earlier ones of its object as it arrives; the policy says what a repeat does. Nesting
// deeper than MAX_JSON_DEPTH ends the reading.
class ValueBuilder : public nlohmann::json_sax<Json> {
public:
    ValueBuilder(JsonReading& reading, RepeatedMembers policy) : reading_(reading), policy_(policy) {}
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
        Level& level = open_.back();
        auto& members = level.container->get_ref<Json::object_t&>();
        members.emplace_back(std::move(name), nullptr);
        member_ = &members.back().second;
        if (!level.names->repeats(members.size() - 1)) return true;
        const std::string& repeated = members.back().first;
        switch (policy_) {
            case RepeatedMembers::Refuse: failure = fmt::format("duplicate field `{}`", repeated); return false;
            case RepeatedMembers::Note: reading_.repeats.push_back({open_object_path(), repeated}); break;
            case RepeatedMembers::KeepLast: break;
        }
        level.repeated = true;
        return true;
    }
    bool end_object() override {
        if (open_.back().repeated) drop_repeated_members(open_.back().container->get_ref<Json::object_t&>());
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
    struct Level {
        Json* container;
        std::optional<MemberNames<ObjectNameAt>> names;  // objects only
        bool repeated = false;
    };

    Json* place(Json&& value) {
        if (open_.empty()) {
            reading_.value = std::move(value);
            return &reading_.value;
        }
        if (open_.back().container->is_array()) {
            auto& items = open_.back().container->get_ref<Json::array_t&>();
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
        Json* placed = place(std::move(container));
        Level& level = open_.emplace_back(placed);
        if (placed->is_object()) level.names.emplace(ObjectNameAt{&placed->get_ref<const Json::object_t&>()});
        return true;
    }
    // The JSON pointer of the innermost open object: each open container is the last element or the
    // last member of the one around it.
    std::string open_object_path() const {
        std::string path;
        for (std::size_t i = 1; i < open_.size(); ++i) {
            const Json& parent = *open_[i - 1].container;
            path += '/';
            if (parent.is_array())
                path += std::to_string(parent.size() - 1);
            else
                path += pointer_token(static_cast<const Json::object_t::Container&>(
                                          parent.get_ref<const Json::object_t&>()).back().first);
        }
        return path;
    }
    // A repeated name keeps its first place and takes its last value.
    static void drop_repeated_members(Json::object_t& object) {
        Json::object_t::Container& members = object;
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
        for (std::size_t slot = 0; slot < kept.size(); ++slot)
            unique.emplace_back(members[kept[slot]].first, std::move(members[kept[slot]].second));
        members = std::move(unique);
    }

    JsonReading& reading_;
    RepeatedMembers policy_;
    std::vector<Level> open_;
    Json* member_ = nullptr;
};

}  // namespace

Result<JsonReading> read_json(std::string_view text, RepeatedMembers repeats) {
    JsonReading reading;
    ValueBuilder builder(reading, repeats);
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) return fail(CoreError::json(builder.failure));
    return reading;
}

Result<Json> parse_json(std::string_view text) {
    QM_TRY_ASSIGN(reading, read_json(text, RepeatedMembers::KeepLast));
    return std::move(reading.value);
}

Result<Json> parse_json_strict(std::string_view text) {
    QM_TRY_ASSIGN(reading, read_json(text, RepeatedMembers::Refuse));
    return std::move(reading.value);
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
