// xls workbooks (BIFF in a compound file) through libfreexl, which reads only from a file path:
// the bytes go to a private temporary file that is removed as soon as the workbook is read.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <unistd.h>

#include <freexl.h>

#include <fmt/format.h>

#include "sources/common.h"
#include "sources/sheet_builder.h"
#include "sources/workbook_formats.h"
#include "sources/xml_pull.h"

namespace quillmark::sources {

namespace {

// libfreexl reports boolean and error cells as plain integers (1 for TRUE, and for an error
// too), and gives a date cell only as far as its number format shows it (a date format drops
// the time of day, a time format the date). Those cells are read again here from the
// workbook's own records, so that they convert like the cells of every other workbook kind.

std::uint32_t u16_at(std::span<const std::uint8_t> d, std::size_t at) { return d[at] | (d[at + 1] << 8); }
std::uint32_t u32_at(std::span<const std::uint8_t> d, std::size_t at) {
    return u16_at(d, at) | (static_cast<std::uint32_t>(u16_at(d, at + 2)) << 16);
}

// The "Workbook" (or older "Book") stream of a compound file, when it lies in regular sectors
// (a workbook stream below 4 KB sits in the mini stream and is not looked for).
std::optional<std::vector<std::uint8_t>> workbook_stream(std::span<const std::uint8_t> d) {
    if (d.size() < 512) return std::nullopt;
    const std::uint32_t shift = u16_at(d, 0x1E);
    if (shift != 9 && shift != 12) return std::nullopt;
    const std::size_t sector = std::size_t{1} << shift;
    const std::size_t sector_count = d.size() / sector;  // an upper bound on every chain's length
    auto sector_at = [&](std::uint32_t s) -> std::optional<std::span<const std::uint8_t>> {
        const std::size_t offset = (static_cast<std::size_t>(s) + 1) * sector;
        if (s >= 0xFFFFFFFA || offset + sector > d.size()) return std::nullopt;
        return d.subspan(offset, sector);
    };
    std::vector<std::uint32_t> fat_sectors;
    for (std::size_t i = 0; i < 109; ++i) {
        const std::uint32_t s = u32_at(d, 0x4C + 4 * i);
        if (s < 0xFFFFFFFA) fat_sectors.push_back(s);
    }
    std::uint32_t difat = u32_at(d, 0x44);
    for (std::size_t steps = 0; difat < 0xFFFFFFFA; ++steps) {
        const auto block = sector_at(difat);
        if (!block || steps > sector_count) return std::nullopt;
        for (std::size_t k = 0; k + 4 < sector; k += 4) {
            const std::uint32_t s = u32_at(*block, k);
            if (s < 0xFFFFFFFA) fat_sectors.push_back(s);
        }
        difat = u32_at(*block, sector - 4);
    }
    if (fat_sectors.size() > sector_count) return std::nullopt;
    std::vector<std::uint32_t> fat;
    for (const std::uint32_t s : fat_sectors) {
        const auto block = sector_at(s);
        if (!block) return std::nullopt;
        for (std::size_t k = 0; k < sector; k += 4) fat.push_back(u32_at(*block, k));
    }
    auto chain = [&](std::uint32_t start, std::size_t size) -> std::optional<std::vector<std::uint8_t>> {
        std::vector<std::uint8_t> out;
        for (std::uint32_t s = start; s < 0xFFFFFFFA && out.size() < size;) {
            const auto block = sector_at(s);
            if (!block || s >= fat.size() || out.size() > d.size()) return std::nullopt;
            out.insert(out.end(), block->begin(), block->end());
            s = fat[s];
        }
        if (out.size() < size && size != SIZE_MAX) return std::nullopt;
        if (size != SIZE_MAX) out.resize(size);
        return out;
    };
    const auto directory = chain(u32_at(d, 0x30), SIZE_MAX);
    if (!directory) return std::nullopt;
    const std::uint32_t mini_cutoff = u32_at(d, 0x38);
    for (std::size_t at = 0; at + 128 <= directory->size(); at += 128) {
        const std::span<const std::uint8_t> entry(directory->data() + at, 128);
        const std::uint32_t name_bytes = u16_at(entry, 0x40);
        if (entry[0x42] != 2 || name_bytes < 2 || name_bytes > 64) continue;
        std::string name;
        for (std::size_t k = 0; k + 2 < name_bytes; k += 2) name += static_cast<char>(u16_at(entry, k) < 0x80 ? u16_at(entry, k) : '?');
        if (name != "Workbook" && name != "Book") continue;
        const std::uint32_t size = u32_at(entry, 0x78);
        if (size < mini_cutoff || size > d.size()) return std::nullopt;
        return chain(u32_at(entry, 0x74), size);
    }
    return std::nullopt;
}

// The workbook stream and where each worksheet's records start, by sheet name.
struct XlsRecords {
    std::vector<std::uint8_t> stream;
    std::unordered_map<std::string, std::size_t> sheet_offsets;
};

// Calls `record` (type, body) for each record from `at` on, until it answers false or the
// records run out.
template <class Record>
void walk_records(std::span<const std::uint8_t> s, std::size_t at, Record&& record) {
    while (at + 4 <= s.size()) {
        const std::uint32_t type = u16_at(s, at), length = u16_at(s, at + 2);
        if (at + 4 + length > s.size()) return;
        if (!record(type, s.subspan(at + 4, length))) return;
        at += 4 + length;
    }
}

std::optional<XlsRecords> xls_records(std::span<const std::uint8_t> data) {
    auto stream = workbook_stream(data);
    if (!stream) return std::nullopt;
    XlsRecords records{std::move(*stream), {}};
    walk_records(records.stream, 0, [&](std::uint32_t type, std::span<const std::uint8_t> body) {
        if (type == 0x0085 && body.size() >= 8 && body[5] == 0) {  // a worksheet's name and place
            const std::size_t count = body[6];
            const bool wide = body[7] & 1;
            if (body.size() < 8 + count * (wide ? 2 : 1)) return true;
            std::string name;
            for (std::size_t k = 0; k < count; ++k) {
                append_code_point(name, wide ? u16_at(body, 8 + 2 * k) : body[8 + k]);
            }
            records.sheet_offsets.emplace(std::move(name), u32_at(body, 0));
        }
        return type != 0x000A;  // the globals end at their EOF record
    });
    return records;
}

// An RK number: a 30-bit integer or the high bits of a double, possibly divided by 100.
double rk_number(std::uint32_t rk) {
    double value;
    if (rk & 2) {
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return rk & 1 ? value / 100 : value;
}

std::uint64_t cell_key(std::uint32_t row, std::uint32_t column) { return (std::uint64_t{row} << 16) | column; }

class XlsWorkbook final : public Workbook {
public:
    explicit XlsWorkbook(WorkbookLimits limits) : limits_(limits) {}
    ~XlsWorkbook() override {
        if (handle_) freexl_close(handle_);
    }

    Status open(std::span<const std::uint8_t> data) {
        std::string path = (std::filesystem::temp_directory_path() / "quillmark-xls-XXXXXX").string();
        const int fd = mkstemp(path.data());
        if (fd < 0) return fail(workbook_refusal("a temporary file could not be made"));
        std::size_t written = 0;
        while (written < data.size()) {
            const auto n = ::write(fd, data.data() + written, data.size() - written);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        ::close(fd);
        int rc = FREEXL_INVALID_HANDLE;
        if (written == data.size()) rc = freexl_open(path.c_str(), &handle_);
        std::remove(path.c_str());
        if (rc != FREEXL_OK) {
            return fail(workbook_refusal("the file is damaged or is not an Excel workbook"));
        }
        records_ = xls_records(data);
        unsigned int mode = 0;
        date1900_ = freexl_get_info(handle_, FREEXL_BIFF_DATEMODE, &mode) != FREEXL_OK ||
                    mode != FREEXL_BIFF_DATEMODE_1904;
        unsigned int count = 0;
        if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
            return fail(workbook_refusal("the sheet list is damaged"));
        }
        for (unsigned int i = 0; i < count && i < 65536; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name) != FREEXL_OK) {
                return fail(workbook_refusal("the sheet list is damaged"));
            }
            names_.emplace_back(name ? name : "");
        }
        return {};
    }

