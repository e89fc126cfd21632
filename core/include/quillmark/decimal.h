#pragma once
// Exact decimal arithmetic on the figures doubles stand for, and rounding by their decimal value.
#include <string>

namespace quillmark {

// A decimal number held exactly: digits × 10^exponent with a sign. A double is taken as the decimal its
// shortest text writes (0.1 is one tenth, not its binary neighbour), so sums, differences and products
// of prices, quantities and amounts come out as the decimal figure a trader would work out on paper.
class Decimal {
public:
    Decimal() = default;
    // The decimal of a finite value's shortest text; a value that is not finite reads as 0.
    explicit Decimal(double value);

    Decimal operator-() const;
    Decimal abs() const;
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b) { return a + -b; }
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
    Decimal& operator-=(const Decimal& other) { return *this = *this - other; }

    // To at most `decimals` decimals, halves away from zero; a figure with no more decimals keeps itself.
    Decimal rounded(int decimals) const;
    // Money to cents, halves away from zero, rounded once from the exact figure: 1.005 gives 1.01,
    // -0.125 gives -0.13 and 1.0049999999 gives 1.00 (rounding first to fewer decimals would carry it up).
    Decimal cents() const { return rounded(2); }
    // The double nearest to the figure; zero is always +0.
    double value() const;
    bool is_zero() const { return digits_.empty(); }
    bool is_negative() const { return negative_; }

private:
    void trim();

    bool negative_ = false;
    std::string digits_;  // the magnitude's digits, most significant first, no zeros in front; empty for 0
    int exponent_ = 0;
};

// `value` to at most `decimals` decimals by its decimal value, halves away from zero, as the double
// nearest to the result: a value whose shortest text has that many decimals or fewer is returned as it
// is, never a neighbouring double. Values that are not finite pass through.
double round_decimals(double value, int decimals);

// A money figure to cents by the one rule every amount is shown with (Decimal::cents), as the nearest
// double.
inline double money_cents(const Decimal& amount) { return amount.cents().value(); }

}  // namespace quillmark
