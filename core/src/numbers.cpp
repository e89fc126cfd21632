#include "quillmark/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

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
// Below 10^27 an amount is at most 10^36 units, one carried unit; from there on (far past any stored
// amount) its whole 10^36 units go to the carried count.
constexpr double CARRIED_FROM = 1e27;
constexpr __int128 E18 = 1'000'000'000'000'000'000;
// The units a sum carries apart as one: 10^27 in money. The units held below it and one more amount
// stay far inside the 128-bit range.
constexpr __int128 CARRY_UNITS = E18 * E18;
constexpr std::size_t CARRY_DIGITS = 36;
constexpr std::uint32_t LIMB_BASE = 1'000'000'000;
constexpr std::size_t LIMB_DIGITS = 9;
// Whole numbers up to this are doubles as they stand.
constexpr unsigned __int128 EXACT_DOUBLE_WHOLE = static_cast<unsigned __int128>(1) << 53;

unsigned __int128 magnitude_of(__int128 value) {
    return value < 0 ? -static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
}

// The decimal digits of a magnitude, padded with zeros in front to `width`.
void append_digits(std::string& out, unsigned __int128 magnitude, std::size_t width = 0) {
    char digits[48];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    for (std::size_t i = count; i < width; ++i) out.push_back('0');
    while (count > 0) out.push_back(digits[--count]);
}

// The double nearest to the decimal `digits` × 10^-`scale`, negated when `negative`: the one the page
// reads from the same text, whatever the size.
double nearest_of_digits(bool negative, std::string digits, int scale) {
    digits += 'e';
    digits += '-';
    digits += std::to_string(scale);
    double value = 0;
    // Digits over 10^-9 or 10^-2 never fall below the smallest double; past the largest they read infinite.
    if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec == std::errc::result_out_of_range)
        value = std::numeric_limits<double>::infinity();
    return negative ? -value : value;
}

// The double nearest to `whole` × 10^-`scale`, for a scale of 2 or 9. A whole number that a double
// holds as it stands is divided once; a larger one is read from its decimal text, as a single division
// would round twice.
double nearest_of(__int128 whole, int scale) {
    const unsigned __int128 magnitude = magnitude_of(whole);
    if (magnitude <= EXACT_DOUBLE_WHOLE) return static_cast<double>(whole) / (scale == 2 ? 100.0 : UNITS_PER_AMOUNT);
    std::string digits;
    append_digits(digits, magnitude);
    return nearest_of_digits(whole < 0, std::move(digits), scale);
}

// A finite magnitude's shortest decimal text as its digits and the power of ten of its last digit in
// units: the units it stands for are digits × 10^shift.
struct DecimalUnits {
    std::string digits;
    int shift = 0;
};

DecimalUnits decimal_units_of(double magnitude) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
    const char* exponent_at = std::find(buffer, end, 'e');
    int exponent = 0;
    std::from_chars(exponent_at + 1 + (exponent_at[1] == '+'), end, exponent);
    DecimalUnits text;
    for (const char* c = buffer; c < exponent_at; ++c)
        if (*c != '.') text.digits.push_back(*c);
    // The digits stand for digits × 10^(exponent − (count − 1)); in units, 9 places further.
    text.shift = 9 + exponent - static_cast<int>(text.digits.size() - 1);
    return text;
}

// A large amount is read from its shortest decimal text, the decimal it stands for, since its binary
// error there can reach a whole unit: 1,000,000,000.005 is 1,000,000,000,005,000,000 units, not a few
// dozen under it, and 10^17 + 16 (whose shortest text is 100000000000000020) is 20 over 10^17, not 16.
// Digits past the ninth decimal round the units half away from zero on the first of them.
__int128 units_of_decimal_text(double magnitude) {
    const auto [digits, shift] = decimal_units_of(magnitude);
    const int kept = shift >= 0 ? static_cast<int>(digits.size()) : static_cast<int>(digits.size()) + shift;
    __int128 units = 0;
    for (int i = 0; i < kept; ++i) units = units * 10 + (digits[static_cast<std::size_t>(i)] - '0');
    for (int i = 0; i < shift; ++i) units *= 10;
    if (kept >= 0 && kept < static_cast<int>(digits.size()) && digits[static_cast<std::size_t>(kept)] >= '5') ++units;
    return units;
}

__int128 units_of(double amount) {
    const double magnitude = std::fabs(amount);
    __int128 units = 0;
    if (magnitude < PRODUCT_EXACT_BELOW) units = static_cast<__int128>(std::round(magnitude * UNITS_PER_AMOUNT));
    else units = units_of_decimal_text(magnitude);
    return amount < 0 ? -units : units;
}

