#pragma once
// A forward scanner over JSON text for the records this program writes itself. It reads only the
// plain forms the writers produce and answers false on anything else (a \u escape, a number out of
// range, bad text), so that the caller can hand the whole text to the general parser instead.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/fill.h"

namespace quillmark {

class JsonScan {
public:
    explicit JsonScan(std::string_view text) : text_(text) {}

    void skip_space();
    // The next character after white space is `c`; consumes it.
    bool take(char c);
    bool at(char c);
    bool at_end();
    // A string value; escapes other than \uXXXX are decoded, and the text must be valid UTF-8.
    bool string(std::string& out);
    // A number in JSON grammar, read as a double the way the general parser reads it.
    bool number(double& out);
    // A number in JSON grammar without fraction or exponent that fits a signed 64-bit integer.
    bool integer(std::int64_t& out);
    bool literal(std::string_view word);
    // Steps over one value of any kind without reading it; false past `max_depth` levels.
    bool skip_value(std::size_t max_depth);
    std::size_t position() const { return pos_; }
    // Goes back to an earlier position, to read from there again.
    void rewind(std::size_t position) { pos_ = position; }
    std::string_view rest() const { return text_.substr(pos_); }
    std::string_view slice(std::size_t from, std::size_t to) const { return text_.substr(from, to - from); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// A fill list in the object form the fill writer produces (keys in any order, each at most once,
// none unknown); false on anything else.
bool scan_fill_list(JsonScan& scan, std::vector<Fill>& out);

}  // namespace quillmark
