/*
 * Appends JSON strings and numbers to the end of a caller's buffer, leaving what is already there
 * untouched. Separators and brackets between values are the caller's job.
 */
#include "fills/json_text.h"

#include <charconv>
#include <cmath>

namespace quillmark {

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;  // start of the characters not yet written, which need no escape
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Unsigned, so that bytes from 0x80 up do not compare as negative and get escaped; they
        // pass through unchanged.
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            out += "\\u00";
            out.push_back(HEX[u >> 4]);
            out.push_back(HEX[u & 15]);
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

void append_json_number(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The longest shortest-form double takes 24 characters, so the conversion cannot run out of
    // room. A whole value has no fraction: 1.0 is written as 1.
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end);
}

void append_json_number(std::string& out, const std::optional<double>& value) {
    if (value) append_json_number(out, *value);
    else out += "null";
}

}  // namespace quillmark
