#pragma once
// Statement files become one CSV table whose first record is the header row: text decoding,
// the table text, HTML statements, workbooks, and the import file reader that picks among them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/error.h"
#include "quillmark/json.h"

namespace quillmark {

using ByteView = std::span<const std::uint8_t>;

// The largest import file, in bytes.
inline constexpr std::size_t IMPORT_SIZE_LIMIT = 52'428'800;

// ---- text ----

// Bytes in UTF-8 (BOM or not) or UTF-16 (either order, BOM or not) to valid UTF-8 text; never fails.
std::string decode_statement_text(ByteView bytes);
// The share of zero bytes at positions start, start+2, ... of the first 1,024 bytes (0 when fewer than 8 sampled).
float zero_byte_fraction(ByteView bytes, std::size_t start);
// UTF-16 code units after `skip` bytes to UTF-8; unpaired surrogates become U+FFFD, a final odd byte is ignored.
std::string decode_utf16_bytes(ByteView bytes, std::size_t skip, bool little_endian);
// Header and rows as CSV: comma separated, LF after every record, quoted only where needed.
std::string write_table_csv(const std::vector<std::string>& header,
                            const std::vector<std::vector<std::string>>& rows);
// One CSV record (with its LF) appended to `out`.
void append_csv_record(std::string& out, std::span<const std::string> fields);
void append_csv_record(std::string& out, std::span<const std::string_view> fields);

// ---- the reply ----

struct ReadFileRefusal {
    std::string message;
    std::optional<std::string> platform;
};

// A read file: the table form (kind, csvText, sheets, sheet) or the refusal form.
struct ReadFileReply {
    std::string kind;  // "csv", "html" or "excel"
    std::string csv_text;
    std::vector<std::string> sheets;
    std::optional<std::string> sheet;
    std::optional<ReadFileRefusal> refused;

    Json to_json() const;
};

// ---- HTML statements ----

// The table of trades of an HTML report as CSV text (kind "html").
Result<ReadFileReply> read_html_statement(std::string_view text);

// ---- workbooks ----

// The best sheet's table (or the requested sheet's) of an xls, xlsx, xlsm, xlsb or ods workbook.
Result<ReadFileReply> read_workbook(ByteView data, const std::optional<std::string>& requested_sheet);

struct HeaderRow {
    std::size_t index;
    std::size_t score;
};
// Among the first 30 rows, the one mapping the most generic fields (at least three non-blank cells).
std::optional<HeaderRow> find_header_row(std::span<const std::vector<std::string>> rows);

// ---- import files ----

// The part of the name after its last full stop (the whole name without one), ASCII lower case.
std::string import_file_extension(std::string_view file_name);
// The platform a file seems to come from: "metatrader", "tradovate", "ninjatrader", "tradingview" or none.
std::optional<std::string> platform_hint(std::string_view file_name, ByteView data);
// Any supported statement file to its table form, a PDF to the refusal form, anything else to an error.
Result<ReadFileReply> read_import_file(std::string_view file_name, ByteView data,
                                       const std::optional<std::string>& requested_sheet);
// The import_read_file command: the file as base64 text, decoded and read; the reply as JSON.
Result<Json> import_read_file(std::string_view name, std::string_view data_base64,
                              const std::optional<std::string>& sheet);

}  // namespace quillmark
