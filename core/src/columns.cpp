/*
 * Matches the headers of an imported table to trade fields through one table of known names.
 * Headers and aliases both pass through `header_key`, so they are compared without case, spaces or
 * punctuation. `column_aliases` then runs three passes over shared `assigned_to` and `taken`
 * lists: exact names, partial names, and last a pair of bare price columns. The order of the
 * table's rows and of the names within a row decides who wins a contested column.
 * `header_match_fraction` stands apart and compares trimmed headers with their punctuation kept.
 */
#include "quillmark/columns.h"

#include <algorithm>

#include "quillmark/text.h"
#include "quillmark/text.h"

namespace quillmark {

// Row order is part of the contract: earlier fields choose their columns first, and
// `column_aliases` addresses entry and exit by their row numbers. Within a row, earlier names are
// preferred. A new field inserted before exit therefore needs those numbers changed too.
const std::vector<ColumnAlias>& column_alias_table() {
    static const std::vector<ColumnAlias> table{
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
    };
    return table;
}

Json column_aliases_json() {
    Json patterns = Json::object();
    for (const auto& alias : column_alias_table()) {
        Json names = Json::array();
        for (auto name : alias.names) names.push_back(std::string(name));
        patterns[std::string(alias.field)] = std::move(names);
    }
    return patterns;
}

// Keeps only ASCII letters and digits of the lowered header, so "Net P&L" becomes "netpl" and
// "B/S" becomes "bs". A header without such characters gives an empty key, which matches no alias.
std::string header_key(std::string_view header) {
    bool ascii = std::all_of(header.begin(), header.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string lowered = ascii ? ascii_lower(header) : to_lower_unicode(header);
    std::string key;
    for (char c : lowered)
        if (is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) key.push_back(c);
    return key;
}

// An unknown field gives an empty list.
std::vector<std::string> alias_keys(std::string_view field) {
    std::vector<std::string> keys;
    for (const auto& alias : column_alias_table()) {
        if (alias.field != field) continue;
        for (auto name : alias.names) keys.push_back(header_key(name));
    }
    return keys;
}

// Answers one member per field, holding the zero-based column position or null when no column
// fits.
Json column_aliases(const std::vector<std::string>& headers) {
    const auto& table = column_alias_table();
    std::vector<std::string> keys;
    keys.reserve(headers.size());
    for (const auto& header : headers) keys.push_back(header_key(header));

    std::vector<std::vector<std::string>> field_keys;
    for (const auto& alias : table) field_keys.push_back(alias_keys(alias.field));

    std::vector<std::optional<std::size_t>> assigned_to(table.size());
    std::vector<bool> taken(keys.size(), false);
    auto take = [&](std::size_t field, std::size_t column) {
        assigned_to[field] = column;
        taken[column] = true;
    };

    // Exact pass: each field takes the first free column whose key equals one of its aliases.
    for (std::size_t f = 0; f < table.size(); ++f) {
        // Aliases are the outer loop, so their order beats column order: with the headers "Time"
        // and "Date", date takes "Date".
        for (const auto& alias : field_keys[f]) {
            auto hit = std::find_if(keys.begin(), keys.end(), [&, i = std::size_t{0}](const std::string& k) mutable {
                // The counter follows the position of `k`, so `taken[i++]` must be evaluated
                // first; behind the name test it would be skipped on a mismatch and fall out of
                // step.
                return !taken[i++] && k == alias;
            });
            if (hit != keys.end()) {
                take(f, static_cast<std::size_t>(hit - keys.begin()));
                break;
            }
        }
    }

    // A column named exactly like any alias is never taken by a partial match.
    std::vector<bool> exact(keys.size(), false);
    // With "Date" and "Close Time", date takes the first and "closetime" stays free. It contains
    // exit's alias "close", but being a date alias itself it is marked here and kept from becoming
    // the exit.
    for (std::size_t c = 0; c < keys.size(); ++c)
        for (const auto& aliases : field_keys)
            if (std::find(aliases.begin(), aliases.end(), keys[c]) != aliases.end()) exact[c] = true;

    for (std::size_t f = 0; f < table.size(); ++f) {
        if (assigned_to[f]) continue;
        for (const auto& alias : field_keys[f]) {
            // Keys of up to three characters, such as "sl" or "tp", would turn up by chance inside
            // unrelated words, so they count in the exact pass alone.
            if (alias.size() <= 3) continue;
            std::optional<std::size_t> found;
            // The leftmost free column containing the alias wins: "Commission (USD)" becomes
            // "commissionusd" and goes to fees.
            for (std::size_t c = 0; c < keys.size() && !found; ++c)
                if (!taken[c] && !exact[c] && keys[c].find(alias) != std::string::npos) found = c;
            if (found) {
                take(f, *found);
                break;
            }
        }
    }

    // Two bare "Price" columns become the entry and exit when no alias found either.
    const std::size_t entry = 4, exit = 5;
    if (!assigned_to[entry] && !assigned_to[exit]) {
        std::vector<std::size_t> prices;
        for (std::size_t c = 0; c < keys.size(); ++c)
            if (keys[c] == "price") prices.push_back(c);
        // With "Price" at columns 3 and 6, entry gets 3 and exit gets 6. A single one leaves both
        // null, since nothing tells which side it belongs to.
        if (prices.size() >= 2) {
            assigned_to[entry] = prices[0];
            assigned_to[exit] = prices[1];
        }
    }

    Json mapping = Json::object();
    for (std::size_t f = 0; f < table.size(); ++f)
        mapping[std::string(table[f].field)] = assigned_to[f] ? Json(*assigned_to[f]) : Json(nullptr);
    return mapping;
}

// Counts expected names, not headers, so a repeated header adds nothing: three of four names found
// gives 0.75. The empty check also prevents a division by zero.
float header_match_fraction(const std::vector<std::string>& headers, const std::vector<std::string_view>& expected) {
    if (headers.empty() || expected.empty()) return 0.0f;
    std::vector<std::string_view> trimmed;
    trimmed.reserve(headers.size());
    for (const auto& header : headers) trimmed.push_back(trim_view(header));
    int found = 0;
    for (auto name : expected)
        if (std::any_of(trimmed.begin(), trimmed.end(), [&](std::string_view h) { return eq_ignore_ascii_case(h, name); }))
            ++found;
    return static_cast<float>(found) / static_cast<float>(expected.size());
}

}  // namespace quillmark
