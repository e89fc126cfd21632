#pragma once
// Control characters (C0 and DEL) in text a person enters: they are invisible or reshape the text
// where it is shown, so names, labels and answers that hold them are refused rather than stored.
#include <string_view>

namespace quillmark {

// Any control character, tab and line breaks included: for one-line names, labels and ids.
bool holds_control_character(std::string_view text);
// Any control character but tab, line feed and carriage return: for texts of several lines.
bool holds_control_beyond_line_breaks(std::string_view text);

}  // namespace quillmark
