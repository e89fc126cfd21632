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

// A number from a cell with thousands separators of either kind, decimal commas, currency signs and
// codes, parentheses, a typeset or trailing minus, or written with an exponent (1.5E+05 USD, USD 1e3);
// none when the cell holds no readable number, or one past the amount limit (ten trillion either way),
// which no price, quantity or P&L of a real trade reaches. A cell that would read only by dropping a
// letter, a second sign or a second mark between its digits ("2.5 E-07", "1e--5", "1,234,5"), a lone
// exponent letter ("e5", "1e") or a digit of another script holds no readable number either.
std::optional<double> parse_broker_number(std::string_view cell);
// The cell holds a digit of any script: one that then reads as no number is a figure that could not
// be read, not a blank or a word such as N/A.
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
