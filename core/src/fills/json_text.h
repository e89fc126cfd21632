#pragma once
// Writing JSON straight into text: escaped strings and shortest round-trip numbers (null when not finite).
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

void append_json_string(std::string& out, std::string_view text);
void append_json_number(std::string& out, double value);
void append_json_number(std::string& out, const std::optional<double>& value);

}  // namespace quillmark
