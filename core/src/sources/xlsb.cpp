// xlsb workbooks: the same package as xlsx with binary records in place of XML.
#include <cstring>

#include <unordered_map>

#include "sources/common.h"
#include "sources/sheet_builder.h"
#include "sources/ooxml_package.h"
#include "sources/workbook_formats.h"
#include "sources/xml_pull.h"
#include "sources/zipped_readers.h"

namespace quillmark::sources {

namespace {

namespace record {
// Reads a workbook whose package parts hold binary records, and turns its sheets into grids.
// XlsbWorkbook::load must succeed first: it collects the sheet names with their parts, the date
// system, the shared strings and the styles. read_sheet then reads one sheet part on demand,
// resolves its cells against those tables and passes them to SheetBuilder. Each part goes through
// RecordReader, whose record bodies are views into the part's data, so that data must stay alive
// while they are used.
constexpr std::uint32_t ROW_HEADER = 0, CELL_BLANK = 1, CELL_RK = 2, CELL_ERROR = 3, CELL_BOOL = 4,
                        CELL_REAL = 5, CELL_STRING = 6, CELL_SHARED_STRING = 7, FORMULA_STRING = 8,
                        FORMULA_NUMBER = 9, FORMULA_BOOL = 10, FORMULA_ERROR = 11, SHARED_STRING_ITEM = 19,
                        NUMBER_FORMAT = 44, CELL_FORMAT = 47, WORKBOOK_PROPERTIES = 153, SHEET = 156,
                        BEGIN_CELL_FORMATS = 617, END_CELL_FORMATS = 618;
}

// Reads the records of a binary part one after another.
class RecordReader {
public:
    explicit RecordReader(std::string_view data) : data_(data) {}

    // The next record; false at the end. A record running past the data is a damaged part.
    Result<bool> next(std::uint32_t& type, std::string_view& body) {
        // Data may end only between records; running out anywhere later is an error.
        if (pos_ >= data_.size()) return false;
        type = 0;
        // The type takes one or two bytes, seven bits each with the low bits first; a set high bit
        // announces another byte. Bytes E9 04 give 0x69 + 4 * 128 = 617.
        for (int i = 0; i < 2; ++i) {
            if (pos_ >= data_.size()) return fail(damaged_sheet("a record is cut short"));
            const auto b = static_cast<std::uint8_t>(data_[pos_++]);
            type |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) break;
        }
        std::uint32_t size = 0;
        // The size is coded the same way in up to four bytes, so it has at most 28 bits: AC 02
        // gives 44 + 2 * 128 = 300.
        for (int i = 0; i < 4; ++i) {
            if (pos_ >= data_.size()) return fail(damaged_sheet("a record is cut short"));
            const auto b = static_cast<std::uint8_t>(data_[pos_++]);
            size |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) break;
        }
        // Comparing with the bytes left avoids a sum that could overflow. A size of 0 is valid and
        // gives an empty body.
        if (size > data_.size() - pos_) return fail(damaged_sheet("a record is cut short"));
        body = data_.substr(pos_, size);
        pos_ += size;
        return true;
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

std::uint32_t u32_at(std::string_view b, std::size_t at) {
    // A field past the end reads as 0, so callers that must tell a cut record from a real 0 have
    // to check the size themselves.
    if (at + 4 > b.size()) return 0;
    // Bytes pass through an unsigned type so that those above 0x7F don't spread their sign; the
    // top one is widened before the shift so that it can't reach an int's sign bit.
    return static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8) |
           (static_cast<std::uint8_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24);
}
std::uint16_t u16_at(std::string_view b, std::size_t at) {
    if (at + 2 > b.size()) return 0;
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8));
}
double f64_at(std::string_view b, std::size_t at) {
    double v = 0;
    // The copy is needed because the number may lie at any alignment within the record.
    if (at + 8 <= b.size()) std::memcpy(&v, b.data() + at, 8);
    return v;
}

// A wide string (character count, then UTF-16LE) at `at`; `at` moves past it. None when cut short.
std::optional<std::string> wide_string_at(std::string_view b, std::size_t& at) {
    if (at + 4 > b.size()) return std::nullopt;
    const std::uint32_t count = u32_at(b, at);
    at += 4;
    // This count marks a string without characters. It must be caught before the length test,
    // which it would fail.
    if (count == 0xFFFFFFFF) return std::string();
    // The space left is halved rather than the count doubled, which could wrap in 32 bits. Ten
    // bytes left allow five units.
    if (count > (b.size() - at) / 2) return std::nullopt;
    std::string out;
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint32_t u = u16_at(b, at + 2 * k);
        // A high surrogate followed by a low one makes a single code point: D83D DE00 gives
        // 0x10000 + 0xF400 + 0x200 = 0x1F600. A lone surrogate is passed on as it is.
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < count) {
            const std::uint32_t v = u16_at(b, at + 2 * (k + 1));
            if (v >= 0xDC00 && v <= 0xDFFF) {
                append_code_point(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++k;
                continue;
            }
        }
        append_code_point(out, u);
    }
    // Moving past the characters lets the caller read the next string from the same position
    // variable.
    at += 2 * static_cast<std::size_t>(count);
    return out;
}

