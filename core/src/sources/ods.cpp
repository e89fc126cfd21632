// OpenDocument spreadsheets: content.xml read as a stream, with repeated rows and columns.
#include <charconv>

#include "sources/common.h"
#include "sources/sheet_builder.h"
#include "sources/workbook_formats.h"
#include "sources/xml_pull.h"
#include "sources/zipped_readers.h"

namespace quillmark::sources {

namespace {

using Event = XmlPull::Event;

// A missing, unparsable, out-of-range or zero count becomes 1, so a cell or row always advances
// the position by at least one. The cap of 2^32 keeps the running 64-bit row and column sums far
// from wrapping, however large the number in the attribute.
std::uint64_t repeat_count(const std::optional<std::string>& attr) {
    if (!attr) return 1;
    std::uint64_t value = 0;
    const auto r = std::from_chars(attr->data(), attr->data() + attr->size(), value);
    if (r.ec != std::errc() || value == 0) return 1;
    return std::min<std::uint64_t>(value, 1ull << 32);
}

// Picks the attribute that matches the declared type and falls back to the displayed text when it
// is absent. `text` may be moved from, so the caller has to clear it before collecting the next
// cell. A type not listed here leaves the cell as default-constructed.
Cell cell_of(const std::string& type, const std::optional<std::string>& value,
             const std::optional<std::string>& date_value, const std::optional<std::string>& time_value,
             const std::optional<std::string>& boolean_value, const std::optional<std::string>& string_value,
             std::string& text) {
    Cell cell;
    if (type == "float" || type == "percentage" || type == "currency") {
        double number = 0;
        if (value) {
            const auto r = std::from_chars(value->data(), value->data() + value->size(), number);
            // The number must use up the whole attribute: "12.5" gives a Float, while "12.5x"
            // stops early and the cell is kept as its displayed text instead.
            if (r.ec == std::errc() && r.ptr == value->data() + value->size()) {
                cell.kind = CellKind::Float;
                cell.number = number;
                return cell;
            }
        }
        cell.kind = CellKind::Text;
        cell.text = std::move(text);
    } else if (type == "date") {
        cell.kind = CellKind::DateTimeIso;
        cell.text = date_value.value_or(text);
    } else if (type == "time") {
        cell.kind = CellKind::DurationIso;
        cell.text = time_value.value_or(text);
    } else if (type == "boolean") {
        cell.kind = CellKind::Bool;
        cell.boolean = boolean_value.value_or("") == "true";
    } else if (type == "string") {
        cell.kind = CellKind::Text;
        cell.text = string_value ? *string_value : std::move(text);
    }
    return cell;
}

class OdsWorkbook final : public Workbook {
public:
    OdsWorkbook(std::unique_ptr<ZipParts> parts, WorkbookLimits limits) : parts_(std::move(parts)), limits_(limits) {}

    // Lists the sheets: the tables directly inside the spreadsheet body.
    Status load() {
        // Walks the whole document once with a stack of open element names. Only names are
        // gathered here; `read_sheet` streams the part again for the cells.
        QM_TRY_ASSIGN(part, parts_->stream("content.xml"));
        XmlPull xml([&part](char* b, std::size_t n) { return part->read(b, n); });
        std::vector<std::string> stack;
        for (;;) {
            QM_TRY_ASSIGN(e, xml.next());
            if (e == Event::Done) break;
            if (e == Event::Start) {
                // The element is not yet pushed, so the top of the stack is its parent. A table
                // nested in a cell has another parent and is not listed. `read_sheet` counts
                // tables with the same test, which is what makes an index into `names_` select the
                // right table.
                if (xml.name() == "table" && !stack.empty() && stack.back() == "spreadsheet") {
                    names_.push_back(xml.attribute("name").value_or(""));
                }
                // Bounds the memory that the stack can take for a document that keeps opening
                // elements.
                if (stack.size() > 10000) return fail(workbook_refusal("its content is nested too deeply"));
                stack.emplace_back(xml.name());
            } else if (e == Event::End && !stack.empty()) {
                stack.pop_back();
            }
        }
        return {};
    }

    const std::vector<std::string>& sheet_names() const override { return names_; }

