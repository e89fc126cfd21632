/*
 * Handles text as UTF-8 bytes: it counts and cuts by code point, trims white space, maps case and
 * converts encodings, and it also produces base64, hex, identifiers and timestamps. Counting and
 * cutting share one decoder that replaces malformed input, whereas the validity check refuses it.
 * Trimming returns views into the caller's text, while the conversions build new strings. Unicode
 * case mapping goes through UTF-16 in ICU. Random bytes come from libsodium, and identifiers are
 * cut from a block that each thread keeps for itself.
 */
#include "quillmark/text.h"

#include "quillmark/control_characters.h"
#include "quillmark/numbers.h"
#include "quillmark/test_hooks.h"

#include <sodium.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <chrono>
#include <ctime>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace quillmark {

namespace {

// Decodes one code point at `i`, advancing it; malformed bytes read as U+FFFD one byte at a time.
UChar32 next_code_point(std::string_view text, std::size_t& i) {
    UChar32 c = 0;
    std::int32_t at = static_cast<std::int32_t>(i);
    // U8_NEXT moves `at` forward by at least one byte even on malformed input, so loops built on
    // this decoder end. It reports such input as a negative `c`.
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at, static_cast<std::int32_t>(text.size()), c);
    i = static_cast<std::size_t>(at);
    return c < 0 ? 0xFFFD : c;
}

enum class CaseMapping { Upper, Lower };

// Converts to UTF-16, maps the case there and converts back. If ICU reports a failure at a checked
// step, the text comes back unchanged.
std::string map_case(std::string_view text, CaseMapping mapping) {
    if (text.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    // UTF-16 needs no more units than the UTF-8 has bytes, so one unit per byte plus one for the
    // terminator is enough.
    std::vector<UChar> utf16(text.size() + 1);
    std::int32_t length = 0;
    u_strFromUTF8WithSub(utf16.data(), static_cast<std::int32_t>(utf16.size()), &length, text.data(),
                         static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return std::string(text);

    auto convert = [&](UChar* dest, std::int32_t capacity, UErrorCode* err) {
        return mapping == CaseMapping::Upper ? u_strToUpper(dest, capacity, utf16.data(), length, "", err)
                                             : u_strToLower(dest, capacity, utf16.data(), length, "", err);
    };
    status = U_ZERO_ERROR;
    // Case mapping can change the length (ß becomes SS), so this first call without a buffer only
    // measures. It leaves an overflow error in `status`, which must be cleared before the next
    // call because ICU functions do nothing when handed a failure.
    std::int32_t needed = convert(nullptr, 0, &status);
    std::vector<UChar> mapped(static_cast<std::size_t>(needed) + 1);
    status = U_ZERO_ERROR;
    convert(mapped.data(), static_cast<std::int32_t>(mapped.size()), &status);
    if (U_FAILURE(status)) return std::string(text);

    status = U_ZERO_ERROR;
    std::int32_t out_length = 0;
    u_strToUTF8(nullptr, 0, &out_length, mapped.data(), needed, &status);
    std::string out(static_cast<std::size_t>(out_length), '\0');
    status = U_ZERO_ERROR;
    // The buffer has exactly the measured size, with no room for ICU's terminator. ICU reports
    // that as a warning, which U_FAILURE does not count as a failure.
    u_strToUTF8(out.data(), out_length, &out_length, mapped.data(), needed, &status);
    if (U_FAILURE(status)) return std::string(text);
    return out;
}
}  // namespace

// Returns the first `n` code points, or the whole text when it is shorter. For "añb" and n = 2,
// the ASCII loop stops at byte 1 and the decoder moves past the two bytes of ñ, so three bytes are
// returned and no character is split.
std::string take_chars(std::string_view text, std::size_t n) {
    // An ASCII byte is one code point: dates and times, the usual texts, need no decoding.
    std::size_t i = 0;
    while (i < n && i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    for (std::size_t count = i; count < n && i < text.size(); ++count) next_code_point(text, i);
    return std::string(text.substr(0, i));
}

// Counts code points, not bytes or visible characters: "añb" is 3, and an e followed by a
// combining accent is 2.
std::size_t char_count(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    std::size_t count = i;
    for (; i < text.size(); ++count) next_code_point(text, i);
    return count;
}

namespace {

// The byte length of the Unicode white space character at the front of `t`, or 0. The set is
// ICU's White_Space property, spelled out so that cell-by-cell trimming never calls ICU.
std::size_t white_at_front(std::string_view t) {
    if (t.empty()) return 0;
    const auto c = static_cast<unsigned char>(t[0]);
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D) ? 1 : 0;
    if (t.size() >= 2 && c == 0xC2) {
        const auto d = static_cast<unsigned char>(t[1]);
        return d == 0x85 || d == 0xA0 ? 2 : 0;
    }
    // The remaining white space characters take three bytes and start with E1, E2 or E3, so other
    // lead bytes, and texts too short for three, leave here before `t[1]` and `t[2]` are read.
    if (t.size() < 3 || c < 0xE1 || c > 0xE3) return 0;
    const auto d = static_cast<unsigned char>(t[1]), e = static_cast<unsigned char>(t[2]);
    if (c == 0xE1) return d == 0x9A && e == 0x80 ? 3 : 0;
    if (c == 0xE3) return d == 0x80 && e == 0x80 ? 3 : 0;
    if (d == 0x80) return (e >= 0x80 && e <= 0x8A) || e == 0xA8 || e == 0xA9 || e == 0xAF ? 3 : 0;
    return d == 0x81 && e == 0x9F ? 3 : 0;
}

// The same at the back.
std::size_t white_at_back(std::string_view t) {
    if (t.empty()) return 0;
    const auto c = static_cast<unsigned char>(t.back());
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D) ? 1 : 0;
    // The result must be exactly 2, and 3 below: a space followed by some other byte would give 1
    // at the front, although the text does not end in white space. In valid UTF-8 a lead byte
    // never occurs inside a character, so a match cannot cut one.
    if (t.size() >= 2 && white_at_front(t.substr(t.size() - 2)) == 2) return 2;
    if (t.size() >= 3 && white_at_front(t.substr(t.size() - 3)) == 3) return 3;
    return 0;
}

}  // namespace

