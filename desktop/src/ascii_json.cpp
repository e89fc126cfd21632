/*
 * Turns UTF-8 JSON text into pure ASCII in two passes over the same string. The first pass jumps
 * from one non-ASCII byte to the next, decodes what stands there and notes its position while
 * adding up the extra room needed. The second enlarges the string once and moves the text to its
 * final place. Both passes depend on the same decoded lengths and escape sizes, so a change to one
 * must be matched in the other.
 */
#include "ascii_json.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace quillmark::desktop {

namespace {

struct Decoded {
    char32_t code;
    std::size_t length;  // bytes taken
};

// The character at `at`, or U+FFFD taking one byte where no valid sequence starts.
Decoded decode_at(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return {0xFFFD, 1};
    }
    // A sequence cut off by the end of the text counts as one bad byte, which also keeps the loop
    // below inside the string.
    if (at + length > text.size()) return {0xFFFD, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {0xFFFD, 1};
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // `least` refuses overlong forms, such as E0 80 80, which the lead byte alone does not reveal.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0xFFFD, 1};
    return {code, length};
}

std::size_t escaped_length(char32_t code) { return code > 0xFFFF ? 12 : 6; }

// Writes the escape ending just before `end`; answers where it begins.
char* write_escape_before(char* end, char32_t code) {
    static constexpr char HEX[] = "0123456789abcdef";
    auto unit = [&](char32_t value) {
        end -= 6;
        end[0] = '\\', end[1] = 'u';
        for (int i = 0; i < 4; ++i) end[2 + i] = HEX[(value >> (12 - 4 * i)) & 0xF];
    };
    if (code > 0xFFFF) {
        code -= 0x10000;
        unit(0xDC00 + (code & 0x3FF));
        unit(0xD800 + (code >> 10));
    } else {
        unit(code);
    }
    return end;
}

// The first byte at or after `from` with its high bit set, eight bytes at a time.
std::size_t first_non_ascii(const std::string& text, std::size_t from) {
    std::size_t at = from;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        // The mask tests the top bit of all eight bytes at once, whatever the byte order; the loop
        // below finds the exact byte and also covers a tail shorter than eight.
        if (word & 0x8080808080808080ULL) break;
    }
    while (at < text.size() && !(static_cast<unsigned char>(text[at]) & 0x80)) ++at;
    return at;
}

}  // namespace

void escape_non_ascii(std::string& json) {
    struct Piece {
        std::size_t at;
        Decoded decoded;
    };
    std::vector<Piece> pieces;
    std::size_t grown = 0;
    for (std::size_t at = first_non_ascii(json, 0); at < json.size();) {
        const Decoded found = decode_at(json, at);
        pieces.push_back({at, found});
        // An escape is longer than the bytes it replaces (6 against at most 3, or 12 against 4),
        // so this unsigned difference cannot wrap.
        grown += escaped_length(found.code) - found.length;
        at = first_non_ascii(json, at + found.length);
    }
    if (pieces.empty()) return;
    // Filled from the back, so each byte is read before it is overwritten.
    std::size_t read = json.size();
    json.resize(json.size() + grown);
    char* write = json.data() + json.size();
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        const std::size_t after = piece->at + piece->decoded.length;
        // The gap between `write` and `read` is the growth still to be spent. For a quoted "é", 4
        // bytes become 8: the closing quote moves to index 7, the escape fills 1 to 6, and both
        // positions meet at 1, so the text before the first piece stays put.
        write -= read - after;
        // The run can be longer than the gap it moves across, so source and target may overlap,
        // which memcpy does not allow.
        std::memmove(write, json.data() + after, read - after);
        write = write_escape_before(write, piece->decoded.code);
        read = piece->at;
    }
}

}  // namespace quillmark::desktop
