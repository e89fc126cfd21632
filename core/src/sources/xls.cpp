// xls workbooks (BIFF in a compound file) through libfreexl, which reads only from a file path:
// the bytes go to a private temporary file that is removed as soon as the workbook is read.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include <freexl.h>

#include <fmt/format.h>

#include "sources/common.h"
#include "sources/sheet_builder.h"
#include "sources/workbook_formats.h"

namespace quillmark::sources {

namespace {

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
                        break;
                    }
                    default: break;
                }
                QM_TRY(builder.add(r, c, cell));
            }
        }
        return builder.finish();
    }

private:
    WorkbookLimits limits_;
    const void* handle_ = nullptr;
    bool date1900_ = true;
    std::vector<std::string> names_;
};

}  // namespace

Result<std::unique_ptr<Workbook>> open_xls(std::span<const std::uint8_t> data, const WorkbookLimits& limits) {
    auto book = std::make_unique<XlsWorkbook>(limits);
    QM_TRY(book->open(data));
    return std::unique_ptr<Workbook>(std::move(book));
}

}  // namespace quillmark::sources
