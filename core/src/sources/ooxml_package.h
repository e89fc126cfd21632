#pragma once
// What xlsx, xlsm and xlsb share: the package of parts, the workbook's relationships, cell
// references and the number formats that mark a number as a date.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sources/zip_parts.h"

namespace quillmark::sources {

// The main workbook part of the package ("xl/workbook.xml" or "xl/workbook.bin"), if any.
std::optional<std::string> find_workbook_part(ZipParts& parts);
// The relationship targets of a part, by id, resolved to part names; worksheets only when asked.
Result<std::unordered_map<std::string, std::string>> read_relationships(ZipParts& parts, std::string_view part,
                                                                         bool worksheets_only);
// "B12" to zero-based column 1 and row 11.
bool parse_cell_reference(std::string_view ref, std::uint64_t& column, std::uint64_t& row);
// Whether a number format (built-in id, or a format code) shows a date or a time.
bool is_date_format(std::uint32_t id, std::string_view code);
// Text with the _xHHHH_ escapes of the file format turned back into characters.
std::string unescape_ooxml(std::string text);

// The date flags of the cell styles: style index -> whether the style's number format is a date.
struct CellStyles {
    std::vector<bool> is_date;
    bool date_style(std::size_t style) const { return style < is_date.size() && is_date[style]; }
};

}  // namespace quillmark::sources
