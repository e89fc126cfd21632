// Cell texts, the compact sheet range and the choice of workbook reader by content.
#include "quillmark/workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "sources/common.h"
#include "sources/sheet_builder.h"
#include "sources/workbook_formats.h"

namespace quillmark {

namespace sources {

// Turns typed cells into text, gathers them into a compact grid for one sheet, and picks a
// workbook reader by the leading bytes of the data. Readers pass cells to SheetBuilder in any
// order; each text is appended to one shared buffer, and an entry keeps its position, offset and
// length. SheetBuilder::finish sorts the entries if needed, keeps the last of any duplicates and
// makes positions relative to the used range, so that SheetGrid::row can look rows up. It moves
// the grid out, so it must be the builder's last call.
CoreError workbook_refusal(std::string description) { return CoreError::validation(std::move(description)); }
CoreError damaged_sheet(std::string description) { return CoreError::io(std::move(description)); }

}  // namespace sources

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    // Counts from 0000-03-01 instead, so a leap day falls at the end of its year. Day 0 becomes
    // 719468, which is era 4, year 369 of the era and day 306 of that year: 1970-01-01.
    z += 719468;
    // Division truncates toward zero, so negative days are shifted first to round down; doe then
    // stays within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March (0) to February (11); 153 is the number of days in five such months.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next civil year.
    if (m <= 2) ++y;
}

std::string format_date_time(std::int64_t y, unsigned m, unsigned d, std::int64_t second_of_day, bool midnight) {
    // The caller decides midnight, because half a second past it also has second_of_day 0 yet must
    // show a time.
    if (midnight) return fmt::format("{:04}-{:02}-{:02}", y, m, d);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", y, m, d, second_of_day / 3600,
                       (second_of_day / 60) % 60, second_of_day % 60);
}

bool read_digits(std::string_view t, std::size_t at, std::size_t n, int& out) {
    if (at + n > t.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        out = out * 10 + (t[i] - '0');
    }
    return true;
}

// "YYYY-MM-DDTHH:MM:SS[.fff]" to the cell's date text; none for any other text.
std::optional<std::string> iso_date_time_text(std::string_view t) {
    int y, mo, d, h, mi, s;
    // The length test comes first and guards the fixed positions read after it. The numbers are
    // used only when every read succeeded.
    if (t.size() < 19 || !read_digits(t, 0, 4, y) || t[4] != '-' || !read_digits(t, 5, 2, mo) || t[7] != '-' ||
        !read_digits(t, 8, 2, d) || t[10] != 'T' || !read_digits(t, 11, 2, h) || t[13] != ':' ||
        !read_digits(t, 14, 2, mi) || t[16] != ':' || !read_digits(t, 17, 2, s))
        return std::nullopt;
    bool fraction_zero = true;
    // A point needs at least one digit after it, and a zone suffix is refused. The fraction is not
    // printed but decides midnight: "T00:00:00.000" gives the date alone, "T00:00:00.5" adds
    // 00:00:00.
    if (t.size() > 19) {
        if (t[19] != '.' || t.size() == 20) return std::nullopt;
        for (std::size_t i = 20; i < t.size(); ++i) {
            if (t[i] < '0' || t[i] > '9') return std::nullopt;
            fraction_zero = fraction_zero && t[i] == '0';
        }
    }
    static constexpr int DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month is checked before it indexes DAYS, whose February has 29 days; the leap test then
    // refuses the 29th in other years.
    if (mo < 1 || mo > 12 || d < 1 || d > DAYS[mo - 1] || (mo == 2 && d == 29 && !leap) || h > 23 || mi > 59 ||
        s > 59)
        return std::nullopt;
    const std::int64_t second_of_day = h * 3600 + mi * 60 + s;
    return format_date_time(y, static_cast<unsigned>(mo), static_cast<unsigned>(d), second_of_day,
                            second_of_day == 0 && fraction_zero);
}

std::string number_text(double v) {
    if (!std::isfinite(v)) return "";
    // Whole numbers print without a point, so 3.0 gives "3" and negative zero "0". The bound keeps
    // the cast within 64 bits.
    if (std::fabs(v) < 1e15 && v == std::trunc(v)) return std::to_string(static_cast<std::int64_t>(v));
    // Fixed notation of the largest or the tiniest double takes fewer than 400 characters, so the
    // conversion fits.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

}  // namespace

