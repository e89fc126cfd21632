#pragma once
// What xlsx, xlsm and xlsb share: the package of parts, the workbook's relationships, cell
// references and the number formats that mark a number as a date.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sources/common.h"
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
// The date flags of styles whose number formats are `xf_formats`, with the workbook's own format codes.
CellStyles date_styles(const std::vector<std::uint32_t>& xf_formats,
                       const std::unordered_map<std::uint32_t, std::string>& codes);

// Loads a workbook of type Book from its package; a part that cannot be read refuses the workbook.
template <class Book>
Result<std::unique_ptr<Workbook>> load_package_workbook(std::unique_ptr<ZipParts> parts,
                                                        const std::string& workbook_part,
                                                        const WorkbookLimits& limits) {
    auto book = std::make_unique<Book>(std::move(parts), limits);
    if (auto loaded = book->load(workbook_part); !loaded) {
        if (is_refusal(loaded.error())) return std::unexpected(loaded.error());
        return fail(workbook_refusal(loaded.error().message()));
    }
    return std::unique_ptr<Workbook>(std::move(book));
}

}  // namespace quillmark::sources
