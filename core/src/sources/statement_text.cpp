// Statement bytes to text, and the CSV form in which every reader hands its table on.
#include <algorithm>
#include <cassert>

#include "quillmark/sources.h"
#include "quillmark/text.h"

namespace quillmark {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// UTF-8 with each maximal invalid subpart replaced by one U+FFFD.
std::string repair_utf8(ByteView in) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    const std::size_t n = in.size();
    while (i < n) {
        const std::uint8_t b = in[i];
        if (b < 0x80) {
            // Copy a run of ASCII at once.
            std::size_t j = i + 1;
            while (j < n && in[j] < 0x80) ++j;
            out.append(reinterpret_cast<const char*>(in.data() + i), j - i);
            i = j;
            continue;
        }
        std::size_t need = 0;
        // These bounds apply to the second byte only. They narrow after E0 and F0 to bar overlong
        // forms, after ED to bar surrogates, and after F4 to bar values above U+10FFFF.
        std::uint8_t lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            // A stray continuation byte, or one that can never begin a sequence, is replaced on
            // its own.
            out += REPLACEMENT;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::size_t got = 0;
        while (got < need && j < n) {
            const std::uint8_t c = in[j];
            const std::uint8_t l = got == 0 ? lo : 0x80, h = got == 0 ? hi : 0xBF;
            // The byte that does not fit is left unread and starts the next round: E2 82 41 gives
            // one replacement character followed by "A".
            if (c < l || c > h) break;
            ++j;
            ++got;
        }
        if (got == need) {
            out.append(reinterpret_cast<const char*>(in.data() + i), j - i);
        } else {
            out += REPLACEMENT;
        }
        i = j;
    }
    return out;
}

}  // namespace

// Samples every second byte of the first 1024, beginning at `start`. Mostly Latin text in UTF-16
// has zero high bytes, at odd offsets when little-endian and even ones when big-endian, so the
// better-filled side reveals the byte order. With fewer than eight samples the answer is 0, since
// so few prove nothing.
float zero_byte_fraction(ByteView bytes, std::size_t start) {
    const std::size_t window = std::min<std::size_t>(bytes.size(), 1024);
    std::size_t taken = 0, zeros = 0;
    for (std::size_t i = start; i < window; i += 2) {
        ++taken;
        if (bytes[i] == 0) ++zeros;
    }
    if (taken < 8) return 0.0f;
    return static_cast<float>(zeros) / static_cast<float>(taken);
}

std::string decode_utf16_bytes(ByteView bytes, std::size_t skip, bool little_endian) {
    std::string out;
    // Returns before `subspan`, which must not be given an offset past the end.
    if (skip >= bytes.size()) return out;
    const auto body = bytes.subspan(skip);
    // Integer division drops an odd last byte, so `unit_at` never reads beyond the body.
    const std::size_t units = body.size() / 2;
    out.reserve(units * 3 / 2);
    auto unit_at = [&](std::size_t k) -> char16_t {
        const std::uint8_t a = body[2 * k], b = body[2 * k + 1];
        return little_endian ? static_cast<char16_t>(a | (b << 8)) : static_cast<char16_t>((a << 8) | b);
    };
    for (std::size_t k = 0; k < units; ++k) {
        const char16_t u = unit_at(k);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (k + 1 < units) {
                const char16_t v = unit_at(k + 1);
                if (v >= 0xDC00 && v <= 0xDFFF) {
                    // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D <<
                    // 10) + 0x200 = 0x1F600. The extra `++k` then consumes the second unit.
                    append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(v) - 0xDC00));
                    ++k;
                    continue;
                }
            }
            // Only the unpaired high surrogate is replaced; the unit after it is decoded by itself
            // in the next round.
            out += REPLACEMENT;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            out += REPLACEMENT;
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

// Goes from the surest sign of an encoding to the weakest: a UTF-16 byte-order mark, the pattern
// of zero bytes, then UTF-8 or the code page. The result is UTF-8 with leading byte-order marks
// removed on the UTF-8 path.
std::string decode_statement_text(ByteView bytes) {
    if (bytes.size() >= 2) {
        if (bytes[0] == 0xFE && bytes[1] == 0xFF) return decode_utf16_bytes(bytes, 2, false);
        if (bytes[0] == 0xFF && bytes[1] == 0xFE) return decode_utf16_bytes(bytes, 2, true);
    }
    // This has to come before the UTF-8 test, because a zero byte is valid UTF-8 and unmarked
    // UTF-16 of plain ASCII would pass it. The threshold is well below 1 so that text with some
    // non-Latin characters still qualifies.
    if (zero_byte_fraction(bytes, 1) > 0.4f) return decode_utf16_bytes(bytes, 0, true);
    if (zero_byte_fraction(bytes, 0) > 0.4f) return decode_utf16_bytes(bytes, 0, false);
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Text that is not UTF-8 and does not say it is (no byte-order mark) comes from the code page such
    // exports are written in; only a file marked as UTF-8 has its broken bytes replaced.
    if (!raw.starts_with(BOM) && !is_valid_utf8(raw)) return windows_1252_to_utf8(raw);
    std::string text = repair_utf8(bytes);
    // Marks can be stacked at the start, so the whole run is measured first and then removed by a
    // single erase.
    std::size_t cut = 0;
    while (text.compare(cut, BOM.size(), BOM) == 0) cut += BOM.size();
    text.erase(0, cut);
    return text;
}

namespace {

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// `a"b` is written as `"a""b"`. Each record ends with a bare line feed, even on Windows.
template <class Field>
void append_record(std::string& out, std::span<const Field> fields) {
    bool first = true;
    for (const auto& field : fields) {
        if (!first) out += ',';
        first = false;
        if (std::string_view(field).find_first_of(",\"\r\n") == std::string_view::npos) {
            out += field;
            continue;
        }
        out += '"';
        for (char c : field) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    out += '\n';
}

}  // namespace

void append_csv_record(std::string& out, std::span<const std::string> fields) { append_record(out, fields); }
void append_csv_record(std::string& out, std::span<const std::string_view> fields) { append_record(out, fields); }

std::string write_table_csv(const std::vector<std::string>& header,
                            const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    append_csv_record(out, header);
    for (const auto& row : rows) {
        // Every row must be as wide as the header. The check disappears when NDEBUG is defined, so
        // producers of rows have to keep to the rule themselves.
        assert(row.size() == header.size());
        append_csv_record(out, row);
    }
    return out;
}

Json ReadFileReply::to_json() const {
    Json j = Json::object();
    // A refusal replaces the table fields entirely, so readers of the JSON can test for "refused"
    // alone. Absent optional values are written as null, which keeps their keys present.
    if (refused) {
        Json r = Json::object();
        r["message"] = refused->message;
        r["platform"] = refused->platform ? Json(*refused->platform) : Json(nullptr);
        j["refused"] = std::move(r);
        return j;
    }
    j["kind"] = kind;
    j["csvText"] = csv_text;
    j["sheets"] = sheets;
    j["sheet"] = sheet ? Json(*sheet) : Json(nullptr);
    return j;
}

}  // namespace quillmark
