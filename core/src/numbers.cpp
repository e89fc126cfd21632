#include "quillmark/numbers.h"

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

bool within_amount_limit(double value) { return std::fabs(value) < AMOUNT_LIMIT; }

}  // namespace quillmark
