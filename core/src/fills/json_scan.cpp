/*
 * Reads JSON text forward from one shared cursor, pos_, which the reading methods move on when
 * they succeed. The value readers skip white space first, so callers chain take, string, number
 * and skip_value without handling blanks. A false from number, integer or literal leaves the
 * cursor on the value's first character, while string and skip_value may stop partway, so a caller
 * that wants another try saves position() and calls rewind().
 */
#include "fills/json_scan.h"
#include "quillmark/json.h"
#include "quillmark/text.h"

#include <charconv>

namespace quillmark {

void JsonScan::skip_space() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        ++pos_;
    }
}

bool JsonScan::at(char c) {
    skip_space();
    return pos_ < text_.size() && text_[pos_] == c;
}

bool JsonScan::take(char c) {
    if (!at(c)) return false;
    ++pos_;
    return true;
}

bool JsonScan::at_end() {
    skip_space();
    return pos_ == text_.size();
}

// Copies plain stretches in one go: run marks the first byte not yet appended. For "a\nb" the
// backslash at index 2 flushes a, the newline is pushed, run becomes 4, and the closing quote
// flushes b. On false, out may hold part of the string.
bool JsonScan::string(std::string& out) {
    if (!take('"')) return false;
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
    const auto* end = p + text_.size();
    std::size_t run = pos_;
    while (pos_ < text_.size()) {
        const unsigned char c = p[pos_];
        if (c == '"') {
            out.append(text_.data() + run, pos_ - run);
            ++pos_;
            return true;
        }
        if (c < 0x20) return false;
        if (c < 0x80 && c != '\\') {
            ++pos_;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t n = utf8_sequence_length(p + pos_, end);
            // A zero length means the bytes are not valid UTF-8 or are cut off by the end of the
            // text.
            if (n == 0) return false;
            pos_ += n;
            continue;
        }
        out.append(text_.data() + run, pos_ - run);
        if (pos_ + 1 >= text_.size()) return false;
        // \uXXXX and anything else: the general parser's business.
        const auto escaped = json_short_escape(text_[pos_ + 1]);
        if (!escaped) return false;
        out.push_back(*escaped);
        pos_ += 2;
        run = pos_;
    }
    return false;
}

// The grammar is checked by hand because from_chars alone would also take forms JSON forbids, such
// as inf or "1.". After a leading 0 the scan stops, so "01" yields 0 and leaves the 1 for the
// caller's next read to trip over.
bool JsonScan::number(double& out) {
    skip_space();
    const std::size_t start = pos_;
    std::size_t i = pos_;
    const std::size_t n = text_.size();
    if (i < n && text_[i] == '-') ++i;
    if (i >= n || !is_digit(text_[i])) return false;
    if (text_[i] == '0') ++i;
    else
        while (i < n && is_digit(text_[i])) ++i;
    bool integer = true;
    if (i < n && text_[i] == '.') {
        integer = false;
        ++i;
        if (i >= n || !is_digit(text_[i])) return false;
        while (i < n && is_digit(text_[i])) ++i;
    }
    if (i < n && (text_[i] == 'e' || text_[i] == 'E')) {
        integer = false;
        ++i;
        if (i < n && (text_[i] == '+' || text_[i] == '-')) ++i;
        if (i >= n || !is_digit(text_[i])) return false;
        while (i < n && is_digit(text_[i])) ++i;
    }
    auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + i, out);
    if (ec != std::errc{} || end != text_.data() + i) return false;
    if (integer && out == 0) out = 0.0;  // "-0" reads as the integer zero
    pos_ = i;
    return true;
}

bool JsonScan::integer(std::int64_t& out) {
    skip_space();
    const std::size_t n = text_.size();
    std::size_t i = pos_;
    if (i < n && text_[i] == '-') ++i;
    if (i >= n || !is_digit(text_[i])) return false;
    if (text_[i] == '0') ++i;
    else
        while (i < n && is_digit(text_[i])) ++i;
    // Unlike number, this refuses a digit after a leading zero, so "01" fails here at once.
    if (i < n && (text_[i] == '.' || text_[i] == 'e' || text_[i] == 'E' || is_digit(text_[i]))) return false;
    auto [end, ec] = std::from_chars(text_.data() + pos_, text_.data() + i, out);
    if (ec != std::errc{} || end != text_.data() + i) return false;
    pos_ = i;
    return true;
}

bool JsonScan::literal(std::string_view word) {
    skip_space();
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
}

bool JsonScan::skip_value(std::size_t max_depth) {
    skip_space();
    std::size_t depth = 0;
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c == '"') {
            ++pos_;
            while (pos_ < text_.size() && text_[pos_] != '"') pos_ += text_[pos_] == '\\' ? 2 : 1;
            if (pos_ >= text_.size()) return false;
            ++pos_;
        } else if (c == '{' || c == '[') {
            if (++depth > max_depth) return false;
            ++pos_;
        } else if (c == '}' || c == ']') {
            // A closing bracket at depth 0 belongs to the enclosing container, so it stays for the
            // caller to take.
            if (depth == 0) return true;
            ++pos_;
            --depth;
        } else if (c == ',' && depth == 0) {
            return true;
        } else {
            ++pos_;
        }
        // Strings and containers end themselves; a bare scalar such as 12 runs on to a comma, a
        // closing bracket or the end of the text.
        if (depth == 0 && (c == '"' || c == '}' || c == ']')) return true;
    }
    return depth == 0;
}

}  // namespace quillmark
