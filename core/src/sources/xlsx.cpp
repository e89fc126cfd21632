// xlsx and xlsm workbooks: the workbook, its shared strings and styles, and sheets read as a stream.
#include <charconv>

#include <fmt/format.h>

#include "sources/common.h"
#include "sources/sheet_builder.h"
#include "sources/ooxml_package.h"
#include "sources/workbook_formats.h"
#include "sources/xml_pull.h"
#include "sources/zipped_readers.h"

namespace quillmark::sources {

namespace {

using Event = XmlPull::Event;

// The reader holds a reference to the part and pulls from it on demand, so the part must outlive
// the reader. Callers here keep the part in a local declared before the reader.
XmlPull stream_reader(ZipPartStream& part) {
    return XmlPull([&part](char* buffer, std::size_t n) { return part.read(buffer, n); });
}

// The whole text must be digits: an empty string, a sign, a space, "12a" or a value past 64 bits
// gives nullopt rather than a partial number.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
    std::uint64_t value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// The match is exact, so the empty text that callers pass for a missing attribute counts as false.
bool flag_value(std::string_view v) { return v == "1" || v == "true"; }

// Loading and reading are split: load() collects the sheet list, shared strings and styles once,
// and read_sheet() then streams one sheet from the archive at each call. Cells refer to strings
// and styles by position, so load() must have finished before a sheet is read, and both tables
// must keep the exact order of their parts.
class XlsxWorkbook final : public Workbook {
public:
    XlsxWorkbook(std::unique_ptr<ZipParts> parts, WorkbookLimits limits) : parts_(std::move(parts)), limits_(limits) {}

    // Lists the sheets in workbook order by joining each sheet element to a part through its
    // relationship id, then loads the tables that cells point into. The first map resolves sheet
    // ids; the second is only searched by file name for shared strings and styles.
    Status load(const std::string& workbook_part) {
        QM_TRY_ASSIGN(sheet_rels, read_relationships(*parts_, workbook_part, true));
        QM_TRY_ASSIGN(all_rels, read_relationships(*parts_, workbook_part, false));
        {
            QM_TRY_ASSIGN(text, parts_->read(workbook_part));
            XmlPull xml(text);
            for (;;) {
                QM_TRY_ASSIGN(e, xml.next());
                if (e == Event::Done) break;
                if (e != Event::Start) continue;
                if (xml.name() == "workbookPr") {
                    date1904_ = flag_value(xml.attribute("date1904").value_or(""));
                } else if (xml.name() == "sheet") {
                    // Attributes are matched by local name, so "id" finds r:id and isn't confused
                    // with sheetId, whose local name is different.
                    const auto id = xml.attribute("id");
                    if (!id) continue;
                    const auto target = sheet_rels.find(*id);
                    if (target == sheet_rels.end()) continue;  // a chart sheet or a broken link
                    // Both lists grow together, and only after the id has been resolved, so an
                    // index into sheet_names() is also the right index for read_sheet().
                    names_.push_back(xml.attribute("name").value_or(""));
                    sheet_parts_.push_back(target->second);
                }
            }
        }
        for (const auto& [id, target] : all_rels) {
            if (target.ends_with("sharedStrings.xml")) QM_TRY(load_shared_strings(target));
            if (target.ends_with("styles.xml")) QM_TRY(load_styles(target));
        }
        return {};
    }

    const std::vector<std::string>& sheet_names() const override { return names_; }

