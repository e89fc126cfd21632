#include "quillmark/numbers.h"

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

// A double carries 15 significant decimal digits faithfully; what lies beyond them is binary error.
// Reading the value back at 15 digits gives the decimal it stands for: 101.49999999999999 (1.015 × 100)
// becomes 101.5. Beyond 10^14 those digits no longer reach below the point, and the value stays.
double decimal_value(double value) {
    if (!(std::fabs(value) < 1e14)) return value;
    char buffer[32];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    double decimal = value;
    std::from_chars(buffer, written.ptr, decimal);
    return decimal;
}

}  // namespace

double round_money(double amount) {
    if (!std::isfinite(amount)) return amount;
    // The sign is the amount's own, so a sum that starts from -0 stays -0 as the plain rounding keeps it.
    return std::copysign(std::round(decimal_value(std::fabs(amount) * 100.0)) / 100.0, amount);
}

bool within_amount_limit(double value) { return std::fabs(value) < AMOUNT_LIMIT; }

}  // namespace quillmark
