#pragma once
// Reading CSV text (RFC 4180): comma-separated fields, double-quoted fields may hold commas, line
// breaks and doubled quotes; records end at CRLF, LF or CR.
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

using CsvRecord = std::vector<std::string>;

// Every record of the text, in order. A leading UTF-8 byte-order mark is dropped; a final line
// break does not make an empty record. Never fails: a quote left open runs to the end of the text;
// a quote inside an unquoted field is kept as text.
std::vector<CsvRecord> read_csv_records(std::string_view text);

}  // namespace quillmark
