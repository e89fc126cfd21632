#pragma once
// Writing JSON text straight into a reply, byte for byte as dump_json writes the same value, so that a
// large reply is written once instead of built as a document, dumped and copied.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/json.h"

namespace quillmark {

// Appends dump_json(value).
void append_json_value(std::string& out, const Json& value);
// Appends a string value (invalid UTF-8 replaced as dump_json replaces it).
void append_json_quoted(std::string& out, std::string_view text);
// Appends a float value: null when not finite, else its shortest form with ".0" when whole.
void append_json_float(std::string& out, double value);
void append_json_float(std::string& out, const std::optional<double>& value);
// Appends a number in its shortest form without a fraction when whole (2, 0.5, 1e+16), or null when
// absent or not finite: the form of the records this program stores for itself.
void append_json_shortest(std::string& out, const std::optional<double>& value);
void append_json_integer(std::string& out, std::int64_t value);
// Appends an array of strings.
void append_json_quoted_list(std::string& out, const std::vector<std::string>& texts);

// A value whose JSON text is already written, as append_json_value writes it. It stays in a document
// as it is and goes into the document's text unchanged: long per-trade lists are written straight
// into text instead of being built node by node. Read such a document back through its text.
Json written_json(std::string text);

// True when the text is exactly what dump_json writes for the value it reads as: compact, strings
// escaped the one way the writer escapes them, numbers in their written form, no member named twice.
// Such text can go into a reply as it is, without being read and written again.
bool is_written_json(std::string_view text);

}  // namespace quillmark
