/*
 * Turns broker cells into uniform values: date text into one written form per precision, and order
 * rows into BracketOrder. Dates are read by trying pattern tables in a fixed order, where the
 * first match wins. bracket_order_from_row builds on parse_broker_date and uses the length of its
 * result to tell whether a time of day was found.
 */
#include "quillmark/broker_values.h"

#include <algorithm>
#include <array>

#include "quillmark/text.h"
#include "brokers/date_pattern.h"

namespace quillmark {
namespace {

using dates_in_cells::CivilTime;

// These put the year first or use dots with the day first, so they do not depend on the day_first
// setting and are tried before the others.
constexpr std::array<std::string_view, 8> COMMON_DATE_TIMES{
    "%Y.%m.%d %H:%M:%S", "%Y.%m.%d %H:%M", "%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M:%S",
    "%Y-%m-%d %H:%M",    "%Y-%m-%dT%H:%M", "%d.%m.%Y %H:%M:%S", "%d.%m.%Y %H:%M",
};
constexpr std::array<std::string_view, 8> MONTH_FIRST_DATE_TIMES{
    "%m/%d/%Y %H:%M:%S", "%m/%d/%Y %H:%M", "%m/%d/%Y %I:%M:%S %p", "%m/%d/%Y %I:%M %p",
    "%m-%d-%Y %H:%M:%S", "%m-%d-%Y %H:%M", "%m-%d-%Y %I:%M:%S %p", "%m-%d-%Y %I:%M %p",
};
// The same shapes as the month-first table with day and month swapped. A cell such as 03/04/2024
// 10:00 fits both, so the order of trying decides its meaning.
constexpr std::array<std::string_view, 8> DAY_FIRST_DATE_TIMES{
    "%d/%m/%Y %H:%M:%S", "%d/%m/%Y %H:%M", "%d/%m/%Y %I:%M:%S %p", "%d/%m/%Y %I:%M %p",
    "%d-%m-%Y %H:%M:%S", "%d-%m-%Y %H:%M", "%d-%m-%Y %I:%M:%S %p", "%d-%m-%Y %I:%M %p",
};
constexpr std::array<std::string_view, 3> COMMON_DATES{"%Y-%m-%d", "%Y.%m.%d", "%d.%m.%Y"};
constexpr std::array<std::string_view, 2> MONTH_FIRST_DATES{"%m/%d/%Y", "%m-%d-%Y"};
constexpr std::array<std::string_view, 2> DAY_FIRST_DATES{"%d/%m/%Y", "%d-%m-%Y"};

template <std::size_t N>
std::optional<CivilTime> first_match(std::string_view text, const std::array<std::string_view, N>& patterns) {
    for (auto pattern : patterns)
        if (auto t = dates_in_cells::match(text, pattern)) return t;
    return std::nullopt;
}

}  // namespace

// With day_first, 03/04/2024 is 3 April, otherwise 4 March; the other order is only a fallback
// when the preferred one matches nothing. Text that fits no pattern comes back trimmed but
// otherwise unchanged, so callers must check what they got.
std::string parse_broker_date(std::string_view cell, bool day_first) {
    std::string_view text = trim_view(cell);
    const auto& first_group = day_first ? DAY_FIRST_DATE_TIMES : MONTH_FIRST_DATE_TIMES;
    const auto& second_group = day_first ? MONTH_FIRST_DATE_TIMES : DAY_FIRST_DATE_TIMES;
    auto t = first_match(text, COMMON_DATE_TIMES);
    if (!t) t = first_match(text, first_group);
    if (!t) t = first_match(text, second_group);
    if (t) {
        // One colon means the cell had hours and minutes only, as in 10:30, and the result then
        // carries no seconds the broker did not give.
        bool one_colon = std::count(text.begin(), text.end(), ':') == 1;
        return one_colon ? dates_in_cells::format_minutes(*t) : dates_in_cells::format_seconds(*t);
    }
    auto d = first_match(text, COMMON_DATES);
    if (!d) d = first_match(text, day_first ? DAY_FIRST_DATES : MONTH_FIRST_DATES);
    if (!d) d = first_match(text, day_first ? MONTH_FIRST_DATES : DAY_FIRST_DATES);
    if (d) return dates_in_cells::format_date(*d);
    return std::string(text);
}

std::optional<BracketOrder> bracket_order_from_row(std::string_view symbol, bool buy, std::string_view order_type,
                                                   std::string_view limit_price, std::string_view stop_price,
                                                   std::string_view placing_time) {
    std::string type = ascii_lower(order_type);
    std::optional<double> price;
    bool is_stop = false;
    // Stop is tested before limit, so a "Stop Limit" order counts as a stop and takes its price
    // from stop_price.
    if (type.find("stop") != std::string::npos || type.starts_with("stp")) {
        is_stop = true;
        price = parse_broker_number(stop_price);
    } else if (type.find("limit") != std::string::npos || type == "l" || type == "lmt") {
        price = parse_broker_number(limit_price);
    } else {
        return std::nullopt;
    }
    if (!price) return std::nullopt;
    // Slashed placing times are read month first where both orders fit. Results under 16
    // characters, too short for a date with hours and minutes, are refused.
    std::string time = parse_broker_date(placing_time, false);
    if (time.size() < 16 || symbol.empty()) return std::nullopt;
    return BracketOrder{std::string(symbol), std::move(time), *price, buy, is_stop};
}

// Keeps the precision of the input, seconds or minutes. The exact lengths 19 and 16 demand fully
// padded fields and no surrounding space; a bare date gives none.
std::optional<std::string> shift_date_time(std::string_view text, int minutes) {
    if (auto t = dates_in_cells::match(text, "%Y-%m-%d %H:%M:%S"); t && text.size() == 19)
        return dates_in_cells::format_seconds(dates_in_cells::shift(*t, minutes));
    if (auto t = dates_in_cells::match(text, "%Y-%m-%d %H:%M"); t && text.size() == 16)
        return dates_in_cells::format_minutes(dates_in_cells::shift(*t, minutes));
    return std::nullopt;
}

}  // namespace quillmark
