// Tradovate order history: filled orders become fills; stop and limit orders give the stops and targets.
#include "brokers/formats.h"
#include "brokers/statement.h"

namespace quillmark::formats {
namespace {

using namespace statement;

std::optional<bool> side_word(std::string_view text) {
    std::string word = cells::upper(text);
    if (word == "B" || word == "BUY") return true;
    if (word == "S" || word == "SELL") return false;
    return std::nullopt;
}

class TradovateOrders final : public StatementParser {
public:
    std::string_view id() const override { return "tradovate-orders"; }
    std::string_view name() const override { return "Tradovate orders"; }
    std::vector<std::string_view> notes() const override {
        return {"Tradovate orders recognised. Filled orders are matched into trades first in, first out; cancelled "
                "orders are left out, and each trade's stop and target come from its bracket orders."};
    }

    float score(const Headers& headers) const override {
        bool all = fraction(headers, {"B/S", "Contract", "Status", "Fill Time", "Timestamp", "Type", "Limit Price",
                                      "Stop Price", "Avg Fill Price", "Filled Qty"}) == 1.0f;
        return all && find_column(headers, {"orderId", "Order ID"}) ? 1.0f : 0.0f;
    }

    ParsedStatement parse(const StatementTable& table) const override {
        const Headers& h = table.headers;
        Column order_id = find_column(h, {"Order ID", "orderId"}), side = find_column(h, {"B/S"});
        Column contract = find_column(h, {"Contract"}), status = find_column(h, {"Status"});
        Column fill_price = find_column(h, {"Avg Fill Price", "avgPrice"});
        Column filled_qty = find_column(h, {"Filled Qty", "filledQty"});
        Column fill_time = find_column(h, {"Fill Time"}), order_time = find_column(h, {"Timestamp"});
        Column type = find_column(h, {"Type"}), limit_price = find_column(h, {"Limit Price"});
        Column stop_price = find_column(h, {"Stop Price"});

        std::vector<Fill> fills;
        fills.reserve(table.rows.size());
        std::vector<std::string> placing_times;
        std::vector<BracketOrder> orders;
        std::vector<SkippedRow> skipped;
        for (const StatementRow& row : table.rows) {
            auto buy = side_word(cell(row, side));
            if (!buy) {
                skipped.push_back(skip(row, "No buy or sell"));
                continue;
            }
            std::string_view symbol = cell(row, contract);
            if (auto order = bracket_order_from_row(symbol, *buy, cell(row, type), cell(row, limit_price),
                                                    cell(row, stop_price), cell(row, order_time)))
                orders.push_back(std::move(*order));
            std::string_view status_text = cell(row, status);
            if (!eq_ignore_ascii_case(status_text, "filled")) {
                skipped.push_back(skip(row, not_filled_reason(status_text)));
                continue;
            }
            auto qty = parse_broker_number(cell(row, filled_qty));
            auto price = parse_broker_number(cell(row, fill_price));
            if (!qty || !price || !(*qty > 0)) {
                skipped.push_back(skip(row, "Filled quantity or price could not be read"));
                continue;
            }
            std::string time = parse_broker_date(cell(row, fill_time), false);
            if (time.size() < 16 || symbol.empty()) {
                skipped.push_back(skip(row, "No symbol or readable time"));
                continue;
            }
            placing_times.push_back(parse_broker_date(cell(row, order_time), false));
            fills.push_back(make_fill({std::string(cell(row, order_id)), std::move(time), std::string(symbol), *buy,
                                       *qty, *price, std::nullopt, ""},
                                      row));
        }
        attach_bracket_levels(fills, placing_times, orders);
        return fills_result(std::move(fills), std::move(skipped), StatementZone{});
    }
};

}  // namespace

const StatementParser& tradovate_orders() {
    static const TradovateOrders format;
    return format;
}

}  // namespace quillmark::formats
