#pragma once
// The spreadsheet reader: xls, xlsx, xlsm, xlsb and ods workbooks held in memory, recognised by
// their content. It lists the sheets and reads one sheet's used range as rows of cell texts.
// Every workbook is outside input: what one file may expand to is capped (WORKBOOK_LIMITS).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/error.h"

namespace quillmark {

enum class CellKind { Empty, Int, Float, Text, Bool, DateTime, DateTimeIso, DurationIso, Error };

// One cell as the reader found it.
struct Cell {
    CellKind kind = CellKind::Empty;
    std::int64_t integer = 0;  // Int
    double number = 0;         // Float; DateTime: the day serial
    bool boolean = false;      // Bool
    bool date1904 = false;     // DateTime: counted in the 1904 date system
    std::string text;          // Text, DateTimeIso, DurationIso, Error; DateTime: the reader's own text
};

// A cell's text: whole numbers without a fraction, dates as "%Y-%m-%d[ %H:%M:%S]", errors empty.
std::string cell_to_text(const Cell& cell);
// A day serial to "%Y-%m-%d" or "%Y-%m-%d %H:%M:%S"; none when it lies outside the calendar.
std::optional<std::string> serial_to_text(double serial, bool date1904);

struct WorkbookLimits {
    std::uint64_t part_bytes;     // decompressed bytes of one part of a zipped workbook
    std::uint64_t total_bytes;    // decompressed bytes read from one workbook altogether
    std::uint64_t range_cells;    // rows x columns of one sheet's used range
    std::uint64_t text_bytes;     // cell text held for one sheet
    std::uint64_t shared_strings; // entries of the shared string table
};
inline constexpr WorkbookLimits WORKBOOK_LIMITS{
    .part_bytes = 1ull << 30,
    .total_bytes = 2ull << 30,
    .range_cells = 32'000'000,
    .text_bytes = 512ull << 20,  // below 4 GB: cell offsets are 32-bit
    .shared_strings = 16'000'000,
};

// A sheet's used range: the rectangle from the first to the last row and column holding a cell,
// each cell already converted with cell_to_text. Held compactly: one text buffer and offsets.
class SheetBuilder;

class SheetGrid {
public:
    std::size_t row_count() const { return rows_; }
    std::size_t column_count() const { return columns_; }
    // The cells of one row, column_count() of them ("" where the range has no cell); the views
    // live as long as the grid.
    std::vector<std::string_view> row(std::size_t index) const;
    // Whether a row of the range holds no cell at all.
    bool row_is_empty(std::size_t index) const { return row_start_[index] == row_start_[index + 1]; }

private:
    friend class SheetBuilder;
    // Offsets fit 32 bits because a sheet's text is capped below 4 GB.
    struct Entry {
        std::uint32_t row, column, offset, length;
    };
    std::size_t rows_ = 0, columns_ = 0;
    std::string text_;
    std::deque<Entry> entries_;  // sorted by row, then column; positions relative to the range (no relocation as it grows)
    std::vector<std::size_t> row_start_;  // first entry of each row, plus the end
};

// An open workbook.
class Workbook {
public:
    virtual ~Workbook() = default;
    // Sheet names in workbook order.
    virtual const std::vector<std::string>& sheet_names() const = 0;
    // One sheet's used range. The error's message is a plain description of the problem; a
    // Validation error refuses the whole workbook (a cap was passed), an Io error only this sheet.
    virtual Result<SheetGrid> read_sheet(std::size_t index) = 0;
};

// Opens a workbook from bytes, recognising xls, xlsx/xlsm, xlsb or ods from the content.
// The error's message describes the problem in plain words ("the file is not a workbook").
Result<std::unique_ptr<Workbook>> open_workbook(std::span<const std::uint8_t> data,
                                                const WorkbookLimits& limits = WORKBOOK_LIMITS);

// The largest sheet a workbook format can address.
inline constexpr std::uint64_t MAX_SHEET_ROWS = 1'048'576;
inline constexpr std::uint64_t MAX_SHEET_COLUMNS = 16'384;

}  // namespace quillmark
