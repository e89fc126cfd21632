// Tradovate Performance report: one row per buy/sell pair of fills; pairs of one position become one trade.
#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>

#include "brokers/formats.h"
#include "brokers/statement.h"
#include "quillmark/instruments.h"

namespace quillmark::formats {
namespace {

using namespace statement;

// One report row turned from buy and sell into open and close. For a long the buy is the open, for
// a short the sell is. The fill id texts stay under buy and sell as the file wrote them, because
// the trade's list of fills shows them that way.
struct TradovatePair {
    std::string symbol;
    bool long_side = true;
    std::string open_time;
    std::optional<std::uint64_t> open_id;   // none when the id cell is not a plain unsigned integer
    std::string close_time;
    std::optional<std::uint64_t> close_id;
    std::string buy_fill_text;
    std::string sell_fill_text;
    std::uint64_t row = 0;
    double qty = 0;
    double entry_price = 0;
    double exit_price = 0;
    double pnl = 0;

    // An id that did not read counts as 0 in comparisons, so it orders before any positive id at
    // the same time.
    std::uint64_t open_number() const { return open_id.value_or(0); }
    std::uint64_t close_number() const { return close_id.value_or(0); }
};

// An optional "+" and decimal digits only, without overflow.
std::optional<std::uint64_t> parse_fill_id(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit)) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // `from_chars` reports a number too large for 64 bits as an error, and such an id counts as
    // unreadable instead of wrapping round.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Treasury futures are priced in 32nds: "110 045" is 110 and 4.5/32. After the whole part come two
// digits of 32nds and a digit for the part of a 32nd (2 a quarter, 5 a half, 7 three quarters; the
// eighths of the same notation read alike). Without a separator the last three digits are the fraction.
std::optional<double> price_in_32nds(std::string_view text) {
    if (text.find('.') != std::string_view::npos) return parse_broker_number(text);  // already decimal
    std::size_t whole_end = text.size(), fraction_begin = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Finds the first run of characters that are not digits. For "110 045" `whole_end` is 3
        // and `fraction_begin` is 4; when there are only digits both stay at the end of the text.
        if (is_digit(text[i])) continue;
        whole_end = i;
        fraction_begin = i;
        while (fraction_begin < text.size() && !is_digit(text[fraction_begin])) ++fraction_begin;
        break;
    }
    std::string_view whole = text.substr(0, whole_end), fraction = text.substr(fraction_begin);
    // Digits only: "110045" splits into "110" and "045". At least four characters are needed so
    // that a whole part remains.
    if (whole_end == text.size()) {
        if (text.size() < 4) return std::nullopt;
        whole = text.substr(0, text.size() - 3);
        fraction = text.substr(text.size() - 3);
    } else {
        const std::string_view separator = text.substr(whole_end, fraction_begin - whole_end);
        // Exactly one separator is accepted, so two spaces or a leading minus sign make the price
        // unreadable.
        if (separator != " " && separator != "'" && separator != "-" && separator != "\xC2\xA0") return std::nullopt;
    }
    if (whole.empty() || (fraction.size() != 2 && fraction.size() != 3) ||
        !std::all_of(fraction.begin(), fraction.end(), is_digit) || !std::all_of(whole.begin(), whole.end(), is_digit))
        return std::nullopt;
    const int thirty_seconds = (fraction[0] - '0') * 10 + (fraction[1] - '0');
    // Indexed by the third digit; -1 marks 4 and 9, which stand for no eighth of a 32nd and are
    // refused below.
    static constexpr double PART_OF_32ND[] = {0, 0.125, 0.25, 0.375, -1, 0.5, 0.625, 0.75, 0.875, -1};
    const double part = fraction.size() == 3 ? PART_OF_32ND[fraction[2] - '0'] : 0.0;
    if (thirty_seconds > 31 || part < 0) return std::nullopt;
    auto whole_number = parse_broker_number(whole);
    if (!whole_number) return std::nullopt;
    // For "110 045" this is 110 + (4 + 0.5) / 32 = 110.140625.
    return *whole_number + (thirty_seconds + part) / 32.0;
}

// The row's price-format columns say whether its prices are decimal or in 32nds.
bool priced_in_32nds(std::string_view format_type) {
    return format_type == "1" || eq_ignore_ascii_case(format_type, "fractional");
}

// (time, id) of a close, later than another by time text and then id.
bool close_after(const TradovatePair& pair, const std::string& time, std::uint64_t id) {
    return pair.close_time > time || (pair.close_time == time && pair.close_number() > id);
}

Json number_or_null(double value) { return finite_or_null(value); }

