/*
 * Turns Json values into compact text appended to a caller's string, and checks whether a given
 * text is already exactly what that writing would give. append_json_value walks a value
 * recursively and passes strings and numbers to the smaller append functions, all adding to the
 * same buffer. WrittenForm goes the other way: it moves one cursor over the text, builds no value
 * and stops at the first difference. Both directions share short_escape, HEX and the library's
 * float formatting, so a change to the output form has to be made on both sides. A binary value
 * marked with WRITTEN_TEXT carries finished text, which is copied out as it stands.
 */
#include "quillmark/json_writing.h"
#include "quillmark/text.h"
#include "json_member_names.h"

#include <array>
#include <charconv>
#include <cmath>

namespace quillmark {
namespace {

// The short escape the writer uses for a control character, quote or backslash; 0 for \u00XX.
char short_escape(unsigned char c) {
    // '/' has no case because the writer leaves it bare; WrittenForm::escape accordingly refuses
    // "\/", though JSON itself allows it.
    switch (c) {
        case '\b': return 'b';
        case '\t': return 't';
        case '\n': return 'n';
        case '\f': return 'f';
        case '\r': return 'r';
        case '"': return '"';
        case '\\': return '\\';
        default: return 0;
    }
}

constexpr char HEX[] = "0123456789abcdef";

// Reads text in the written form, one value at a time; false at the first byte that differs from
// what the writer would have put there.
class WrittenForm {
public:
    explicit WrittenForm(std::string_view text) : text_(text) {}

    // The value must use up the whole text, so an empty text, trailing whitespace or a second
    // value gives false. The cursor is not reset, so an instance serves for one call.
    bool whole() { return value(0) && pos_ == text_.size(); }

private:
    // `depth` counts the containers already open around this value. Whitespace has no case of its
    // own: it falls through to number(), which finds no digit and fails, so `{"a": 1}` is refused
    // for its space.
    bool value(std::size_t depth) {
        if (pos_ >= text_.size()) return false;
        switch (text_[pos_]) {
            case 'n': return word("null");
            case 't': return word("true");
            case 'f': return word("false");
            case '"': return string();
            case '[': return array(depth + 1);
            case '{': return object(depth + 1);
            default: return number();
        }
    }

    bool word(std::string_view w) {
        // Near the end of the text substr gives a shorter view, which compares unequal, so no
        // separate length check is needed.
        if (text_.substr(pos_, w.size()) != w) return false;
        pos_ += w.size();
        return true;
    }

    // Entered with the cursor on the opening quote, and on success leaves it just past the closing
    // one. object() relies on this to cut out a member's name.
    bool string() {
        const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
        const auto* end = p + text_.size();
        ++pos_;
        while (pos_ < text_.size()) {
            const unsigned char c = p[pos_];
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                if (!escape()) return false;
                continue;
            }
            if (c < 0x80) {
                ++pos_;
                continue;
            }
            // Bytes that are not valid UTF-8 are refused, since the writer would have replaced
            // them.
            const std::size_t n = utf8_sequence_length(p + pos_, end);
            if (n == 0) return false;
            pos_ += n;
        }
        return false;
    }

    // An escape as the writer makes it: the short form where there is one, else \u00xx in lower case
    // for the other control characters.
    bool escape() {
        if (pos_ + 1 >= text_.size()) return false;
        const char e = text_[pos_ + 1];
        if (e == '"' || e == '\\' || e == 'b' || e == 't' || e == 'n' || e == 'f' || e == 'r') {
            pos_ += 2;
            return true;
        }
        // The length test has to come before the substr and the two reads below, which reach up to
        // pos_ + 5.
        if (e != 'u' || pos_ + 6 > text_.size() || text_.substr(pos_ + 2, 2) != "00") return false;
        const char hi = text_[pos_ + 4], lo = text_[pos_ + 5];
        if (hi != '0' && hi != '1') return false;
        const char* lo_at = std::char_traits<char>::find(HEX, 16, lo);
        if (!lo_at) return false;
        const auto code = static_cast<unsigned char>((hi - '0') * 16 + (lo_at - HEX));
        if (short_escape(code) != 0) return false;
        pos_ += 6;
        return true;
    }