// The result points into the caller's text and must not outlive it. Text made only of white space
// gives an empty view.
std::string_view trim_view(std::string_view text) {
    while (auto n = white_at_front(text)) text.remove_prefix(n);
    while (auto n = white_at_back(text)) text.remove_suffix(n);
    return text;
}

std::string trim_unicode(std::string_view text) { return std::string(trim_view(text)); }

std::string to_upper_unicode(std::string_view text) { return map_case(text, CaseMapping::Upper); }
std::string to_lower_unicode(std::string_view text) { return map_case(text, CaseMapping::Lower); }

// Overlong forms, surrogates and sequences cut off at the end all count as invalid; empty text is
// valid.
bool is_valid_utf8(std::string_view text) {
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

namespace {
// C0 controls and DEL are single bytes in UTF-8 and never part of a longer sequence.
bool is_control_byte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }
}  // namespace

bool holds_control_character(std::string_view text) { return std::any_of(text.begin(), text.end(), is_control_byte); }

bool holds_control_beyond_line_breaks(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return is_control_byte(c) && c != '\t' && c != '\n' && c != '\r'; });
}

// Bytes below 0x80 and from 0xA0 up equal their code points, so only the 32 between them need the
// table, and no byte is refused. Byte E9 becomes C3 A9.
std::string windows_1252_to_utf8(std::string_view bytes) {
    static constexpr char16_t HIGH_CONTROLS[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) out.push_back(c);
        else if (b < 0xA0) append_utf8(out, HIGH_CONTROLS[b - 0x80]);
        else append_utf8(out, b);
    }
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && eq_ignore_ascii_case(text.substr(0, prefix.size()), prefix);
}

// Expects a valid code point, since nothing is checked here. U+20AC falls in the three-byte range:
// its top four bits give E2, the next six 82 and the last six AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::int64_t cents_of(double amount) { return MoneySum(amount).whole_cents(); }

double round_to_cents(double amount) { return round_to_decimals(amount, 2); }

std::string i64_to_string(std::int64_t value) {
    // The longest value, -9223372036854775808, has 20 characters, so 24 always suffice and `ec`
    // needs no check.
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

bool eq_ignore_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// Takes either a data URL or bare base64. "data:image/png;base64,QUJD" leaves "QUJD", which
// decodes to three bytes. A data URL without the base64 marker is decoded whole and refused at its
// colon.
Result<Bytes> decode_image_data_url(std::string_view text) {
    std::string_view payload = text;
    if (text.starts_with("data:")) {
        auto marker = text.find(";base64,");
        if (marker != std::string_view::npos && marker >= 5) payload = text.substr(marker + 8);
    }
    std::string trimmed = trim_unicode(payload);
    // Four characters carry three bytes; the extra 3 covers a last group that the integer division
    // drops.
    Bytes bytes(trimmed.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    int rc = sodium_base642bin(bytes.data(), bytes.size(), trimmed.data(), trimmed.size(), nullptr, &length, &end,
                               sodium_base64_VARIANT_ORIGINAL);
    // Given an end pointer, libsodium stops at a foreign character and reports the position
    // instead of failing, so comparing it with the end of the text is what refuses leftover
    // characters.
    if (rc != 0 || end != trimmed.data() + trimmed.size()) return validation_error("The image data could not be read");
    bytes.resize(length);
    return bytes;
}

std::string base64_encode(const Bytes& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// Separators fail the character list and ".." fails the first test, so "a-1.png" passes while
// "a/b.png" and "a..png" do not.
bool is_stored_file_name(std::string_view name) {
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!allowed) return false;
    }
    return true;
}

// Names that fail the check are skipped, and a removal error, such as a file already gone, does
// not stop the rest.
void remove_stored_files(const std::filesystem::path& screenshots_dir, const std::vector<std::string>& names) {
    for (const auto& name : names) {
        if (!is_stored_file_name(name)) continue;
        std::error_code ignored;
        std::filesystem::remove(screenshots_dir / name, ignored);
    }
}

Result<std::int64_t> execute_with_text(Database& db, std::string_view sql, std::string text) {
    QM_TRY_ASSIGN(stmt, db.prepare_uncached(sql));
    QM_TRY(stmt.bind(1, SqlValue(std::move(text))));
    return stmt.run();
}

std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> drawn(bytes);
    randombytes_buf(drawn.data(), drawn.size());
    // sodium_bin2hex also writes a terminating NUL, hence the extra character that is dropped
    // afterwards.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), drawn.data(), drawn.size());
    hex.pop_back();
    return hex;
}