    const std::vector<std::string>& sheet_names() const override { return names_; }

    Result<SheetGrid> read_sheet(std::size_t index) override {
        if (index >= names_.size()) return fail(damaged_sheet("there is no such sheet"));
        if (freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index)) != FREEXL_OK) {
            return fail(damaged_sheet("the sheet can't be selected"));
        }
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(handle_, &rows, &columns) != FREEXL_OK) {
            return fail(damaged_sheet("the sheet's size can't be read"));
        }
        if (static_cast<std::uint64_t>(rows) * columns > limits_.range_cells) {
            return fail(workbook_refusal(fmt::format("a sheet is larger than {} cells", limits_.range_cells)));
        }
        SheetBuilder builder(limits_);
        std::vector<std::uint64_t> date_cells;  // in row, then column order
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(handle_, r, c, &value) != FREEXL_OK) continue;
                Cell cell;
                switch (value.type) {
                    case FREEXL_CELL_INT:
                        cell.kind = CellKind::Int;
                        cell.integer = value.value.int_value;
                        break;
                    case FREEXL_CELL_DOUBLE:
                        cell.kind = CellKind::Float;
                        cell.number = value.value.double_value;
                        break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                        cell.kind = CellKind::Text;
                        cell.text = value.value.text_value ? value.value.text_value : "";
                        break;
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME:
                    case FREEXL_CELL_TIME: {
                        // The library gives dates as "YYYY-MM-DD[ HH:MM:SS]"; midnight drops the time.
                        std::string text = value.value.text_value ? value.value.text_value : "";
                        if (text.size() == 19 && text.ends_with(" 00:00:00")) text.resize(10);
                        // The library counts serial 60 as the 29 February 1900 that never was;
                        // like every other workbook it is the 28th here (serials below 60 gain a day).
                        if (date1900_ && text.starts_with("1900-02-29")) text.replace(8, 2, "28");
                        cell.kind = CellKind::Text;
                        cell.text = std::move(text);
                        date_cells.push_back(cell_key(r, c));
                        break;
                    }
                    default: break;
                }
                QM_TRY(builder.add(r, c, cell));
            }
        }
        QM_TRY(reread_cells(index, rows, columns, date_cells, builder));
        return builder.finish();
    }

