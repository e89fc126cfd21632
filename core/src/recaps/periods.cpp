#include <fmt/format.h>

#include "quillmark/json.h"
#include "quillmark/periods.h"

namespace quillmark {

Result<PeriodRange> parse_period_key(std::string_view period, std::string_view key) {
    if (period != "daily" && period != "weekly" && period != "monthly")
        return validation_error("Period must be daily, weekly or monthly");
    auto range = period_range(period, key);
    // A day is named one way only, so that one date never has two keys.
    if (range && period == "daily" && format_date(range->first) != key) range.reset();
    if (!range) return validation_error(fmt::format("Invalid {} period: {}", period, shortened_text(key)));
    return PeriodRange{range->first, range->second};
}

}  // namespace quillmark
