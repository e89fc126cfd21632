// Stand-ins for column_aliases and parse_broker_date until the column and broker value modules
// land; they follow the same rules and are removed when those modules are merged.
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "sources/neighbours.h"

#if QUILLMARK_INTERIM_NEIGHBOURS

namespace quillmark {

namespace {

struct FieldAliases {
    // The key under which column_aliases reports the column.
    const char* field;
    std::vector<const char*> names;
};

// The order carries meaning twice: earlier fields claim columns first, and earlier names win
// within a field. column_aliases also reaches entry and exit by their positions 4 and 5, so moving
// rows here means changing those indexes.
const std::array<FieldAliases, 10>& alias_table() {
    static const std::array<FieldAliases, 10> table{{
        {"date", {"date", "date/time", "datetime", "open time", "time", "close time", "trade date", "filled time",
                  "timestamp", "open date", "close date", "entry time", "exit time"}},
        {"symbol", {"symbol", "ticker", "instrument", "contract", "market", "pair", "currency pair", "asset",
                    "security", "item"}},
        {"side", {"side", "type", "direction", "action", "buy/sell", "trade type", "operation", "position type",
                  "order type", "market pos.", "market position", "b/s"}},
        {"lots", {"lots", "qty", "quantity", "size", "volume", "shares", "units", "amount", "position size",
                  "trade size", "contracts"}},
        {"entry", {"entry", "entry price", "open price", "open", "fill price", "avg price", "trade price",
                   "execution price", "avg fill price"}},
        {"exit", {"exit", "exit price", "close price", "close", "closing price", "avg exit price"}},
        {"fees", {"fees", "commission", "fee", "swap", "charges", "cost", "transaction cost"}},
        {"netPnl", {"net p&l", "net pnl", "pnl", "p&l", "profit", "net profit", "realized p&l", "realized pnl",
                    "gain/loss", "result", "return", "closed p&l", "realized profit"}},
        {"initialStop", {"s/l", "sl", "stop loss", "stop"}},
        {"target", {"t/p", "tp", "take profit", "target"}},
    }};
    return table;
}

// Reduces a header to lower-case ASCII letters and digits, so spelling variants meet: "Net P&L"
// becomes "netpl" and "S/L" becomes "sl". The root locale keeps the result independent of the
// machine's language settings.
std::string header_key_of(std::string_view text) {
    std::string lower;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lower);
    std::string key;
    for (char c : lower) {
        // Bytes of non-ASCII characters are dropped, so a header written wholly in another script
        // gives an empty key, which matches no alias.
        if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) key += c;
    }
    return key;
}

}  // namespace