    bool array(std::size_t depth) {
        // Exactly MAX_JSON_DEPTH nested containers pass, the same limit ValueBuilder sets when
        // reading. It also bounds the recursion through value().
        if (depth > MAX_JSON_DEPTH) return false;
        ++pos_;
        // The empty array is settled here because the loop expects a value after each '[' or ','.
        // That is also why "[1,]" fails: value() meets the ']' and number() finds no digit.
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            if (!value(depth)) return false;
            if (pos_ >= text_.size()) return false;
            const char c = text_[pos_++];
            if (c == ']') return true;
            if (c != ',') return false;
        }
    }

    // Member names are compared as written: the written form of a name is unique, so two names are
    // the same exactly when their texts are.
    bool object(std::size_t depth) {
        if (depth > MAX_JSON_DEPTH) return false;
        ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return true;
        }
        // The names are views into text_, quotes included, not copies. `earlier` keeps a pointer
        // to this vector and asks for names by place, so it still works after the vector grows and
        // moves its storage.
        std::vector<std::string_view> names;
        MemberNames<WrittenNameAt> earlier(WrittenNameAt{&names});
        for (;;) {
            if (pos_ >= text_.size() || text_[pos_] != '"') return false;
            const std::size_t start = pos_;
            if (!string()) return false;
            names.push_back(text_.substr(start, pos_ - start));
            // The name must already be in `names`, as repeats() looks it up by its place. A repeat
            // is refused because reading keeps at most one member of a name, so such a text would
            // not be written back the same.
            if (earlier.repeats(names.size() - 1)) return false;
            if (pos_ >= text_.size() || text_[pos_++] != ':') return false;
            if (!value(depth)) return false;
            if (pos_ >= text_.size()) return false;
            const char c = text_[pos_++];
            if (c == '}') return true;
            if (c != ',') return false;
        }
    }

    struct WrittenNameAt {
        const std::vector<std::string_view>* names;
        std::string_view operator()(std::size_t place) const { return (*names)[place]; }
    };

    // An integer reads back as itself when it has no leading zero, is not "-0" and fits the reader's
    // 64-bit integers; any other number must be the writer's own text of the double it reads as.
    bool number() {
        const std::size_t start = pos_;
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        const std::size_t digits = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
        if (pos_ == digits) return false;
        if (text_[digits] == '0' && pos_ - digits > 1) return false;
        bool is_float = false;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            is_float = true;
            ++pos_;
            const std::size_t fraction = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            if (pos_ == fraction) return false;
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            is_float = true;
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            const std::size_t exponent = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            if (pos_ == exponent) return false;
        }
        const std::string_view written = text_.substr(start, pos_ - start);
        if (!is_float) {
            // from_chars would accept "-0" as the integer 0, which is written "0", so it needs a
            // test of its own.
            if (written == "-0") return false;
            if (written.front() == '-') {
                std::int64_t v = 0;
                auto [end, ec] = std::from_chars(written.data(), written.data() + written.size(), v);
                return ec == std::errc{} && end == written.data() + written.size();
            }
            std::uint64_t v = 0;
            auto [end, ec] = std::from_chars(written.data(), written.data() + written.size(), v);
            // A number past the 64-bit range makes from_chars report an error, so
            // 18446744073709551615 passes and 18446744073709551616 does not.
            return ec == std::errc{} && end == written.data() + written.size();
        }
        double v = 0;
        auto [end, ec] = std::from_chars(written.data(), written.data() + written.size(), v);
        if (ec != std::errc{} || end != written.data() + written.size() || !std::isfinite(v)) return false;
        // Formatting the double again and comparing settles the spelling: "1.50" reads as 1.5, is
        // written "1.5" and so is refused, as is "1e2", which is written "100.0". This must stay
        // the formatter append_json_float uses.
        std::array<char, 64> buffer;
        char* last = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), v);
        return std::string_view(buffer.data(), static_cast<std::size_t>(last - buffer.data())) == written;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

