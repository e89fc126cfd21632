// Tradovate order history: filled orders become fills; stop and limit orders give the stops and targets.
#include "brokers/formats.h"
#include "brokers/statement.h"

namespace quillmark::formats {
namespace {

using namespace statement;

class TradovateOrders final : public StatementParser {
public:
    std::string_view id() const override { return "tradovate-orders"; }
    std::string_view name() const override { return "Tradovate orders"; }
    std::vector<std::string_view> notes() const override {
        return {"Tradovate orders recognised. Filled orders are matched into trades first in, first out; cancelled "
                "orders are left out, and each trade's stop and target come from its bracket orders."};
    }

    // The score is all or nothing. The ten listed headers must all be matched, so nine of ten
    // already gives 0, and an order id column must be present as well under either of its two
    // spellings.
    float score(const Headers& headers) const override {
        bool all = fraction(headers, {"B/S", "Contract", "Status", "Fill Time", "Timestamp", "Type", "Limit Price",
                                      "Stop Price", "Avg Fill Price", "Filled Qty"}) == 1.0f;
        return all && find_column(headers, {"orderId", "Order ID"}) ? 1.0f : 0.0f;
    }

    ParsedStatement parse(const StatementTable& table) const override {
        const Headers& h = table.headers;
        // Two columns go beyond what `score` demands: Account is looked up here without being
        // required there, and commission is set to nullopt, so no fee column is named to the
        // reader. Fill Time and Timestamp stay apart as `time` and `placing_time`; swapping them
        // would date the fills by the wrong column.
        OrderColumns columns{.id = find_column(h, {"Order ID", "orderId"}),
                             .side = find_column(h, {"B/S"}),
                             .symbol = find_column(h, {"Contract"}),
                             .status = find_column(h, {"Status"}),
                             .qty = find_column(h, {"Filled Qty", "filledQty"}),
                             .price = find_column(h, {"Avg Fill Price", "avgPrice"}),
                             .time = find_column(h, {"Fill Time"}),
                             .placing_time = find_column(h, {"Timestamp"}),
                             .commission = std::nullopt,
                             .type = find_column(h, {"Type"}),
                             .limit_price = find_column(h, {"Limit Price"}),
                             .stop_price = find_column(h, {"Stop Price"}),
                             .account = find_column(h, {"Account"})};
        return read_filled_orders(table, columns, {.side_first = true}, StatementZone{});
    }
};

}  // namespace

// The single instance is built on the first call and lives until the program ends, so callers may
// keep the reference. The class has no data members, which lets one const object serve every
// statement.
const StatementParser& tradovate_orders() {
    static const TradovateOrders format;
    return format;
}

}  // namespace quillmark::formats