// Finds a column for each field in three steps: whole-key matches, then aliases contained in
// longer headers, then a pair of plain "price" columns. The earlier steps are stricter, so they
// must run first.
Json column_aliases(const std::vector<std::string>& headers) {
    const auto& table = alias_table();
    std::vector<std::string> keys;
    for (const auto& h : headers) keys.push_back(header_key_of(h));
    std::vector<bool> taken(keys.size(), false);
    std::array<std::optional<std::size_t>, 10> column{};
    std::vector<std::vector<std::string>> alias_keys(table.size());
    for (std::size_t f = 0; f < table.size(); ++f) {
        for (const char* name : table[f].names) alias_keys[f].push_back(header_key_of(name));
    }
    for (std::size_t f = 0; f < table.size() && !column[f]; ++f) {
        // The alias order outranks the column order: with "Close Time" before "Open Time", date
        // still takes "Open Time".
        for (const auto& alias : alias_keys[f]) {
            for (std::size_t c = 0; c < keys.size(); ++c) {
                if (!taken[c] && keys[c] == alias) {
                    column[f] = c;
                    taken[c] = true;
                    break;
                }
            }
            if (column[f]) break;
        }
    }
    // Marks headers that equal an alias of any field, claimed or not. The containment step leaves
    // them alone, so a second "Time" column isn't handed to another field.
    std::vector<bool> exact(keys.size(), false);
    for (std::size_t c = 0; c < keys.size(); ++c) {
        for (const auto& list : alias_keys) {
            for (const auto& alias : list) exact[c] = exact[c] || keys[c] == alias;
        }
    }
    for (std::size_t f = 0; f < table.size(); ++f) {
        if (column[f]) continue;
        for (const auto& alias : alias_keys[f]) {
            // Short keys turn up inside unrelated words, as "sl" does in "slippage", so they count
            // only as whole matches. Longer ones may be contained: "Realized P&L (USD)" becomes
            // "realizedplusd", which holds "realizedpl" and goes to netPnl.
            if (alias.size() <= 3) continue;
            for (std::size_t c = 0; c < keys.size(); ++c) {
                if (!taken[c] && !exact[c] && keys[c].find(alias) != std::string::npos) {
                    column[f] = c;
                    taken[c] = true;
                    break;
                }
            }
            if (column[f]) break;
        }
    }
    // Reports that head both prices just "Price" list entry before exit. This applies only if
    // neither was found; one price column alone is left unassigned.
    if (!column[4] && !column[5]) {
        std::vector<std::size_t> prices;
        for (std::size_t c = 0; c < keys.size(); ++c) {
            if (keys[c] == "price") prices.push_back(c);
        }
        if (prices.size() >= 2) {
            column[4] = prices[0];
            column[5] = prices[1];
        }
    }
    Json out = Json::object();
    for (std::size_t f = 0; f < table.size(); ++f) {
        // Every field is present in the result, as a zero-based column index or null.
        out[table[f].field] = column[f] ? Json(*column[f]) : Json(nullptr);
    }
    return out;
}

namespace {

struct DateParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Reads `text` against a strftime-like pattern (%Y %m %d %H %I %M %S %p); the whole text must match.
std::optional<DateParts> match_pattern(std::string_view text, std::string_view pattern) {
    DateParts p;
    // Stays -1 unless the pattern has %I, which tells a 12-hour time from a 24-hour one.
    int hour12 = -1;
    bool pm = false, has_ampm = false;
    std::size_t i = 0;
    // Takes at most `max` digits and fails below `min`, so "5" and "05" both pass as a day while a
    // year needs exactly four.
    auto digits = [&](std::size_t min, std::size_t max, int& value) {
        std::size_t n = 0;
        value = 0;
        while (n < max && i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            value = value * 10 + (text[i] - '0');
            ++i;
            ++n;
        }
        return n >= min;
    };
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        if (pattern[k] != '%') {
            if (i >= text.size() || text[i] != pattern[k]) return std::nullopt;
            ++i;
            continue;
        }
        const char spec = pattern[++k];
        int v = 0;
        switch (spec) {
            case 'Y': if (!digits(4, 4, p.year)) return std::nullopt; break;
            case 'm': if (!digits(1, 2, p.month)) return std::nullopt; break;
            case 'd': if (!digits(1, 2, p.day)) return std::nullopt; break;
            case 'H': if (!digits(1, 2, p.hour) || p.hour > 23) return std::nullopt; break;
            case 'I': if (!digits(1, 2, v) || v < 1 || v > 12) return std::nullopt; hour12 = v; break;
            case 'M': if (!digits(1, 2, p.minute) || p.minute > 59) return std::nullopt; break;
            // 60 is let through, as a leap second is written that way.
            case 'S': if (!digits(1, 2, p.second) || p.second > 60) return std::nullopt; break;
            case 'p': {
                if (i + 2 > text.size()) return std::nullopt;
                const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
                const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
                if (b != 'M' || (a != 'A' && a != 'P')) return std::nullopt;
                pm = a == 'P';
                has_ampm = true;
                i += 2;
                break;
            }
            default: return std::nullopt;
        }
    }
    // Leftover text rejects the pattern: "2:07 PM" fails %H:%M here and goes on to match %I:%M %p.
    if (i != text.size()) return std::nullopt;
    if (hour12 >= 0) p.hour = (hour12 % 12) + (has_ampm && pm ? 12 : 0);
    // February has 29 here; the leap year test below rejects that day in other years. The month is
    // range-checked before it indexes the table.
    static constexpr int DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > DAYS[p.month - 1]) return std::nullopt;
    const bool leap = (p.year % 4 == 0 && p.year % 100 != 0) || p.year % 400 == 0;
    if (p.month == 2 && p.day == 29 && !leap) return std::nullopt;
    return p;
}