// Merges the pairs of one position into a trade. The list must not be empty and must be in opening
// order, since the first pair supplies symbol, side and entry time. The exit time comes from the
// latest close, which need not belong to the last pair opened.
Trade position_trade(const std::vector<const TradovatePair*>& pairs) {
    const TradovatePair& first = *pairs.front();
    const TradovatePair* latest = pairs.front();
    double qty = 0, entry_sum = 0, exit_sum = 0;
    Decimal pnl;  // the pairs' P&L added exactly and rounded once
    Json fills = Json::array();
    for (const TradovatePair* pair : pairs) {
        qty += pair->qty;
        entry_sum += pair->qty * pair->entry_price;
        exit_sum += pair->qty * pair->exit_price;
        pnl += Decimal(pair->pnl);
        // Moves on unless the pair held so far closes strictly later, so on an equal time and id
        // the later pair in the list wins.
        if (!close_after(*latest, pair->close_time, pair->close_number())) latest = pair;
        Json fill = Json::object();
        fill["buyFillId"] = pair->buy_fill_text;
        fill["sellFillId"] = pair->sell_fill_text;
        fill["qty"] = number_or_null(pair->qty);
        fill["entry"] = number_or_null(pair->entry_price);
        fill["exit"] = number_or_null(pair->exit_price);
        fill["pnl"] = number_or_null(pair->pnl);
        fill["opened"] = pair->open_time;
        fill["closed"] = pair->close_time;
        fills.push_back(std::move(fill));
    }
    Trade trade;
    trade.qty = qty;
    // Average weighted by size: 1 at 100 and 2 at 103 give 306 / 3 = 102.
    trade.entry = round_to(entry_sum / qty, 6);
    trade.exit = round_to(exit_sum / qty, 6);
    trade.gross_pnl = money_cents(pnl);
    trade.date = first.open_time;
    trade.entry_time = first.open_time;
    trade.exit_time = latest->close_time;
    trade.symbol = strip_month_and_year(first.symbol);
    trade.symbol_raw = first.symbol;
    trade.side = first.long_side ? "Long" : "Short";
    trade.currency = "USD";
    // A pair whose fill id cannot be read has no broker identity worth keeping.
    if (first.open_id && latest->close_id) trade.ticket = fmt::format("tradovate:{}:{}", *first.open_id, *latest->close_id);
    trade.pnl_source = "tradovate-gross";
    trade.fills = std::move(fills);
    return trade;
}

// Works in two passes: rows are first read into pairs, and only then sorted and grouped, because
// pairs of one position need not stand together in the file.
class Tradovate final : public StatementParser {
public:
    std::string_view id() const override { return "tradovate"; }
    std::string_view name() const override { return "Tradovate"; }
    std::vector<std::string_view> notes() const override {
        return {"Tradovate Performance report recognised. Long or short is taken from whether the buy or the sell "
                "came first, and fills of one position are combined into one trade.",
                "Tradovate's P&L in this report is before commissions. Net P&L subtracts the account's commission "
                "per contract, set in account settings."};
    }

    // All nine names must be present; there is no partial score.
    float score(const Headers& headers) const override {
        return fraction(headers, {"symbol", "qty", "buyFillId", "sellFillId", "buyPrice", "sellPrice", "pnl",
                                  "boughtTimestamp", "soldTimestamp"}) == 1.0f
                   ? 1.0f
                   : 0.0f;
    }

