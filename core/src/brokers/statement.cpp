/*
 * Finds statement columns by header text, turns CSV records into a numbered table, and packs fills
 * or trades into the result a parser returns. Format parsers look up their columns once, read
 * cells row by row, and collect cost cells that did not read in `UnreadCosts`. Those notes point
 * at warnings by index, so they are handed over only after the result exists. Row numbers set
 * while the table is built flow into labels and warnings.
 */
#include "brokers/statement.h"

#include <fmt/format.h>

#include "quillmark/broker_values.h"
#include "quillmark/columns.h"
#include "quillmark/csv.h"
#include "quillmark/duplicate_keys.h"

namespace quillmark {

std::string row_label(std::uint64_t number) { return fmt::format("Row {}", number); }

namespace statement {

// Header order decides, not the order of `names`: with headers "Qty", "Size" and names {"Size",
// "Qty"} the result is 0.
Column find_column(const Headers& headers, std::initializer_list<std::string_view> names) {
    for (std::size_t i = 0; i < headers.size(); ++i) {
        std::string_view header = trim_view(headers[i]);
        for (auto name : names)
            if (eq_ignore_ascii_case(header, name)) return i;
    }
    return std::nullopt;
}

Column find_column_by_prefix(const Headers& headers, std::string_view prefix, std::size_t min_length) {
    for (std::size_t i = 0; i < headers.size(); ++i) {
        std::string_view header = trim_view(headers[i]);
        if (header.size() >= min_length && starts_with_ignore_ascii_case(header, prefix)) return i;
    }
    return std::nullopt;
}

float fraction(const Headers& headers, std::initializer_list<std::string_view> names) {
    return header_match_fraction(headers, std::vector<std::string_view>(names));
}

std::string not_filled_reason(std::string_view status) {
    return fmt::format("Order not filled ({})", status.empty() ? std::string_view("no status") : status);
}

void UnreadCosts::move_into(ParsedStatement& parsed) {
    // Taken before the insert, because each row's index counts from its own list: with 2 warnings
    // already in `parsed`, index 0 becomes 2.
    const std::size_t first = parsed.warnings.size();
    parsed.warnings.insert(parsed.warnings.end(), std::make_move_iterator(warnings.begin()),
                           std::make_move_iterator(warnings.end()));
    for (UnreadCost& cost : rows) {
        cost.warning += first;
        parsed.unread_costs.push_back(std::move(cost));
    }
    // Emptied so that a second call adds nothing.
    warnings.clear();
    rows.clear();
}

std::optional<double> cost_cell(const StatementRow& row, Column column, std::string_view name, UnreadCosts& unread,
                                std::string_view account, std::string_view symbol) {
    const std::string_view text = cell(row, column);
    auto value = absolute(parse_broker_number(text));
    if (!value && !text.empty()) {
        // The index is the place the warning pushed next will take, so the row must be noted
        // before its warning.
        unread.rows.push_back({row.number, std::string(account), std::string(symbol), unread.warnings.size()});
        unread.warnings.push_back(fmt::format("{}: the {} could not be read", row_label(row.number), name));
    }
    return value;
}

Fill make_fill(FillParts parts, const StatementRow& row) {
    Fill fill;
    fill.id = std::move(parts.id);
    fill.time = std::move(parts.time);
    fill.symbol = std::move(parts.symbol);
    fill.account = std::move(parts.account);
    fill.buy = parts.buy;
    fill.qty = parts.qty;
    fill.price = parts.price;
    fill.fill_qty = parts.qty;
    fill.commission = parts.commission;
    fill.direction = std::move(parts.direction);
    fill.label = row_label(row.number);
    // `row_duplicate_key` is given the fill itself, so the key is made after the fields above are
    // set.
    fill.key = fill.id.empty() ? row_duplicate_key(fill) : fill.id;
    // Copied trades repeat the same execution in every account: without an id, the account keeps them apart.
    if (fill.id.empty() && !fill.account.empty()) fill.key += "|" + fill.account;
    return fill;
}

ParsedStatement fills_result(std::vector<Fill> fills, std::vector<SkippedRow> skipped, StatementZone zone) {
    ParsedStatement result;
    result.rows = std::move(fills);
    result.skipped = std::move(skipped);
    result.zone = std::move(zone);
    return result;
}

ParsedStatement trades_result(std::vector<Trade> trades, std::vector<SkippedRow> skipped, StatementZone zone) {
    ParsedStatement result;
    result.rows = std::move(trades);
    result.skipped = std::move(skipped);
    result.zone = std::move(zone);
    return result;
}

}  // namespace statement

StatementTable statement_table_from_csv(std::string_view csv_text) {
    StatementTable table;
    auto records = read_csv_records(csv_text);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i == 0) {
            table.headers = std::move(records[0]);
            continue;
        }
        auto& cells = records[i];
        // A blank line reads as one empty cell and is dropped, but it still uses up a number.
        if (cells.size() == 1 && cells[0].empty()) continue;
        // The header is Row 1, so the first record after it is Row 2; with a blank record between
        // them it would be Row 3.
        table.rows.push_back(StatementRow{i + 1, std::move(cells)});
    }
    return table;
}

}  // namespace quillmark
