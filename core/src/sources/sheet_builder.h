#pragma once
// How the workbook readers fill a sheet's range.
#include <cstdint>
#include <string_view>

#include "quillmark/workbook.h"

namespace quillmark {

// Collects the cells a reader finds, in any order, and checks the caps as they arrive.
class SheetBuilder {
public:
    explicit SheetBuilder(const WorkbookLimits& limits = WORKBOOK_LIMITS) : limits_(limits) {}
    // Places one cell (zero-based row and column); empty cells take no room.
    Status add(std::uint64_t row, std::uint64_t column, const Cell& cell);
    Status add_text(std::uint64_t row, std::uint64_t column, std::string_view text);
    // Like `add` for the same cell repeated over a block of rows and columns (OpenDocument repeats).
    Status add_repeated(std::uint64_t row, std::uint64_t column, std::uint64_t rows, std::uint64_t columns,
                        const Cell& cell);
    Result<SheetGrid> finish();

private:
    Status check_range(std::uint64_t last_row, std::uint64_t last_column);
    WorkbookLimits limits_;
    SheetGrid grid_;
    bool sorted_ = true;
    std::uint64_t min_row_ = UINT64_MAX, min_col_ = UINT64_MAX, max_row_ = 0, max_col_ = 0;
};

}  // namespace quillmark