    // Walks the sheet's events once, with flags that say which element the text belongs to, and
    // hands each cell to the builder at its end tag. Rows and cells may leave out their r
    // attribute, so a running row and column supply the position.
    Result<SheetGrid> read_sheet(std::size_t index) override {
        if (index >= sheet_parts_.size()) return fail(damaged_sheet("there is no such sheet"));
        QM_TRY_ASSIGN(part, parts_->stream(sheet_parts_[index]));
        XmlPull xml = stream_reader(*part);
        SheetBuilder builder(limits_);
        std::uint64_t row = 0, column = 0;
        bool any_row = false;
        // The cell being read.
        std::string type, value, inline_text;
        std::size_t style = 0;
        std::uint64_t cell_row = 0, cell_column = 0;
        bool in_value = false, in_inline = false, in_text = false, in_cell = false;
        // Phonetic runs (rPh) carry their own t elements with reading aids for the base text.
        // Their depth is counted so that text is left out of the cell.
        int phonetic_depth = 0;
        for (;;) {
            QM_TRY_ASSIGN(e, xml.next());
            if (e == Event::Done) break;
            const std::string_view name = xml.name();
            if (e == Event::Text) {
                // Text is appended, not assigned, because one value can arrive as several Text
                // events, for instance when a comment or a CDATA section splits it.
                if (in_value) value += xml.text();
                else if (in_text && phonetic_depth == 0) inline_text += xml.text();
                continue;
            }
            if (e == Event::Start) {
                if (name == "row") {
                    // A row without a number follows the last one, and the first such row is 0. An
                    // explicit number is one-based in the file and zero-based here: r="5" gives 4.
                    // Zero is refused before the subtraction could wrap.
                    std::uint64_t r = any_row ? row + 1 : 0;
                    if (auto attr = xml.attribute("r")) {
                        auto parsed = parse_unsigned(*attr);
                        if (!parsed || *parsed == 0 || *parsed > MAX_SHEET_ROWS) {
                            return fail(damaged_sheet("a row number is out of range"));
                        }
                        r = *parsed - 1;
                    }
                    row = r;
                    any_row = true;
                    column = 0;
                } else if (name == "c") {
                    in_cell = true;
                    // The running position is the default; a reference, when present, overwrites
                    // both coordinates.
                    cell_row = row;
                    cell_column = column;
                    if (auto ref = xml.attribute("r")) {
                        if (!parse_cell_reference(*ref, cell_column, cell_row)) {
                            return fail(damaged_sheet("a cell reference is malformed"));
                        }
                    }
                    // A missing type means a number. A missing or unreadable style index falls
                    // back to style 0 instead of failing the sheet.
                    type = xml.attribute("t").value_or("n");
                    style = static_cast<std::size_t>(parse_unsigned(xml.attribute("s").value_or("0")).value_or(0));
                    // Both buffers are reused between cells and make_cell() may have moved out of
                    // them, so they must be cleared before any text of this cell is added.
                    value.clear();
                    inline_text.clear();
                } else if (name == "v" && in_cell) {
                    in_value = true;
                } else if (name == "is" && in_cell) {
                    in_inline = true;
                } else if (name == "rPh" && in_inline) {
                    ++phonetic_depth;
                } else if (name == "t" && in_inline) {
                    in_text = true;
                }
                continue;
            }
            // End of an element.
            if (name == "v") {
                in_value = false;
            } else if (name == "t") {
                in_text = false;
            } else if (name == "rPh" && phonetic_depth > 0) {
                --phonetic_depth;
            } else if (name == "is") {
                in_inline = false;
            } else if (name == "c" && in_cell) {
                in_cell = false;
                // The cell can only be built here, since its type comes from the start tag and its
                // text from the children. A cell without a value is passed on too, as a default
                // Cell in most cases.
                QM_TRY(builder.add(cell_row, cell_column, make_cell(type, value, inline_text, style)));
                // The next cell without a reference continues from this one: after C2 it lands in
                // D2, even if the reference disagreed with the enclosing row.
                row = cell_row;
                column = cell_column + 1;
            }
        }
        return builder.finish();
    }

private:
    // Turns the raw text into a typed cell by the t attribute; types not named here are treated as
    // numbers. The two text arguments are taken by reference and may be left moved-from. A shared
    // string index that doesn't parse or is past the table leaves the default Cell.
    Cell make_cell(const std::string& type, std::string& value, std::string& inline_text, std::size_t style) const {
        Cell cell;
        if (type == "s") {
            const auto index = parse_unsigned(value);
            if (index && *index < shared_strings_.size()) {
                cell.kind = CellKind::Text;
                cell.text = shared_strings_[*index];
            }
        } else if (type == "inlineStr") {
            cell.kind = CellKind::Text;
            cell.text = unescape_ooxml(std::move(inline_text));
        } else if (type == "str") {
            cell.kind = CellKind::Text;
            cell.text = unescape_ooxml(std::move(value));
        } else if (type == "b") {
            cell.kind = CellKind::Bool;
            cell.boolean = flag_value(value);
        } else if (type == "e") {
            cell.kind = CellKind::Error;
            cell.text = std::move(value);
        } else if (type == "d") {
            cell.kind = CellKind::DateTimeIso;
            cell.text = std::move(value);
        } else if (!value.empty()) {
            double number = 0;
            // Only the parse ignores surrounding space. Text that isn't wholly a number, such as
            // "12 kg", or a number out of range for a double becomes a Text cell with its original
            // spacing.
            const auto trimmed = trim_view(value);
            const auto r = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), number);
            if (r.ec != std::errc() || r.ptr != trimmed.data() + trimmed.size()) {
                cell.kind = CellKind::Text;
                cell.text = std::move(value);
            } else if (styles_.date_style(style)) {
                cell.kind = CellKind::DateTime;
                cell.number = number;
                cell.date1904 = date1904_;
                cell.text = std::move(value);
            } else {
                cell.kind = CellKind::Float;
                cell.number = number;
            }
        }
        return cell;
    }

