/*
 * Finds the parts of an Office Open XML package by following its relationship files, and
 * interprets the small notations its sheets use. The main part is located first; its name then
 * leads to its own relationship file, whose targets come back as full part names that can be
 * looked up in the package directly. Cell references, number formats and escaped text are handled
 * by functions that keep no state, so they can be called in any order. Date detection runs once
 * per style, giving a table that is indexed by style number.
 */
#include "sources/ooxml_package.h"

#include "sources/common.h"
#include "sources/xml_pull.h"

namespace quillmark::sources {

namespace {

// The trailing slash is kept, so "xl/workbook.xml" gives "xl/" and a target can simply be
// appended. A part at the root gives an empty folder.
std::string folder_of(std::string_view part) {
    const auto slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// A relationship target relative to the source part's folder, with "." and ".." resolved.
std::string resolve_target(std::string_view source_folder, std::string_view target) {
    // A leading slash means the target starts at the package root, so the source folder is dropped
    // along with the slash. From "xl/", the target "../docProps/./a.xml" resolves to
    // "docProps/a.xml".
    std::string joined = target.starts_with("/") ? std::string(target.substr(1))
                                                 : std::string(source_folder) + std::string(target);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= joined.size()) {
        auto slash = joined.find('/', start);
        if (slash == std::string::npos) slash = joined.size();
        const std::string piece = joined.substr(start, slash - start);
        if (piece == "..") {
            // A ".." with nothing left to remove is ignored, so the result cannot climb above the
            // package root.
            if (!pieces.empty()) pieces.pop_back();
        } else if (!piece.empty() && piece != ".") {
            pieces.push_back(piece);
        }
        start = slash + 1;
    }
    std::string out;
    for (const auto& p : pieces) out += (out.empty() ? "" : "/") + p;
    return out;
}

}  // namespace

// Tries the package relationships first and the usual names second. A parse error merely ends the
// loop, so a damaged relationship file still leaves the fallback a chance.
std::optional<std::string> find_workbook_part(ZipParts& parts) {
    if (parts.has("_rels/.rels")) {
        if (auto text = parts.read("_rels/.rels")) {
            XmlPull xml(*text);
            for (auto e = xml.next(); e && *e != XmlPull::Event::Done; e = xml.next()) {
                if (*e != XmlPull::Event::Start || xml.name() != "Relationship") continue;
                const auto type = xml.attribute("Type").value_or("");
                // Only the end of the type is compared because the transitional and strict
                // variants of the format use different prefixes.
                if (!type.ends_with("/officeDocument")) continue;
                const auto part = resolve_target("", xml.attribute("Target").value_or(""));
                // A target that names no existing part is passed over and the search goes on.
                if (parts.has(part)) return part;
            }
        }
    }
    for (const char* name : {"xl/workbook.xml", "xl/workbook.bin"}) {
        if (parts.has(name)) return std::string(name);
    }
    return std::nullopt;
}

Result<std::unordered_map<std::string, std::string>> read_relationships(ZipParts& parts, std::string_view part,
                                                                         bool worksheets_only) {
    const std::string folder = folder_of(part);
    // The relationship file sits in a "_rels" folder beside its part: "xl/workbook.xml" leads to
    // "xl/_rels/workbook.xml.rels".
    const std::string rels = folder + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
    std::unordered_map<std::string, std::string> targets;
    // A part without a relationship file has no relationships, which is an empty map and not an
    // error. A file that exists but cannot be read or parsed does fail.
    if (!parts.has(rels)) return targets;
    QM_TRY_ASSIGN(text, parts.read(rels));
    XmlPull xml(text);
    for (;;) {
        QM_TRY_ASSIGN(e, xml.next());
        if (e == XmlPull::Event::Done) break;
        if (e != XmlPull::Event::Start || xml.name() != "Relationship") continue;
        if (worksheets_only && !xml.attribute("Type").value_or("").ends_with("/worksheet")) continue;
        auto id = xml.attribute("Id");
        auto target = xml.attribute("Target");
        // Entries lacking an id or a target are skipped, and `emplace` keeps the first target when
        // an id is repeated.
        if (id && target) targets.emplace(*id, resolve_target(folder, *target));
    }
    return targets;
}

// Accepts letters then digits, with `$` allowed before either. The outputs are written only on
// success, so a caller's values survive a false return.
bool parse_cell_reference(std::string_view ref, std::uint64_t& column, std::uint64_t& row) {
    std::size_t i = 0;
    std::uint64_t c = 0, r = 0;
    while (i < ref.size() && ref[i] == '$') ++i;
    const std::size_t letters_start = i;
    while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        // Letters are base-26 digits running from 1 to 26, in either case: "AB" gives 1, then 1 *
        // 26 + 2 = 28, which is zero-based column 27.
        c = c * 26 + static_cast<std::uint64_t>((ref[i] | 0x20) - 'a' + 1);
        // Testing the limit after each letter, and likewise after each digit below, stops a long
        // reference before the accumulator can overflow.
        if (c > MAX_SHEET_COLUMNS) return false;
        ++i;
    }
    if (i == letters_start) return false;
    if (i < ref.size() && ref[i] == '$') ++i;
    const std::size_t digits_start = i;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
        r = r * 10 + static_cast<std::uint64_t>(ref[i] - '0');
        if (r > MAX_SHEET_ROWS) return false;
        ++i;
    }
    // Row 0 has to be rejected because the subtraction below would wrap around. Anything after the
    // digits, such as the rest of a range, is rejected too.
    if (i == digits_start || i != ref.size() || r == 0) return false;
    column = c - 1;
    row = r - 1;
    return true;
}