double rk_value(std::uint32_t rk) {
    double v;
    // Bit 1 marks an integer in the upper 30 bits, and bit 0 a division by 100. 49383 has both
    // set: 49383 >> 2 is 12345, so the value is 123.45. The signed shift keeps negative numbers
    // negative.
    if (rk & 2) {
        v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        // The two flag bits are cleared and the rest becomes the top of a double whose lower half
        // is zero: 0x3FF00000 gives 1.0.
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    if (rk & 1) v /= 100;
    return v;
}

// A sheet's index is its place in both names_ and sheet_parts_, so the two must grow together.
class XlsbWorkbook final : public Workbook {
public:
    XlsbWorkbook(std::unique_ptr<ZipParts> parts, WorkbookLimits limits) : parts_(std::move(parts)), limits_(limits) {}

    Status load(const std::string& workbook_part) {
        QM_TRY_ASSIGN(sheet_rels, read_relationships(*parts_, workbook_part, true));
        QM_TRY_ASSIGN(all_rels, read_relationships(*parts_, workbook_part, false));
        QM_TRY_ASSIGN(data, parts_->read(workbook_part));
        RecordReader records(data);
        std::uint32_t type;
        std::string_view body;
        for (;;) {
            QM_TRY_ASSIGN(more, records.next(type, body));
            if (!more) break;
            if (type == record::WORKBOOK_PROPERTIES) {
                date1904_ = (u32_at(body, 0) & 1) != 0;
            } else if (type == record::SHEET) {
                // The relationship id starts at byte 8 and the name follows directly, so the name
                // can be read only once the id has been.
                std::size_t at = 8;
                auto rel_id = wide_string_at(body, at);
                auto name = rel_id ? wide_string_at(body, at) : std::nullopt;
                if (!name) return fail(damaged_sheet("the sheet list is damaged"));
                const auto target = sheet_rels.find(*rel_id);
                // A sheet without a matching relationship is left out of both lists, so later
                // sheets move up an index.
                if (target == sheet_rels.end()) continue;
                names_.push_back(*name);
                sheet_parts_.push_back(target->second);
            }
        }
        // The relationships may come in any order, since the two loaders fill separate members.
        for (const auto& [id, target] : all_rels) {
            if (target.ends_with("sharedStrings.bin")) QM_TRY(load_shared_strings(target));
            if (target.ends_with("styles.bin")) QM_TRY(load_styles(target));
        }
        return {};
    }

    const std::vector<std::string>& sheet_names() const override { return names_; }

    Result<SheetGrid> read_sheet(std::size_t index) override {
        if (index >= sheet_parts_.size()) return fail(damaged_sheet("there is no such sheet"));
        QM_TRY_ASSIGN(data, parts_->read(sheet_parts_[index]));
        SheetBuilder builder(limits_);
        RecordReader records(data);
        std::uint32_t type;
        std::string_view body;
        // Cell records carry no row of their own; they belong to the last row header read.
        std::uint64_t row = 0;
        for (;;) {
            QM_TRY_ASSIGN(more, records.next(type, body));
            if (!more) break;
            if (type == record::ROW_HEADER) {
                row = u32_at(body, 0);
                continue;
            }
            // This test relies on the cell and formula records being numbered from 1 to 11 without
            // a gap.
            if (type < record::CELL_BLANK || type > record::FORMULA_ERROR) continue;
            // Every cell starts with four bytes of column and four holding the style; its value,
            // if any, begins at byte 8.
            if (body.size() < 8) return fail(damaged_sheet("a cell record is cut short"));
            const std::uint64_t column = u32_at(body, 0);
            // Only the low 24 bits are the style index; the top byte is masked off.
            const std::uint32_t style = u32_at(body, 4) & 0xFFFFFF;
            Cell cell;
            switch (type) {
                case record::CELL_RK: set_number(cell, rk_value(u32_at(body, 8)), style); break;
                case record::CELL_REAL:
                case record::FORMULA_NUMBER: set_number(cell, f64_at(body, 8), style); break;
                case record::CELL_ERROR:
                case record::FORMULA_ERROR: cell.kind = CellKind::Error; break;
                case record::CELL_BOOL:
                case record::FORMULA_BOOL:
                    cell.kind = CellKind::Bool;
                    cell.boolean = body.size() > 8 && body[8] != 0;
                    break;
                case record::CELL_STRING:
                case record::FORMULA_STRING: {
                    std::size_t at = 8;
                    // A string cut short leaves the cell as it was created instead of failing the
                    // sheet, and so does a shared string index past the table.
                    if (auto text = wide_string_at(body, at)) {
                        cell.kind = CellKind::Text;
                        cell.text = std::move(*text);
                    }
                    break;
                }
                case record::CELL_SHARED_STRING: {
                    const std::uint32_t i = u32_at(body, 8);
                    if (i < shared_strings_.size()) {
                        cell.kind = CellKind::Text;
                        cell.text = shared_strings_[i];
                    }
                    break;
                }
                default: break;
            }
            QM_TRY(builder.add(row, column, cell));
        }
        return builder.finish();
    }

private:
    void set_number(Cell& cell, double value, std::uint32_t style) const {
        cell.number = value;
        // The style alone decides whether a number is a date: 45292 shows as 2024-01-01 with a
        // date style in the 1900 system, and as 45292 without one.
        if (styles_.date_style(style)) {
            cell.kind = CellKind::DateTime;
            cell.date1904 = date1904_;
            // A serial outside the calendar is shown as the number it is.
            cell.text = cell_to_text(Cell{.kind = CellKind::Float, .number = value});
        } else {
            cell.kind = CellKind::Float;
        }
    }

    Status load_shared_strings(const std::string& part) {
        // A relationship may name a part the archive lacks; the table then stays empty.
        if (!parts_->has(part)) return {};
        QM_TRY_ASSIGN(data, parts_->read(part));
        RecordReader records(data);
        std::uint32_t type;
        std::string_view body;
        std::uint64_t bytes = 0;
        for (;;) {
            QM_TRY_ASSIGN(more, records.next(type, body));
            if (!more) break;
            if (type != record::SHARED_STRING_ITEM) continue;
            // The text starts after one leading byte.
            std::size_t at = 1;
            auto text = wide_string_at(body, at);
            // Unlike a bad cell, a bad item ends the load: skipping it would shift the index of
            // every later string.
            if (!text) return fail(damaged_sheet("the shared string table is damaged"));
            bytes += text->size();
            // Both limits are tested before the string is stored, and the bytes are those of the
            // decoded text.
            if (shared_strings_.size() >= limits_.shared_strings || bytes > limits_.text_bytes) {
                return fail(workbook_refusal("its shared string table is too large"));
            }
            shared_strings_.push_back(std::move(*text));
        }
        return {};
    }

    Status load_styles(const std::string& part) {
        if (!parts_->has(part)) return {};
        QM_TRY_ASSIGN(data, parts_->read(part));
        RecordReader records(data);
        std::uint32_t type;
        std::string_view body;
        std::unordered_map<std::uint32_t, std::string> codes;
        std::vector<std::uint32_t> xf_formats;
        bool in_cell_formats = false;
        for (;;) {
            QM_TRY_ASSIGN(more, records.next(type, body));
            if (!more) break;
            if (type == record::NUMBER_FORMAT) {
                std::size_t at = 2;
                // The format's number is in the first two bytes and its code follows. A code cut
                // short is passed over, and a repeated number takes the later code.
                if (auto code = wide_string_at(body, at)) codes[u16_at(body, 0)] = std::move(*code);
            } else if (type == record::BEGIN_CELL_FORMATS) {
                in_cell_formats = true;
            } else if (type == record::END_CELL_FORMATS) {
                // Cell format records outside this section must not be counted, because a cell's
                // style index is a position in xf_formats.
                in_cell_formats = false;
            } else if (type == record::CELL_FORMAT && in_cell_formats) {
                xf_formats.push_back(u16_at(body, 2));
            }
        }
        // Styles are worked out after the last record, so number formats may come before or after
        // the cell formats that use them.
        styles_ = date_styles(xf_formats, codes);
        return {};
    }

    // The archive is kept for the workbook's lifetime because sheets are read from it only when
    // asked for.
    std::unique_ptr<ZipParts> parts_;
    WorkbookLimits limits_;
    std::vector<std::string> names_;
    std::vector<std::string> sheet_parts_;
    std::vector<std::string> shared_strings_;
    CellStyles styles_;
    bool date1904_ = false;
};

}  // namespace

Result<std::unique_ptr<Workbook>> open_xlsb(std::unique_ptr<ZipParts> parts, const std::string& workbook_part,
                                            const WorkbookLimits& limits) {
    return load_package_workbook<XlsbWorkbook>(std::move(parts), workbook_part, limits);
}

}  // namespace quillmark::sources
