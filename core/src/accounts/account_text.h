#pragma once
// Small text rules of the account records.
#include <string>
#include <string_view>

namespace quillmark::account_text {

// Splits at runs of Unicode white space, drops empty pieces and joins them with one space.
std::string collapse_white_space(std::string_view text);

}  // namespace quillmark::account_text
