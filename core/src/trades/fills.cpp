/*
 * Flattens the pairings in a trade's `fills` array into separate buy and sell executions. Each
 * pairing object is split into an opening and a closing side, and a side that repeats an execution
 * already in the list adds to its quantity instead of making a second entry.
 */
#include "quillmark/trades.h"

namespace quillmark {

namespace {

// Adds a fill, or grows an earlier fill with the same id, time, price and direction.
void add_fill(std::vector<Fill>& fills, Fill fill) {
    // An opening of 3 closed in parts of 2 and 1 sits in two pairings, and the parts add up here
    // to one fill of 3. Fills without an id merge too when the rest agrees; `fill_qty` stays as
    // the first one had it.
    for (Fill& earlier : fills) {
        if (earlier.id == fill.id && earlier.time == fill.time && earlier.price == fill.price && earlier.buy == fill.buy) {
            earlier.qty += fill.qty;
            return;
        }
    }
    fills.push_back(std::move(fill));
}

// One side of a pairing: needs the quantity, the price and the time.
std::optional<Fill> pairing_side(const Trade& trade, const Json& pairing, const char* id_key, const char* time_key,
                                        const char* price_key, const char* own_qty_key, bool buy) {
    auto qty = pairing.find("qty");
    auto price = pairing.find(price_key);
    auto time = pairing.find(time_key);
    if (qty == pairing.end() || !qty->is_number() || price == pairing.end() || !price->is_number() ||
        time == pairing.end() || !time->is_string())
        return std::nullopt;
    Fill fill;
    auto id = pairing.find(id_key);
    if (id != pairing.end() && id->is_string()) fill.id = id->get<std::string>();
    fill.time = time->get<std::string>();
    fill.symbol = trade.symbol;
    fill.account = trade.account;
    fill.buy = buy;
    fill.qty = qty->get<double>();
    fill.price = price->get<double>();
    auto own = pairing.find(own_qty_key);
    fill.fill_qty = own != pairing.end() && own->is_number() ? own->get<double>() : 0.0;
    return fill;
}

}  // namespace

std::vector<Fill> parse_trade_fills(const Trade& trade) {
    std::vector<Fill> fills;
    if (!trade.fills.is_array()) return fills;
    // Any side other than exactly "Long" counts as opened by a sell.
    bool opening_buys = trade.side == "Long";
    for (const Json& pairing : trade.fills) {
        if (!pairing.is_object()) continue;
        auto open = pairing_side(trade, pairing, "openFillId", "opened", "entry", "openFillQty", opening_buys);
        auto close = pairing_side(trade, pairing, "closeFillId", "closed", "exit", "closeFillQty", !opening_buys);
        // The sides stand alone: a pairing without a usable exit still yields its opening fill.
        if (open) add_fill(fills, std::move(*open));
        if (close) add_fill(fills, std::move(*close));
    }
    return fills;
}

}  // namespace quillmark