std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

// Tries date-time patterns, then plain dates, and rewrites the first match as year-month-day.
// `day_first` only sets which slash or dash reading is tried first: "03/04/2024" gives 2024-04-03
// with it and 2024-03-04 without.
std::string parse_broker_date(std::string_view cell, bool day_first) {
    std::size_t b = 0, e = cell.size();
    while (b < e && std::isspace(static_cast<unsigned char>(cell[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(cell[e - 1]))) --e;
    const std::string_view text = cell.substr(b, e - b);
    // These don't depend on `day_first`: a leading year is unambiguous, and dotted dates with the
    // year last are read day first.
    const std::vector<std::string_view> fixed{"%Y.%m.%d %H:%M:%S", "%Y.%m.%d %H:%M", "%Y-%m-%d %H:%M:%S",
                                              "%Y-%m-%dT%H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%dT%H:%M",
                                              "%d.%m.%Y %H:%M:%S", "%d.%m.%Y %H:%M"};
    const std::vector<std::string_view> month_first{"%m/%d/%Y %H:%M:%S", "%m/%d/%Y %H:%M", "%m/%d/%Y %I:%M:%S %p",
                                                    "%m/%d/%Y %I:%M %p", "%m-%d-%Y %H:%M:%S", "%m-%d-%Y %H:%M",
                                                    "%m-%d-%Y %I:%M:%S %p", "%m-%d-%Y %I:%M %p"};
    const std::vector<std::string_view> day_first_group{"%d/%m/%Y %H:%M:%S", "%d/%m/%Y %H:%M",
                                                        "%d/%m/%Y %I:%M:%S %p", "%d/%m/%Y %I:%M %p",
                                                        "%d-%m-%Y %H:%M:%S", "%d-%m-%Y %H:%M",
                                                        "%d-%m-%Y %I:%M:%S %p", "%d-%m-%Y %I:%M %p"};
    std::vector<std::string_view> patterns = fixed;
    const auto& g1 = day_first ? day_first_group : month_first;
    const auto& g2 = day_first ? month_first : day_first_group;
    patterns.insert(patterns.end(), g1.begin(), g1.end());
    // The other order remains as a fallback, so "13/02/2024 10:00" is read as 13 February even
    // when months are expected first.
    patterns.insert(patterns.end(), g2.begin(), g2.end());
    for (auto pattern : patterns) {
        if (auto p = match_pattern(text, pattern)) {
            // One colon means hours and minutes only, so no seconds are made up: "1/5/2024 2:07
            // PM", read month first, gives "2024-01-05 14:07".
            const bool one_colon = std::count(text.begin(), text.end(), ':') == 1;
            std::string out = std::to_string(p->year) + "-" + two(p->month) + "-" + two(p->day) + " " +
                              two(p->hour) + ":" + two(p->minute);
            if (!one_colon) out += ":" + two(p->second);
            return out;
        }
    }
    std::vector<std::string_view> dates{"%Y-%m-%d", "%Y.%m.%d", "%d.%m.%Y"};
    if (day_first) {
        dates.insert(dates.end(), {"%d/%m/%Y", "%d-%m-%Y", "%m/%d/%Y", "%m-%d-%Y"});
    } else {
        dates.insert(dates.end(), {"%m/%d/%Y", "%m-%d-%Y", "%d/%m/%Y", "%d-%m-%Y"});
    }
    for (auto pattern : dates) {
        if (auto p = match_pattern(text, pattern)) {
            return std::to_string(p->year) + "-" + two(p->month) + "-" + two(p->day);
        }
    }
    // Text that fits no pattern, an impossible date such as 2023-02-29 included, comes back
    // trimmed but otherwise unchanged; callers can't take the result for a valid date unchecked.
    return std::string(text);
}

}  // namespace quillmark

#endif  // QUILLMARK_INTERIM_NEIGHBOURS
