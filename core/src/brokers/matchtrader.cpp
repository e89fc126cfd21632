// Match-Trader closed positions: one trade per position id, partial closes added together.
#include <unordered_map>

#include <fmt/format.h>

#include "brokers/formats.h"
#include "brokers/statement.h"

namespace quillmark::formats {
namespace {

using namespace statement;

// The money of the rows merged into one trade, added exactly. The gross is not in the statement: it is the
// net with the commission put back and the swap taken off, rounded once from the exact figure. A cost that
// did not read in any of the rows leaves that cost, and so the gross, unknown.
struct PositionAmounts {
    MergedCloses closes;
    Decimal net, commission, swap;
    bool commission_known = true, swap_known = true;

    void add_costs(std::optional<double> row_commission, std::optional<double> row_swap) {
        commission_known = commission_known && row_commission.has_value();
        swap_known = swap_known && row_swap.has_value();
        commission += Decimal(row_commission.value_or(0));
        swap += Decimal(row_swap.value_or(0));
    }
    std::optional<double> commission_cents() const {
        return commission_known ? std::optional<double>(money_cents(commission)) : std::nullopt;
    }
    std::optional<double> swap_cents() const { return swap_known ? std::optional<double>(money_cents(swap)) : std::nullopt; }
    std::optional<double> gross() const {
        if (!commission_known || !swap_known) return std::nullopt;
        return money_cents(net + commission - swap);
    }
};

// A cost cell of a closed position: 0 when empty, none with a warning naming its row when it holds
// something that does not read. The position's profit is the file's own, after its costs, and stays
// its net; only how it splits into gross and costs is then unknown.
std::optional<double> position_cost(const StatementRow& row, Column column, std::string_view name,
                                    std::vector<std::string>& warnings) {
    const std::string_view text = cell(row, column);
    if (text.empty()) return 0.0;
    auto value = parse_broker_number(text);
    if (!value)
        warnings.push_back(fmt::format("{}: the {} could not be read; the profit is kept as the net P&L and the "
                                       "costs are left unknown",
                                       row_label(row.number), name));
    return value;
}

class MatchTrader final : public StatementParser {
public:
    std::string_view id() const override { return "matchtrader"; }
    std::string_view name() const override { return "Match-Trader"; }
    std::vector<std::string_view> notes() const override {
        return {"Match-Trader statement recognised. Profit in the statement is net of commission and swap; partial "
                "closes of a position are one trade."};
    }

    float score(const Headers& headers) const override {
        if (fraction(headers, {"ID", "Symbol", "Open time", "Volume", "Side", "Close time", "Open price", "Close Price",
                               "Swap", "Commission", "Profit"}) < 1.0f)
            return 0.0f;
        return fraction(headers, {"Stop loss", "Take profit", "Reason"}) == 1.0f ? 1.0f : 0.85f;
    }

    ParsedStatement parse(const StatementTable& table) const override {
        const Headers& h = table.headers;
        Column id = find_column(h, {"ID"}), symbol_column = find_column(h, {"Symbol"}), side = find_column(h, {"Side"});
        Column open_time = find_column(h, {"Open time"}), close_time = find_column(h, {"Close time"});
        Column volume = find_column(h, {"Volume"}), open_price = find_column(h, {"Open price"});
        Column close_price = find_column(h, {"Close Price"}), swap = find_column(h, {"Swap"});
        Column commission = find_column(h, {"Commission"}), profit = find_column(h, {"Profit"});

        std::vector<Trade> trades;
        trades.reserve(table.rows.size());
        std::vector<SkippedRow> skipped;
        std::vector<std::string> warnings;
        std::unordered_map<std::string, std::size_t> positions;  // id, symbol, side -> trade
        std::vector<PositionAmounts> amounts;                     // of each trade, for the rows merged into it
        for (const StatementRow& row : table.rows) {
            std::string side_word = ascii_upper(cell(row, side));
            if (side_word != "BUY" && side_word != "SELL") {
                skipped.push_back(skip(row, "No buy or sell"));
                continue;
            }
            std::string opened = parse_broker_date(cell(row, open_time), false);
            std::string closed = parse_broker_date(cell(row, close_time), false);
            auto qty = parse_broker_number(cell(row, volume));
            auto entry = parse_broker_number(cell(row, open_price));
            auto exit = parse_broker_number(cell(row, close_price));
            auto net = parse_broker_number(cell(row, profit));
            if (!qty || !entry || !exit || !net) {
                skipped.push_back(skip(row, "Volume, prices or profit could not be read"));
                continue;
            }
            if (opened.size() < 16 || closed.size() < 16) {
                skipped.push_back(skip(row, "Open or close time could not be read"));
                continue;
            }
            const std::optional<double> row_swap = position_cost(row, swap, "swap", warnings);
            const std::optional<double> row_commission = absolute(position_cost(row, commission, "commission", warnings));
            std::string_view position_id = cell(row, id), symbol = cell(row, symbol_column);
            std::string side_name = side_word == "BUY" ? "Long" : "Short";

            // Partial closes share the position id; rows without an id cannot be told apart, so each stays its own trade.
            std::string key;
            if (!position_id.empty()) {
                key = fmt::format("{}\x1f{}\x1f{}", position_id, symbol, side_name);
                if (auto found = positions.find(key); found != positions.end()) {
                    Trade& trade = trades[found->second];
                    PositionAmounts& sums = amounts[found->second];
                    sums.closes.add(*qty, *exit);
                    trade.exit = sums.closes.exit();
                    trade.qty = sums.closes.qty();
                    trade.exit_time = later_text(trade.exit_time, closed);
                    sums.net += Decimal(*net);
                    sums.add_costs(row_commission, row_swap);
                    trade.net_pnl = money_cents(sums.net);
                    trade.commission = sums.commission_cents();
                    trade.swap = sums.swap_cents();
                    trade.gross_pnl = sums.gross();
                    continue;
                }
            }
            Trade trade;
            trade.qty = qty;
            trade.entry = entry;
            trade.exit = exit;
            trade.net_pnl = net;
            amounts.push_back({MergedCloses(*qty, *exit), Decimal(*net), {}, {}});
            amounts.back().add_costs(row_commission, row_swap);
            trade.gross_pnl = amounts.back().gross();
            trade.commission = row_commission;
            trade.swap = row_swap;
            trade.date = opened;
            trade.entry_time = opened;
            trade.exit_time = closed;
            trade.symbol = std::string(symbol);
            trade.side = side_name;
            if (!position_id.empty()) trade.ticket = fmt::format("matchtrader:{}", position_id);
            trade.pnl_source = "broker-net";
            if (!key.empty()) positions.emplace(std::move(key), trades.size());
            trades.push_back(std::move(trade));
        }
        ParsedStatement parsed = trades_result(std::move(trades), std::move(skipped), broker_zone("UTC"));
        parsed.warnings = std::move(warnings);
        return parsed;
    }
};

}  // namespace

const StatementParser& matchtrader() {
    static const MatchTrader format;
    return format;
}

}  // namespace quillmark::formats