    // Builds the table in file order, joining the runs of each item: runs "Ab" and "cd" give
    // "Abcd". An absent part is no error and leaves the table empty.
    Status load_shared_strings(const std::string& part_name) {
        if (!parts_->has(part_name)) return {};
        QM_TRY_ASSIGN(part, parts_->stream(part_name));
        XmlPull xml = stream_reader(*part);
        std::string current;
        bool in_item = false, in_text = false;
        int phonetic_depth = 0;
        std::uint64_t bytes = 0;
        for (;;) {
            QM_TRY_ASSIGN(e, xml.next());
            if (e == Event::Done) break;
            if (e == Event::Text) {
                if (in_item && in_text && phonetic_depth == 0) current += xml.text();
            } else if (e == Event::Start) {
                if (xml.name() == "si") {
                    in_item = true;
                    current.clear();
                } else if (xml.name() == "rPh") {
                    ++phonetic_depth;
                } else if (xml.name() == "t") {
                    in_text = true;
                }
            } else {
                if (xml.name() == "t") {
                    in_text = false;
                } else if (xml.name() == "rPh" && phonetic_depth > 0) {
                    --phonetic_depth;
                } else if (xml.name() == "si" && in_item) {
                    in_item = false;
                    // Both limits are checked before the string is stored. The byte total counts
                    // the text as read, before unescaping.
                    if (shared_strings_.size() >= limits_.shared_strings) {
                        return fail(workbook_refusal("its shared string table is too large"));
                    }
                    bytes += current.size();
                    if (bytes > limits_.text_bytes) {
                        return fail(workbook_refusal("its shared string table is too large"));
                    }
                    // An item without text is stored as an empty string as well; skipping it would
                    // shift the index of every later string.
                    shared_strings_.push_back(unescape_ooxml(std::move(current)));
                    current.clear();
                }
            }
        }
        return {};
    }

    // Collects the custom format codes and the format id of each cell style, and resolves them
    // together at the end, so the order of the two lists in the part doesn't matter.
    Status load_styles(const std::string& part_name) {
        if (!parts_->has(part_name)) return {};
        QM_TRY_ASSIGN(part, parts_->stream(part_name));
        XmlPull xml = stream_reader(*part);
        std::unordered_map<std::uint32_t, std::string> codes;
        std::vector<std::uint32_t> xf_formats;
        bool in_cell_xfs = false;
        for (;;) {
            QM_TRY_ASSIGN(e, xml.next());
            if (e == Event::Done) break;
            if (e == Event::Start) {
                if (xml.name() == "numFmt") {
                    const auto id = parse_unsigned(xml.attribute("numFmtId").value_or(""));
                    // The range check comes before the narrowing cast: 4294967296 would otherwise
                    // wrap to 0 and overwrite another format's code.
                    if (id && *id <= UINT32_MAX) codes[static_cast<std::uint32_t>(*id)] = xml.attribute("formatCode").value_or("");
                } else if (xml.name() == "cellXfs") {
                    in_cell_xfs = true;
                } else if (xml.name() == "xf" && in_cell_xfs) {
                    // Only xf elements inside cellXfs count, because a cell's s attribute is a
                    // position in that list; the xf entries of cellStyleXfs would shift it. The
                    // list is capped at 1048576 entries.
                    if (xf_formats.size() >= (1u << 20)) return fail(workbook_refusal("it has too many cell styles"));
                    const auto id = parse_unsigned(xml.attribute("numFmtId").value_or("0")).value_or(0);
                    // An unusable id still takes a slot, as format 0, so later styles keep their
                    // positions.
                    xf_formats.push_back(id <= UINT32_MAX ? static_cast<std::uint32_t>(id) : 0);
                }
            } else if (e == Event::End && xml.name() == "cellXfs") {
                in_cell_xfs = false;
            }
        }
        styles_ = date_styles(xf_formats, codes);
        return {};
    }

    // Kept for the life of the workbook, since sheets are streamed from it on demand.
    std::unique_ptr<ZipParts> parts_;
    WorkbookLimits limits_;
    std::vector<std::string> names_;
    // Runs parallel to names_.
    std::vector<std::string> sheet_parts_;
    std::vector<std::string> shared_strings_;
    CellStyles styles_;
    bool date1904_ = false;
};

}  // namespace

Result<std::unique_ptr<Workbook>> open_xlsx(std::unique_ptr<ZipParts> parts, const std::string& workbook_part,
                                            const WorkbookLimits& limits) {
    return load_package_workbook<XlsxWorkbook>(std::move(parts), workbook_part, limits);
}

// Chooses the reader by what the archive holds, with OpenDocument tested first. A mimetype that
// can't be read or names something else isn't an error here; the search for a workbook part goes
// on. The archive reads from the caller's bytes without copying them, so data must outlive a
// workbook that still streams its sheets.
Result<std::unique_ptr<Workbook>> open_zipped_workbook(std::span<const std::uint8_t> data,
                                                       const WorkbookLimits& limits) {
    QM_TRY_ASSIGN(parts, ZipParts::open(data, limits));
    if (parts->has("content.xml") && parts->has("mimetype")) {
        auto mimetype = parts->read("mimetype");
        // A substring match also accepts longer types, such as the one for spreadsheet templates.
        if (mimetype && mimetype->find("opendocument.spreadsheet") != std::string::npos) {
            return open_ods(std::move(parts), limits);
        }
    }
    const auto workbook_part = find_workbook_part(*parts);
    if (!workbook_part) return fail(workbook_refusal("the archive holds no workbook"));
    if (workbook_part->ends_with(".bin")) return open_xlsb(std::move(parts), *workbook_part, limits);
    return open_xlsx(std::move(parts), *workbook_part, limits);
}

}  // namespace quillmark::sources