    ParsedStatement parse(const StatementTable& table) const override {
        const Headers& h = table.headers;
        Column symbol = find_column(h, {"symbol"}), qty = find_column(h, {"qty"});
        Column buy_id = find_column(h, {"buyFillId"}), sell_id = find_column(h, {"sellFillId"});
        Column buy_price = find_column(h, {"buyPrice"}), sell_price = find_column(h, {"sellPrice"});
        Column pnl = find_column(h, {"pnl"});
        Column bought = find_column(h, {"boughtTimestamp"}), sold = find_column(h, {"soldTimestamp"});
        Column price_format_type = find_column(h, {"_priceFormatType"});

        std::vector<TradovatePair> pairs;
        std::vector<SkippedRow> skipped;
        // Counts table rows, and the header is taken as row 1. If a blank record was dropped
        // before the second data row, that row carries number 4 but is named Row 3 here.
        for (std::size_t position = 0; position < table.rows.size(); ++position) {
            const StatementRow& row = table.rows[position];
            // This report's rows are named by their place in the table, whatever number the row carries.
            std::uint64_t n = position + 2;
            std::string bought_time = parse_broker_date(cell(row, bought), false);
            std::string sold_time = parse_broker_date(cell(row, sold), false);
            auto buy_number = parse_fill_id(cell(row, buy_id)), sell_number = parse_fill_id(cell(row, sell_id));
            // Decided for each row, so one report may mix decimal prices and prices in 32nds.
            const bool in_32nds = priced_in_32nds(cell(row, price_format_type));
            auto read_price = [&](Column column) {
                return in_32nds ? price_in_32nds(cell(row, column)) : parse_broker_number(cell(row, column));
            };
            auto q = parse_broker_number(cell(row, qty)), bp = read_price(buy_price);
            auto sp = read_price(sell_price), p = parse_broker_number(cell(row, pnl));
            // A bad quantity or P&L is reported here for both price formats; a bad price only for
            // decimal rows, so that rows in 32nds get their own reason below.
            if (!q || !p || (!in_32nds && (!bp || !sp))) {
                skipped.push_back({row_label(n), "quantity, prices or P&L could not be read"});
                continue;
            }
            if (!bp || !sp) {
                skipped.push_back({row_label(n), "prices in 32nds could not be read"});
                continue;
            }
            std::string_view symbol_text = cell(row, symbol);
            // Both times are needed to tell open from close; a text under 16 characters, an empty
            // one included, counts as missing.
            if (symbol_text.empty() || bought_time.size() < 16 || sold_time.size() < 16) {
                skipped.push_back({row_label(n), "symbol or time missing"});
                continue;
            }
            // The earlier side opened the position. At equal times the lower fill id is the open:
            // buy 7 and sell 9 make a long, buy 9 and sell 7 a short. Equal ids, or two that did
            // not read, give a long.
            bool long_side = bought_time < sold_time ||
                             (bought_time == sold_time && buy_number.value_or(0) <= sell_number.value_or(0));
            TradovatePair pair;
            pair.symbol = std::string(symbol_text);
            pair.long_side = long_side;
            pair.open_time = long_side ? bought_time : sold_time;
            pair.close_time = long_side ? sold_time : bought_time;
            pair.open_id = long_side ? buy_number : sell_number;
            pair.close_id = long_side ? sell_number : buy_number;
            pair.buy_fill_text = std::string(cell(row, buy_id));
            pair.sell_fill_text = std::string(cell(row, sell_id));
            pair.row = n;
            pair.qty = std::fabs(*q);
            // The entry price follows the side that opened: bought at 100 and sold at 103, a short
            // has entry 103 and exit 100.
            pair.entry_price = long_side ? *bp : *sp;
            pair.exit_price = long_side ? *sp : *bp;
            pair.pnl = *p;
            pairs.push_back(std::move(pair));
        }

        // The grouping below goes through the pairs once and relies on this order. Times are
        // compared as text, then the opening id, then the row number, which differs for each pair
        // and so settles what is left.
        std::stable_sort(pairs.begin(), pairs.end(), [](const TradovatePair& a, const TradovatePair& b) {
            if (a.open_time != b.open_time) return a.open_time < b.open_time;
            if (a.open_number() != b.open_number()) return a.open_number() < b.open_number();
            return a.row < b.row;
        });

        // The position last started for a direction and symbol: its index in `positions` and the
        // latest close seen so far.
        struct Current {
            std::size_t position;
            std::string close_time;
            std::uint64_t close_id;
        };
        // Holds pointers into `pairs`, so that vector must not grow or be sorted again from here
        // until the trades are built.
        std::vector<std::vector<const TradovatePair*>> positions;
        std::unordered_map<std::string, Current> current;  // key: direction mark + symbol text
        for (const TradovatePair& pair : pairs) {
            std::string key = (pair.long_side ? "L" : "S") + pair.symbol;
            auto it = current.find(key);
            // A pair joins when it opened before the position's latest close. With that close at
            // 10:05 and id 20, an open at 10:03 joins, and so does one at 10:05 with id 15; one at
            // 10:05 with id 25 starts a new position.
            bool joins = it != current.end() &&
                         (pair.open_time < it->second.close_time ||
                          (pair.open_time == it->second.close_time && pair.open_number() < it->second.close_id));
            if (joins) {
                positions[it->second.position].push_back(&pair);
                // The close only moves forward. A pair that closes earlier than one already in the
                // position must not shorten it, or later pairs that still overlap would be split
                // off.
                if (close_after(pair, it->second.close_time, it->second.close_id)) {
                    it->second.close_time = pair.close_time;
                    it->second.close_id = pair.close_number();
                }
            } else {
                // Replaces the entry for this key, so later pairs are measured against the new
                // position; the earlier one stays in `positions` and gets no more pairs.
                positions.push_back({&pair});
                current[key] = Current{positions.size() - 1, pair.close_time, pair.close_number()};
            }
        }

        std::vector<Trade> trades;
        trades.reserve(positions.size());
        // Trades come out in the order their positions opened, not in file order.
        for (const auto& position : positions) trades.push_back(position_trade(position));
        return trades_result(std::move(trades), std::move(skipped), StatementZone{});
    }
};

}  // namespace

const StatementParser& tradovate() {
    // The parser has no fields, so this single instance can read one table after another without
    // carrying pairs over; they live only inside `parse`.
    static const Tradovate format;
    return format;
}

}  // namespace quillmark::formats
