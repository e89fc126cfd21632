/*
 * Declares the openers that turn an opened archive into a workbook. Each takes ownership of the
 * `ZipParts`, so the caller gives the archive up; the ODS opener needs no workbook part name.
 */
#pragma once
// The readers of zipped workbooks, each handed the opened archive.
#include <memory>
#include <string>

#include "sources/zip_parts.h"

namespace quillmark::sources {

Result<std::unique_ptr<Workbook>> open_xlsx(std::unique_ptr<ZipParts> parts, const std::string& workbook_part,
                                            const WorkbookLimits& limits);
Result<std::unique_ptr<Workbook>> open_xlsb(std::unique_ptr<ZipParts> parts, const std::string& workbook_part,
                                            const WorkbookLimits& limits);
Result<std::unique_ptr<Workbook>> open_ods(std::unique_ptr<ZipParts> parts, const WorkbookLimits& limits);

}  // namespace quillmark::sources
