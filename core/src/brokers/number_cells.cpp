// Numbers from statement cells, read by the grammar of what a statement writes: an optional sign or
// parentheses, a currency before or after the figure, digits grouped by three or in the Indian way
// with one grouping mark (or not grouped at all), one decimal mark and an optional exponent. A cell
// the grammar does not read whole holds no number: no character is ever dropped to make one.
#include "quillmark/broker_values.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <cmath>
#include <vector>

#include <unicode/uchar.h>

#include "quillmark/numbers.h"
#include "quillmark/text.h"

namespace quillmark {
namespace {

enum class Kind { Digit, Dot, Comma, Apostrophe, Space, Invisible, Minus, Plus, Open, Close, Letter, Currency, Other };

struct Symbol {
    char32_t code;
    Kind kind;
};

// Minus signs that are no dash: the minus sign, the commercial minus, the heavy minus, and the
// modifier, superscript and subscript minus. Every dash (hyphens, en and em dashes, the small and
// full-width hyphen-minus ...) is a minus too.
constexpr std::array<char32_t, 6> MINUS_SIGNS{0x2212, 0x2052, 0x2796, 0x02D7, 0x207B, 0x208B};
constexpr std::array<char32_t, 6> PLUS_SIGNS{U'+', 0xFF0B, 0xFE62, 0x207A, 0x208A, 0x2795};
// Marks without width that exports set around a figure: direction marks, the zero-width space and
// the byte order mark. They separate what stands beside the figure; they never stand inside it.
constexpr std::array<char32_t, 14> INVISIBLE_MARKS{0x200B, 0x200E, 0x200F, 0x061C, 0x202A, 0x202B, 0x202C,
                                                   0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069, 0xFEFF};
// Currency codes: ISO 4217 (LAK left out: "lak" is also written for a lakh), with the offshore
// yuan, the retired kuna, pence sterling as LSE prices are quoted, and the coins crypto statements
// write their amounts in.
constexpr std::string_view CURRENCY_CODES[]{
    "aed", "afn", "all", "amd", "ang", "aoa", "ars", "aud", "awg", "azn", "bam", "bbd", "bdt", "bgn", "bhd",
    "bif", "bmd", "bnd", "bob", "bov", "brl", "bsd", "btn", "bwp", "byn", "bzd", "cad", "cdf", "che", "chf",
    "chw", "clf", "clp", "cnh", "cny", "cop", "cou", "crc", "cuc", "cup", "cve", "czk", "djf", "dkk", "dop",
    "dzd", "egp", "ern", "etb", "eur", "fjd", "fkp", "gbp", "gel", "ghs", "gip", "gmd", "gnf", "gtq", "gyd",
    "hkd", "hnl", "hrk", "htg", "huf", "idr", "ils", "inr", "iqd", "irr", "isk", "jmd", "jod", "jpy", "kes",
    "kgs", "khr", "kmf", "kpw", "krw", "kwd", "kyd", "kzt", "lbp", "lkr", "lrd", "lsl", "lyd", "mad", "mdl",
    "mga", "mkd", "mmk", "mnt", "mop", "mru", "mur", "mvr", "mwk", "mxn", "mxv", "myr", "mzn", "nad", "ngn",
    "nio", "nok", "npr", "nzd", "omr", "pab", "pen", "pgk", "php", "pkr", "pln", "pyg", "qar", "ron", "rsd",
    "rub", "rwf", "sar", "sbd", "scr", "sdg", "sek", "sgd", "shp", "sle", "sll", "sos", "srd", "ssp", "stn",
    "svc", "syp", "szl", "thb", "tjs", "tmt", "tnd", "top", "try", "ttd", "twd", "tzs", "uah", "ugx", "usd",
    "usn", "uyi", "uyu", "uyw", "uzs", "ved", "ves", "vnd", "vuv", "wst", "xaf", "xcd", "xcg", "xof", "xpf",
    "yer", "zar", "zmw", "zwg", "zwl", "gbx", "btc", "xbt", "eth", "usdt", "usdc"};
// Currency words and the abbreviations statements write beside a figure, lower case; an abbreviation
// may carry its full stop ("Rs.500", "Fr. 5"). No word here scales or signs a figure.
constexpr std::string_view CURRENCY_WORDS[]{
    // Abbreviations.
    "rs", "re", "rp", "fr", "sfr", "kr", "kn", "ft", "dh", "dhs", "ksh", "tsh", "ush", "sh", "bs", "tk", "rm",
    "sr", "qr", "kd", "bd", "ks", "lei", "zl", "z\u0142", "k\u010d", "\u043b\u0432", "\u0440\u0443\u0431",
    "\u0433\u0440\u043d", "\u0434\u0435\u043d", "\u0434\u0438\u043d", "\u0442\u0433",
    // Words.
    "dollar", "dollars", "d\u00f3lar", "d\u00f3lares", "euro", "euros", "pound", "pounds", "sterling", "yen",
    "yuan", "renminbi", "rmb", "rupee", "rupees", "rupiah", "franc", "francs", "franken", "krona", "kronor",
    "krone", "kroner", "kr\u00f3na", "kr\u00f3nur", "peso", "pesos", "real", "reais", "rand", "ringgit", "baht",
    "won", "dong", "lira", "lire", "zloty", "zlotys", "z\u0142oty", "z\u0142otych", "forint", "koruna", "korun",
    "leu", "lev", "leva", "ruble", "rubles", "rouble", "roubles", "\u0440\u0443\u0431\u043b\u044c",
    "\u0440\u0443\u0431\u043b\u044f", "\u0440\u0443\u0431\u043b\u0435\u0439", "hryvnia", "hryvnias",
    "\u0433\u0440\u0438\u0432\u043d\u044f", "\u0433\u0440\u0438\u0432\u0435\u043d\u044c", "shekel",
    "shekels", "sheqel", "sheqalim", "dirham", "dirhams", "riyal", "riyals", "rial", "rials", "dinar", "dinars",
    "naira", "cedi", "cedis", "shilling", "shillings", "taka", "kwacha", "kuna", "tenge", "lari", "manat",
    "\u5143", "\u5186", "\u5713", "\uc6d0"};
// The unit some exports write beside a size ("0.01 Lots"): the journal counts such sizes in lots, so
// the word neither scales nor signs the figure.
constexpr std::string_view SIZE_WORDS[]{"lot", "lots"};
// Letters written against a currency sign to say which dollar, pound or yen it is ("US$", "NZ$",
// "E£", "CN¥"); a code may stand there too ("$USD"). No letter that scales a figure ("k€", "M$",
// "B$", "T$") is one of them.
constexpr std::string_view SIGN_PREFIXES[]{
    "us", "u", "c", "ca", "can", "a", "au", "aus", "nz", "hk", "s", "sg", "nt", "r", "rd", "mex", "mx", "j",
    "tt", "bz", "ec", "fj", "gy", "l", "ld", "n", "ws", "si", "bds", "cl", "col", "uy", "e", "cn"};

template <std::size_t N>
bool listed(const std::array<char32_t, N>& list, char32_t c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

Kind kind_of(char32_t c) {
    if (c >= U'0' && c <= U'9') return Kind::Digit;
    switch (c) {
        case U'.': return Kind::Dot;
        case U',': return Kind::Comma;
        case U'\'': case 0x2019: case 0x02BC: return Kind::Apostrophe;
        case U'(': case 0xFF08: return Kind::Open;
        case U')': case 0xFF09: return Kind::Close;
        default: break;
    }
    const auto code = static_cast<UChar32>(c);
    if (listed(PLUS_SIGNS, c)) return Kind::Plus;
    if (listed(MINUS_SIGNS, c) || u_charType(code) == U_DASH_PUNCTUATION) return Kind::Minus;
    if (listed(INVISIBLE_MARKS, c)) return Kind::Invisible;
    if (u_isUWhiteSpace(code)) return Kind::Space;
    if (u_isalpha(code)) return Kind::Letter;
    if (u_charType(code) == U_CURRENCY_SYMBOL) return Kind::Currency;
    return Kind::Other;  // digits of other scripts, fractions, superscripts, Roman numerals, "/", "%" ...
}

// The cell's characters with their kinds; a byte that begins no well-formed character is Other.
std::vector<Symbol> symbols_of(std::string_view cell) {
    std::vector<Symbol> symbols;
    symbols.reserve(cell.size());
    const auto* p = reinterpret_cast<const unsigned char*>(cell.data());
    const auto* const end = p + cell.size();
    while (p < end) {
        if (*p < 0x80) {
            const char32_t c = *p++;
            symbols.push_back({c, kind_of(c)});
            continue;
        }
        const std::size_t length = utf8_sequence_length(p, end);
        if (length == 0) {
            symbols.push_back({0xFFFD, Kind::Other});
            ++p;
            continue;
        }
        char32_t c = length == 2 ? (p[0] & 0x1Fu) : length == 3 ? (p[0] & 0x0Fu) : (p[0] & 0x07u);
        for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (p[i] & 0x3Fu);
        p += length;
        symbols.push_back({c, kind_of(c)});
    }
    return symbols;
}

bool is_mark(Kind k) { return k == Kind::Dot || k == Kind::Comma; }
bool is_blank(Kind k) { return k == Kind::Space || k == Kind::Invisible; }

// What stands beside the figure, as read so far.
struct Beside {
    int signs = 0;
    bool minus = false, plus = false;
    bool open = false, close = false;
    bool sign_after = false;  // a sign after the figure: only a closing parenthesis may follow it
    int currencies = 0;
};

bool in_list(std::span<const std::string_view> list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// A currency beside the figure: a currency sign alone or with the letters that name its country
// ("$", "US$", "€"), a currency code ("USD", "eur") or a currency word or abbreviation ("Rs", "kr",
// "zł", "euros"), or the lots of a size. Any other word is none: a lone letter ("5 E" is an exponent
// without its number, "5K" a figure of another size), and a word that scales or signs the figure
// ("million", "lakh", "млн", "minus", "debit", "Soll") would give another number than the one
// written. A word keeps its full stop, also straight before the digits ("Rs.500" is 500); after a
// code, a full stop before digits belongs to neither and refuses the cell ("USD.500").
bool read_currency(const std::vector<Symbol>& s, std::size_t& i) {
    std::size_t letters = 0, signs = 0;
    std::string word;
    for (; i < s.size() && (s[i].kind == Kind::Letter || s[i].kind == Kind::Currency); ++i) {
        if (s[i].kind == Kind::Currency) {
            ++signs;
            continue;
        }
        ++letters;
        append_utf8(word, static_cast<char32_t>(u_tolower(static_cast<UChar32>(s[i].code))));
    }
    if (signs > 1) return false;
    const bool code = in_list(CURRENCY_CODES, word);
    if (signs == 1) return letters == 0 || code || in_list(SIGN_PREFIXES, word);
    const bool known_word = in_list(CURRENCY_WORDS, word) || in_list(SIZE_WORDS, word);
    if (!code && !known_word) return false;
    if (i < s.size() && s[i].kind == Kind::Dot) {
        const bool digit_follows = i + 1 < s.size() && s[i + 1].kind == Kind::Digit;
        if (digit_follows && !known_word) return false;
        ++i;
    }
    return true;
}

// One sign, parenthesis or currency beside the figure; false when the symbol is none of them or
// stands where it may not (a closing parenthesis before the figure, an opening one after it).
bool read_beside(const std::vector<Symbol>& s, std::size_t& i, Beside& b, bool after) {
    switch (s[i].kind) {
        case Kind::Open:
            if (after || b.open) return false;
            b.open = true;
            ++i;
            return true;
        case Kind::Close:
            if (!after || b.close) return false;
            b.close = true;
            ++i;
            return true;
        case Kind::Minus:
        case Kind::Plus:
            ++b.signs;
            (s[i].kind == Kind::Minus ? b.minus : b.plus) = true;
            b.sign_after = after;
            ++i;
            return true;
        case Kind::Letter:
        case Kind::Currency:
            ++b.currencies;
            return read_currency(s, i);
        default:
            return false;
    }
}

bool figure_starts(const std::vector<Symbol>& s, std::size_t i) {
    return s[i].kind == Kind::Digit || (is_mark(s[i].kind) && i + 1 < s.size() && s[i + 1].kind == Kind::Digit);
}

// The Indian grouping ("1,23,45,678"): a first group of one or two digits, groups of two, and a last
// group of three, under one comma or full stop.
bool is_indian_grouping(std::string_view text, char mark) {
    if (mark != ',' && mark != '.') return false;
    std::vector<std::size_t> sizes;
    for (std::size_t start = 0;;) {
        const std::size_t next = text.find(mark, start);
        sizes.push_back((next == std::string_view::npos ? text.size() : next) - start);
        if (next == std::string_view::npos) break;
        start = next + 1;
    }
    if (sizes.size() < 3 || sizes.front() < 1 || sizes.front() > 2 || sizes.back() != 3) return false;
    return std::all_of(sizes.begin() + 1, sizes.end() - 1, [](std::size_t n) { return n == 2; });
}

// Digits grouped with `mark` alone, by three or in the Indian way: a first group that is no lone
// zero or zero-led ("0,500" is a decimal), then its groups. One grouping is never mixed with the
// other ("1,234,56,789").
bool grouped(std::string_view text, char mark) {
    if (text.empty() || text.front() == '0') return false;
    if (!std::all_of(text.begin(), text.end(), [&](char c) { return is_digit(c) || c == mark; })) return false;
    return is_thousands_grouping(text, mark) || is_indian_grouping(text, mark);
}

std::string digits_of(std::string_view text) {
    std::string digits;
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits), is_digit);
    return digits;
}

// The figure without an exponent as plain decimal text ("1234.5"), from its digits and marks
// (space and apostrophe written as ' ' and '\''). The last full stop or comma is the decimal mark
// when it occurs once and the marks before it group the whole part; marks of one kind only group
// when they can (two or more, or one comma before exactly three digits) and are a decimal mark
// otherwise. None for any other arrangement.
std::optional<std::string> plain_figure(std::string_view run) {
    for (std::size_t k = 0; k + 1 < run.size(); ++k)
        if (!is_digit(run[k]) && !is_digit(run[k + 1])) return std::nullopt;
    const std::size_t last_mark = run.find_last_not_of("0123456789");
    if (last_mark == std::string_view::npos) return std::string(run);
    const char last = run[last_mark];
    std::string_view whole = run, fraction;
    bool decimal = false;
    if (last == '.' || last == ',') {
        const auto count = std::count(run.begin(), run.end(), last);
        const bool one_kind = std::all_of(run.begin(), run.end(), [&](char c) { return is_digit(c) || c == last; });
        if (one_kind && (count >= 2 || (last == ',' && grouped(run, ',')))) {
            if (!grouped(run, last)) return std::nullopt;
            return digits_of(run);
        }
        if (count != 1) return std::nullopt;
        decimal = true;
        whole = run.substr(0, last_mark);
        fraction = run.substr(last_mark + 1);
    }
    std::string text;
    if (const std::size_t mark = whole.find_first_not_of("0123456789"); mark != std::string_view::npos) {
        if (!grouped(whole, whole[mark])) return std::nullopt;
        text = digits_of(whole);
    } else {
        text = whole.empty() ? "0" : std::string(whole);
    }
    if (decimal && !fraction.empty()) {
        text.push_back('.');
        text.append(fraction);
    }
    return text;
}

// A figure written with an exponent, as spreadsheets write very large and very small ones: digits
// with at most one decimal mark (full stop or comma), then e or E, an optional sign and digits,
// already checked and given here as ASCII. A value too large for a double is infinite, one too
// small is zero.
std::optional<double> exponent_figure(std::string_view mantissa, bool exponent_negative, std::string_view exponent) {
    std::string text;
    std::size_t whole_digits = 0, zeros_after_mark = 0;  // whole digits from the first nonzero one
    bool in_fraction = false, fraction_nonzero = false;
    for (char c : mantissa) {
        if (!is_digit(c)) {
            in_fraction = true;
            text.push_back('.');
            continue;
        }
        if (!in_fraction && (c != '0' || whole_digits > 0)) ++whole_digits;
        if (in_fraction && !fraction_nonzero) {
            if (c == '0') ++zeros_after_mark;
            else fraction_nonzero = true;
        }
        text.push_back(c);
    }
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

// The figure that starts at `i`, its magnitude; `i` moves past it. None when its digits, marks or
// exponent break the grammar.
std::optional<double> read_figure(const std::vector<Symbol>& s, std::size_t& i) {
    // Digits and marks; a space stands in the figure only between two digits, as a grouping mark.
    std::string run;
    for (; i < s.size(); ++i) {
        const Kind k = s[i].kind;
        if (k == Kind::Digit) run.push_back(static_cast<char>(s[i].code));
        else if (k == Kind::Dot) run.push_back('.');
        else if (k == Kind::Comma) run.push_back(',');
        else if (k == Kind::Apostrophe) run.push_back('\'');
        else if (k == Kind::Space && !run.empty() && is_digit(run.back()) && i + 1 < s.size() &&
                 s[i + 1].kind == Kind::Digit)
            run.push_back(' ');
        else break;
    }
    // An e or E straight after the digits and before a sign or digit begins an exponent, which
    // must then be whole: "1e-" and "1e+" are no number.
    const bool exponent = i + 1 < s.size() && (s[i].code == U'e' || s[i].code == U'E') &&
                          (s[i + 1].kind == Kind::Digit || s[i + 1].kind == Kind::Minus || s[i + 1].kind == Kind::Plus);
    if (!exponent) {
        auto text = plain_figure(run);
        if (!text) return std::nullopt;
        double value = 0;
        auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value, std::chars_format::fixed);
        if (end != text->data() + text->size()) return std::nullopt;
        // Out of range with no whole part is a fraction below the smallest double: it reads as zero.
        if (ec == std::errc::result_out_of_range && text->find_first_not_of('0') == text->find('.')) return 0.0;
        if (ec != std::errc{}) return std::nullopt;
        return value;
    }
    // Before an exponent the digits are not grouped: at most one decimal mark.
    const auto marks = std::count_if(run.begin(), run.end(), [](char c) { return !is_digit(c); });
    if (marks > 1 || run.find_first_of(" '") != std::string::npos || run == "." || run == ",") return std::nullopt;
    ++i;
    bool negative = false;
    if (s[i].kind == Kind::Minus || s[i].kind == Kind::Plus) negative = s[i++].kind == Kind::Minus;
    std::string power;
    for (; i < s.size() && s[i].kind == Kind::Digit; ++i) power.push_back(static_cast<char>(s[i].code));
    if (power.empty()) return std::nullopt;
    return exponent_figure(run, negative, power);
}

void skip_blanks(const std::vector<Symbol>& s, std::size_t& i) {
    while (i < s.size() && is_blank(s[i].kind)) ++i;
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
    const std::vector<Symbol> s = symbols_of(trim_view(cell));
    Beside beside;
    std::size_t i = 0;
    skip_blanks(s, i);
    while (i < s.size() && !figure_starts(s, i)) {
        if (!read_beside(s, i, beside, false)) return std::nullopt;
        skip_blanks(s, i);
    }
    if (i == s.size()) return std::nullopt;
    const auto figure = read_figure(s, i);
    if (!figure) return std::nullopt;
    skip_blanks(s, i);
    while (i < s.size()) {
        if (beside.sign_after && s[i].kind != Kind::Close) return std::nullopt;  // "5-USD"
        if (!read_beside(s, i, beside, true)) return std::nullopt;
        skip_blanks(s, i);
    }
    if (beside.signs > 1 || beside.currencies > 1 || beside.open != beside.close || (beside.plus && beside.open))
        return std::nullopt;
    if (!within_amount_limit(*figure)) return std::nullopt;
    return beside.minus || beside.open ? -*figure : *figure;
}

bool holds_digit(std::string_view cell) {
    if (cell.find_first_of("0123456789") != std::string_view::npos) return true;
    for (const Symbol& symbol : symbols_of(cell)) {
        const auto type = u_charType(static_cast<UChar32>(symbol.code));
        if (type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER) return true;
    }
    return false;
}

}  // namespace quillmark
