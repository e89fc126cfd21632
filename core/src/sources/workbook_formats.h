#pragma once
// The workbook readers behind open_workbook.
#include <memory>
#include <span>

#include "quillmark/workbook.h"

namespace quillmark::sources {

Result<std::unique_ptr<Workbook>> open_xls(std::span<const std::uint8_t> data, const WorkbookLimits& limits);
// A zip archive: xlsx and xlsm, xlsb, or ods, told apart by the parts it holds.
Result<std::unique_ptr<Workbook>> open_zipped_workbook(std::span<const std::uint8_t> data,
                                                       const WorkbookLimits& limits);

}  // namespace quillmark::sources
