#pragma once
// Small helpers shared by the statement readers.
#include <string>
#include <string_view>

#include "quillmark/error.h"
#include "quillmark/text.h"

namespace quillmark::sources {

inline bool is_blank(std::string_view text) { return trim_view(text).empty(); }

// A reader's description of a workbook problem. A refusal ends the whole read ("This workbook
// can't be read: ..."); a damaged sheet is only passed over while the other sheets are read.
CoreError workbook_refusal(std::string description);
CoreError damaged_sheet(std::string description);
inline bool is_refusal(const CoreError& e) { return e.kind() == CoreError::Kind::Validation; }

}  // namespace quillmark::sources
