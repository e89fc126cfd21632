// An import file to its table: size and type checks, PDF refusal, workbooks, HTML and CSV.
#include <cstring>

#include <sodium.h>

#include <fmt/format.h>

#include "quillmark/json.h"
#include "quillmark/sources.h"
#include "quillmark/workbook.h"
#include "sources/common.h"
#include "sources/neighbours.h"
#include "sources/report_tables.h"

namespace quillmark {

namespace {

// Counted from the top of the sheet, blank rows included. A header further down is not found, so
// read_workbook copies no more rows than this for the search.
constexpr std::size_t HEADER_SEARCH_ROWS = 30;
// Caps the text that platform_hint copies and lowercases; a platform named only beyond the first 2
// MiB gives no hint.
constexpr std::size_t PLATFORM_HINT_BYTES = 2'097'152;
// The base64 length of IMPORT_SIZE_LIMIT bytes.
constexpr std::size_t IMPORT_BASE64_LIMIT = 69'905'068;

constexpr const char* TOO_LARGE = "The file is larger than the 50 MB import limit.";
constexpr const char* PDF_ADVICE = "PDF statements can't be imported reliably. Export as CSV or Excel instead.";
constexpr const char* WRONG_TYPE = "This file type can't be imported. Export as CSV, HTML or XLSX.";

struct PlatformWord {
    std::string_view word;
    std::string_view platform;
};
// Tried from top to bottom, so this order decides and not the place in the text: a file naming
// both MT4 and Tradovate hints at metatrader. The words must be lower case because the searched
// text is lowercased.
constexpr PlatformWord PLATFORM_WORDS[] = {
    {"metatrader", "metatrader"}, {"mt5", "metatrader"},     {"mt4", "metatrader"},
    {"tradovate", "tradovate"},   {"ninjatrader", "ninjatrader"}, {"tradingview", "tradingview"},
};

// Cells of nothing but white space count as blank. Works on any row whose cells convert to a
// string view.
template <class Row>
std::size_t non_blank_cells(const Row& row) {
    std::size_t n = 0;
    for (const auto& cell : row) {
        if (!sources::is_blank(cell)) ++n;
    }
    return n;
}

// The table a sheet offers: its grid, the header row (if any) and that row's score.
struct SheetChoice {
    std::size_t sheet_index = 0;
    SheetGrid grid;
    // Empty when no row near the top of the sheet scored as a header.
    std::optional<HeaderRow> header;
};

// A report saved as a workbook keeps the titled sections of its HTML form (MetaTrader's Positions,
// Orders, Deals...): the table its sections pick, or the header's own table in a section whose
// columns are relabelled, is read as the HTML form reads it. Sheets without a title row above the
// header are left to the plain header search.
std::optional<std::string> report_section_csv(const SheetGrid& grid, std::size_t header_index) {
    bool titled = false;
    // A title row has exactly one filled cell, such as "Positions" alone on its line. Only rows
    // above the header are looked at.
    for (std::size_t r = 0; r < header_index && !titled; ++r) titled = non_blank_cells(grid.row(r)) == 1;
    if (!titled) return std::nullopt;
    auto row_at = [&](std::size_t r) {
        const auto cells = grid.row(r);
        return sources::PageRow(cells.begin(), cells.end());
    };
    const auto tables = sources::find_report_tables(grid.row_count(), row_at, true);
    // The pick by section comes first; only without one does the loop fall back to the header's
    // own table. The pointer leads into `tables`, which has to outlive it.
    const sources::ReportTable* chosen = sources::section_report_table(tables);
    for (const auto& t : tables) {
        if (!chosen && t.header_row == header_index && !t.rows.empty() && sources::relabels_section(t.section))
            chosen = &t;
    }
    if (!chosen) return std::nullopt;
    // The sheet is as wide as its widest table; this table ends at its header's last filled cell.
    std::size_t width = 0;
    // Header cells "Time", "", "Profit", "" give a width of 3: the gap in the middle stays so the
    // columns keep their places, and the blank tail goes.
    for (std::size_t i = 0; i < chosen->header.size(); ++i) {
        if (!sources::is_blank(chosen->header[i])) width = i + 1;
    }
    auto header = sources::relabelled_header(*chosen);
    header.resize(width);
    std::string csv;
    append_csv_record(csv, header);
    for (std::size_t r : chosen->rows) {
        auto cells = grid.row(r);
        // Cuts off cells that lie beyond this table and pads short rows, so every record has as
        // many fields as the header.
        cells.resize(width);
        append_csv_record(csv, cells);
    }
    return csv;
}

}  // namespace

// Returns the row that scores highest, the earliest one on a tie: scores 1, 5, 5 give index 1. A
// row scoring 0 is never taken, so a returned score is at least 1.
std::optional<HeaderRow> find_header_row(std::span<const std::vector<std::string>> rows) {
    std::optional<HeaderRow> best;
    for (std::size_t i = 0; i < rows.size() && i < HEADER_SEARCH_ROWS; ++i) {
        if (non_blank_cells(rows[i]) < 3) continue;
        const std::size_t score = mapped_field_count(rows[i]);
        if (score > 0 && (!best || score > best->score)) best = HeaderRow{i, score};
    }
    return best;
}

// Reads each candidate sheet, keeps the one with the best header, then writes it as CSV, either
// through report_section_csv or as everything below the header row.
Result<ReadFileReply> read_workbook(ByteView data, const std::optional<std::string>& requested_sheet) {
    auto opened = open_workbook(data);
    if (!opened) return validation_error(fmt::format("This workbook can't be read: {}", opened.error().message()));
    auto& book = **opened;
    const auto& names = book.sheet_names();
    std::vector<std::size_t> to_read;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!requested_sheet || names[i] == *requested_sheet) to_read.push_back(i);
    }
    if (requested_sheet && to_read.empty()) {
        return validation_error(fmt::format("The workbook has no sheet called \"{}\".", shortened_text(*requested_sheet)));
    }
    // Should several sheets match the requested name, the first is read.
    if (requested_sheet) to_read.resize(1);
    std::optional<SheetChoice> chosen;
    for (std::size_t index : to_read) {
        auto grid = book.read_sheet(index);
        if (!grid) {
            // A refusal ends the read even if an earlier sheet was already chosen; any other error
            // passes over this sheet only.
            if (sources::is_refusal(grid.error())) {
                return validation_error(fmt::format("This workbook can't be read: {}", grid.error().message()));
            }
            continue;
        }
        // Copied from row 0, so the index find_header_row returns is also the row's index in the
        // grid.
        std::vector<std::vector<std::string>> top;
        for (std::size_t r = 0; r < grid->row_count() && r < HEADER_SEARCH_ROWS; ++r) {
            const auto cells = grid->row(r);
            top.emplace_back(cells.begin(), cells.end());
        }
        auto header = find_header_row(top);
        // The first readable sheet is kept even without a header, so that the message below can
        // name it. Later sheets must score strictly higher, so a tie stays with the earlier sheet.
        if (!chosen || (header && header->score > (chosen->header ? chosen->header->score : 0))) {
            chosen = SheetChoice{index, std::move(*grid), header};
        }
    }
    // Reached when there was no sheet to read or all of them were passed over as damaged.
    if (!chosen) return validation_error("This workbook has no sheets with data.");
    if (!chosen->header) {
        return validation_error(fmt::format("No table of trades was found on the sheet \"{}\". Choose another sheet.",
                                            shortened_text(names[chosen->sheet_index])));
    }
    ReadFileReply reply;
    reply.kind = "excel";
    if (auto report = report_section_csv(chosen->grid, chosen->header->index)) {
        reply.csv_text = std::move(*report);
    } else {
        auto header = chosen->grid.row(chosen->header->index);
        for (auto& cell : header) cell = trim_view(cell);
        append_csv_record(reply.csv_text, header);
        for (std::size_t r = chosen->header->index + 1; r < chosen->grid.row_count(); ++r) {
            // Blank rows are dropped, including those whose cells hold only white space.
            if (chosen->grid.row_is_empty(r)) continue;
            const auto row = chosen->grid.row(r);
            if (non_blank_cells(row) > 0) append_csv_record(reply.csv_text, row);
        }
    }
    reply.sheets = names;
    reply.sheet = names[chosen->sheet_index];
    return reply;
}

