/*
 * Builds small spreadsheet files in memory, as xlsx, ods, xlsb or xls, from one description:
 * sheets holding rows of cell codes. Each writer splits a code into a kind letter and a value and
 * writes the matching cell of its format. The zipped formats collect named parts and hand them to
 * make_zip, while xls joins its record streams and wraps them in a compound file. Where a format
 * has a shared string table, cells take their indexes from a list that grows as the sheets are
 * written, so the table must be written after the sheets.
 */
#include "workbook_files.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>
#include <zip.h>

#include "temp_folder.h"

namespace quillmark::testing {

namespace {

// Turns a zero-based column into letters. The letters have no zero digit, which is why 1 is taken
// off before both the remainder and the division: 0 gives A, 25 gives Z, and 26 becomes 27, yields
// A, leaves 1, yields A again and gives AA.
std::string column_name(std::size_t c) {
    std::string name;
    ++c;
    while (c > 0) {
        name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
        c = (c - 1) / 26;
    }
    return name;
}

// Quotes are escaped too because the result is also placed inside attributes, such as sheet names.
// Bytes of multi-byte UTF-8 characters pass through unchanged.
std::string escape_xml(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// "n:1.5" gives kind n and value 1.5. A code without a known prefix, such as "x:1", is kept whole
// as kind i, inline text. Text that itself looks like a code needs a prefix of its own: "s:n:1"
// gives the text n:1.
std::pair<char, std::string> split_code(const std::string& code) {
    if (code.size() >= 2 && code[1] == ':' && std::string("ndbest").find(code[0]) != std::string::npos) {
        return {code[0], code.substr(2)};
    }
    return {'i', code};
}

}  // namespace

Bytes make_zip(const std::vector<std::pair<std::string, std::string>>& parts) {
    // Declared first so that the folder outlives the archive and the reading of its bytes; it is
    // removed on return.
    const TempFolder folder;
    const auto path = folder / "parts.zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open failed");
    for (const auto& [name, content] : parts) {
        // The last argument of zip_source_buffer gives this copy to libzip, which releases it with
        // free, so it has to come from malloc. The extra byte avoids a request for zero bytes when
        // a part is empty.
        void* copy = malloc(content.size() + 1);
        std::memcpy(copy, content.data(), content.size());
        zip_source_t* source = zip_source_buffer(archive, copy, content.size(), 1);
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
            throw std::runtime_error("zip_file_add failed");
        }
    }
    // libzip writes the archive on closing, so the file can be read only after this succeeds.
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes;
}

// Gives the parts before zipping, so a caller can change or drop one and then call make_zip.
std::vector<std::pair<std::string, std::string>> xlsx_parts(const std::vector<TestSheet>& sheets, bool date1904) {
    std::vector<std::pair<std::string, std::string>> parts;
    parts.emplace_back("[Content_Types].xml", R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)");
    parts.emplace_back("_rels/.rels", R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
    std::string workbook = R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)";
    workbook += date1904 ? R"(<workbookPr date1904="1"/>)" : "<workbookPr/>";
    workbook += "<sheets>";
    std::string rels = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    std::vector<std::string> shared;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // Sheet ids start at rId10 to stay clear of rId1 and rId2, which the styles and shared
        // strings take in the same relationships part.
        const std::string id = "rId" + std::to_string(i + 10);
        workbook += "<sheet name=\"" + escape_xml(sheets[i].name) + "\" sheetId=\"" + std::to_string(i + 1) +
                    "\" r:id=\"" + id + "\"/>";
        rels += "<Relationship Id=\"" + id +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" + std::to_string(i + 1) + ".xml\"/>";
        std::string sheet = R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
        for (std::size_t r = 0; r < sheets[i].rows.size(); ++r) {
            sheet += "<row r=\"" + std::to_string(r + 1) + "\">";
            for (std::size_t c = 0; c < sheets[i].rows[r].size(); ++c) {
                const auto& code = sheets[i].rows[r][c];
                // Written cells carry their own reference, so a gap needs nothing: "a", "", "b" in
                // the first row gives A1 and C1.
                if (code.empty()) continue;
                const auto [kind, value] = split_code(code);
                const std::string ref = "r=\"" + column_name(c) + std::to_string(r + 1) + "\"";
                switch (kind) {
                    case 'n': sheet += "<c " + ref + "><v>" + value + "</v></c>"; break;
                    // The value stays a serial number; style 1, the date format below, is what
                    // marks it as a date.
                    case 'd': sheet += "<c " + ref + " s=\"1\"><v>" + value + "</v></c>"; break;
                    case 'b': sheet += "<c " + ref + " t=\"b\"><v>" + value + "</v></c>"; break;
                    case 'e': sheet += "<c " + ref + " t=\"e\"><v>" + escape_xml(value) + "</v></c>"; break;
                    // Here the value is ISO date text, and the cell type, not a style, makes it a
                    // date.
                    case 't': sheet += "<c " + ref + " t=\"d\"><v>" + value + "</v></c>"; break;
                    case 's':
                        // The size before the push is the index of the new entry. Equal texts are
                        // not merged, so each such cell has its own entry.
                        sheet += "<c " + ref + " t=\"s\"><v>" + std::to_string(shared.size()) + "</v></c>";
                        shared.push_back(value);
                        break;
                    default:
                        // Inline text stays in the cell and takes no place in the shared table.
                        sheet += "<c " + ref + " t=\"inlineStr\"><is><t>" + escape_xml(value) + "</t></is></c>";
                }
            }
            sheet += "</row>";
        }
        sheet += "</sheetData></worksheet>";
        parts.emplace_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", sheet);
    }
    workbook += "</sheets></workbook>";
    rels += R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
    rels += R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
    rels += "</Relationships>";
    std::string strings = R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
    for (const auto& s : shared) strings += "<si><t>" + escape_xml(s) + "</t></si>";
    strings += "</sst>";
    // Style 0 is general, style 1 a custom date format.
    const std::string styles = R"(<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy\-mm\-dd\ hh:mm"/></numFmts><cellStyleXfs count="1"><xf numFmtId="164"/></cellStyleXfs><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="164"/></cellXfs></styleSheet>)";
    parts.emplace_back("xl/workbook.xml", workbook);
    parts.emplace_back("xl/_rels/workbook.xml.rels", rels);
    parts.emplace_back("xl/sharedStrings.xml", strings);
    parts.emplace_back("xl/styles.xml", styles);
    return parts;
}

