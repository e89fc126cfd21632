#pragma once
// Broker statement formats: the ten layouts recognised by their header row, each parsing a table
// into trades or fills with the rows it passed over and why.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quillmark/broker_values.h"
#include "quillmark/fill.h"
#include "quillmark/trade.h"

namespace quillmark {

struct StatementRow {
    std::uint64_t number = 0;         // the row's number in the file, as messages name it
    std::vector<std::string> cells;   // may be shorter than the header row
};

// "Row {number}": how messages name a row of the file.
std::string row_label(std::uint64_t number);

struct StatementTable {
    std::vector<std::string> headers;  // as read, not trimmed
    std::vector<StatementRow> rows;
};

struct SkippedRow {
    std::string row;     // "Row {n}"
    std::string reason;  // in the format's words
    bool operator==(const SkippedRow&) const = default;
};

// The time zone a statement's times are written in.
struct StatementZone {
    enum class Kind { None, Fixed, BrokerDefault };
    Kind kind = Kind::None;
    std::string name;  // IANA name or "local"
    bool operator==(const StatementZone&) const = default;
};

// A commission or fees cell of a layout that held something that did not read. Its warning ("Row 4:
// the fees could not be read") is completed by the import preview, which knows whether the rates of
// the account the row goes to price the trade instead.
struct UnreadCost {
    std::uint64_t row = 0;
    std::string account;  // as the row names it; empty when it names none
    std::string symbol;   // as the row writes it
    std::size_t warning = 0;  // its warning's place in the statement's warnings
    bool operator==(const UnreadCost&) const = default;
};

struct ParsedStatement {
    std::optional<double> broker_total;  // the statement's own net P&L total
    // Trades for round-trip formats, fills for execution formats, nothing when the generic mapping reads the file.
    std::variant<std::monostate, std::vector<Trade>, std::vector<Fill>> rows;
    StatementZone zone;
    std::vector<SkippedRow> skipped;
    std::vector<std::string> warnings;
    // Rows whose commission or fees cell held something that did not read: their trades' commission is
    // unknown, for the account's rates to price or the preview to ask for.
    std::vector<UnreadCost> unread_costs;
};

class StatementParser {
public:
    virtual ~StatementParser() = default;
    virtual std::string_view id() const = 0;
    virtual std::string_view name() const = 0;
    virtual bool beta() const { return false; }
    virtual std::vector<std::string_view> notes() const = 0;
    // How well a header row fits this format, 0 to 1.
    virtual float score(const std::vector<std::string>& headers) const = 0;
    virtual ParsedStatement parse(const StatementTable& table) const = 0;
};

struct FormatMatch {
    const StatementParser* parser = nullptr;
    float score = 0;
    bool ambiguous = false;
};

// The ten formats in their fixed order (the order of scoring, tie-breaking and lookup).
std::span<const StatementParser* const> statement_formats();
// The best-scoring format of a header row; ambiguous when a second format scores close behind.
FormatMatch detect_statement_format(const StatementTable& table);
// A format by its id or display name, ASCII case ignored.
const StatementParser* find_statement_format(std::string_view id_or_name);

// The table of CSV text whose first record is the header row; data rows are numbered from 2 by
// their record position, and blank lines are left out.
StatementTable statement_table_from_csv(std::string_view csv_text);

// Gives each position's opening fill the stop and target of the bracket orders placed while it was open.
void attach_bracket_levels(std::vector<Fill>& fills, const std::vector<std::string>& placing_times,
                           const std::vector<BracketOrder>& orders);

// A TopstepX time "%m/%d/%Y %H:%M:%S ±HH:MM" as UTC "%Y-%m-%d %H:%M:%S"; none when it does not read.
std::optional<std::string> topstepx_time_to_utc(std::string_view text);

}  // namespace quillmark
