#include "quillmark/broker_values.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "quillmark/numbers.h"
#include "quillmark/text.h"
#include "brokers/date_pattern.h"

namespace quillmark {
namespace {

using dates_in_cells::CivilTime;

constexpr std::array<std::string_view, 8> COMMON_DATE_TIMES{
    "%Y.%m.%d %H:%M:%S", "%Y.%m.%d %H:%M", "%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M:%S",
    "%Y-%m-%d %H:%M",    "%Y-%m-%dT%H:%M", "%d.%m.%Y %H:%M:%S", "%d.%m.%Y %H:%M",
};
constexpr std::array<std::string_view, 8> MONTH_FIRST_DATE_TIMES{
    "%m/%d/%Y %H:%M:%S", "%m/%d/%Y %H:%M", "%m/%d/%Y %I:%M:%S %p", "%m/%d/%Y %I:%M %p",
    "%m-%d-%Y %H:%M:%S", "%m-%d-%Y %H:%M", "%m-%d-%Y %I:%M:%S %p", "%m-%d-%Y %I:%M %p",
};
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

bool is_thousands_grouping(std::string_view digits, char separator) {
    std::size_t first = digits.find(separator);
    if (first == std::string_view::npos || first < 1 || first > 3) return false;
    std::size_t start = first + 1;
    while (true) {
        std::size_t next = digits.find(separator, start);
        std::size_t end = next == std::string_view::npos ? digits.size() : next;
        if (end - start != 3) return false;
        if (next == std::string_view::npos) return true;
        start = next + 1;
    }
}

std::optional<double> parse_broker_number(std::string_view cell) {
    std::string_view text = trim_view(cell);
    auto first_digit = std::find_if(text.begin(), text.end(), is_digit);
    if (first_digit == text.end()) return std::nullopt;
    std::string_view before = text.substr(0, static_cast<std::size_t>(first_digit - text.begin()));
    bool negative = before.find_first_of("-(") != std::string_view::npos || text.ends_with(')') || text.ends_with('-');

    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (is_digit(c) || c == ',' || c == '.') kept.push_back(c);

    std::size_t last_comma = kept.rfind(','), last_dot = kept.rfind('.');
    bool commas = last_comma != std::string::npos, dots = last_dot != std::string::npos;
    auto erase_all = [&](char c) { kept.erase(std::remove(kept.begin(), kept.end(), c), kept.end()); };
    if (commas && dots) {
        if (last_dot > last_comma) {
            erase_all(',');
        } else {
            erase_all('.');
            std::replace(kept.begin(), kept.end(), ',', '.');
        }
    } else if (commas) {
        if (is_thousands_grouping(kept, ',')) {
            erase_all(',');
        } else {
            kept[kept.find(',')] = '.';
            erase_all(',');
        }
    } else if (dots && std::count(kept.begin(), kept.end(), '.') >= 2 && is_thousands_grouping(kept, '.')) {
        erase_all('.');
    }

    double value = 0;
    auto [end, ec] = std::from_chars(kept.data(), kept.data() + kept.size(), value, std::chars_format::fixed);
    if (end != kept.data() + kept.size()) return std::nullopt;
    // Out of range with no whole part is a fraction below the smallest double: it reads as zero.
    bool below_smallest = ec == std::errc::result_out_of_range &&
                          kept.find_first_not_of('0') == kept.find('.');
    if (below_smallest) value = 0;
    else if (ec != std::errc{} || !within_amount_limit(value)) return std::nullopt;
    return negative ? -value : value;
}

std::string parse_broker_date(std::string_view cell, bool day_first) {
    std::string_view text = trim_view(cell);
    const auto& first_group = day_first ? DAY_FIRST_DATE_TIMES : MONTH_FIRST_DATE_TIMES;
    const auto& second_group = day_first ? MONTH_FIRST_DATE_TIMES : DAY_FIRST_DATE_TIMES;
    auto t = first_match(text, COMMON_DATE_TIMES);
    if (!t) t = first_match(text, first_group);
    if (!t) t = first_match(text, second_group);
    if (t) {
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
    if (type.find("stop") != std::string::npos || type.starts_with("stp")) {
        is_stop = true;
        price = parse_broker_number(stop_price);
    } else if (type.find("limit") != std::string::npos || type == "l" || type == "lmt") {
        price = parse_broker_number(limit_price);
    } else {
        return std::nullopt;
    }
    if (!price) return std::nullopt;
    std::string time = parse_broker_date(placing_time, false);
    if (time.size() < 16 || symbol.empty()) return std::nullopt;
    return BracketOrder{std::string(symbol), std::move(time), *price, buy, is_stop};
}

std::optional<std::string> shift_date_time(std::string_view text, int minutes) {
    if (auto t = dates_in_cells::match(text, "%Y-%m-%d %H:%M:%S"); t && text.size() == 19)
        return dates_in_cells::format_seconds(dates_in_cells::shift(*t, minutes));
    if (auto t = dates_in_cells::match(text, "%Y-%m-%d %H:%M"); t && text.size() == 16)
        return dates_in_cells::format_minutes(dates_in_cells::shift(*t, minutes));
    return std::nullopt;
}

}  // namespace quillmark
