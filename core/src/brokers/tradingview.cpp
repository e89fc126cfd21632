// TradingView order history: filled orders become fills; protective orders give the stops and targets.
#include "brokers/formats.h"
#include "brokers/statement.h"

namespace quillmark::formats {
namespace {

using namespace statement;

class TradingView final : public StatementParser {
public:
    std::string_view id() const override { return "tradingview"; }
    std::string_view name() const override { return "TradingView"; }
    std::vector<std::string_view> notes() const override {
        return {"TradingView order history recognised. Filled orders are matched into trades first in, first out; "
                "cancelled and rejected orders are left out, and each trade's stop and target come from its bracket "
                "orders."};
    }

    float score(const Headers& headers) const override {
        if (fraction(headers, {"Symbol", "Side", "Qty", "Fill Price", "Status", "Placing Time", "Closing Time"}) < 1.0f)
            return 0.0f;
        return 0.7f + 0.3f * fraction(headers, {"Type", "Limit Price", "Stop Price", "Commission", "Order ID",
                                                "Leverage", "Margin"});
    }

    ParsedStatement parse(const StatementTable& table) const override {
        const Headers& h = table.headers;
        Column symbol_column = find_column(h, {"Symbol"}), side = find_column(h, {"Side"});
        Column qty_column = find_column(h, {"Qty"}), fill_price = find_column(h, {"Fill Price"});
        Column status = find_column(h, {"Status"}), closing_time = find_column(h, {"Closing Time"});
        Column commission = find_column(h, {"Commission"}), order_id = find_column(h, {"Order ID"});
        Column type = find_column(h, {"Type"}), limit_price = find_column(h, {"Limit Price"});
        Column stop_price = find_column(h, {"Stop Price"}), placing_time = find_column(h, {"Placing Time"});

        std::vector<Fill> fills;
        fills.reserve(table.rows.size());
        std::vector<std::string> placing_times;
        std::vector<BracketOrder> orders;
        std::vector<SkippedRow> skipped;
        for (const StatementRow& row : table.rows) {
            std::string_view symbol_cell = cell(row, symbol_column);
            std::string_view instrument = symbol_cell;
            if (auto colon = instrument.rfind(':'); colon != std::string_view::npos)
                instrument = cells::trim(instrument.substr(colon + 1));
            std::string side_word = cells::lower(cell(row, side));
            if (auto order = bracket_order_from_row(instrument, side_word == "buy", cell(row, type),
                                                    cell(row, limit_price), cell(row, stop_price),
                                                    cell(row, placing_time)))
                orders.push_back(std::move(*order));

            std::string_view status_text = cell(row, status);
            if (!eq_ignore_ascii_case(status_text, "filled")) {
                skipped.push_back(skip(row, not_filled_reason(status_text)));
                continue;
            }
            if (side_word != "buy" && side_word != "sell") {
                skipped.push_back(skip(row, "No buy or sell"));
                continue;
            }
            auto qty = parse_broker_number(cell(row, qty_column));
            auto price = parse_broker_number(cell(row, fill_price));
            if (!qty || !price || !(*qty > 0)) {
                skipped.push_back(skip(row, "Quantity or fill price could not be read"));
                continue;
            }
            std::string time = parse_broker_date(cell(row, closing_time), false);
            if (time.size() < 16 || symbol_cell.empty()) {
                skipped.push_back(skip(row, "No symbol or readable time"));
                continue;
            }
            placing_times.push_back(parse_broker_date(cell(row, placing_time), false));
            fills.push_back(make_fill({std::string(cell(row, order_id)), std::move(time), std::string(instrument),
                                       side_word == "buy", *qty, *price,
                                       absolute(parse_broker_number(cell(row, commission))), ""},
                                      row));
        }
        attach_bracket_levels(fills, placing_times, orders);
        return fills_result(std::move(fills), std::move(skipped), broker_zone("UTC"));
    }
};

}  // namespace

const StatementParser& tradingview() {
    static const TradingView format;
    return format;
}

}  // namespace quillmark::formats
