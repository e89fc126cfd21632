/*
 * Decimal arithmetic on strings of digits, so that sums, products and rounding carry no binary
 * error. A number is digits_ times ten to the power exponent_, with its sign apart in negative_.
 * It comes in through the shortest text that reads back as the same double, the operators work on
 * the digit strings, and value() returns to a double. Operations that build new digits end in
 * trim(), which gives the form the others rely on: no zeros at either end, and for zero no digits,
 * exponent or sign.
 */
#include "quillmark/decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace quillmark {

namespace {

// The shortest text of a finite value in scientific form: its significant digits and the power of ten
// of the last of them.
struct ShortestDigits {
    std::string digits;
    int exponent = 0;
};

ShortestDigits shortest_digits(double magnitude) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    ShortestDigits out;
    if (ec != std::errc{}) return out;
    const char* exponent_at = std::find(buffer, end, 'e');
    int exponent = 0;
    // from_chars reads a minus sign but refuses a plus, so a plus is stepped over first.
    std::from_chars(exponent_at + 1 + (exponent_at[1] == '+'), end, exponent);
    for (const char* c = buffer; c < exponent_at; ++c)
        if (*c != '.') out.digits.push_back(*c);
    // Moves the exponent from the first digit to the last: 1.25e+02 gives the digits 125 and 2 - 2
    // = 0.
    out.exponent = exponent - static_cast<int>(out.digits.size() - 1);
    return out;
}

int compare_magnitudes(const std::string& a, const std::string& b) {
    // The longer string is the larger number only without leading zeros; trim() removes those, and
    // operator+ pads on the right.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

std::string add_magnitudes(const std::string& a, const std::string& b) {
    std::string sum;
    int carry = 0;
    // Runs on while a carry is left, so 99 + 1 gains its third digit; an empty operand counts as
    // zero.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        int digit = carry;
        if (i < a.size()) digit += a[a.size() - 1 - i] - '0';
        if (i < b.size()) digit += b[b.size() - 1 - i] - '0';
        sum.push_back(static_cast<char>('0' + digit % 10));
        carry = digit / 10;
    }
    std::reverse(sum.begin(), sum.end());
    return sum;
}

// a − b for a magnitude a at least b.
std::string subtract_magnitudes(const std::string& a, const std::string& b) {
    std::string difference;
    int borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        int digit = a[a.size() - 1 - i] - '0' - borrow;
        if (i < b.size()) digit -= b[b.size() - 1 - i] - '0';
        borrow = digit < 0 ? 1 : 0;
        // 100 - 1 gives 9, 9, 0 from the right, so the result is 099; the leading zero is left for
        // trim().
        difference.push_back(static_cast<char>('0' + digit + 10 * borrow));
    }
    std::reverse(difference.begin(), difference.end());
    return difference;
}

}  // namespace

Decimal::Decimal(double value) {
    // NaN and the infinities have no digits to hold and leave the default state, as zero does.
    if (!std::isfinite(value) || value == 0.0) return;
    ShortestDigits shortest = shortest_digits(std::fabs(value));
    digits_ = std::move(shortest.digits);
    exponent_ = shortest.exponent;
    negative_ = value < 0;
    trim();
}

void Decimal::trim() {
    const std::size_t first = digits_.find_first_not_of('0');
    if (first == std::string::npos) {
        digits_.clear();
        exponent_ = 0;
        negative_ = false;
        return;
    }
    digits_.erase(0, first);
    const std::size_t last = digits_.find_last_not_of('0');
    // Zeros cut from the end move into the exponent: 1200 with exponent 0 becomes 12 with exponent
    // 2.
    exponent_ += static_cast<int>(digits_.size() - 1 - last);
    digits_.erase(last + 1);
}

Decimal Decimal::operator-() const {
    Decimal negated = *this;
    if (!negated.is_zero()) negated.negative_ = !negative_;
    return negated;
}

Decimal Decimal::abs() const {
    Decimal magnitude = *this;
    magnitude.negative_ = false;
    return magnitude;
}

