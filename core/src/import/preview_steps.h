#pragma once
// The stages of building an import preview: the table of the CSV text, the column mapping, the cell
// readers, the rows read through the mapping, and the notes and summary of the reply.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmark/brokers.h"
#include "quillmark/fill.h"
#include "quillmark/fills.h"
#include "quillmark/json.h"
#include "quillmark/journal_tags.h"
#include "quillmark/trade.h"

namespace quillmark {

inline constexpr std::size_t CSV_TEXT_LIMIT = 52'428'800;

// ---- the table ----

// The part of a text that holds its table: the longest block of delimited lines below a title line.
std::string_view cut_to_table_block(std::string_view text);
// ",", ";", TAB or "|": the most frequent in the header line, earlier ones winning ties.
char sniff_delimiter(std::string_view header_line);
// Header cells and numbered rows (header is row 1; blank lines are no records; rows of empty cells
// are dropped but keep their number).
Result<StatementTable> read_statement_table(std::string_view text, char delimiter);

// ---- the column mapping ----

struct ImportField {
    std::string_view key;
    std::string_view label;
    bool required;
};
extern const std::vector<ImportField> TRADE_IMPORT_FIELDS;
extern const std::vector<ImportField> FILL_IMPORT_FIELDS;
Json import_field_list(const std::vector<ImportField>& fields);

// A column mapping holds a handful of columns and choices. The preview refuses a mapping whose text
// passes the first bound; a stored preview whose mapping passes the second (room for what the
// preview adds) is refused when it is read back.
inline constexpr std::size_t MAPPING_TEXT_LIMIT = 32 * 1024;
inline constexpr std::size_t STORED_MAPPING_LIMIT = 64 * 1024;

Json auto_map_headers(const std::vector<std::string>& headers);
// Refuses a mapping that is not an object, passes MAPPING_TEXT_LIMIT, or names a column the table
// does not have.
Status validate_mapping(const Json& mapping, std::size_t header_count);
bool mapping_complete(const Json& mapping, bool fill_mode);
bool looks_like_metatrader(const std::vector<std::string>& headers, std::string_view csv_text);

// ---- cell readers ----

enum class DateOrder { MonthFirst, DayFirst };
std::optional<DateOrder> parse_date_order(const Json& value);
struct DateSample {
    std::optional<DateOrder> decided;
    std::optional<std::string> question;
};
std::vector<std::size_t> date_sample_columns(const Json& mapping, const std::vector<std::string>& headers);
DateSample detect_date_order(const std::vector<StatementRow>& rows, const std::vector<std::size_t>& columns);
std::optional<std::size_t> find_header_by_names(const std::vector<std::string>& headers,
                                                std::initializer_list<std::string_view> names);
std::optional<std::size_t> find_exit_time_header(const std::vector<std::string>& headers,
                                                 std::optional<std::size_t> date_column);
std::optional<std::size_t> mapped_column(const Json& mapping, std::string_view key);
std::string_view mapped_cell(const Json& mapping, const StatementRow& row, std::string_view key);
std::string fill_direction_word(std::string_view cell);
// The id of the built-in tag whose id or label the text is, ASCII case aside.
std::optional<std::string> find_tag_id(std::span<const BuiltinTag> tags, std::string_view text);

// ---- rows through the mapping ----

struct RowLog {
    std::vector<std::string> warnings;
    std::size_t skipped = 0;
    std::string first_text_fault;  // "Row 2: the symbol holds control characters", for a file left with no rows
    std::vector<std::uint64_t> unread_cost_rows;  // rows whose commission or fees cell did not read
    // Those a broker layout read, their warnings' places in `warnings`: the preview completes them.
    std::vector<UnreadCost> layout_costs;
};
// Skips a row for the text it holds (`fault`), noting it as a warning and as the first such fault.
void refuse_row_text(RowLog& log, std::string_view label, std::string_view fault);
// The answer to a file that left no rows: `what` could not be read, and the first row refused for its
// text says why; without one, `otherwise`.
std::string nothing_read(std::string_view what, const RowLog& log, std::string_view otherwise);
// Why a row's symbol or fill id refuses it: control characters, or an id holding characters that could
// not be read (a replaced character could make two different ids one and merge two fills); none when
// both are sound.
std::optional<std::string_view> fill_text_fault(std::string_view symbol, std::string_view fill_id);
Result<std::vector<Fill>> read_mapped_fills(const StatementTable& table, const Json& mapping, bool day_first, RowLog& log);
std::vector<Trade> read_mapped_trades(const StatementTable& table, const Json& mapping, bool day_first,
                                      RowLog& log, std::vector<std::string>& labels);

// ---- notes and summary ----

std::vector<std::string> fill_notes(std::size_t skipped_fills, std::size_t carried_groups,
                                    std::span<const OpenPosition> open_positions);
Json open_position_objects(std::span<const OpenPosition> open_positions);
// Appends the total warning when the trades do not add up to the statement's own total.
bool check_broker_total(std::span<const Trade> trades, double total, std::vector<std::string>& warnings);

}  // namespace quillmark