std::optional<std::string> serial_to_text(double serial, bool date1904) {
    if (!std::isfinite(serial)) return std::nullopt;
    // Day 0 of the 1904 system is serial 1462 of the 1900 system.
    if (date1904) serial += 1462;
    // The 1900 system counts a 29 February 1900 that never was, so earlier serials sit one day off
    // the 1899-12-30 base. Serial 1 becomes 2, which is 1900-01-01; 59 and 60 both give
    // 1900-02-28.
    if (serial < 60) serial += 1;
    // Rounding to milliseconds before the split lets a serial a hair below a whole day become that
    // day's midnight, not 23:59:59.
    const double ms_double = std::round(serial * 86'400'000.0);
    // Keep to years 1 to 9999 so the date has four digits.
    if (ms_double < -693593.0 * 86'400'000.0 || ms_double > 2958465.0 * 86'400'000.0) return std::nullopt;
    const auto ms = static_cast<std::int64_t>(ms_double);
    constexpr std::int64_t DAY_MS = 86'400'000;
    std::int64_t days = ms / DAY_MS, rest = ms % DAY_MS;
    // The remainder of a negative count is negative, so a day is borrowed: -0.25 days becomes day
    // -1 at 18:00.
    if (rest < 0) {
        rest += DAY_MS;
        --days;
    }
    // 1899-12-30 is day -25569 of the Unix count.
    std::int64_t y;
    unsigned m, d;
    civil_from_days(days - 25569, y, m, d);
    if (y < 1 || y > 9999) return std::nullopt;
    return format_date_time(y, m, d, rest / 1000, rest == 0);
}

std::string cell_to_text(const Cell& cell) {
    switch (cell.kind) {
        case CellKind::Int: return std::to_string(cell.integer);
        case CellKind::Float: return number_text(cell.number);
        case CellKind::Text: return std::string(trim_view(cell.text));
        case CellKind::Bool: return cell.boolean ? "true" : "false";
        case CellKind::DateTime: {
            // Without a calendar date, the text the reader stored with the cell is shown.
            if (auto t = serial_to_text(cell.number, cell.date1904)) return *t;
            return cell.text;
        }
        case CellKind::DateTimeIso: {
            if (auto t = iso_date_time_text(cell.text)) return *t;
            return cell.text;
        }
        case CellKind::DurationIso: return cell.text;
        case CellKind::Error:
        case CellKind::Empty: return "";
    }
    return "";
}

// ---- the sheet range ----

std::vector<std::string_view> SheetGrid::row(std::size_t index) const {
    // The index counts from the first used row. The result is always columns_ wide, with empty
    // views for missing cells, and its views point into the grid's own buffer, so they must not
    // outlive it.
    std::vector<std::string_view> cells(columns_);
    if (index >= rows_) return cells;
    for (std::size_t e = row_start_[index]; e < row_start_[index + 1]; ++e) {
        const auto& entry = entries_[e];
        cells[entry.column] = std::string_view(text_).substr(entry.offset, entry.length);
    }
    return cells;
}

Status SheetBuilder::check_range(std::uint64_t last_row, std::uint64_t last_column) {
    if (last_row >= MAX_SHEET_ROWS || last_column >= MAX_SHEET_COLUMNS) {
        return fail(sources::damaged_sheet("a cell lies outside the sheet"));
    }
    const std::uint64_t lo_row = std::min(min_row_, last_row), hi_row = std::max(max_row_, last_row);
    const std::uint64_t lo_col = std::min(min_col_, last_column), hi_col = std::max(max_col_, last_column);
    // The limit applies to the whole rectangle, not the filled cells: two cells at (0, 0) and
    // (999, 99) already count as 100,000.
    if ((hi_row - lo_row + 1) * (hi_col - lo_col + 1) > limits_.range_cells) {
        return fail(sources::workbook_refusal(
            fmt::format("a sheet is larger than {} cells", limits_.range_cells)));
    }
    return {};
}

Status SheetBuilder::add(std::uint64_t row, std::uint64_t column, const Cell& cell) {
    // Skipped cells don't stretch the used range; an error cell has empty text too, but is stored
    // and does.
    if (cell.kind == CellKind::Empty) return {};
    return add_text(row, column, cell_to_text(cell));
}

