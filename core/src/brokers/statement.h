#pragma once
// What every statement format shares: finding columns by header name, reading trimmed cells, row
// labels, skipped rows and the money rounding of trades.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/decimal.h"
#include "quillmark/numbers.h"
#include "quillmark/text.h"
#include "quillmark/brokers.h"

namespace quillmark::statement {

using Column = std::optional<std::size_t>;
using Headers = std::vector<std::string>;

// The first header that, trimmed, equals one of the names ignoring ASCII case.
Column find_column(const Headers& headers, std::initializer_list<std::string_view> names);
// The first header that, trimmed and ASCII lower-cased, is at least `min_length` long and begins with `prefix`.
Column find_column_by_prefix(const Headers& headers, std::string_view prefix, std::size_t min_length);
inline bool has_header(const Headers& headers, std::string_view name) { return find_column(headers, {name}).has_value(); }
// The header-name fraction over a fixed list of names.
float fraction(const Headers& headers, std::initializer_list<std::string_view> names);

// The trimmed cell of a column; empty when the column is missing or the row too short.
inline std::string_view cell(const StatementRow& row, Column column) {
    if (!column || *column >= row.cells.size()) return {};
    return trim_view(row.cells[*column]);
}

inline SkippedRow skip(const StatementRow& row, std::string_view reason) { return {row_label(row.number), std::string(reason)}; }
// "Order not filled ({status})", or "no status" for an empty status.
std::string not_filled_reason(std::string_view status);

// The value rounded to the given decimals, halves away from zero.
inline double round_to(double value, int decimals) {
    double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// An absolute value when the number reads.
inline std::optional<double> absolute(std::optional<double> value) {
    if (value) return std::fabs(*value);
    return std::nullopt;
}

// The cost cells of a layout that did not read: a warning naming each row, and the rows.
struct UnreadCosts {
    std::vector<std::string> warnings;
    std::vector<UnreadCost> rows;  // their warnings counted from the first of `warnings`
    // Hands both to the parsed statement, after any warnings it holds already.
    void move_into(ParsedStatement& parsed);
};
// The absolute value of a commission or fees cell (`name` says which); none when the cell is empty,
// and none with its row noted when it holds something that does not read, so that the trade's
// commission stays unknown, for the account's rates to price or the preview to ask for, instead of
// counting as no cost. `account` and `symbol` are the row's own.
std::optional<double> cost_cell(const StatementRow& row, Column column, std::string_view name, UnreadCosts& unread,
                                std::string_view account, std::string_view symbol);

// Byte-wise text order, shorter first on a common prefix (std::string_view's own order).
inline const std::string& later_text(const std::string& a, const std::string& b) { return std::string_view(b) > std::string_view(a) ? b : a; }

// One money column of the rows merged into one trade (the partial closes of a position), added exactly:
// each merge gives the sum rounded once to cents, never a sum of sums already rounded.
class MergedAmount {
public:
    explicit MergedAmount(std::optional<double> first) : any_(first.has_value()), sum_(first.value_or(0.0)) {}
    // The sum with the next row's amount, to cents; nothing while no row had one.
    std::optional<double> add(std::optional<double> row) {
        if (!row && !any_) return std::nullopt;
        any_ = true;
        sum_ += Decimal(row.value_or(0.0));
        return money_cents(sum_);
    }

private:
    bool any_;
    Decimal sum_;
};

// The size and the exit of the partial closes merged into one trade: the sizes added exactly and the
// exit averaged by size from the exact sums, both to the ten decimals a quantity or a price is kept
// to, so closes of 0.1 and 0.2 at 1.2 give 0.3 at 1.2. Sizes that add up to nothing leave the exit
// unknown (not a number).
class MergedCloses {
public:
    MergedCloses(double qty, double price) { add(qty, price); }
    void add(double qty, double price) {
        qty_ += Decimal(qty);
        notional_ += Decimal(qty) * Decimal(price);
    }
    double qty() const { return qty_.rounded(10).value(); }
    double exit() const {
        if (qty_.is_zero()) return std::nan("");
        return round_decimals(notional_.value() / qty_.value(), 10);
    }

private:
    Decimal qty_, notional_;
};

// One filled order or execution as a Fill, with its key from the id or row_duplicate_key.
struct FillParts {
    std::string id;
    std::string time;
    std::string symbol;
    bool buy = false;
    double qty = 0;
    double price = 0;
    std::optional<double> commission;
    std::string direction;
    std::string account;  // the file's own account of the execution, empty when it names none
};
Fill make_fill(FillParts parts, const StatementRow& row);

// Fills result with its zone.
ParsedStatement fills_result(std::vector<Fill> fills, std::vector<SkippedRow> skipped, StatementZone zone);
ParsedStatement trades_result(std::vector<Trade> trades, std::vector<SkippedRow> skipped, StatementZone zone);

inline StatementZone fixed_zone(std::string name) { return {StatementZone::Kind::Fixed, std::move(name)}; }
inline StatementZone broker_zone(std::string name) { return {StatementZone::Kind::BrokerDefault, std::move(name)}; }

// The columns of an order report whose filled orders become fills and whose stop and limit orders
// give the stops and targets.
struct OrderColumns {
    Column id, side, symbol, status, qty, price, time, placing_time, commission, type, limit_price, stop_price, account;
};
// What one order report does its own way.
struct OrderQuirks {
    bool side_letters = true;         // "B" and "S" stand for buy and sell, besides the words
    bool side_first = false;          // a row without a side is skipped before its status is read
    bool stop_from_fill_price = false;  // a filled stop order without a trigger price stopped at its fill price
    bool symbol_after_colon = false;  // "EXCHANGE:SYMBOL" cells keep the part after the colon
    std::string_view unreadable_qty = "Filled quantity or price could not be read";
};
// Filled orders as fills, every other row skipped with its reason; bracket levels attached.
ParsedStatement read_filled_orders(const StatementTable& table, const OrderColumns& columns, const OrderQuirks& quirks,
                                   StatementZone zone);

}  // namespace quillmark::statement
