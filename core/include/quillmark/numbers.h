#pragma once
// Rounding of figures: to a whole number (saturating) and to a fixed number of decimals; the bound of
// amounts.
#include <cstdint>

namespace quillmark {

// Nearest whole number, halves away from zero, held at the signed 64-bit limits; a value that is
// not a number gives 0. Every double that becomes an integer figure goes through here.
std::int64_t round_to_int(double value);
// Halves away from zero at `decimals` places (×10^n, round, ÷10^n); non-finite values pass through.
double round_to_decimals(double value, int decimals);
// Money to cents as every amount is shown and sent: halves away from zero, judged on the amount's
// decimal value, so a product or sum that lands within binary error of a half cent counts as the half
// (1.015 gives 1.02, -1.005 gives -1.01). Non-finite values pass through. Stored amounts are never
// rounded with it; it serves the texts and the figures of the replies.
double round_money(double amount);

// Money amounts, prices and quantities (balances, rule limits, a trade's prices, quantity, fees and
// P&L) are held below ten trillion either way: far past any real account, and small enough that sums
// of many of them still keep their cents.
inline constexpr double AMOUNT_LIMIT = 1e13;
// True for a finite value strictly between -AMOUNT_LIMIT and AMOUNT_LIMIT.
bool within_amount_limit(double value);

}  // namespace quillmark
