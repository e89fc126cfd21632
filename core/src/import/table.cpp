// From the CSV text of an import file to its table: preamble cut, delimiter, records and row numbers.
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "import/preview_steps.h"
#include "quillmark/large_memory.h"
#include "quillmark/text.h"

namespace quillmark {
namespace {

// These are the same four characters that sniff_delimiter chooses among; a non-empty line with
// none of them counts as a title in cut_to_table_block.
bool has_delimiter(std::string_view line) { return line.find_first_of(",;\t|") != std::string_view::npos; }

}  // namespace

// A block starts at a delimited line directly under a title line and runs to the next blank line.
// The block with the most lines is returned, so "Trades\nA,B\n1,2\n\nnotes" gives "A,B\n1,2". Text
// with no such block, like a plain CSV that opens with its header, comes back whole.
std::string_view cut_to_table_block(std::string_view text) {
    struct Block {
        std::size_t begin, end, lines;
    };
    std::optional<Block> best, current;
    bool title = false;
    std::size_t at = 0;
    auto close_block = [&](std::size_t end) {
        if (!current) return;
        current->end = end;
        // The strict comparison keeps the earlier block when two have equally many lines.
        if (!best || current->lines > best->lines) best = current;
        current.reset();
    };
    while (at <= text.size()) {
        std::size_t nl = text.find('\n', at);
        std::size_t line_end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = trim_view(text.substr(at, line_end - at));
        if (line.empty()) {
            close_block(at);
            // A title counts only for the lines directly below it, so a blank line cancels it.
            title = false;
        } else if (current) {
            ++current->lines;
        } else if (!has_delimiter(line)) {
            title = true;
        } else if (title) {
            current = Block{at, 0, 1};
            title = false;
        }
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
    // Text that ends without a newline leaves the loop with its last block still open.
    close_block(text.size());
    if (!best) return text;
    return trim_view(text.substr(best->begin, best->end - best->begin));
}

// Comma wins ties and lines without any delimiter: "a;b;c,d" has two semicolons against one comma
// and gives ';', while "a;b,c" stays with ','.
char sniff_delimiter(std::string_view line) {
    char best = ',';
    auto best_count = std::count(line.begin(), line.end(), ',');
    for (char c : {';', '\t', '|'}) {
        auto n = std::count(line.begin(), line.end(), c);
        if (n > best_count) {
            best = c;
            best_count = n;
        }
    }
    return best;
}

// Record numbers start at 1 with the header. Empty lines take no number, but a row of empty cells
// takes one before it is dropped: in "A,B\n\n,\n1,2" the row "1,2" is record 3.
Result<StatementTable> read_statement_table(std::string_view text, char delimiter) {
    StatementTable table;
    // A row a line at most: the list of rows is sized once, before it is filled.
    table.rows.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    advise_large_buffer(table.rows.data(), table.rows.capacity() * sizeof(StatementRow));
    std::vector<std::string> record;
    std::string field;
    std::uint64_t record_number = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto finish_record = [&] {
        ++record_number;
        if (record_number == 1) {
            table.headers = std::move(record);
        } else if (std::any_of(record.begin(), record.end(), [](const std::string& c) { return !c.empty(); })) {
            table.rows.push_back(StatementRow{record_number, std::move(record)});
        }
        record.clear();
        // The next record most likely has as many cells as the header.
        record.reserve(table.headers.size());
    };
    while (i < n) {
        // A terminator at the start of a record is an empty line: no record.
        if (text[i] == '\n' || text[i] == '\r') {
            ++i;
            continue;
        }
        bool end_of_record = false;
        while (!end_of_record) {
            field.clear();
            // A quote opens a quoted part only at the very start of a cell. Inside it delimiters
            // and line breaks are plain text and a doubled quote is one quote; text after the
            // closing quote is appended to the cell.
            if (i < n && text[i] == '"') {
                ++i;
                while (i < n) {
                    if (text[i] == '"') {
                        if (i + 1 < n && text[i + 1] == '"') {
                            field.push_back('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field.push_back(text[i++]);
                }
            }
            {
                const std::size_t start = i;
                while (i < n && text[i] != delimiter && text[i] != '\n' && text[i] != '\r') ++i;
                field.append(text.data() + start, i - start);
            }
            record.emplace_back(trim_view(field));
            // Going round again after a delimiter, even at the end of the text, gives "a," its
            // second, empty cell.
            if (i < n && text[i] == delimiter) {
                ++i;
                continue;
            }
            end_of_record = true;
            // Taking both characters in turn makes "\r\n", "\r" and "\n" each end one record.
            if (i < n && text[i] == '\r') ++i;
            if (i < n && text[i] == '\n') ++i;
        }
        finish_record();
    }
    return table;
}

}  // namespace quillmark
