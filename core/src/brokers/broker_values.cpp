#include "quillmark/broker_values.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <unicode/uchar.h>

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

// A number written with an exponent, as spreadsheets write very large and very small figures: digits
// with an optional decimal mark (full stop or comma), then e or E, an optional sign and digits. `body`
// runs from the first digit (or a decimal mark just before it) to the last digit. None when the body
// has any other shape; a value too large for a double is infinite, one too small is zero.
std::optional<double> exponent_number(std::string_view body) {
    std::string text;
    std::size_t i = 0, whole_digits = 0, zeros_after_mark = 0;  // whole digits from the first nonzero one
    bool seen_digit = false, in_fraction = false, fraction_nonzero = false;
    for (; i < body.size(); ++i) {
        const char c = body[i];
        if (is_digit(c)) {
            seen_digit = true;
            if (!in_fraction && (c != '0' || whole_digits > 0)) ++whole_digits;
            if (in_fraction && !fraction_nonzero) {
                if (c == '0') ++zeros_after_mark;
                else fraction_nonzero = true;
            }
            text.push_back(c);
        } else if ((c == '.' || c == ',') && !in_fraction) {
            in_fraction = true;
            text.push_back('.');
        } else {
            break;
        }
    }
    if (!seen_digit || i == body.size() || (body[i] != 'e' && body[i] != 'E')) return std::nullopt;
    std::string_view exponent = body.substr(i + 1);
    const bool exponent_negative = exponent.starts_with('-');
    if (exponent.starts_with('+') || exponent_negative) exponent.remove_prefix(1);
    if (exponent.empty() || !std::all_of(exponent.begin(), exponent.end(), is_digit)) return std::nullopt;
    text.push_back('e');
    if (exponent_negative) text.push_back('-');
    text.append(exponent);

    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::scientific);
    if (end != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        long power = 0;
        for (char c : exponent) power = std::min(power * 10 + (c - '0'), 1'000'000'000L);
        const long lead = whole_digits > 0 ? static_cast<long>(whole_digits) - 1 : -static_cast<long>(zeros_after_mark) - 1;
        return lead + (exponent_negative ? -power : power) < 0 ? 0.0 : HUGE_VAL;
    }
    if (ec != std::errc{}) return std::nullopt;
    return value;
}

bool is_mark(char c) { return c == '.' || c == ','; }

// Minus signs that typeset statements write instead of the ASCII one: the minus sign itself, the
// hyphens and dashes set before a figure, and the small and full-width hyphen-minus.
constexpr std::array<char32_t, 7> TYPESET_MINUS{0x2010, 0x2011, 0x2012, 0x2013, 0x2212, 0xFE63, 0xFF0D};
// Stands for any other character outside ASCII: a currency sign or a letter of another script.
constexpr char OTHER_CHARACTER = '\x01';

// The cell in ASCII as the number reader sees it: typeset minus signs as "-", the full-width plus as
// "+", white space of any kind as a space, a typographic apostrophe as "'", and every other character
// outside ASCII as OTHER_CHARACTER. None when the cell holds a digit of another script (a full-width
// "１"): reading around it would drop a digit.
std::optional<std::string> number_cell_form(std::string_view cell) {
    std::string form;
    form.reserve(cell.size());
    const auto* p = reinterpret_cast<const unsigned char*>(cell.data());
    const auto* const end = p + cell.size();
    while (p < end) {
        if (*p < 0x80) {
            form.push_back(static_cast<char>(*p++));
            continue;
        }
        const std::size_t length = utf8_sequence_length(p, end);
        if (length == 0) {
            form.push_back(OTHER_CHARACTER);
            ++p;
            continue;
        }
        char32_t c = length == 2 ? (p[0] & 0x1Fu) : length == 3 ? (p[0] & 0x0Fu) : (p[0] & 0x07u);
        for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (p[i] & 0x3Fu);
        p += length;
        if (std::find(TYPESET_MINUS.begin(), TYPESET_MINUS.end(), c) != TYPESET_MINUS.end()) form.push_back('-');
        else if (c == 0xFF0B) form.push_back('+');
        else if (u_isUWhiteSpace(static_cast<UChar32>(c))) form.push_back(' ');
        else if (c == 0x2019 || c == 0x02BC) form.push_back('\'');
        else if (u_isdigit(static_cast<UChar32>(c))) return std::nullopt;
        else form.push_back(OTHER_CHARACTER);
    }
    return form;
}

