#pragma once
// Small helpers shared by the statement readers.
#include <string>
#include <string_view>

#include "quillmark/error.h"

namespace quillmark::sources {

// Unicode white space removed at both ends of UTF-8 text.
std::string_view trim_white(std::string_view text);
inline bool is_blank(std::string_view text) { return trim_white(text).empty(); }

// ASCII letters lower-cased; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// A reader's description of a workbook problem. A refusal ends the whole read ("This workbook
// can't be read: ..."); a damaged sheet is only passed over while the other sheets are read.
CoreError workbook_refusal(std::string description);
CoreError damaged_sheet(std::string description);
inline bool is_refusal(const CoreError& e) { return e.kind() == CoreError::Kind::Validation; }

}  // namespace quillmark::sources
