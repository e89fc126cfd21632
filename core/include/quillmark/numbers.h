#pragma once
// Rounding of figures: to a whole number (saturating) and to a fixed number of decimals.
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

}  // namespace quillmark
