// Readers of single cells and columns for rows read through a column mapping.
#include <algorithm>
#include <array>
#include <charconv>

#include "import/preview_steps.h"
#include "quillmark/text.h"

namespace quillmark {
namespace {

constexpr std::array<std::string_view, 5> EXIT_TIME_NAMES{"exit time", "close time", "close date", "exit date",
                                                           "time close"};

// Reads a whole piece as digits. The plus sign is taken off by hand because from_chars does not
// accept one; "+7" gives 7, while "+", "-7" and "7a" give none.
std::optional<unsigned> date_part_number(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (piece.empty() || ec != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<DateOrder> parse_date_order(const Json& value) {
    if (value == "mdy") return DateOrder::MonthFirst;
    if (value == "dmy") return DateOrder::DayFirst;
    return std::nullopt;
}

// The leftmost matching column wins, whatever the order of the names: with "Fees" in column 2 and
// "Fee" in column 5, asking for Fee or Fees gives 2.
std::optional<std::size_t> find_header_by_names(const std::vector<std::string>& headers,
                                                std::initializer_list<std::string_view> names) {
    for (std::size_t i = 0; i < headers.size(); ++i) {
        std::string_view h = trim_view(headers[i]);
        for (auto name : names)
            if (eq_ignore_ascii_case(h, name)) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> find_exit_time_header(const std::vector<std::string>& headers,
                                                 std::optional<std::size_t> date_column) {
    for (std::size_t i = 0; i < headers.size(); ++i) {
        // A "Close Date" column mapped as the trade's date must not serve as its exit time too.
        if (date_column && *date_column == i) continue;
        std::string_view h = trim_view(headers[i]);
        for (auto name : EXIT_TIME_NAMES)
            if (eq_ignore_ascii_case(h, name)) return i;
    }
    return std::nullopt;
}

// Takes a whole number from zero up; text, fractions and negative numbers count as unmapped. The
// upper bound is not tested here, so users of the index compare it with the row's length.
std::optional<std::size_t> mapped_column(const Json& mapping, std::string_view key) {
    if (!mapping.is_object()) return std::nullopt;
    auto it = mapping.find(key);
    if (it == mapping.end()) return std::nullopt;
    if (it->is_number_unsigned()) return it->get<std::size_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return it->get<std::size_t>();
    return std::nullopt;
}

// A short row reads as an empty cell. The view points into the row and lasts as long as the row
// does.
std::string_view mapped_cell(const Json& mapping, const StatementRow& row, std::string_view key) {
    auto column = mapped_column(mapping, key);
    if (!column || *column >= row.cells.size()) return {};
    return row.cells[*column];
}

std::vector<std::size_t> date_sample_columns(const Json& mapping, const std::vector<std::string>& headers) {
    std::vector<std::size_t> columns;
    auto date = mapped_column(mapping, "date");
    if (date) columns.push_back(*date);
    // May repeat the date column, which is harmless: reading a cell twice sets the same marks.
    if (auto entry = find_header_by_names(headers, {"Entry Time"})) columns.push_back(*entry);
    if (auto exit = find_exit_time_header(headers, date)) columns.push_back(*exit);
    return columns;
}

// A part above 12 cannot be a month, so one such date settles the order for the whole file:
// 13/04/2024 means day first, 04/13/2024 month first. If the file shows both or neither, the first
// date that reads either way becomes the question, if there is one.
DateSample detect_date_order(const std::vector<StatementRow>& rows, const std::vector<std::size_t>& columns) {
    bool first_above = false, second_above = false;
    std::optional<std::string> sample;
    for (const auto& row : rows) {
        for (std::size_t column : columns) {
            if (column >= row.cells.size()) continue;
            std::string_view cell = trim_view(row.cells[column]);
            std::string_view date = cell.substr(0, cell.find_first_of("T "));
            const char separator = date.find('/') != std::string_view::npos ? '/' : '-';
            auto a = date.find(separator);
            if (a == std::string_view::npos) continue;
            auto b = date.find(separator, a + 1);
            if (b == std::string_view::npos || date.find(separator, b + 1) != std::string_view::npos) continue;
            std::string_view p1 = date.substr(0, a), p2 = date.substr(a + 1, b - a - 1), p3 = date.substr(b + 1);
            // Dates that begin with the year, such as 2024-04-13, drop out here, as their order is
            // not in doubt.
            if (p1.empty() || p1.size() > 2 || p2.empty() || p2.size() > 2 || p3.size() != 4) continue;
            auto n1 = date_part_number(p1), n2 = date_part_number(p2);
            if (!n1 || !n2) continue;
            if (*n1 > 12) first_above = true;
            if (*n2 > 12) second_above = true;
            // Equal parts, as in 05/05/2024, give the same day in both orders and are no use as a
            // question.
            if (!sample && *n1 <= 12 && *n2 <= 12 && *n1 != *n2) sample = std::string(date);
        }
    }
    DateSample result;
    if (first_above && !second_above) result.decided = DateOrder::DayFirst;
    else if (second_above && !first_above) result.decided = DateOrder::MonthFirst;
    else result.question = std::move(sample);
    return result;
}

// Matches the whole trimmed text; an unknown word gives an empty direction, not an error.
std::string fill_direction_word(std::string_view cell) {
    std::string word = ascii_lower(trim_view(cell));
    if (word == "in" || word == "open" || word == "entry" || word == "opening") return "in";
    if (word == "out" || word == "exit" || word == "close" || word == "closing" || word == "out by") return "out";
    if (word == "in/out" || word == "in out" || word == "inout") return "in/out";
    return "";
}

// The text is compared as it comes, so callers trim it first.
std::optional<std::string> find_tag_id(std::span<const BuiltinTag> tags, std::string_view text) {
    for (const auto& [id, label] : tags)
        if (eq_ignore_ascii_case(text, id) || eq_ignore_ascii_case(text, label)) return std::string(id);
    return std::nullopt;
}

}  // namespace quillmark
