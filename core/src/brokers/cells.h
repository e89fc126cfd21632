#pragma once
// Views over statement cells: white-space trimming, ASCII case folding and comparison without copies.
// Broker files are read cell by cell, so these stay allocation-free on the common ASCII path.
#include <cstddef>
#include <string>
#include <string_view>

#include "quillmark/text.h"

namespace quillmark::cells {

// Unicode white space removed at both ends (ASCII fast path; other code points checked with ICU).
std::string_view trim(std::string_view text);

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string lower(std::string_view text);
std::string upper(std::string_view text);

// Begins with `prefix`, ASCII letters compared without regard to case.
bool istarts_with(std::string_view text, std::string_view prefix);

}  // namespace quillmark::cells