Bytes make_xlsx(const std::vector<TestSheet>& sheets, bool date1904) { return make_zip(xlsx_parts(sheets, date1904)); }

std::vector<std::pair<std::string, std::string>> ods_parts(const std::vector<TestSheet>& sheets) {
    std::string content = R"(<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet>)";
    for (const auto& sheet : sheets) {
        content += "<table:table table:name=\"" + escape_xml(sheet.name) + "\">";
        for (const auto& row : sheet.rows) {
            content += "<table:table-row>";
            for (const auto& code : row) {
                if (code.empty()) {
                    // These cells have no reference and their column follows from their order, so
                    // an empty one must be written or later cells would move left.
                    content += "<table:table-cell/>";
                    continue;
                }
                const auto [kind, value] = split_code(code);
                // Kinds d, e and s have no case here and become plain text: "d:45000" is the
                // string 45000.
                switch (kind) {
                    case 'n':
                        content += "<table:table-cell office:value-type=\"float\" office:value=\"" + value +
                                   "\"><text:p>" + value + "</text:p></table:table-cell>";
                        break;
                    case 'b':
                        // A value other than "1" is written as false.
                        content += "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"" +
                                   std::string(value == "1" ? "true" : "false") + "\"/>";
                        break;
                    case 't':
                        content += "<table:table-cell office:value-type=\"date\" office:date-value=\"" + value + "\"/>";
                        break;
                    default:
                        content += "<table:table-cell office:value-type=\"string\"><text:p>" + escape_xml(value) +
                                   "</text:p></table:table-cell>";
                }
            }
            content += "</table:table-row>";
        }
        content += "</table:table>";
    }
    content += "</office:spreadsheet></office:body></office:document-content>";
    // The list order is the order of the zip entries, which puts mimetype first, where the
    // OpenDocument format expects it.
    return {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}};
}

Bytes make_ods(const std::vector<TestSheet>& sheets) { return make_zip(ods_parts(sheets)); }