// numerator ÷ denominator (denominator > 0) to the nearest whole number, halves away from zero. The
// remainder is weighed against what the divisor leaves of it, so nothing is doubled past the range.
__int128 divide_half_away(__int128 numerator, __int128 denominator) {
    const unsigned __int128 magnitude = magnitude_of(numerator), divisor = static_cast<unsigned __int128>(denominator);
    const unsigned __int128 rest = magnitude % divisor;
    const auto quotient = static_cast<__int128>(magnitude / divisor + (rest >= divisor - rest ? 1 : 0));
    return numerator < 0 ? -quotient : quotient;
}

// The decimal digits of `digits` ÷ `divisor` (divisor > 0, below 2^120), halves away from zero.
std::string divide_digits_half_away(std::string_view digits, unsigned __int128 divisor) {
    std::string quotient;
    unsigned __int128 rest = 0;
    for (char digit : digits) {
        rest = rest * 10 + static_cast<unsigned>(digit - '0');
        const auto next = static_cast<char>('0' + static_cast<int>(rest / divisor));
        rest %= divisor;
        if (!quotient.empty() || next != '0') quotient.push_back(next);
    }
    if (rest >= divisor - rest) {
        std::size_t at = quotient.size();
        while (at > 0 && quotient[at - 1] == '9') quotient[--at] = '0';
        if (at == 0) quotient.insert(quotient.begin(), '1');
        else ++quotient[at - 1];
    }
    return quotient.empty() ? "0" : quotient;
}

using Limbs = std::vector<std::uint32_t>;

int compare_magnitudes(const Limbs& a, const Limbs& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

void add_magnitude(Limbs& to, const Limbs& other) {
    if (to.size() < other.size()) to.resize(other.size(), 0);
    std::uint32_t carry = 0;
    for (std::size_t i = 0; i < to.size() && (carry != 0 || i < other.size()); ++i) {
        const std::uint32_t sum = to[i] + (i < other.size() ? other[i] : 0) + carry;
        carry = sum >= LIMB_BASE ? 1 : 0;
        to[i] = sum - carry * LIMB_BASE;
    }
    if (carry != 0) to.push_back(carry);
}

// `from` less `other`, where `other` is not the larger.
void subtract_magnitude(Limbs& from, const Limbs& other) {
    std::uint32_t borrow = 0;
    for (std::size_t i = 0; i < from.size() && (borrow != 0 || i < other.size()); ++i) {
        const std::uint32_t taken = (i < other.size() ? other[i] : 0) + borrow;
        borrow = from[i] < taken ? 1 : 0;
        from[i] = from[i] + borrow * LIMB_BASE - taken;
    }
    while (!from.empty() && from.back() == 0) from.pop_back();
}

// The limbs of a whole number written in decimal digits.
Limbs limbs_of_digits(std::string_view digits) {
    Limbs limbs;
    for (std::size_t end = digits.size(); end > 0;) {
        const std::size_t begin = end > LIMB_DIGITS ? end - LIMB_DIGITS : 0;
        std::uint32_t limb = 0;
        for (std::size_t i = begin; i < end; ++i) limb = limb * 10 + static_cast<std::uint32_t>(digits[i] - '0');
        limbs.push_back(limb);
        end = begin;
    }
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
    return limbs;
}

void append_limbs(std::string& out, const Limbs& limbs) {
    for (std::size_t i = limbs.size(); i-- > 0;) append_digits(out, limbs[i], i + 1 == limbs.size() ? 0 : LIMB_DIGITS);
}

}  // namespace

MoneySum MoneySum::from_negative_zero() {
    MoneySum sum;
    sum.negative_zero_ = true;
    return sum;
}

void MoneySum::Count::add(const Count& other) {
    if (other.limbs.empty()) return;
    if (negative == other.negative || limbs.empty()) {
        negative = other.negative;
        add_magnitude(limbs, other.limbs);
    } else if (compare_magnitudes(limbs, other.limbs) >= 0) {
        subtract_magnitude(limbs, other.limbs);
    } else {
        Limbs larger = other.limbs;
        subtract_magnitude(larger, limbs);
        limbs = std::move(larger);
        negative = other.negative;
    }
    if (limbs.empty()) negative = false;
}

MoneySum::Count MoneySum::Count::negated() const { return Count{limbs, !limbs.empty() && !negative}; }

void MoneySum::settle() {
    const auto carry = [&](bool negative) {
        carried_.add(Count{{1}, negative});
        units_ += negative ? CARRY_UNITS : -CARRY_UNITS;
    };
    if (units_ >= CARRY_UNITS) carry(false);
    else if (units_ <= -CARRY_UNITS) carry(true);
    if (carried_.is_zero()) return;
    if (!carried_.negative && units_ < 0) carry(true);
    else if (carried_.negative && units_ > 0) carry(false);
}

