// TradingView order history: filled orders become fills; protective orders give the stops and targets.
#include "brokers/formats.h"
#include "brokers/statement.h"

namespace quillmark::formats {
namespace {

using namespace statement;

// Only the column names and a few settings are particular to this format; `read_filled_orders`
// does the reading of rows.
class TradingView final : public StatementParser {
public:
    std::string_view id() const override { return "tradingview"; }
    std::string_view name() const override { return "TradingView"; }
    std::vector<std::string_view> notes() const override {
        return {"TradingView order history recognised. Filled orders are matched into trades first in, first out; "
                "cancelled and rejected orders are left out, and each trade's stop and target come from its bracket "
                "orders."};
    }

    // All seven names are required, or the score is 0. The optional names then add up to 0.3: none
    // of them gives 0.7, all of them 1.0.
    float score(const Headers& headers) const override {
        if (fraction(headers, {"Symbol", "Side", "Qty", "Fill Price", "Status", "Placing Time", "Closing Time"}) < 1.0f)
            return 0.0f;
        return 0.7f + 0.3f * fraction(headers, {"Type", "Limit Price", "Stop Price", "Commission", "Order ID",
                                                "Leverage", "Margin"});
    }

    ParsedStatement parse(const StatementTable& table) const override {
        const Headers& h = table.headers;
        // Designated initializers must follow the order in which `OrderColumns` declares its
        // members. A header that is not found leaves its column empty, and `cell` reads such a
        // column as empty text.
        OrderColumns columns{.id = find_column(h, {"Order ID"}),
                             .side = find_column(h, {"Side"}),
                             .symbol = find_column(h, {"Symbol"}),
                             .status = find_column(h, {"Status"}),
                             .qty = find_column(h, {"Qty"}),
                             .price = find_column(h, {"Fill Price"}),
                             .time = find_column(h, {"Closing Time"}),
                             .placing_time = find_column(h, {"Placing Time"}),
                             .commission = find_column(h, {"Commission"}),
                             .type = find_column(h, {"Type"}),
                             .limit_price = find_column(h, {"Limit Price"}),
                             .stop_price = find_column(h, {"Stop Price"}),
                             .account = find_column(h, {"Account"})};
        // Settings not named here keep their defaults. Turning off `side_letters` means a bare "B"
        // or "S" is not taken as a side, and a symbol cell such as "EXCHANGE:ABC" is read as
        // "ABC".
        OrderQuirks quirks{.side_letters = false,
                           .symbol_after_colon = true,
                           .unreadable_qty = "Quantity or fill price could not be read"};
        return read_filled_orders(table, columns, quirks, broker_zone("UTC"));
    }
};

}  // namespace

const StatementParser& tradingview() {
    // One shared instance, created on first use; it has no fields, so sharing it between callers
    // carries nothing over.
    static const TradingView format;
    return format;
}

}  // namespace quillmark::formats