namespace {

// Writes the type, the body size and the body. Both numbers go out seven bits at a time, lowest
// first, with the top bit set while more bytes follow: type 156 becomes 9C 01. The do loops run at
// least once, so an empty body still gets its size byte of zero.
void put_record(std::string& out, std::uint32_t type, const std::string& body) {
    do {
        std::uint8_t b = type & 0x7F;
        type >>= 7;
        if (type) b |= 0x80;
        out += static_cast<char>(b);
    } while (type);
    std::uint32_t size = static_cast<std::uint32_t>(body.size());
    do {
        std::uint8_t b = size & 0x7F;
        size >>= 7;
        if (size) b |= 0x80;
        out += static_cast<char>(b);
    } while (size);
    out += body;
}

// Low byte first whatever the machine's own order: 1 becomes 01 00 00 00.
std::string u32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A length in characters, then UTF-16 with the low byte first. The high byte is fixed at zero, so
// the text must be ASCII: "ab" becomes 02 00 00 00 61 00 62 00.
std::string wide(std::string_view ascii) {
    std::string s = u32(static_cast<std::uint32_t>(ascii.size()));
    for (char c : ascii) {
        s += c;
        s += '\0';
    }
    return s;
}

}  // namespace

Bytes make_xlsb(const std::vector<TestSheet>& sheets, bool date1904) {
    std::vector<std::pair<std::string, std::string>> parts;
    parts.emplace_back("_rels/.rels", R"(<?xml version="1.0"?><Relationships><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.bin"/></Relationships>)");
    std::string workbook;
    put_record(workbook, 153, u32(date1904 ? 1 : 0));
    std::string rels = R"(<?xml version="1.0"?><Relationships>)";
    std::vector<std::string> shared;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string id = "rId" + std::to_string(i + 10);
        // The fields are visibility (0 is visible), sheet number, relationship id and name; the id
        // must equal the one in rels for the sheet to be found.
        put_record(workbook, 156, u32(0) + u32(static_cast<std::uint32_t>(i + 1)) + wide(id) + wide(sheets[i].name));
        rels += "<Relationship Id=\"" + id +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" + std::to_string(i + 1) + ".bin\"/>";
        std::string sheet;
        for (std::size_t r = 0; r < sheets[i].rows.size(); ++r) {
            // The row number counts from zero here. The cell records that follow hold just a
            // column, so they belong to the latest row record and must come after it.
            put_record(sheet, 0, u32(static_cast<std::uint32_t>(r)) + std::string(8, '\0'));
            for (std::size_t c = 0; c < sheets[i].rows[r].size(); ++c) {
                const auto& code = sheets[i].rows[r][c];
                if (code.empty()) continue;
                const auto [kind, value] = split_code(code);
                const std::string head = u32(static_cast<std::uint32_t>(c));
                const std::string general = u32(0), dated = u32(1);
                // std::stod throws on text that is no number, so it is called for the two number
                // kinds alone.
                double number = kind == 'n' || kind == 'd' ? std::stod(value) : 0;
                std::string bits(8, '\0');
                // Copies the double in the machine's byte order, which matches the file on a
                // little-endian machine.
                std::memcpy(bits.data(), &number, 8);
                switch (kind) {
                    case 'n': put_record(sheet, 5, head + general + bits); break;
                    case 'd': put_record(sheet, 5, head + dated + bits); break;
                    case 'b': put_record(sheet, 4, head + general + std::string(1, value == "1" ? 1 : 0)); break;
                    // The error byte is fixed at 0x07, #DIV/0!, so the text after "e:" has no
                    // effect.
                    case 'e': put_record(sheet, 3, head + general + std::string(1, 0x07)); break;
                    case 's':
                        put_record(sheet, 7, head + general + u32(static_cast<std::uint32_t>(shared.size())));
                        shared.push_back(value);
                        break;
                    // Kind t has no case here, so an ISO date is written as text, like kind i.
                    default: put_record(sheet, 6, head + general + wide(value));
                }
            }
        }
        parts.emplace_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".bin", sheet);
    }
    rels += R"(<Relationship Id="rId1" Type="x/styles" Target="styles.bin"/><Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.bin"/></Relationships>)";
    std::string strings;
    // The leading zero byte says that the string has no rich text or phonetic data.
    for (const auto& s : shared) put_record(strings, 19, std::string(1, '\0') + wide(s));
    std::string styles;
    // A4 00 is format number 164, low byte first. The explicit length keeps the zero byte, at
    // which a plain literal would end.
    put_record(styles, 44, std::string("\xA4\x00", 2) + wide("yyyy-mm-dd"));
    // Opens the group of two cell formats that record 618 closes. Their order gives the style
    // numbers used by the cells: the first is general, the second refers to format 164.
    put_record(styles, 617, u32(2));
    put_record(styles, 47, std::string("\x00\x00\x00\x00", 4) + std::string(12, '\0'));
    put_record(styles, 47, std::string("\x00\x00\xA4\x00", 4) + std::string(12, '\0'));
    put_record(styles, 618, "");
    parts.emplace_back("xl/workbook.bin", workbook);
    parts.emplace_back("xl/_rels/workbook.bin.rels", rels);
    parts.emplace_back("xl/sharedStrings.bin", strings);
    parts.emplace_back("xl/styles.bin", styles);
    return make_zip(parts);
}

