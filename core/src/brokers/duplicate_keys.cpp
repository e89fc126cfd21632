/*
 * Builds the text keys by which trades and fills can be compared for duplicates. Both keys join
 * trimmed, upper-cased symbols with numbers in a fixed spelling, so equal values give equal text.
 * Trades use a JSON array with its own number writer, fills a plain line split by bars. Changing
 * any spelling here changes the keys, and they stop matching keys made before.
 */
#include "quillmark/duplicate_keys.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "quillmark/text.h"
#include "quillmark/json_writing.h"

namespace quillmark {
void write_json_number_or_null(std::optional<double> value, std::string& out) {
    if (!value || !std::isfinite(*value)) {
        out += "null";
        return;
    }
    double v = *value;
    char buf[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same double,
    // so the key loses nothing.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    if (sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    std::size_t e_at = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_at))
        if (c != '.') digits.push_back(c);
    int exponent = std::atoi(std::string(sci.substr(e_at + 1)).c_str());
    int length = static_cast<int>(digits.size());
    int k = exponent + 1;                // position of the decimal point after the first digit run
    int e = exponent - (length - 1);     // exponent of the integer mantissa
    // Whole numbers get their zeros back and a ".0": 100 is "1e+02", so digits is "1", k is 3, e
    // is 2 and the text is "100.0". From 1e16 on, k exceeds 16 and the exponent form is used.
    if (e >= 0 && k <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(e), '0');
        out += ".0";
    } else if (k > 0 && k <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(k));
        out.push_back('.');
        out += digits.substr(static_cast<std::size_t>(k));
    } else if (k > -5 && k <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-k), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out += fmt::format("e{}", k - 1);
    }
}

std::string plain_number(double value) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc{}) return fmt::format("{}", value);
    return std::string(buf, end);
}

std::string trade_fingerprint(const Trade& trade) {
    std::string out = "[";
    // The date stands in when there is no entry time, so such a trade still has a time part.
    append_json_quoted(out, trade.entry_time.empty() ? trade.date : trade.entry_time);
    out.push_back(',');
    append_json_quoted(out, ascii_upper(trim_view(trade.symbol)));
    out.push_back(',');
    write_json_number_or_null(trade.entry, out);
    out.push_back(',');
    write_json_number_or_null(trade.exit, out);
    out.push_back(',');
    write_json_number_or_null(trade.qty, out);
    out.push_back(']');
    return out;
}

std::string row_duplicate_key(const Fill& fill) {
    return fmt::format("{}|{}|{}|{}|{}", trim_view(fill.time), ascii_upper(trim_view(fill.symbol)),
                       fill.buy ? "B" : "S", plain_number(fill.qty), plain_number(fill.price));
}

}  // namespace quillmark
