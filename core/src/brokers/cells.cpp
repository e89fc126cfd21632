/*
 * Trims and case-folds cell text. trim moves inward from both ends, one code point at a time, with
 * two helpers that return a byte length, where 0 means stop. Its result is a view into the
 * caller's text and must not outlive it, while lower and upper return new strings.
 */
#include "brokers/cells.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quillmark::cells {
namespace {

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0d); }

// Length in bytes of the white-space code point that starts at `i`, or 0.
std::size_t space_at_start(std::string_view text, std::size_t i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) return is_ascii_space(c) ? 1 : 0;
    int32_t at = static_cast<int32_t>(i);
    UChar32 cp = 0;
    // U8_NEXT moves `at` past the code point and sets a negative `cp` for malformed UTF-8, which
    // therefore stops the trimming. A no-break space, bytes C2 A0, gives 2.
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), at, static_cast<int32_t>(text.size()), cp);
    return (cp >= 0 && u_isUWhiteSpace(cp)) ? static_cast<std::size_t>(at) - i : 0;
}

// Length in bytes of the white-space code point that ends just before `end`, or 0.
std::size_t space_at_end(std::string_view text, std::size_t end) {
    auto c = static_cast<unsigned char>(text[end - 1]);
    if (c < 0x80) return is_ascii_space(c) ? 1 : 0;
    int32_t at = static_cast<int32_t>(end);
    UChar32 cp = 0;
    // Steps back from `end` to the lead byte, so a multi-byte space is removed whole and never
    // split.
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, at, cp);
    return (cp >= 0 && u_isUWhiteSpace(cp)) ? end - static_cast<std::size_t>(at) : 0;
}

}  // namespace

std::string_view trim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end) {
        std::size_t n = space_at_start(text, begin);
        if (n == 0) break;
        begin += n;
    }
    // Testing against `begin` ends the loop for a cell of nothing but spaces, and keeps `end`
    // above 0, which space_at_end needs.
    while (end > begin) {
        std::size_t n = space_at_end(text, end);
        if (n == 0) break;
        end -= n;
    }
    return text.substr(begin, end - begin);
}

std::string lower(std::string_view text) {
    std::string out(text);
    // Bytes outside ASCII pass through unchanged, so UTF-8 text stays intact and the length is the
    // same.
    for (char& c : out) c = ascii_lower(c);
    return out;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

bool istarts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && eq_ignore_ascii_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace quillmark::cells
