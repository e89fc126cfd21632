// Rithmic R | Trader Pro order history: filled orders become fills; stop and limit orders give the
// stops and targets; the update-time header names the file's time zone.
#include "brokers/formats.h"
#include "brokers/statement.h"

namespace quillmark::formats {
namespace {

using namespace statement;

StatementZone zone_of_header(const Headers& headers, Column update_time) {
    if (!update_time) return broker_zone("America/New_York");
    std::string_view text = headers[*update_time];
    if (auto open = text.rfind('('); open != std::string_view::npos) text = text.substr(open + 1);
    while (text.ends_with(')')) text.remove_suffix(1);
    std::string zone = cells::upper(cells::trim(text));
    if (zone == "ET" || zone == "EDT" || zone == "EST") return fixed_zone("America/New_York");
    if (zone == "CT" || zone == "CDT" || zone == "CST") return fixed_zone("America/Chicago");
    if (zone == "UTC" || zone == "GMT") return fixed_zone("UTC");
    return broker_zone("America/New_York");
}

class Rithmic final : public StatementParser {
public:
    std::string_view id() const override { return "rithmic"; }
    std::string_view name() const override { return "Rithmic R | Trader Pro"; }
    std::vector<std::string_view> notes() const override {
        return {"Rithmic order history recognised. Filled orders are matched into trades first in, first out; "
                "cancelled orders are left out, and each trade's stop and target come from its bracket orders. Add "
                "the Stop/Trigger Price column to the export for the stop of every trade; without it only a stop "
                "that was hit is known."};
    }

    float score(const Headers& headers) const override {
        if (!find_column_by_prefix(headers, "update time", 11)) return 0.0f;
        if (fraction(headers, {"Account", "Status", "Buy/Sell", "Qty To Fill", "Symbol", "Avg Fill Price",
                               "Order Number", "Qty Filled"}) < 1.0f)
            return 0.0f;
        return has_header(headers, "Commission Fill Rate") ? 1.0f : 0.9f;
    }

    ParsedStatement parse(const StatementTable& table) const override {
        const Headers& h = table.headers;
        Column status = find_column(h, {"Status"}), side = find_column(h, {"Buy/Sell"});
        Column symbol_column = find_column(h, {"Symbol"}), fill_price = find_column(h, {"Avg Fill Price"});
        Column order_number = find_column(h, {"Order Number"}), filled_qty = find_column(h, {"Qty Filled"});
        Column commission = find_column(h, {"Commission"}), price_type = find_column(h, {"price type"});
        Column limit_price = find_column(h, {"limit price"}), stop_price = find_column(h, {"Stop/Trigger Price"});
        Column update_time = find_column_by_prefix(h, "update time", 11);
        Column create_time = find_column_by_prefix(h, "create time", 11);

        std::vector<Fill> fills;
        fills.reserve(table.rows.size());
        std::vector<std::string> placing_times;
        std::vector<BracketOrder> orders;
        std::vector<SkippedRow> skipped;
        for (const StatementRow& row : table.rows) {
            std::string_view status_text = cell(row, status), symbol = cell(row, symbol_column);
            std::string side_text = cells::upper(cell(row, side));
            bool filled = eq_ignore_ascii_case(status_text, "filled");
            // A filled stop order without a trigger-price column is known by the price it filled at.
            std::string_view stop_text = cell(row, stop_price);
            if (stop_text.empty() && filled) stop_text = cell(row, fill_price);
            bool side_is_buy = side_text == "B" || side_text == "BUY";
            if (auto order = bracket_order_from_row(symbol, side_is_buy, cell(row, price_type), cell(row, limit_price),
                                                    stop_text, cell(row, create_time)))
                orders.push_back(std::move(*order));

            if (!filled) {
                skipped.push_back(skip(row, not_filled_reason(status_text)));
                continue;
            }
            if (!side_is_buy && side_text != "S" && side_text != "SELL") {
                skipped.push_back(skip(row, "No buy or sell"));
                continue;
            }
            auto qty = parse_broker_number(cell(row, filled_qty));
            auto price = parse_broker_number(cell(row, fill_price));
            if (!qty || !price || !(*qty > 0)) {
                skipped.push_back(skip(row, "Filled quantity or price could not be read"));
                continue;
            }
            std::string time = parse_broker_date(cell(row, update_time), false);
            if (time.size() < 16 || symbol.empty()) {
                skipped.push_back(skip(row, "No symbol or readable time"));
                continue;
            }
            placing_times.push_back(parse_broker_date(cell(row, create_time), false));
            fills.push_back(make_fill({std::string(cell(row, order_number)), std::move(time), std::string(symbol),
                                       side_is_buy, *qty, *price, absolute(parse_broker_number(cell(row, commission))),
                                       ""},
                                      row));
        }
        attach_bracket_levels(fills, placing_times, orders);
        return fills_result(std::move(fills), std::move(skipped), zone_of_header(h, update_time));
    }
};

}  // namespace

const StatementParser& rithmic() {
    static const Rithmic format;
    return format;
}

}  // namespace quillmark::formats
