// Rithmic R | Trader Pro order history: filled orders become fills; stop and limit orders give the
// stops and targets; the update-time header names the file's time zone.
#include "brokers/formats.h"
#include "brokers/statement.h"

namespace quillmark::formats {
namespace {

using namespace statement;

// Reads an order history whose time zone stands in the header of its update-time column. The score
// requires that column, found by prefix because the zone follows the name, together with eight
// exact headers. Parse maps the columns, takes the zone from the same header and hands both to the
// shared order reader, which builds the statement.
StatementZone zone_of_header(const Headers& headers, Column update_time) {
    if (!update_time) return broker_zone("America/New_York");
    std::string_view text = headers[*update_time];
    // The last opening parenthesis counts: "Update Time (CT)" becomes "CT)" and then "CT". A
    // header without one is compared whole, matches no zone below and falls through to the New
    // York default.
    if (auto open = text.rfind('('); open != std::string_view::npos) text = text.substr(open + 1);
    while (text.ends_with(')')) text.remove_suffix(1);
    std::string zone = ascii_upper(trim_view(text));
    // Summer and winter abbreviations lead to the same region, because one header covers rows from
    // both halves of the year and a fixed offset would shift some of them by an hour.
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
        // The commission rate header is no requirement; its absence only lowers the score from 1.0
        // to 0.9.
        return has_header(headers, "Commission Fill Rate") ? 1.0f : 0.9f;
    }

    ParsedStatement parse(const StatementTable& table) const override {
        const Headers& h = table.headers;
        Column update_time = find_column_by_prefix(h, "update time", 11);
        // The quantity is what was filled, not what was ordered: an order for 5 with 3 filled
        // counts as 3. Columns the score does not require, such as the stop price or create time,
        // may be absent from the table.
        OrderColumns columns{.id = find_column(h, {"Order Number"}),
                             .side = find_column(h, {"Buy/Sell"}),
                             .symbol = find_column(h, {"Symbol"}),
                             .status = find_column(h, {"Status"}),
                             .qty = find_column(h, {"Qty Filled"}),
                             .price = find_column(h, {"Avg Fill Price"}),
                             .time = update_time,
                             .placing_time = find_column_by_prefix(h, "create time", 11),
                             .commission = find_column(h, {"Commission"}),
                             .type = find_column(h, {"price type"}),
                             .limit_price = find_column(h, {"limit price"}),
                             .stop_price = find_column(h, {"Stop/Trigger Price"}),
                             .account = find_column(h, {"Account"})};
        return read_filled_orders(table, columns, {.stop_from_fill_price = true}, zone_of_header(h, update_time));
    }
};

}  // namespace

const StatementParser& rithmic() {
    static const Rithmic format;
    return format;
}

}  // namespace quillmark::formats