CellStyles date_styles(const std::vector<std::uint32_t>& xf_formats,
                       const std::unordered_map<std::uint32_t, std::string>& codes) {
    CellStyles styles;
    styles.is_date.reserve(xf_formats.size());
    for (auto id : xf_formats) {
        const auto code = codes.find(id);
        // One flag is pushed per format in the given order, so a style's index is also its flag's
        // index. An id without a code of its own passes an empty code, and only the built-in ids
        // decide.
        styles.is_date.push_back(is_date_format(id, code == codes.end() ? std::string_view() : code->second));
    }
    return styles;
}

bool is_date_format(std::uint32_t id, std::string_view code) {
    // These built-in ids are dates or times whatever the code says; for other ids the code is
    // scanned.
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
        return true;
    if (code.empty()) return false;
    // Date and time letters outside quoted text, escapes and bracketed colours or locales;
    // bracketed elapsed times ([h], [mm], [ss]) count as times.
    bool in_quote = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (in_quote) {
            if (c == '"') in_quote = false;
            continue;
        }
        if (c == '"') {
            in_quote = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            // The next character is a literal, a width or a fill, so it is skipped: the `d` in
            // `0\d` does not make a date.
            ++i;
        } else if (c == '[') {
            const auto close = code.find(']', i);
            if (close == std::string_view::npos) return false;
            const std::string inner = ascii_lower(code.substr(i + 1, close - i - 1));
            // "[h]:mm" is a time because its bracket holds only h, m or s. "[Red]0.00" has other
            // letters there, so the scan resumes after the bracket and finds no date letter.
            if (!inner.empty() && inner.find_first_not_of("hms") == std::string::npos) return true;
            i = close;
        } else if (c == ';') {
            return false;  // only the first section decides
        } else {
            switch (c | 0x20) {
                case 'd': case 'm': case 'y': case 'h': case 's': return true;
                default: break;
            }
        }
    }
    return false;
}

// An escape is seven characters long, so "a_x0041_b" becomes "aAb". A sequence with a non-hex
// digit is copied as it stands, one character at a time.
std::string unescape_ooxml(std::string text) {
    if (text.find("_x") == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            std::uint32_t value = 0;
            bool ok = true;
            for (std::size_t k = i + 2; k < i + 6; ++k) {
                const char c = text[k];
                int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
                if (d < 0) {
                    ok = false;
                    break;
                }
                value = value * 16 + static_cast<std::uint32_t>(d);
            }
            if (ok) {
                append_code_point(out, value);
                // With the loop's own step this passes the whole escape, so a decoded underscore
                // cannot begin another one: "_x005F_x0041_" yields the text "_x0041_".
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace quillmark::sources
