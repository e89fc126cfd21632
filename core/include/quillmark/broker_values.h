#pragma once
// Reading broker cells in their many local styles: numbers, dates and the stop and limit orders of
// order histories.
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

// A stop or limit order from an order history; the bracket step gives its price to a position's entry.
struct BracketOrder {
    std::string symbol;  // as the format cut it
    std::string time;    // placing time as parse_broker_date gives it, at least 16 characters
    double price = 0;    // stop (trigger) price of a stop order, limit price of a limit order
    bool buy = false;
    bool is_stop = false;
    bool operator==(const BracketOrder&) const = default;
};

// The number a statement cell writes, read by the grammar of statement figures: an optional sign
// (any dash or minus sign, before the figure or as its last character) or parentheses, a currency
// sign, code, word or abbreviation (or the lots of a size) before or after, digits grouped by three
// with one grouping mark (comma, full stop, space or apostrophe), or in the Indian way (1,23,456.78),
// or not grouped, one decimal mark, and an optional exponent (1.5E+05 USD, (1.234,56), 12.50-,
// Rs.500). None when the grammar leaves anything over (a second sign, a mark that groups nothing, a
// fraction or superscript, a lone exponent letter, a word that is no currency, such as "million" or
// "minus"), when the cell holds no figure, or when the number lies past the amount limit (ten
// trillion either way), which no price, quantity or P&L of a real trade reaches.
std::optional<double> parse_broker_number(std::string_view cell);
// The cell holds a figure of any script (a digit, a fraction, a Roman numeral): one that then reads
// as no number is a figure that could not be read, not a blank or a word such as N/A.
bool holds_digit(std::string_view cell);
// True when `digits` split at `separator` is a thousands grouping: 1 to 3 characters, then groups of 3.
bool is_thousands_grouping(std::string_view digits, char separator);

// "%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M" (when the cell has one colon) or "%Y-%m-%d"; the trimmed
// cell unchanged when no known layout reads it. `day_first` decides 05/01/2024.
std::string parse_broker_date(std::string_view cell, bool day_first);

// The stop or limit order of an order row, or none for market orders and unreadable rows.
std::optional<BracketOrder> bracket_order_from_row(std::string_view symbol, bool buy, std::string_view order_type,
                                                   std::string_view limit_price, std::string_view stop_price,
                                                   std::string_view placing_time);

// A "%Y-%m-%d %H:%M:%S" or "%Y-%m-%d %H:%M" text moved by `minutes`, in the same layout; none when the
// text is not one of those layouts.
std::optional<std::string> shift_date_time(std::string_view text, int minutes);

}  // namespace quillmark