// Random bytes are drawn from the system in blocks of many identifiers, so that minting one id per
// imported trade does not cost a system call each.
std::string new_uuid() {
    constexpr std::size_t ID_BYTES = 16;
    constexpr std::size_t BLOCK_IDS = 256;
    thread_local std::array<unsigned char, ID_BYTES * BLOCK_IDS> block{};
    // Starting at the block's end makes the first call on each thread fill the block; a fill of
    // 4096 bytes serves 256 identifiers. Being per thread, the block needs no lock.
    thread_local std::size_t next = BLOCK_IDS;
    if (next == BLOCK_IDS) {
        randombytes_buf(block.data(), block.size());
        next = 0;
    }
    unsigned char* id = block.data() + next * ID_BYTES;
    ++next;
    id[6] = static_cast<unsigned char>((id[6] & 0x0F) | 0x40);  // version 4
    id[8] = static_cast<unsigned char>((id[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text(36, '-');
    std::size_t at = 0;
    for (std::size_t i = 0; i < ID_BYTES; ++i) {
        // The text starts as all hyphens, so stepping over a position leaves one there: at 8, 13,
        // 18 and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10) ++at;
        text[at++] = HEX[id[i] >> 4];
        text[at++] = HEX[id[i] & 0x0F];
    }
    // Wipes the bytes just used, so an identifier already handed out does not stay in the block.
    sodium_memzero(id, ID_BYTES);
    return text;
}

std::string utc_now_rfc3339() {
    using namespace std::chrono;
    auto now = time_point_cast<nanoseconds>(system_clock::now()) + seconds(test_hooks::clock_shift_seconds());
    // Rounding down rather than toward zero keeps `nanos` between 0 and 999999999, even for times
    // before 1970.
    auto seconds = floor<std::chrono::seconds>(now);
    auto nanos = (now - seconds).count();
    std::time_t t = system_clock::to_time_t(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                   tm.tm_hour, tm.tm_min, tm.tm_sec);
    // Fractional seconds only as far as needed: none, 3, 6 or 9 digits.
    if (nanos != 0) {
        // The shortest exact form wins: 120000000 ns gives ".120", 2000 ns gives ".000002" and
        // 1500 ns gives ".000001500".
        if (nanos % 1000000 == 0) text += fmt::format(".{:03}", nanos / 1000000);
        else if (nanos % 1000 == 0) text += fmt::format(".{:06}", nanos / 1000);
        else text += fmt::format(".{:09}", nanos);
    }
    return text + "+00:00";
}

// Gives the length, 2 to 4, of the well-formed multi-byte sequence at `p`, or 0 for anything else,
// ASCII included. `p` must lie before `end`, as its first byte is read unchecked.
std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = p[0];
    std::size_t n = 0;
    // Some lead bytes narrow the range of the second byte: E0 and F0 raise `lo` to shut out
    // overlong forms, ED lowers `hi` to shut out surrogates, and F4 lowers it to stay within
    // U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c == 0xE0) n = 3, lo = 0xA0;
    else if (c == 0xED) n = 3, hi = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF) n = 3;
    else if (c == 0xF0) n = 4, lo = 0x90;
    else if (c == 0xF4) n = 4, hi = 0x8F;
    else if (c >= 0xF1 && c <= 0xF3) n = 4;
    else return 0;
    // Must come before the reads below, which would otherwise run past `end` on a truncated
    // sequence.
    if (static_cast<std::size_t>(end - p) < n) return 0;
    if (p[1] < lo || p[1] > hi) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return n;
}

}  // namespace quillmark