Decimal operator+(const Decimal& a, const Decimal& b) {
    if (a.is_zero()) return b;
    if (b.is_zero()) return a;
    // Both operands are brought to the smaller exponent by appending zeros: 1.5 + 0.25 becomes 150
    // + 25 at exponent -2, so 175, or 1.75.
    const int exponent = std::min(a.exponent_, b.exponent_);
    const std::string da = a.digits_ + std::string(static_cast<std::size_t>(a.exponent_ - exponent), '0');
    const std::string db = b.digits_ + std::string(static_cast<std::size_t>(b.exponent_ - exponent), '0');
    Decimal sum;
    sum.exponent_ = exponent;
    if (a.negative_ == b.negative_) {
        sum.digits_ = add_magnitudes(da, db);
        sum.negative_ = a.negative_;
    } else if (compare_magnitudes(da, db) >= 0) {
        sum.digits_ = subtract_magnitudes(da, db);
        sum.negative_ = a.negative_;
    } else {
        sum.digits_ = subtract_magnitudes(db, da);
        sum.negative_ = b.negative_;
    }
    sum.trim();
    return sum;
}

Decimal operator*(const Decimal& a, const Decimal& b) {
    if (a.is_zero() || b.is_zero()) return {};
    // A product has at most as many digits as both factors together, so column 0 ends as a single
    // digit after the carries. For 12 * 34 the columns 0, 3, 10, 8 become 0408.
    std::vector<int> columns(a.digits_.size() + b.digits_.size(), 0);
    for (std::size_t i = a.digits_.size(); i-- > 0;)
        for (std::size_t j = b.digits_.size(); j-- > 0;) columns[i + j + 1] += (a.digits_[i] - '0') * (b.digits_[j] - '0');
    for (std::size_t k = columns.size(); k-- > 1;) {
        columns[k - 1] += columns[k] / 10;
        columns[k] %= 10;
    }
    Decimal product;
    product.digits_.reserve(columns.size());
    for (int digit : columns) product.digits_.push_back(static_cast<char>('0' + digit));
    product.exponent_ = a.exponent_ + b.exponent_;
    product.negative_ = a.negative_ != b.negative_;
    product.trim();
    return product;
}

// Rounds halves away from zero, since the sign plays no part: 1.005 to two places keeps 100, drops
// a 5 and gives 1.01. Negative decimals round left of the point: 1250 at -2 gives 1300.
Decimal Decimal::rounded(int decimals) const {
    if (is_zero() || exponent_ >= -decimals) return *this;
    // The digits below the last place kept; the first of them decides, as everything past it is less
    // than a half of it.
    const std::size_t dropped = static_cast<std::size_t>(-decimals - exponent_);
    Decimal result;
    result.negative_ = negative_;
    result.exponent_ = -decimals;
    // With more places dropped than there are digits, the value is below a tenth of the last place
    // kept. With equally many, kept is 0 and the first digit can still round up, as 0.05 to 0.1.
    if (dropped > digits_.size()) return {};
    const std::size_t kept = digits_.size() - dropped;
    result.digits_ = digits_.substr(0, kept);
    if (digits_[kept] >= '5') result.digits_ = add_magnitudes(result.digits_, "1");
    result.trim();
    return result;
}

double Decimal::value() const {
    if (is_zero()) return 0.0;
    const std::string text = digits_ + "e" + std::to_string(exponent_);
    double magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // from_chars reports too large and too small by the same code and leaves magnitude untouched,
    // so the exponent picks the result.
    if (ec == std::errc::result_out_of_range)
        magnitude = exponent_ > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (magnitude == 0.0) return 0.0;
    return negative_ ? -magnitude : magnitude;
}

double round_decimals(double value, int decimals) {
    if (!std::isfinite(value) || value == 0.0) return value;
    const ShortestDigits shortest = shortest_digits(std::fabs(value));
    // A value that already fits is handed back itself, without a trip through text.
    if (shortest.exponent >= -decimals) return value;
    return Decimal(value).rounded(decimals).value();
}

}  // namespace quillmark