private:
    // Added after the library's cells, these replace them (the last value of a cell is kept).
    Status reread_cells(std::size_t index, unsigned int rows, unsigned short columns,
                        const std::vector<std::uint64_t>& date_cells, SheetBuilder& builder) const {
        if (!records_) return {};
        const auto sheet = records_->sheet_offsets.find(names_[index]);
        if (sheet == records_->sheet_offsets.end()) return {};
        Status status;
        auto place = [&](std::uint32_t row, std::uint32_t column, const Cell& cell) {
            if (row < rows && column < columns) status = builder.add_text(row, column, cell_to_text(cell));
            return status.has_value();
        };
        auto date = [&](std::uint32_t row, std::uint32_t column, double serial) {
            if (!std::binary_search(date_cells.begin(), date_cells.end(), cell_key(row, column))) return true;
            return place(row, column, Cell{.kind = CellKind::DateTime, .number = serial, .date1904 = !date1900_,
                                           .text = cell_to_text(Cell{.kind = CellKind::Float, .number = serial})});
        };
        walk_records(records_->stream, sheet->second, [&](std::uint32_t type, std::span<const std::uint8_t> body) {
            if (body.size() < 6) return type != 0x000A;
            const std::uint32_t row = u16_at(body, 0), column = u16_at(body, 2);
            if (type == 0x0205 && body.size() >= 8) {  // a boolean or an error
                Cell cell;
                cell.kind = body[7] != 0 ? CellKind::Error : CellKind::Bool;
                cell.boolean = body[6] != 0;
                return place(row, column, cell);
            }
            if (type == 0x0203 && body.size() >= 14) {  // a number
                double value;
                std::memcpy(&value, body.data() + 6, sizeof value);
                return date(row, column, value);
            }
            if (type == 0x027E && body.size() >= 10) return date(row, column, rk_number(u32_at(body, 6)));
            if (type == 0x00BD) {  // several RK numbers in a row: column, then (style, number) pairs
                for (std::size_t at = 4, c = column; at + 6 + 2 <= body.size(); at += 6, ++c) {
                    if (!date(row, static_cast<std::uint32_t>(c), rk_number(u32_at(body, at + 2)))) return false;
                }
            }
            return type != 0x000A;
        });
        return status;
    }

    WorkbookLimits limits_;

    const void* handle_ = nullptr;
    bool date1900_ = true;
    std::optional<XlsRecords> records_;
    std::vector<std::string> names_;
};

}  // namespace

Result<std::unique_ptr<Workbook>> open_xls(std::span<const std::uint8_t> data, const WorkbookLimits& limits) {
    auto book = std::make_unique<XlsWorkbook>(limits);
    QM_TRY(book->open(data));
    return std::unique_ptr<Workbook>(std::move(book));
}

}  // namespace quillmark::sources
