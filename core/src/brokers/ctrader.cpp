// cTrader history of closed deals: one trade per position, partial closes added together, with the
// statement's own total from its totals row.
#include <bit>
#include <unordered_map>

#include <fmt/format.h>

#include "brokers/date_pattern.h"
#include "brokers/formats.h"
#include "brokers/statement.h"

namespace quillmark::formats {
namespace {

using namespace statement;

// The first header starting with "Net " whose rest, trimmed, is three bytes (the account currency).
struct NetColumn {
    // Position in the header row, used by parse as the net column.
    std::size_t index;
    // Upper case; it also names the matching gross column and becomes the currency of each trade.
    std::string currency;
};

std::optional<NetColumn> find_net_column(const Headers& headers) {
    for (std::size_t i = 0; i < headers.size(); ++i) {
        std::string_view header = trim_view(headers[i]);
        if (!header.starts_with("Net ")) continue;
        std::string_view rest = trim_view(header.substr(4));
        // "Net USD" gives USD, while "Net profit" is passed over because its rest is six bytes
        // long.
        if (rest.size() == 3) return NetColumn{i, ascii_upper(rest)};
    }
    return std::nullopt;
}

// The offset a time header names, "UTC+2" or "UTC-03:30", in minutes; none when it names none.
std::optional<int> utc_offset_minutes(std::string_view header) {
    std::string text = ascii_upper(header);
    // A "UTC" without a usable offset after it does not end the search; each `continue` below
    // moves on to the next occurrence.
    for (std::size_t at = text.find("UTC"); at != std::string::npos; at = text.find("UTC", at + 1)) {
        std::size_t i = at + 3;
        int sign = 1;
        // The minus sign U+2212 takes three bytes in UTF-8, so it cannot be tested as a single
        // char like the ASCII signs. `i` is at most the text's length here, which compare permits.
        if (text.compare(i, 3, "\xE2\x88\x92") == 0) {  // U+2212 MINUS SIGN
            sign = -1;
            i += 3;
        } else if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            sign = text[i] == '-' ? -1 : 1;
            ++i;
        } else {
            continue;
        }
        int hours = 0, digits = 0;
        while (i < text.size() && digits < 2 && is_digit(text[i])) {
            hours = hours * 10 + (text[i++] - '0');
            ++digits;
        }
        // At least one digit is needed, and a third in a row rejects the match, so "UTC+0330" is
        // not taken for +03.
        if (digits == 0 || (i < text.size() && is_digit(text[i]))) continue;
        int minutes = 0;
        // Minutes count only as a colon with exactly two digits. "UTC-03:30" gives sign -1, hours
        // 3 and minutes 30, so -210.
        if (i + 2 < text.size() && text[i] == ':' && is_digit(text[i + 1]) && is_digit(text[i + 2])) {
            minutes = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
            if (i + 3 < text.size() && is_digit(text[i + 3])) continue;
        }
        if (minutes > 59 || hours * 60 + minutes >= 24 * 60) continue;
        return sign * (hours * 60 + minutes);
    }
    return std::nullopt;
}

// "dd/mm/YYYY HH:MM:SS" with an optional fraction of a second dropped, moved from the header's
// offset to UTC; none when unreadable.
std::optional<std::string> ctrader_time(std::string_view text, std::optional<int> offset_minutes) {
    text = trim_view(text);
    if (auto dot = text.find('.'); dot != std::string_view::npos) {
        std::string_view fraction_part = text.substr(dot + 1);
        // The dot and what follows go only if the rest is all digits; otherwise the text is
        // matched as it stands.
        if (std::all_of(fraction_part.begin(), fraction_part.end(), is_digit)) text = text.substr(0, dot);
    }
    auto t = dates_in_cells::match(text, "%d/%m/%Y %H:%M:%S");
    if (!t) return std::nullopt;
    // The offset is subtracted because local time runs ahead of UTC when it is positive: 12:30:00
    // under UTC+2, offset 120, becomes 10:30:00. Without an offset the time is kept as written.
    if (offset_minutes) *t = dates_in_cells::shift(*t, -*offset_minutes);
    return dates_in_cells::format_seconds(*t);
}

// Recognises the export by its headers in score and turns its rows into trades in parse. It has no
// data members, so one shared instance can serve every call.
class CTrader final : public StatementParser {
public:
    std::string_view id() const override { return "ctrader"; }
    std::string_view name() const override { return "cTrader"; }
    std::vector<std::string_view> notes() const override {
        return {"cTrader statement recognised. Each closed deal's net P&L is taken from the statement in the account "
                "currency; partial closes of a position are one trade."};
    }

