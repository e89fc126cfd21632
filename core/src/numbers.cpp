#include "quillmark/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace quillmark {

std::int64_t round_to_int(double value) {
    double whole = std::round(value);
    if (std::isnan(whole)) return 0;
    // 2^63 is exactly representable; anything at or beyond it cannot be converted.
    if (whole >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (whole < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(whole);
}

double round_to_decimals(double value, int decimals) {
    double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

namespace {

constexpr double UNITS_PER_AMOUNT = 1e9;
constexpr __int128 UNITS_PER_CENT = 10'000'000;
// Below this the product amount × 10^9 lands within a quarter unit of the amount's decimal value.
constexpr double PRODUCT_EXACT_BELOW = 0x1p21;
// Amounts from 10^27 on (far past any stored amount) are added apart, as doubles; below it an amount
// is at most 10^36 units, and a sum is held at 10^38, inside the 128-bit range, so adding never overflows.
constexpr double EXACT_AMOUNT_LIMIT = 1e27;
constexpr __int128 UNITS_LIMIT = static_cast<__int128>(1'000'000'000'000'000'000) * 1'000'000'000'000'000'000;
constexpr __int128 SUM_UNITS_LIMIT = UNITS_LIMIT * 100;

// A large amount is read from its shortest decimal text, the decimal it stands for, since its binary
// error there can reach a whole unit: 1,000,000,000.005 is 1,000,000,000,005,000,000 units, not a few
// dozen under it.
__int128 units_of_decimal_text(double magnitude) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed);
    if (ec != std::errc{}) return UNITS_LIMIT;
    __int128 units = 0;
    int decimals = -1;  // digits read after the point; -1 before it
    bool round_up = false;
    for (const char* c = buffer; c < end; ++c) {
        if (*c == '.') {
            decimals = 0;
            continue;
        }
        if (decimals >= 9) {
            round_up = decimals == 9 && *c >= '5';
            break;
        }
        units = units * 10 + (*c - '0');
        if (decimals >= 0) ++decimals;
    }
    for (int i = decimals < 0 ? 0 : decimals; i < 9; ++i) units *= 10;
    return units + (round_up ? 1 : 0);
}

__int128 units_of(double amount) {
    const double magnitude = std::fabs(amount);
    __int128 units = 0;
    if (magnitude < PRODUCT_EXACT_BELOW) units = static_cast<__int128>(std::round(magnitude * UNITS_PER_AMOUNT));
    else units = units_of_decimal_text(magnitude);
    return amount < 0 ? -units : units;
}

// numerator ÷ denominator (denominator > 0) to the nearest whole number, halves away from zero.
__int128 divide_half_away(__int128 numerator, __int128 denominator) {
    const __int128 magnitude = numerator < 0 ? -numerator : numerator;
    const __int128 quotient = (2 * magnitude + denominator) / (2 * denominator);
    return numerator < 0 ? -quotient : quotient;
}

}  // namespace

MoneySum MoneySum::from_negative_zero() {
    MoneySum sum;
    sum.negative_zero_ = true;
    return sum;
}

MoneySum& MoneySum::add(double amount) {
    if (!(std::fabs(amount) < EXACT_AMOUNT_LIMIT)) {
        special_ += amount;
        return *this;
    }
    if (!(amount == 0.0 && std::signbit(amount))) negative_zero_ = false;
    units_ = std::clamp(units_ + units_of(amount), -SUM_UNITS_LIMIT, SUM_UNITS_LIMIT);
    return *this;
}

MoneySum& MoneySum::subtract(double amount) { return add(-amount); }

MoneySum& MoneySum::operator+=(const MoneySum& other) {
    special_ += other.special_;
    units_ = std::clamp(units_ + other.units_, -SUM_UNITS_LIMIT, SUM_UNITS_LIMIT);
    negative_zero_ = negative_zero_ && other.negative_zero_;
    return *this;
}

MoneySum& MoneySum::operator-=(const MoneySum& other) {
    special_ -= other.special_;
    units_ = std::clamp(units_ - other.units_, -SUM_UNITS_LIMIT, SUM_UNITS_LIMIT);
    negative_zero_ = negative_zero_ && other.units_ == 0 && other.special_ == 0.0 && !other.negative_zero_;
    return *this;
}

double MoneySum::value() const {
    if (special_ != 0.0) return special_ + static_cast<double>(units_) / UNITS_PER_AMOUNT;
    if (units_ == 0) return negative_zero_ ? -0.0 : 0.0;
    return static_cast<double>(units_) / UNITS_PER_AMOUNT;
}

double MoneySum::cents() const { return mean_cents(1); }

double MoneySum::mean_cents(std::uint64_t count) const {
    if (count == 0) return std::numeric_limits<double>::quiet_NaN();
    if (special_ != 0.0) return value() / static_cast<double>(count);
    const __int128 cents = divide_half_away(units_, UNITS_PER_CENT * count);
    if (cents != 0) return static_cast<double>(cents) / 100.0;
    // A sum under half a cent keeps its sign, as the amount it stands for does (-0.004 reads -0.00).
    return units_ < 0 || (units_ == 0 && negative_zero_) ? -0.0 : 0.0;
}

std::int64_t MoneySum::whole_cents() const {
    if (special_ != 0.0) return round_to_int(value() * 100.0);
    const __int128 cents = divide_half_away(units_, UNITS_PER_CENT);
    if (cents > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
    if (cents < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(cents);
}

bool MoneySum::is_positive() const { return special_ != 0.0 ? value() > 0.0 : units_ > 0; }

bool MoneySum::is_negative() const { return special_ != 0.0 ? value() < 0.0 : units_ < 0; }

double round_money(double amount) {
    // From 10^15 on a double holds no cents (nor any decimal) to round.
    if (!std::isfinite(amount) || std::fabs(amount) >= 1e15) return amount;
    return MoneySum::from_negative_zero().add(amount).cents();
}

bool within_amount_limit(double value) { return std::fabs(value) < AMOUNT_LIMIT; }

}  // namespace quillmark