Status SheetBuilder::add_text(std::uint64_t row, std::uint64_t column, std::string_view text) {
    QM_TRY(check_range(row, column));
    if (grid_.entries_.size() >= limits_.range_cells) {
        return fail(sources::workbook_refusal(fmt::format("a sheet holds more than {} cells", limits_.range_cells)));
    }
    if (grid_.text_.size() + text.size() > limits_.text_bytes) {
        return fail(sources::workbook_refusal(
            fmt::format("a sheet holds more than {} MB of text", limits_.text_bytes >> 20)));
    }
    if (!grid_.entries_.empty()) {
        const auto& last = grid_.entries_.back();
        if (row < last.row || (row == last.row && column < last.column)) sorted_ = false;
    }
    // The offset is the buffer's size before the append, so the entry must be pushed first.
    grid_.entries_.push_back({static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column),
                              static_cast<std::uint32_t>(grid_.text_.size()), static_cast<std::uint32_t>(text.size())});
    grid_.text_.append(text);
    min_row_ = std::min(min_row_, row);
    max_row_ = std::max(max_row_, row);
    min_col_ = std::min(min_col_, column);
    max_col_ = std::max(max_col_, column);
    return {};
}

Status SheetBuilder::add_repeated(std::uint64_t row, std::uint64_t column, std::uint64_t rows,
                                  std::uint64_t columns, const Cell& cell) {
    // Zero counts must leave here, or the subtraction of 1 below would wrap.
    if (cell.kind == CellKind::Empty || rows == 0 || columns == 0) return {};
    if (rows > MAX_SHEET_ROWS || columns > MAX_SHEET_COLUMNS) {
        return fail(sources::damaged_sheet("a cell lies outside the sheet"));
    }
    QM_TRY(check_range(row, column));
    QM_TRY(check_range(row + rows - 1, column + columns - 1));
    // The whole block is weighed against the room left before anything is added; the min keeps
    // that room from wrapping below zero.
    if (rows * columns > limits_.range_cells - std::min<std::uint64_t>(limits_.range_cells, grid_.entries_.size())) {
        return fail(sources::workbook_refusal(fmt::format("a sheet holds more than {} cells", limits_.range_cells)));
    }
    const std::string text = cell_to_text(cell);
    for (std::uint64_t r = 0; r < rows; ++r) {
        for (std::uint64_t c = 0; c < columns; ++c) QM_TRY(add_text(row + r, column + c, text));
    }
    return {};
}

Result<SheetGrid> SheetBuilder::finish() {
    auto& entries = grid_.entries_;
    if (!sorted_) {
        // Stability keeps cells of one position in the order they were added, which the duplicate
        // step below relies on.
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
    }
    // A cell written twice keeps its last value.
    std::size_t out = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (out > 0 && entries[out - 1].row == entries[i].row && entries[out - 1].column == entries[i].column) {
            entries[out - 1] = entries[i];
        } else {
            entries[out++] = entries[i];
        }
    }
    entries.resize(out);
    if (entries.empty()) {
        grid_.rows_ = grid_.columns_ = 0;
        grid_.row_start_.assign(1, 0);
        return std::move(grid_);
    }
    grid_.rows_ = max_row_ - min_row_ + 1;
    grid_.columns_ = max_col_ - min_col_ + 1;
    grid_.row_start_.assign(grid_.rows_ + 1, entries.size());
    // Walking backward leaves each row's lowest entry index in row_start_; rows without cells keep
    // the fill value, entries.size().
    for (std::size_t i = entries.size(); i-- > 0;) {
        entries[i].row -= static_cast<std::uint32_t>(min_row_);
        entries[i].column -= static_cast<std::uint32_t>(min_col_);
        grid_.row_start_[entries[i].row] = i;
    }
    // Rows without cells start where the next row starts.
    for (std::size_t r = grid_.rows_; r-- > 0;) {
        // Entries in rows 0, 0 and 2 first give 0, 3, 2, 3 and then 0, 2, 2, 3, so row 1 spans 2
        // to 2 and is empty.
        if (grid_.row_start_[r] > grid_.row_start_[r + 1]) grid_.row_start_[r] = grid_.row_start_[r + 1];
    }
    return std::move(grid_);
}

// ---- opening ----

Result<std::unique_ptr<Workbook>> open_workbook(std::span<const std::uint8_t> data, const WorkbookLimits& limits) {
    static constexpr std::uint8_t CFB_MAGIC[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (data.size() >= sizeof CFB_MAGIC && std::memcmp(data.data(), CFB_MAGIC, sizeof CFB_MAGIC) == 0) {
        return sources::open_xls(data, limits);
    }
    // Only the two letters that open a zip archive are compared; the zip reader settles which kind
    // of workbook it is.
    if (data.size() >= 4 && data[0] == 'P' && data[1] == 'K') return sources::open_zipped_workbook(data, limits);
    return fail(sources::workbook_refusal("the file is not a spreadsheet workbook"));
}

}  // namespace quillmark