// The text after the last dot, in lower case: "May.Report.XLSX" gives "xlsx". A name without a dot
// is returned whole, so a file called just "csv" counts as CSV.
std::string import_file_extension(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    return ascii_lower(dot == std::string_view::npos ? file_name : file_name.substr(dot + 1));
}

std::optional<std::string> platform_hint(std::string_view file_name, ByteView data) {
    // Only ASCII words are looked for, so the bytes need no decoding first: replacing invalid
    // UTF-8 never touches an ASCII byte.
    const auto head = data.first(std::min(data.size(), PLATFORM_HINT_BYTES));
    std::string haystack(file_name);
    // The space keeps the end of the name and the start of the content from forming a platform
    // word together.
    haystack += ' ';
    haystack.append(reinterpret_cast<const char*>(head.data()), head.size());
    haystack = ascii_lower(haystack);
    for (const auto& [word, platform] : PLATFORM_WORDS) {
        if (haystack.find(word) != std::string::npos) return std::string(platform);
    }
    return std::nullopt;
}

Result<ReadFileReply> read_import_file(std::string_view file_name, ByteView data,
                                       const std::optional<std::string>& requested_sheet) {
    if (data.size() > IMPORT_SIZE_LIMIT) return validation_error(TOO_LARGE);
    const std::string extension = import_file_extension(file_name);
    // Checked before the other types, so a PDF renamed to .csv is still refused. The size test
    // keeps memcmp from reading past a very short file.
    if (extension == "pdf" || (data.size() >= 4 && std::memcmp(data.data(), "%PDF", 4) == 0)) {
        // The refusal travels in a successful reply, not as an error, so it can carry the platform
        // hint along with the advice.
        ReadFileReply reply;
        reply.refused = ReadFileRefusal{PDF_ADVICE, platform_hint(file_name, data)};
        return reply;
    }
    if (extension == "xls" || extension == "xlsx" || extension == "xlsm" || extension == "xlsb" ||
        extension == "ods") {
        return read_workbook(data, requested_sheet);
    }
    if (extension == "htm" || extension == "html") return read_html_statement(decode_statement_text(data));
    if (extension == "csv" || extension == "txt") {
        ReadFileReply reply;
        reply.kind = "csv";
        reply.csv_text = decode_statement_text(data);
        return reply;
    }
    return validation_error(WRONG_TYPE);
}

Result<Json> import_read_file(std::string_view name, std::string_view data_base64,
                              const std::optional<std::string>& sheet) {
    // Turns oversized input away before memory is set aside for decoding. White space around the
    // data counts towards this limit, as trimming comes after.
    if (data_base64.size() > IMPORT_BASE64_LIMIT) return validation_error(TOO_LARGE);
    const std::string_view trimmed = trim_view(data_base64);
    // Three bytes for each full group of four characters, plus three for an incomplete last group;
    // never empty, even for empty input.
    std::vector<std::uint8_t> bytes(trimmed.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // With an end pointer given, libsodium reports success even if it stopped early at a foreign
    // character, so `end` must also be compared with the end of the input. No characters are
    // ignored, so a line break inside the data fails the read.
    if (sodium_base642bin(bytes.data(), bytes.size(), trimmed.data(), trimmed.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != trimmed.data() + trimmed.size()) {
        return validation_error("The file could not be read.");
    }
    // The buffer was sized generously; without this cut the file would end in stray zero bytes.
    bytes.resize(length);
    QM_TRY_ASSIGN(reply, read_import_file(name, bytes, sheet));
    return reply.to_json();
}

}  // namespace quillmark