    Result<SheetGrid> read_sheet(std::size_t index) override {
        // Each call opens a fresh stream and parses from the start, skipping tables until the
        // wanted one, so later sheets cost more to reach.
        QM_TRY_ASSIGN(part, parts_->stream("content.xml"));
        XmlPull xml([&part](char* b, std::size_t n) { return part->read(b, n); });
        SheetBuilder builder(limits_);
        std::vector<std::string> stack;
        std::size_t table_count = 0;
        std::size_t table_depth = 0;  // stack depth of the sheet's table while inside it
        bool in_sheet = false;
        struct RowCell {
            std::uint64_t column, columns;
            Cell cell;
        };
        // The filled cells of the current row wait here until its end tag, when they are placed
        // together with the row's repeat count.
        std::vector<RowCell> row_cells;
        std::uint64_t row = 0, column = 0, rows_repeated = 1;
        // The cell being read.
        bool in_cell = false;
        std::uint64_t cell_columns = 1;
        std::string type, text;
        std::optional<std::string> value, date_value, time_value, boolean_value, string_value;
        int paragraphs = 0, note_depth = 0, paragraph_depth = 0;
        for (;;) {
            QM_TRY_ASSIGN(e, xml.next());
            if (e == Event::Done) break;
            if (e == Event::Text) {
                // Text counts only inside a paragraph of the cell and outside an annotation, which
                // leaves out comments and the white space between elements.
                if (in_cell && paragraph_depth > 0 && note_depth == 0) text += xml.text();
                continue;
            }
            const std::string name(xml.name());
            if (e == Event::Start) {
                if (stack.size() > 10000) return fail(workbook_refusal("its content is nested too deeply"));
                if (!in_sheet && name == "table" && !stack.empty() && stack.back() == "spreadsheet") {
                    // The counter moves for every direct table until the wanted one is found.
                    // `table_depth` is taken before the push, so with three open ancestors it is
                    // 3, and the stack is back at 3 just after this table's own end tag is popped.
                    if (table_count++ == index) {
                        in_sheet = true;
                        table_depth = stack.size();
                    }
                } else if (in_sheet && name == "table-row" && !in_cell) {
                    rows_repeated = repeat_count(xml.attribute("number-rows-repeated"));
                    column = 0;
                    row_cells.clear();
                } else if (in_sheet && (name == "table-cell" || name == "covered-table-cell") && !in_cell) {
                    // The attributes are available only at the start tag, but the displayed text
                    // arrives later, so they are held until the end tag, where `cell_of` combines
                    // both.
                    in_cell = true;
                    cell_columns = repeat_count(xml.attribute("number-columns-repeated"));
                    type = xml.attribute("value-type").value_or("");
                    value = xml.attribute("value");
                    date_value = xml.attribute("date-value");
                    time_value = xml.attribute("time-value");
                    boolean_value = xml.attribute("boolean-value");
                    string_value = xml.attribute("string-value");
                    text.clear();
                    paragraphs = 0;
                } else if (in_cell && name == "annotation") {
                    ++note_depth;
                } else if (in_cell && note_depth == 0 && name == "p") {
                    // A line break goes before each paragraph but the first: paragraphs "a" and
                    // "b" give "a\nb".
                    if (paragraphs++ > 0) text += '\n';
                    ++paragraph_depth;
                } else if (in_cell && note_depth == 0 && paragraph_depth > 0) {
                    if (name == "s") {
                        // A run of spaces is stored as one element with a count, 1 when absent.
                        // The cap stops a tiny element from growing the text by billions of
                        // characters.
                        const auto spaces = std::min<std::uint64_t>(repeat_count(xml.attribute("c")), 1024);
                        text.append(spaces, ' ');
                    } else if (name == "tab") {
                        text += '\t';
                    } else if (name == "line-break") {
                        text += '\n';
                    }
                }
                stack.push_back(name);
                continue;
            }
            // Popping comes before the `in_sheet` test so that the stack stays balanced in the
            // tables that are skipped too.
            if (!stack.empty()) stack.pop_back();
            if (!in_sheet) continue;
            // Only the sheet's own table ends at this depth; a nested one ends deeper. Leaving
            // here means the rest of the document is not parsed.
            if (name == "table" && stack.size() == table_depth) break;
            if (in_cell && name == "annotation" && note_depth > 0) {
                --note_depth;
            } else if (in_cell && note_depth == 0 && name == "p" && paragraph_depth > 0) {
                --paragraph_depth;
            } else if (in_cell && (name == "table-cell" || name == "covered-table-cell")) {
                in_cell = false;
                Cell cell = cell_of(type, value, date_value, time_value, boolean_value, string_value, text);
                // Empty cells are not stored, yet the column still advances. An empty cell
                // repeated 3 times at column 0 puts the next one at column 3.
                if (cell.kind != CellKind::Empty) row_cells.push_back({column, cell_columns, std::move(cell)});
                column += cell_columns;
            } else if (name == "table-row") {
                for (const auto& c : row_cells) {
                    // One call covers the whole block: a cell at row 4, column 1, in a row
                    // repeated twice and itself repeated 3 times, fills rows 4 to 5 and columns 1
                    // to 3. The builder checks the limits, and its failure ends the read.
                    QM_TRY(builder.add_repeated(row, c.column, rows_repeated, c.columns, c.cell));
                }
                row_cells.clear();
                // Rows without filled cells advance the position as well, so a long repeated blank
                // stretch costs no cells but keeps later rows in place.
                row += rows_repeated;
            }
        }
        // Reached without a sheet when `index` is not below the number of tables found.
        if (!in_sheet) return fail(damaged_sheet("there is no such sheet"));
        return builder.finish();
    }

private:
    std::unique_ptr<ZipParts> parts_;
    WorkbookLimits limits_;
    std::vector<std::string> names_;
};

}  // namespace

Result<std::unique_ptr<Workbook>> open_ods(std::unique_ptr<ZipParts> parts, const WorkbookLimits& limits) {
    auto book = std::make_unique<OdsWorkbook>(std::move(parts), limits);
    if (auto loaded = book->load(); !loaded) {
        // A refusal passes through unchanged; any other load error is turned into a refusal
        // carrying the same message, so callers get one kind of failure from opening.
        if (is_refusal(loaded.error())) return std::unexpected(loaded.error());
        return fail(workbook_refusal(loaded.error().message()));
    }
    return std::unique_ptr<Workbook>(std::move(book));
}

}  // namespace quillmark::sources
