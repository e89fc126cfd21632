#pragma once
// Small text, number and file helpers shared by every module.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/db.h"
#include "quillmark/error.h"

namespace quillmark {

// The first n characters (code points) of a UTF-8 text, never cutting a character.
std::string take_chars(std::string_view text, std::size_t n);
// The number of characters (code points) of a UTF-8 text.
std::size_t char_count(std::string_view text);
// Unicode white space removed at both ends, as a view into `text` (no ICU call, no copy).
std::string_view trim_view(std::string_view text);
// The same as a string of its own.
std::string trim_unicode(std::string_view text);
// Full Unicode upper / lower case.
std::string to_upper_unicode(std::string_view text);
std::string to_lower_unicode(std::string_view text);
bool is_valid_utf8(std::string_view text);
// Windows-1252 bytes as UTF-8, as browsers read them: the five bytes the code page leaves undefined
// become the control characters of the same number, so distinct bytes always stay distinct text.
std::string windows_1252_to_utf8(std::string_view bytes);
std::string i64_to_string(std::int64_t value);
bool eq_ignore_ascii_case(std::string_view a, std::string_view b);
// Begins with `prefix`, ASCII letters compared without regard to case.
bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix);

// ASCII letters lower / upper-cased, every other byte unchanged.
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Appends the UTF-8 bytes of one code point, as given (callers check the range where they must).
void append_utf8(std::string& out, char32_t c);

// Length of the well-formed UTF-8 sequence of two or more bytes at `p` (before `end`), or 0:
// no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end);

// Whole cents of an amount, halves away from zero; NaN is 0 and out-of-range amounts saturate.
std::int64_t cents_of(double amount);
// An amount rounded to cents, halves away from zero.
double round_to_cents(double amount);

// A page image: a "data:...;base64," URL or bare base64; "The image data could not be read" otherwise.
Result<Bytes> decode_image_data_url(std::string_view text);
// Base64 of bytes (standard alphabet, padded).
std::string base64_encode(const Bytes& bytes);

// A stored screenshot file name: no path separators, no "..", a plain file name.
bool is_stored_file_name(std::string_view name);
// Deletes stored screenshot files by name; unsafe names and failures are skipped silently.
void remove_stored_files(const std::filesystem::path& screenshots_dir, const std::vector<std::string>& names);

// Binds `text` to ?1 of a one-parameter statement and runs it; answers the rows changed.
Result<std::int64_t> execute_with_text(Database& db, std::string_view sql, std::string text);

// A new random UUID v4, lower case.
std::string new_uuid();
// `bytes` fresh random bytes as lower-case hex (twice as many characters), for names and tokens.
std::string random_hex(std::size_t bytes);
// The current UTC time as RFC 3339 text.
std::string utc_now_rfc3339();

}  // namespace quillmark
