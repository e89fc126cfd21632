#include "quillmark/json.h"
#include "quillmark/json_writing.h"
#include "json_member_names.h"
#include "quillmark/large_memory.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// Strings at least this long (a file's text sent as an argument) are read apart from the rest: the
// general reader takes a string a character at a time.
constexpr std::size_t LONG_STRING = 64 * 1024;
// A text whose other members take at most this is read around its one long string in place.
constexpr std::size_t MOSTLY_ONE_STRING = 1024 * 1024;

// Whether any of the eight bytes needs a look of its own: below 0x20, from 0x80 up, a quote or a
// backslash.
constexpr std::uint64_t ONES = 0x0101010101010101ULL, HIGHS = 0x8080808080808080ULL;
bool has_byte(std::uint64_t word, unsigned char byte) {
    const std::uint64_t x = word ^ (ONES * byte);
    return (x - ONES) & ~x & HIGHS;
}
bool needs_a_look(std::uint64_t word) {
    return (((word - ONES * 0x20) | word) & HIGHS) || has_byte(word, '"') || has_byte(word, '\\');
}

// The length of the valid UTF-8 sequence at the start of `bytes` (which begins with a byte of 0x80 or
// above), or 0: the ranges of the standard, which the general reader holds to as well (no overlong
// forms, no surrogates, nothing past U+10FFFF).
std::size_t utf8_sequence(std::string_view bytes) {
    const auto at = [&](std::size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
    const auto within = [](unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; };
    const unsigned lead = at(0);
    if (within(lead, 0xC2, 0xDF)) return within(at(1), 0x80, 0xBF) ? 2 : 0;
    if (within(lead, 0xE0, 0xEF)) {
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
        return within(at(1), low, high) && within(at(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (within(lead, 0xF0, 0xF4)) {
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
        return within(at(1), low, high) && within(at(2), 0x80, 0xBF) && within(at(3), 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// From `at`, where the run of bytes a string holds as they stand ends: bytes from 0x20 up that form
// valid UTF-8, other than '"' and '\\'. Answers the place of the '\\' that ends it, or the content's end;
// none when a control byte, a '"' or a byte that is not valid UTF-8 ends it.
std::optional<std::size_t> plain_run_end(std::string_view content, std::size_t at) {
    while (at < content.size()) {
        std::uint64_t word;
        if (at + 8 <= content.size() && (std::memcpy(&word, content.data() + at, 8), !needs_a_look(word))) {
            at += 8;
            continue;
        }
        const auto c = static_cast<unsigned char>(content[at]);
        if (c >= 0x80) {
            const std::size_t length = utf8_sequence(content.substr(at));
            if (length == 0) return std::nullopt;
            at += length;
        } else if (c < 0x20 || c == '"') {
            return std::nullopt;
        } else if (c == '\\') {
            return at;
        } else {
            ++at;
        }
    }
    return at;
}

}  // namespace

std::optional<char> json_short_escape(char letter) {
    switch (letter) {
        case '"': return '"';
        case '\\': return '\\';
        case '/': return '/';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return std::nullopt;
    }
}

namespace {

// The value of a string's content when it holds only what the general reader surely accepts: bytes
// from 0x20 up that form valid UTF-8, and the escapes of one character. Anything else (a \u escape,
// a control byte) is left to the general reader.
std::optional<std::string> plain_string_value(std::string_view content) {
    std::string value;
    value.reserve(content.size());
    advise_large_buffer(value.data(), value.capacity());
    std::size_t at = 0;
    for (;;) {
        const auto end = plain_run_end(content, at);
        if (!end) return std::nullopt;
        value.append(content.substr(at, *end - at));
        if (*end == content.size()) return value;
        if (*end + 1 == content.size()) return std::nullopt;
        const auto escaped = json_short_escape(content[*end + 1]);
        if (!escaped) return std::nullopt;
        value.push_back(*escaped);
        at = *end + 2;
    }
}

// Whether a string's content is its value as it stands: only bytes from 0x20 up that form valid UTF-8,
// and no escape.
bool plain_without_escapes(std::string_view content) { return plain_run_end(content, 0) == content.size(); }

// The text with the content of each long string taken out, and those strings' values by their place
// among all the strings of the text (names included).
struct LongStrings {
    std::string rest;
    std::vector<std::pair<std::size_t, std::string>> values;
};

// Where a long string's content lies in the text, and its place among all the strings of the text.
struct LongStringAt {
    std::size_t place, at, size;
};

// The long strings of the text; none when a string is not closed.
std::optional<std::vector<LongStringAt>> find_long_strings(std::string_view text) {
    std::vector<LongStringAt> found;
    std::size_t place = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '"') continue;
        // The closing quote is the first one not escaped.
        std::size_t end = at + 1;
        for (;;) {
            end = text.find('"', end);
            if (end == std::string_view::npos) return std::nullopt;
            std::size_t backslashes = 0;
            while (text[end - 1 - backslashes] == '\\') ++backslashes;
            if (backslashes % 2 == 0) break;
            ++end;
        }
        if (end - at - 1 >= LONG_STRING) found.push_back({place, at + 1, end - at - 1});
        ++place;
        at = end;
    }
    return found;
}

// None when the text has no long string, or one the general reader must judge.
std::optional<LongStrings> take_long_strings(std::string_view text) {
    auto found = find_long_strings(text);
    if (!found || found->empty()) return std::nullopt;
    LongStrings taken;
    std::size_t copied = 0;
    for (const auto& [place, at, size] : *found) {
        auto value = plain_string_value(text.substr(at, size));
        if (!value) return std::nullopt;
        taken.rest.append(text.substr(copied, at - copied));
        copied = at + size;
        taken.values.emplace_back(place, std::move(*value));
    }
    taken.rest.append(text.substr(copied));
    return taken;
}

// Hands the reader's events on to the builder, with each long string's value put back in its place.
class LongStringsPutBack : public nlohmann::json_sax<Json> {
public:
    LongStringsPutBack(ValueBuilder& builder, LongStrings& taken) : builder_(builder), taken_(taken) {}

    bool null() override { return builder_.null(); }
    bool boolean(bool value) override { return builder_.boolean(value); }
    bool number_integer(number_integer_t value) override { return builder_.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) override { return builder_.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) override { return builder_.number_float(value, text); }
    bool string(string_t& value) override { return builder_.string(put_back(value)); }
    bool binary(binary_t& value) override { return builder_.binary(value); }
    bool start_object(std::size_t size) override { return builder_.start_object(size); }
    bool key(string_t& name) override { return builder_.key(put_back(name)); }
    bool end_object() override { return builder_.end_object(); }
    bool start_array(std::size_t size) override { return builder_.start_array(size); }
    bool end_array() override { return builder_.end_array(); }
    bool parse_error(std::size_t at, const std::string& token, const nlohmann::detail::exception& e) override {
        return builder_.parse_error(at, token, e);
    }

private:
    string_t& put_back(string_t& text) {
        if (next_ < taken_.values.size() && taken_.values[next_].first == place_++) text = std::move(taken_.values[next_++].second);
        return text;
    }
    ValueBuilder& builder_;
    LongStrings& taken_;
    std::size_t place_ = 0, next_ = 0;
};

}  // namespace

Result<JsonReading> read_json(std::string_view text, RepeatedMembers repeats) {
    // Long strings are read in a pass of their own when that is sure to give what the general reader
    // gives; a text the rest of which does not read is read again whole, for the general reader's words.
    if (text.size() >= LONG_STRING) {
        if (auto taken = take_long_strings(text)) {
            JsonReading reading;
            ValueBuilder builder(reading, repeats);
            LongStringsPutBack put_back(builder, *taken);
            if (Json::sax_parse(taken->rest.begin(), taken->rest.end(), &put_back)) return reading;
        }
    }
    JsonReading reading;
    ValueBuilder builder(reading, repeats);
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) return fail(CoreError::json(builder.failure));
    return reading;
}

Result<JsonReading> read_json(std::string&& text, RepeatedMembers repeats) {
    // A text that is mostly one long string without escapes (a file's text) gives that string its own
    // memory: the content is moved to the front and the rest cut off, so tens of megabytes are not
    // copied into fresh memory. The rest is read first with an empty string in its place, so that a
    // rest that does not read leaves the text whole for the general reader's words.
    if (text.size() >= LONG_STRING) {
        auto found = find_long_strings(text);
        if (found && found->size() == 1 && text.size() - found->front().size <= MOSTLY_ONE_STRING) {
            const auto [place, at, size] = found->front();
            if (plain_without_escapes(std::string_view(text).substr(at, size))) {
                LongStrings taken;
                taken.rest.reserve(text.size() - size);
                taken.rest.append(text, 0, at);
                taken.rest.append(text, at + size);
                taken.values.emplace_back(place, std::string());
                JsonReading trial;
                ValueBuilder trial_builder(trial, repeats);
                LongStringsPutBack trial_put_back(trial_builder, taken);
                if (Json::sax_parse(taken.rest.begin(), taken.rest.end(), &trial_put_back)) {
                    text.erase(0, at);
                    text.resize(size);
                    taken.values.front().second = std::move(text);
                    JsonReading reading;
                    ValueBuilder builder(reading, repeats);
                    LongStringsPutBack put_back(builder, taken);
                    if (!Json::sax_parse(taken.rest.begin(), taken.rest.end(), &put_back))
                        return fail(CoreError::json(builder.failure));
                    return reading;
                }
            }
        }
    }
    return read_json(std::string_view(text), repeats);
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