namespace {

// The binary subtype that marks a value holding its own written text.
constexpr std::uint64_t WRITTEN_TEXT = 0x7174;

// The value must be binary already, since get_binary throws for other types.
bool is_written_text(const Json& value) {
    const auto& bytes = value.get_binary();
    return bytes.has_subtype() && bytes.subtype() == WRITTEN_TEXT;
}

void append_with_library_writer(std::string& out, const Json& value) {
    nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                              Json::error_handler_t::replace);
    // The arguments ask for no indentation and for non-ASCII characters to stay unescaped,
    // matching the compact form written elsewhere here.
    writer.dump(value, false, false, 0);
}

}  // namespace

// The library's writer, value by value, with the faster writers of this file for strings and numbers.
void append_json_value(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
                if (!first) out.push_back(',');
                first = false;
                append_json_quoted(out, key);
                out.push_back(':');
                append_json_value(out, member);
            }
            out.push_back('}');
            return;
        }
        case Json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const Json& item : value.get_ref<const Json::array_t&>()) {
                if (!first) out.push_back(',');
                first = false;
                append_json_value(out, item);
            }
            out.push_back(']');
            return;
        }
        case Json::value_t::string: return append_json_quoted(out, value.get_ref<const std::string&>());
        case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_integer: return append_json_integer(out, value.get<std::int64_t>());
        case Json::value_t::number_float: return append_json_float(out, value.get<double>());
        case Json::value_t::null: out += "null"; return;
        case Json::value_t::binary:
            // The bytes go out without quotes, escapes or checks, so the result is valid JSON only
            // if the stored text is.
            if (is_written_text(value)) {
                const auto& bytes = value.get_binary();
                out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                return;
            }
            return append_with_library_writer(out, value);
        // Unsigned integers come here, as append_json_integer takes a signed 64-bit value and
        // could not hold 9223372036854775808 or more.
        default: return append_with_library_writer(out, value);
    }
}

// `text` must not be a view into `out`, because appending can move the storage of `out` while
// `text` is still being read.
void append_json_quoted(std::string& out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    // The plain run is copied whole; anything else is escaped here, and text that is not UTF-8 is
    // left to the general writer, which replaces what it cannot read.
    const std::size_t mark = out.size();
    out.push_back('"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = p[i];
        if (c >= 0x80) {
            const std::size_t n = utf8_sequence_length(p + i, end);
            if (n == 0) {
                // Drops the opening quote and everything written since, as the library writes the
                // whole string again with its own quotes. What `out` held before the call stays.
                out.resize(mark);
                append_with_library_writer(out, Json(std::string(text)));
                return;
            }
            i += n;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        // Flushes the plain bytes since the last escape. For a"b the quote at 1 flushes "a", the
        // escape follows, `run` becomes 2, and the append after the loop adds "b".
        out.append(text.data() + run, i - run);
        out.push_back('\\');
        if (char e = short_escape(c)) {
            out.push_back(e);
        } else {
            out += "u00";
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 15]);
        }
        run = ++i;
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

// JSON has no NaN or infinity, so those become null. Whole values keep a ".0" (3 gives "3.0") and
// so read back as floats.
void append_json_float(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    std::array<char, 64> buffer;
    char* last = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), last);
}

void append_json_float(std::string& out, const std::optional<double>& value) {
    if (value) append_json_float(out, *value);
    else out += "null";
}

// Unlike append_json_float, a whole value gets no ".0": 3.0 is written "3" and reads back as an
// integer. The shortest form of a double takes at most 24 characters, so the buffer suffices and
// `ec` needs no check.
void append_json_shortest(std::string& out, const std::optional<double>& value) {
    if (!value || !std::isfinite(*value)) {
        out += "null";
        return;
    }
    std::array<char, 32> buffer;
    auto [last, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *value);
    out.append(buffer.data(), last);
}

void append_json_integer(std::string& out, std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters.
    std::array<char, 24> buffer;
    auto [last, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), last);
}

void append_json_quoted_list(std::string& out, const std::vector<std::string>& texts) {
    out.push_back('[');
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) out.push_back(',');
        append_json_quoted(out, texts[i]);
    }
    out.push_back(']');
}

// The text is stored without being checked; is_written_json can tell beforehand whether it has the
// writer's exact form.
Json written_json(std::string text) {
    return Json::binary(Json::binary_t::container_type(text.begin(), text.end()), WRITTEN_TEXT);
}

bool is_written_json(std::string_view text) { return WrittenForm(text).whole(); }

}  // namespace quillmark
