#pragma once
// Small workbooks written from code for the reader tests: zip packages, xlsx, ods and xlsb.
// A cell is written from a short code: "n:1.5" number, "d:45293" number in a date format,
// "b:1" boolean, "e:#DIV/0!" error, "s:text" shared string, "t:2024-01-02T09:30:00" ISO date,
// "" no cell, anything else an inline text.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillmark::testing {

using Bytes = std::vector<std::uint8_t>;
using SheetRows = std::vector<std::vector<std::string>>;

struct TestSheet {
    std::string name;
    SheetRows rows;
};

// A zip archive of the named parts, in order.
Bytes make_zip(const std::vector<std::pair<std::string, std::string>>& parts);
Bytes make_xlsx(const std::vector<TestSheet>& sheets, bool date1904 = false);
Bytes make_ods(const std::vector<TestSheet>& sheets);
Bytes make_xlsb(const std::vector<TestSheet>& sheets, bool date1904 = false);
// A BIFF8 workbook in a compound file; "t:" cells are not supported.
Bytes make_xls(const std::vector<TestSheet>& sheets, bool date1904 = false);

// The parts of an xlsx package, to build broken variants from.
std::vector<std::pair<std::string, std::string>> xlsx_parts(const std::vector<TestSheet>& sheets,
                                                            bool date1904 = false);
// The parts of an ods package (mimetype, content.xml).
std::vector<std::pair<std::string, std::string>> ods_parts(const std::vector<TestSheet>& sheets);

}  // namespace quillmark::testing