// An amount from 10^27 on is read from its shortest text, as every amount past 2^21 is: its whole
// 10^36 units go to the carried count and the units below them are added as any amount's.
void MoneySum::add_finite(double amount) {
    const double magnitude = std::fabs(amount);
    if (magnitude < CARRIED_FROM) {
        units_ += units_of(amount);
        return;
    }
    auto [digits, shift] = decimal_units_of(magnitude);
    // From 10^27 on the shift is at least 20: the units are the digits followed by zeros.
    digits.append(static_cast<std::size_t>(shift), '0');
    const std::size_t split = digits.size() - CARRY_DIGITS;
    __int128 below = 0;
    for (std::size_t i = split; i < digits.size(); ++i) below = below * 10 + (digits[i] - '0');
    carried_.add(Count{limbs_of_digits(std::string_view(digits).substr(0, split)), amount < 0});
    units_ += amount < 0 ? -below : below;
}

MoneySum& MoneySum::add(double amount) {
    if (!std::isfinite(amount)) {
        special_ += amount;
        return *this;
    }
    if (!(amount == 0.0 && std::signbit(amount))) negative_zero_ = false;
    add_finite(amount);
    settle();
    return *this;
}

MoneySum& MoneySum::subtract(double amount) { return add(-amount); }

MoneySum& MoneySum::operator+=(const MoneySum& other) {
    special_ += other.special_;
    units_ += other.units_;
    carried_.add(other.carried_);
    settle();
    negative_zero_ = negative_zero_ && other.negative_zero_;
    return *this;
}

MoneySum& MoneySum::operator-=(const MoneySum& other) {
    special_ -= other.special_;
    units_ -= other.units_;
    carried_.add(other.carried_.negated());
    settle();
    negative_zero_ = negative_zero_ && other.is_zero() && !other.negative_zero_;
    return *this;
}

// The exact units past the carried count as decimal digits: the count, then the units below it in
// their 36 places.
std::string MoneySum::unit_digits() const {
    std::string digits;
    if (!carried_.is_zero()) {
        append_limbs(digits, carried_.limbs);
        append_digits(digits, magnitude_of(units_), CARRY_DIGITS);
    } else {
        append_digits(digits, magnitude_of(units_));
    }
    return digits;
}

double MoneySum::value() const {
    const double exact = !carried_.is_zero() ? nearest_of_digits(carried_.negative, unit_digits(), 9) : nearest_of(units_, 9);
    if (special_ != 0.0) return special_ + exact;
    if (carried_.is_zero() && units_ == 0) return negative_zero_ ? -0.0 : 0.0;
    return exact;
}

double MoneySum::cents() const { return mean_cents(1); }

double MoneySum::mean_cents(std::uint64_t count) const {
    if (count == 0) return std::numeric_limits<double>::quiet_NaN();
    if (special_ != 0.0) return value() / static_cast<double>(count);
    const __int128 divisor = UNITS_PER_CENT * static_cast<__int128>(count);
    if (!carried_.is_zero())
        return nearest_of_digits(carried_.negative, divide_digits_half_away(unit_digits(), static_cast<unsigned __int128>(divisor)), 2);
    const __int128 cents = divide_half_away(units_, divisor);
    if (cents != 0) return nearest_of(cents, 2);
    // A sum under half a cent keeps its sign, as the amount it stands for does (-0.004 reads -0.00).
    return units_ < 0 || (units_ == 0 && negative_zero_) ? -0.0 : 0.0;
}

MoneySum MoneySum::rounded_to_cents() const {
    MoneySum rounded = *this;
    if (special_ != 0.0) return rounded;
    // The carried count is whole cents and shares the units' sign, so rounding the units rounds the sum.
    rounded.units_ = divide_half_away(units_, UNITS_PER_CENT) * UNITS_PER_CENT;
    rounded.settle();
    rounded.negative_zero_ = false;
    return rounded;
}

std::int64_t MoneySum::whole_cents() const {
    if (special_ != 0.0) return round_to_int(value() * 100.0);
    if (!carried_.is_zero())
        return carried_.negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    const __int128 cents = divide_half_away(units_, UNITS_PER_CENT);
    if (cents > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
    if (cents < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(cents);
}

bool MoneySum::is_positive() const {
    return special_ != 0.0 ? value() > 0.0 : carried_.is_zero() ? units_ > 0 : !carried_.negative;
}

bool MoneySum::is_negative() const {
    return special_ != 0.0 ? value() < 0.0 : carried_.is_zero() ? units_ < 0 : carried_.negative;
}

double round_money(double amount) {
    // From 10^15 on a double holds no cents (nor any decimal) to round.
    if (!std::isfinite(amount) || std::fabs(amount) >= 1e15) return amount;
    return MoneySum::from_negative_zero().add(amount).cents();
}

bool within_amount_limit(double value) { return std::fabs(value) < AMOUNT_LIMIT; }

}  // namespace quillmark
