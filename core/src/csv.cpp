#include "quillmark/csv.h"

namespace quillmark {

std::vector<CsvRecord> read_csv_records(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<CsvRecord> records;
    CsvRecord record;
    std::string field;
    bool quoted = false;        // inside a quoted field
    bool record_open = false;   // something of the current record has been read
    bool field_open = false;    // something of the current field has been read
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto end_field = [&] {
        record.push_back(std::move(field));
        field.clear();
        field_open = false;
    };
    auto end_record = [&] {
        end_field();
        records.push_back(std::move(record));
        record.clear();
        record_open = false;
    };
    while (i < n) {
        char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < n && text[i + 1] == '"') {
                    field.push_back('"');
                    i += 2;
                    continue;
                }
                quoted = false;
                ++i;
                continue;
            }
            field.push_back(c);
            ++i;
            continue;
        }
        switch (c) {
            case '"':
                // Only a quote that opens a field starts a quoted field; one inside a field (an inch
                // mark, say) is text, so it cannot swallow the rows that follow.
                if (field_open) field.push_back(c);
                else quoted = true;
                field_open = record_open = true;
                ++i;
                break;
            case ',':
                end_field();
                record_open = true;
                ++i;
                break;
            case '\r':
            case '\n':
                end_record();
                i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
                break;
            default:
                field.push_back(c);
                field_open = record_open = true;
                ++i;
        }
    }
    if (record_open || quoted || !field.empty()) end_record();
    return records;
}

}  // namespace quillmark
