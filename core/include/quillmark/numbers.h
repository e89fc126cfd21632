#pragma once
// Rounding of figures: to a whole number (saturating) and to a fixed number of decimals; exact sums of
// money; the bound of amounts.
#include <cstdint>
#include <string>
#include <vector>

namespace quillmark {

// Nearest whole number, halves away from zero, held at the signed 64-bit limits; a value that is
// not a number gives 0. Every double that becomes an integer figure goes through here.
std::int64_t round_to_int(double value);
// Halves away from zero at `decimals` places (×10^n, round, ÷10^n); non-finite values pass through.
double round_to_decimals(double value, int decimals);

// A sum of money amounts that does not depend on binary error or on the order of adding. Each amount
// is taken as whole nano-units (× 10^9, rounded to the nearest unit, read from the amount's shortest
// decimal text) and the units are added as integers, so amounts that cancel leave nothing behind and any
// order of the same amounts gives the same sum. Nano-units keep the 8 decimals of crypto amounts
// (0.12499999 stays under the half cent). A sum is held as an exact count of 10^36 units (10^27 in money),
// of any size, beside the 128-bit units below that, so every finite amount, however large, adds exactly.
// Only terms that are not finite are added apart, as doubles, so they make the sum non-finite as a plain
// double sum would. The page adds money the same way.
class MoneySum {
public:
    MoneySum() = default;
    // The sum of the one amount, so a figure field that was a double takes an amount as it did.
    MoneySum(double amount) { add(amount); }  // NOLINT(google-explicit-constructor)
    // A sum that reads -0 until a term other than -0 is added, as a double sum started from -0 does.
    static MoneySum from_negative_zero();

    MoneySum& add(double amount);
    MoneySum& subtract(double amount);
    MoneySum& operator+=(double amount) { return add(amount); }
    MoneySum& operator-=(double amount) { return subtract(amount); }
    MoneySum& operator+=(const MoneySum& other);
    MoneySum& operator-=(const MoneySum& other);

    // The exact sum as the nearest double, unrounded: 12,345.675 − 12,342.64 + 12.34 gives 15.375.
    double value() const;
    // Reads as its value wherever a double is expected (comparisons, ratios, JSON numbers).
    operator double() const { return value(); }  // NOLINT(google-explicit-constructor)
    // The sum to cents, halves away from zero, rounded once from the exact sum.
    double cents() const;
    // The sum divided by `count`, to cents, halves away from zero, rounded once from the exact quotient;
    // a count of 0 gives NaN.
    double mean_cents(std::uint64_t count) const;
    // The sum rounded to whole cents, halves away from zero, as a sum: exact at any size, so rounded
    // sums add, subtract and compare without a limit. Whole cents have no sign at zero: -0.004 gives 0.
    MoneySum rounded_to_cents() const;
    // The sum in whole cents, halves away from zero, held at the signed 64-bit limits: for comparing
    // with figures of that range (a breakeven band), never for a figure that is shown.
    std::int64_t whole_cents() const;
    bool is_zero() const { return units_ == 0 && carried_.is_zero() && special_ == 0.0; }
    bool is_positive() const;
    bool is_negative() const;

private:
    // A whole count of any size: the base-10^9 limbs of its magnitude, lowest first, none for 0.
    struct Count {
        std::vector<std::uint32_t> limbs;
        bool negative = false;
        bool is_zero() const { return limbs.empty(); }
        void add(const Count& other);
        Count negated() const;
    };

    void add_finite(double amount);
    // Moves whole 10^36 units between the units and the carried count, so that the units stay within
    // ±10^36 and share the count's sign: each exact sum then has one form, and reads one value.
    void settle();
    std::string unit_digits() const;

    __int128 units_ = 0;
    Count carried_;               // whole 10^36 units (10^27 in money)
    double special_ = 0.0;        // the double sum of the terms that are not finite, 0 while there is none
    bool negative_zero_ = false;  // every term so far is -0 (or there is none) and the sum started at -0
};

// Money to cents as every amount is shown and sent: the cents of a MoneySum of the one amount, so an
// amount and any sum that equals it read alike (1.015 gives 1.02, -1.005 gives -1.01, -0.004 gives -0).
// Non-finite values pass through. Stored amounts are never rounded with it; it serves the texts and
// the figures of the replies.
double round_money(double amount);

// Money amounts, prices and quantities (balances, rule limits, a trade's prices, quantity, fees and
// P&L) are held below ten trillion either way: far past any real account, and small enough that sums
// of many of them still keep their cents.
inline constexpr double AMOUNT_LIMIT = 1e13;
// True for a finite value strictly between -AMOUNT_LIMIT and AMOUNT_LIMIT.
bool within_amount_limit(double value);

}  // namespace quillmark