// The text begins with exactly three digits, as a thousands group after a space or apostrophe does.
bool digit_group_follows(std::string_view rest) {
    return rest.size() >= 3 && is_digit(rest[0]) && is_digit(rest[1]) && is_digit(rest[2]) &&
           (rest.size() == 3 || !is_digit(rest[3]));
}

// The text before a figure ends in an e or E that is no part of a longer word, with at most a sign
// after it: "e5", "E-5".
bool lone_exponent_before(std::string_view before) {
    if (!before.empty() && (before.back() == '-' || before.back() == '+')) before.remove_suffix(1);
    if (before.empty() || (before.back() != 'e' && before.back() != 'E')) return false;
    return before.size() == 1 || !is_ascii_letter(before[before.size() - 2]);
}

// The text after a figure begins with an e or E that is no part of a longer word, with at most a sign
// after it: "1e", "1E+". "3E-mini" names a contract and is not one.
bool lone_exponent_after(std::string_view after) {
    if (after.empty() || (after.front() != 'e' && after.front() != 'E')) return false;
    std::size_t next = 1;
    if (next < after.size() && (after[next] == '-' || after[next] == '+')) ++next;
    return next == after.size() || !is_ascii_letter(after[next]);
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
    const auto form = number_cell_form(trim_view(cell));
    if (!form) return std::nullopt;
    const std::string_view text = *form;
    const std::size_t first_digit = text.find_first_of("0123456789");
    if (first_digit == std::string_view::npos) return std::nullopt;
    const std::size_t last_digit = text.find_last_of("0123456789");
    // The figure runs from the first digit (or a decimal mark just before it) to the last digit; what
    // stands before and after it is signs, parentheses, currency signs and codes.
    const std::size_t start = first_digit > 0 && is_mark(text[first_digit - 1]) ? first_digit - 1 : first_digit;
    const std::string_view before = text.substr(0, start), body = text.substr(start, last_digit + 1 - start),
                           after = text.substr(last_digit + 1);

    // Two signs say two things ("--5", "-5-"); an e alone beside the figure is an exponent without
    // its number ("e5", "1e"). Either would be dropped without a word, so neither reads.
    const auto signs = std::count_if(before.begin(), before.end(), [](char c) { return c == '-' || c == '+'; }) +
                       (after.ends_with('-') ? 1 : 0);
    if (signs > 1 || lone_exponent_before(before) || lone_exponent_after(after)) return std::nullopt;
    const bool negative = before.find_first_of("-(") != std::string_view::npos || text.ends_with(')') || text.ends_with('-');

    if (body.find_first_of("eE") != std::string_view::npos) {
        // Only the exact shape of a number written with an exponent reads: "2.5 E-07", "1E5.5" and
        // "1e5e5" hold a letter, a sign or a mark that would be dropped between digits.
        auto written = exponent_number(body);
        if (!written || !within_amount_limit(*written)) return std::nullopt;
        return negative ? -*written : *written;
    }

    // Between digits stand only decimal marks, with a digit on both sides, and thousands separators
    // (marks, or a space or apostrophe before a group of three digits); any other character there
    // would be dropped, so the cell is no number.
    std::string kept;
    kept.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (is_digit(c)) {
            kept.push_back(c);
            continue;
        }
        const bool digit_after = i + 1 < body.size() && is_digit(body[i + 1]);
        const bool digit_before = i > 0 && is_digit(body[i - 1]);
        if (is_mark(c) && digit_after && (digit_before || i == 0)) kept.push_back(c);
        else if ((c == ' ' || c == '\'') && digit_before && digit_group_follows(body.substr(i + 1))) continue;
        else return std::nullopt;
    }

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
        } else if (kept.find(',') != last_comma) {
            // Two decimal commas: the second would be dropped between digits.
            return std::nullopt;
        } else {
            kept[last_comma] = '.';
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

bool holds_digit(std::string_view cell) {
    if (cell.find_first_of("0123456789") != std::string_view::npos) return true;
    return !number_cell_form(cell).has_value();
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