    // All or nothing: 1 when the six named headers, two time columns and a net column are present,
    // otherwise 0.
    float score(const Headers& headers) const override {
        if (fraction(headers, {"Symbol", "Opening Direction", "Closing Direction", "Entry Price", "Closing Price",
                               "Closing Quantity"}) != 1.0f)
            return 0.0f;
        int time_columns = 0;
        for (const auto& header : headers) {
            std::string_view h = trim_view(header);
            // Only the beginning is compared, since the rest of the header may name an offset.
            // Both prefixes are 12 bytes long, hence the size test.
            if (h.size() >= 12 && (starts_with_ignore_ascii_case(h, "opening time") || starts_with_ignore_ascii_case(h, "closing time")))
                ++time_columns;
        }
        return time_columns >= 2 && find_net_column(headers) ? 1.0f : 0.0f;
    }

    // Each row is a totals row, a skipped row, a further close of a known position or the start of
    // a new trade, tested in that order. Trades keep the order in which their positions first
    // appear. The headers must include a net column, as score demands, because the currency is
    // read from it without another check.
    ParsedStatement parse(const StatementTable& table) const override {
        const Headers& h = table.headers;
        Column id = find_column(h, {"ID"}), symbol_column = find_column(h, {"Symbol"});
        Column direction = find_column(h, {"Opening Direction"}), entry_price = find_column(h, {"Entry Price"});
        Column closing_price = find_column(h, {"Closing Price"}), closing_qty = find_column(h, {"Closing Quantity"});
        Column swap = find_column(h, {"Swap"}), commission = find_column(h, {"Commission"});
        Column opening_time = find_column_by_prefix(h, "opening time", 12);
        Column closing_time = find_column_by_prefix(h, "closing time", 12);
        auto net = find_net_column(h);
        Column net_column, gross_column;
        if (net) {
            net_column = net->index;
            // The gross column must carry the net column's currency, so "Net USD" pairs with
            // "Gross USD".
            gross_column = find_column(h, {"Gross " + net->currency});
        }
        // The time headers name the statement's offset ("Opening time (UTC+2)"); trades are kept in UTC.
        auto opening_offset = opening_time ? utc_offset_minutes(h[*opening_time]) : std::nullopt;
        auto closing_offset = closing_time ? utc_offset_minutes(h[*closing_time]) : std::nullopt;

        // Stays empty without a totals row; if there are several, the last one decides.
        std::optional<double> broker_total;
        std::vector<Trade> trades;
        trades.reserve(table.rows.size());
        std::vector<SkippedRow> skipped;
        // Holds indexes, which stay valid while the vectors grow. The same index addresses
        // `trades` and `amounts`.
        std::unordered_map<std::string, std::size_t> positions;  // symbol, side, opening time, entry -> trade
        struct Amounts {
            MergedCloses closes;
            MergedAmount net, gross, swap, commission;
        };
        std::vector<Amounts> amounts;  // of each trade, for the partial closes merged into it
        for (const StatementRow& row : table.rows) {
            // The word may stand in any cell. This test comes before the side check, which would
            // otherwise report the totals row as skipped.
            bool totals = std::any_of(row.cells.begin(), row.cells.end(),
                                      [](const std::string& c) { return eq_ignore_ascii_case(trim_view(c), "totals"); });
            if (totals) {
                broker_total = parse_broker_number(cell(row, net_column));
                continue;
            }
            std::string side_word = ascii_lower(cell(row, direction));
            if (side_word != "buy" && side_word != "sell") {
                skipped.push_back(skip(row, "No opening direction"));
                continue;
            }
            auto opened = ctrader_time(cell(row, opening_time), opening_offset);
            auto closed = ctrader_time(cell(row, closing_time), closing_offset);
            if (!opened || !closed) {
                skipped.push_back(skip(row, "Opening or closing time could not be read"));
                continue;
            }
            auto qty = parse_broker_number(cell(row, closing_qty));
            auto entry = parse_broker_number(cell(row, entry_price));
            auto exit = parse_broker_number(cell(row, closing_price));
            auto net_pnl = parse_broker_number(cell(row, net_column));
            // A trade cannot be built without these four. Swap, commission and gross P&L are
            // optional, and a missing one does not drop the row.
            if (!qty || !entry || !exit || !net_pnl) {
                skipped.push_back(skip(row, "Quantity, prices or net P&L could not be read"));
                continue;
            }
            auto row_swap = parse_broker_number(cell(row, swap));
            // The commission loses its sign here, while the swap keeps its own.
            auto row_commission = absolute(parse_broker_number(cell(row, commission)));
            auto row_gross = parse_broker_number(cell(row, gross_column));
            std::string_view symbol = cell(row, symbol_column);
            std::string side = side_word == "buy" ? "Long" : "Short";

            // Rows that agree on all four parts are closes of one position; the ID column plays no
            // part. The separator keeps neighbouring fields from running together. The entry price
            // is compared by its bits, and adding 0.0 turns -0.0 into 0.0 so that both zeros give
            // the same key.
            std::string key = fmt::format("{}\x1f{}\x1f{}\x1f{}", symbol, side, *opened, std::bit_cast<std::uint64_t>(*entry + 0.0));
            if (auto found = positions.find(key); found != positions.end()) {
                Trade& trade = trades[found->second];
                Amounts& sums = amounts[found->second];
                // The row goes into the running sums first, and the trade's fields are then read
                // back from them. Symbol, entry, opening time and ticket stay those of the
                // position's first row.
                sums.closes.add(*qty, *exit);
                trade.exit = sums.closes.exit();
                trade.qty = sums.closes.qty();
                trade.exit_time = later_text(trade.exit_time, *closed);
                trade.net_pnl = sums.net.add(net_pnl);
                trade.gross_pnl = sums.gross.add(row_gross);
                trade.swap = sums.swap.add(row_swap);
                trade.commission = sums.commission.add(row_commission);
                continue;
            }
            Trade trade;
            trade.qty = qty;
            trade.entry = entry;
            trade.exit = exit;
            trade.net_pnl = net_pnl;
            trade.gross_pnl = row_gross;
            trade.commission = row_commission;
            trade.swap = row_swap;
            trade.date = *opened;
            trade.entry_time = *opened;
            trade.exit_time = *closed;
            // Drops the three-character suffix, so "EURUSD_SB" becomes "EURUSD" while symbol_raw
            // keeps the full text. The key above uses the raw symbol, so the two spellings are not
            // merged.
            trade.symbol = std::string(symbol.ends_with("_SB") ? symbol.substr(0, symbol.size() - 3) : symbol);
            trade.symbol_raw = std::string(symbol);
            trade.side = side;
            trade.currency = net->currency;
            // Without a position id the trade has no broker ticket; "ctrader:" alone would make every such trade look alike.
            if (std::string_view position_id = cell(row, id); !position_id.empty())
                trade.ticket = fmt::format("ctrader:{}", position_id);
            trade.pnl_source = "broker-net";
            // trades.size() is the index the new trade will get, so this must run before the
            // push_back below. `amounts` needs its entry in the same pass, or the shared index
            // would no longer match.
            positions.emplace(std::move(key), trades.size());
            // The sums start with this row's values, so a later close only has to add its own.
            amounts.push_back({MergedCloses(*qty, *exit), MergedAmount(net_pnl), MergedAmount(row_gross),
                               MergedAmount(row_swap), MergedAmount(row_commission)});
            trades.push_back(std::move(trade));
        }
        // The zone is fixed to UTC because ctrader_time has already applied the offsets from the
        // headers; applying them again later would shift the times twice.
        ParsedStatement parsed = trades_result(std::move(trades), std::move(skipped), fixed_zone("UTC"));
        parsed.broker_total = broker_total;
        return parsed;
    }
};

}  // namespace

const StatementParser& ctrader() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const CTrader format;
    return format;
}

}  // namespace quillmark::formats
