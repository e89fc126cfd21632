// The reader that order reports share: status, side, quantity, price and time of each row; filled
// orders become fills and the other orders only lend their stop and limit prices.
#include "brokers/statement.h"
#include "quillmark/broker_values.h"

namespace quillmark::statement {
namespace {

// Single letters count only when the report is known to use them. An unknown word gives no value
// rather than a guess.
std::optional<bool> read_side(std::string_view text, bool letters) {
    std::string word = ascii_upper(text);
    if (word == "BUY" || (letters && word == "B")) return true;
    if (word == "SELL" || (letters && word == "S")) return false;
    return std::nullopt;
}

}  // namespace

// Each row ends as a fill or a skipped row with its reason. Bracket orders are gathered on the
// way, whether or not the row was filled, and are matched to the fills after the loop, when all of
// them are known.
ParsedStatement read_filled_orders(const StatementTable& table, const OrderColumns& c, const OrderQuirks& quirks,
                                   StatementZone zone) {
    std::vector<Fill> fills;
    fills.reserve(table.rows.size());
    std::vector<std::string> placing_times;
    std::vector<BracketOrder> orders;
    std::vector<SkippedRow> skipped;
    UnreadCosts unread;
    for (const StatementRow& row : table.rows) {
        const auto side = read_side(cell(row, c.side), quirks.side_letters);
        // side_first decides which reason a row gets when it is both unfilled and without a side,
        // and keeps such a row from lending its prices. Otherwise the side is tested after the
        // status.
        if (quirks.side_first && !side) {
            skipped.push_back(skip(row, "No buy or sell"));
            continue;
        }
        const std::string_view symbol_cell = cell(row, c.symbol);
        std::string_view symbol = symbol_cell;
        // Drops an exchange prefix: "CME:ESH5" becomes "ESH5".
        if (quirks.symbol_after_colon)
            if (auto colon = symbol.rfind(':'); colon != std::string_view::npos) symbol = trim_view(symbol.substr(colon + 1));
        const std::string_view status_text = cell(row, c.status);
        const bool filled = eq_ignore_ascii_case(status_text, "filled");
        std::string_view stop_text = cell(row, c.stop_price);
        // Some reports leave the stop price empty on a filled order; the fill price then takes its
        // place for the bracket order.
        if (quirks.stop_from_fill_price && stop_text.empty() && filled) stop_text = cell(row, c.price);
        if (auto order = bracket_order_from_row(symbol, side.value_or(false), cell(row, c.type), cell(row, c.limit_price),
                                                stop_text, cell(row, c.placing_time)))
            orders.push_back(std::move(*order));

        if (!filled) {
            skipped.push_back(skip(row, not_filled_reason(status_text)));
            continue;
        }
        if (!side) {
            skipped.push_back(skip(row, "No buy or sell"));
            continue;
        }
        auto qty = parse_broker_number(cell(row, c.qty));
        auto price = parse_broker_number(cell(row, c.price));
        // Written as !(qty > 0) so that a NaN is refused along with zero and negative quantities.
        if (!qty || !price || !(*qty > 0)) {
            skipped.push_back(skip(row, quirks.unreadable_qty));
            continue;
        }
        std::string time = parse_broker_date(cell(row, c.time), false);
        // "2024-03-05 14:30" has 16 characters, so a shorter result is either unread or a date
        // without a time of day.
        if (time.size() < 16 || symbol_cell.empty()) {
            skipped.push_back(skip(row, "No symbol or readable time"));
            continue;
        }
        // Pushed together with the fill below, after the last test that can skip the row, so both
        // lists share one index.
        placing_times.push_back(parse_broker_date(cell(row, c.placing_time), false));
        fills.push_back(make_fill({std::string(cell(row, c.id)), std::move(time), std::string(symbol), *side, *qty,
                                   *price, cost_cell(row, c.commission, "commission", unread, cell(row, c.account), symbol), "",
                                   std::string(cell(row, c.account))},
                                  row));
    }
    // This must come before the fills are moved into the result.
    attach_bracket_levels(fills, placing_times, orders);
    ParsedStatement parsed = fills_result(std::move(fills), std::move(skipped), std::move(zone));
    unread.move_into(parsed);
    return parsed;
}

}  // namespace quillmark::statement