namespace {

std::string u16(std::uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// Type and size take two bytes each. A long body is not split into continuation records, so it
// must stay within the 8224 bytes that BIFF8 allows for one record.
void put_biff(std::string& out, std::uint16_t type, const std::string& body) {
    out += u16(type) + u16(static_cast<std::uint16_t>(body.size())) + body;
}

// The kind tells the reader what follows: 0x0005 for the workbook globals, 0x0010 for a worksheet.
std::string biff_bof(std::uint16_t kind) { return u16(0x0600) + u16(kind) + u16(0x0DBB) + u16(0x07CC) + u32(0) + u32(6); }

// A compound file holding one stream named Workbook (padded to avoid the mini stream).
Bytes compound_file(std::string stream) {
    // 4096 is also the cutoff written in the header: a reader looks for shorter streams in the
    // mini stream, which this file does not have.
    if (stream.size() < 4096) stream.resize(4096, '\0');
    // Rounds up to whole sectors of 512 bytes: 5000 becomes 5120, so n is 10.
    stream.resize((stream.size() + 511) / 512 * 512, '\0');
    // The stream takes sectors 0 to n-1, the directory sector n and the allocation table sector
    // n+1. Numbering starts after the header, and the header fields and table entries below rely
    // on this layout.
    const std::uint32_t n = static_cast<std::uint32_t>(stream.size() / 512);
    const std::uint32_t END = 0xFFFFFFFE, FREE = 0xFFFFFFFF, FATSECT = 0xFFFFFFFD, NONE = 0xFFFFFFFF;
    std::string header;
    header += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(16, '\0');
    // Sector sizes are powers of two: 9 means 512 bytes and 6 means 64 for mini sectors.
    header += u16(0x3E) + u16(3) + u16(0xFFFE) + u16(9) + u16(6) + std::string(6, '\0');
    // In order: directory sector count (zero in version 3), table sectors, directory start,
    // transaction number, mini stream cutoff, then start and count for the mini table and for the
    // extra table list, both absent.
    header += u32(0) + u32(1) + u32(n) + u32(0) + u32(4096) + u32(END) + u32(0) + u32(END) + u32(0);
    header += u32(n + 1);
    // The header has 109 slots for table sectors and one is used. The 76 bytes before them plus
    // 109 times 4 make exactly 512.
    for (int i = 1; i < 109; ++i) header += u32(FREE);
    // Builds one directory entry, which must come out at 128 bytes because readers find entries by
    // position.
    auto entry = [](std::u16string_view name, std::uint8_t type, std::uint32_t child, std::uint32_t start,
                    std::uint32_t size) {
        std::string e;
        for (char16_t c : name) e += u16(static_cast<std::uint16_t>(c));
        e.resize(64, '\0');
        // The length is in bytes and includes the ending zero: "Workbook" gives (8 + 1) * 2 = 18.
        e += u16(static_cast<std::uint16_t>((name.size() + 1) * 2));
        e += static_cast<char>(type);
        e += static_cast<char>(1);
        // No left or right sibling, then the child. The root names entry 1, the stream, as its
        // child.
        e += u32(0xFFFFFFFF) + u32(0xFFFFFFFF) + u32(child);
        e += std::string(16 + 4 + 16, '\0');
        e += u32(start) + u32(size) + u32(0);
        return e;
    };
    std::string directory = entry(u"Root Entry", 5, 1, END, 0) +
                            entry(u"Workbook", 2, NONE, 0, static_cast<std::uint32_t>(stream.size()));
    // A sector holds four entries; the two unused ones stay zero, which marks them as unallocated.
    directory.resize(512, '\0');
    std::string fat;
    // Each entry names the next sector of the chain: for n = 3 they are 1, 2 and END. One table
    // sector has 128 entries, two of them for the directory and the table itself, so the stream
    // can have at most 126 sectors, or 64512 bytes.
    for (std::uint32_t i = 0; i < n; ++i) fat += u32(i + 1 < n ? i + 1 : END);
    fat += u32(END) + u32(FATSECT);
    while (fat.size() < 512) fat += u32(FREE);
    const std::string file = header + stream + directory + fat;
    return Bytes(file.begin(), file.end());
}

}  // namespace

Bytes make_xls(const std::vector<TestSheet>& sheets, bool date1904) {
    std::vector<std::string> shared;
    std::vector<std::string> sheet_streams;
    for (const auto& sheet : sheets) {
        std::string body;
        put_biff(body, 0x0809, biff_bof(0x0010));
        std::size_t columns = 1;
        for (const auto& r : sheet.rows) columns = std::max(columns, r.size());
        // Gives the used area as first row, row after the last, first column and column after the
        // last, so the counts can be written as they are.
        put_biff(body, 0x0200, u32(0) + u32(static_cast<std::uint32_t>(sheet.rows.size())) + u16(0) +
                                   u16(static_cast<std::uint16_t>(columns)) + u16(0));
        for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
            for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
                const auto& code = sheet.rows[r][c];
                if (code.empty()) continue;
                const auto [kind, value] = split_code(code);
                // Cells carry both row and column, so empty ones can be skipped and no row records
                // are needed.
                const std::string head = u16(static_cast<std::uint16_t>(r)) + u16(static_cast<std::uint16_t>(c));
                if (kind == 'n' || kind == 'd') {
                    const double number = std::stod(value);
                    std::string bits(8, '\0');
                    std::memcpy(bits.data(), &number, 8);
                    // The style number is a position among the format records in globals: 0 is
                    // general, 1 is the date format.
                    put_biff(body, 0x0203, head + u16(kind == 'd' ? 1 : 0) + bits);
                } else if (kind == 'b') {
                    // Booleans and errors share this record type; the last byte tells them apart,
                    // 0 for a boolean and 1 for an error.
                    put_biff(body, 0x0205, head + u16(0) + std::string(1, value == "1" ? 1 : 0) + std::string(1, 0));
                } else if (kind == 'e') {
                    put_biff(body, 0x0205, head + u16(0) + std::string(1, 0x07) + std::string(1, 1));
                } else {
                    // Kinds i, s and t all go through the shared table here.
                    put_biff(body, 0x00FD, head + u16(0) + u32(static_cast<std::uint32_t>(shared.size())));
                    shared.push_back(value);
                }
            }
        }
        put_biff(body, 0x000A, "");
        sheet_streams.push_back(body);
    }
    // Runs twice, first without offsets to measure its size and then with the real ones. It must
    // come after the sheet loop, which fills the shared strings it writes.
    auto globals = [&](const std::vector<std::uint32_t>& offsets) {
        std::string g;
        put_biff(g, 0x0809, biff_bof(0x0005));
        put_biff(g, 0x0042, u16(1200));
        put_biff(g, 0x0022, u16(date1904 ? 1 : 0));
        const std::string code = "yyyy-mm-dd hh:mm";
        put_biff(g, 0x041E, u16(164) + u16(static_cast<std::uint16_t>(code.size())) + std::string(1, 0) + code);
        put_biff(g, 0x00E0, u16(0) + u16(0) + u16(0xFFF5) + std::string(14, '\0'));
        put_biff(g, 0x00E0, u16(0) + u16(164) + u16(0x0001) + std::string(14, '\0'));
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            // The name has a one-byte length and a zero flag for one byte per character, so it
            // should be ASCII and at most 255 bytes.
            put_biff(g, 0x0085, u32(offsets.empty() ? 0 : offsets[i]) + std::string(2, '\0') +
                                    std::string(1, static_cast<char>(sheets[i].name.size())) + std::string(1, 0) +
                                    sheets[i].name);
        }
        // The first number counts uses and the second distinct entries; they are equal because
        // each text cell added its own entry.
        std::string sst = u32(static_cast<std::uint32_t>(shared.size())) + u32(static_cast<std::uint32_t>(shared.size()));
        for (const auto& s : shared) sst += u16(static_cast<std::uint16_t>(s.size())) + std::string(1, 0) + s;
        put_biff(g, 0x00FC, sst);
        put_biff(g, 0x000A, "");
        return g;
    };
    // The sheet offsets depend on the globals' size, which does not depend on the offsets.
    std::vector<std::uint32_t> offsets;
    // Sheets follow the globals directly: with 300 bytes of globals and a first sheet of 200, the
    // offsets are 300 and 500.
    std::uint32_t at = static_cast<std::uint32_t>(globals({}).size());
    for (const auto& s : sheet_streams) {
        offsets.push_back(at);
        at += static_cast<std::uint32_t>(s.size());
    }
    std::string stream = globals(offsets);
    for (const auto& s : sheet_streams) stream += s;
    return compound_file(stream);
}

}  // namespace quillmark::testing
