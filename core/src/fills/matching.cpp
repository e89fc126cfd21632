// Fill matching: each position (account and symbol) is walked in time order from flat to flat;
// closing quantity is paired with the oldest open quantity first.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <map>

#include <fmt/format.h>

#include "quillmark/decimal.h"
#include "quillmark/fills.h"
#include "quillmark/json_writing.h"
#include "quillmark/large_memory.h"
#include "quillmark/text.h"

namespace quillmark {
namespace {

// An id that reads as an unsigned decimal integer: digits, optionally after one "+".
std::optional<std::uint64_t> numeric_id(std::string_view id) {
    if (!id.empty() && id.front() == '+') id.remove_prefix(1);
    if (id.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
    if (ec != std::errc{} || end != id.data() + id.size()) return std::nullopt;
    return value;
}

double sign_of(const Fill& f) { return f.buy ? 1.0 : -1.0; }

// A share of one fill made by the walk: the fill itself stays where it is, and only the quantity
// and the costs scaled to it are held, as split_fill would set them on a copy.
struct Part {
    const Fill* fill;
    double qty;
    std::optional<double> commission, fees, swap, profit;
};

Part part_of(const Fill& fill, double qty) {
    Part part{&fill, fill.qty, fill.commission, fill.fees, fill.swap, fill.profit};
    if (std::fabs(qty - fill.qty) < FILL_EPSILON) return part;
    auto scale = [&](std::optional<double>& v) {
        if (v) v = *v * qty / fill.qty;
    };
    part.qty = qty;
    scale(part.commission);
    scale(part.fees);
    scale(part.swap);
    scale(part.profit);
    return part;
}

// The part as a fill of its own, for a position left open.
Fill fill_of(const Part& part) {
    Fill fill = *part.fill;
    fill.qty = part.qty;
    fill.commission = part.commission;
    fill.fees = part.fees;
    fill.swap = part.swap;
    fill.profit = part.profit;
    return fill;
}

// Open quantity waiting to be closed: a part of the walk and how much of it is still open.
struct OpenPart {
    std::size_t part;  // index into all_parts
    double qty;
};

// The pairings of the trade being walked, as a JSON value or as text written as it goes.
struct PairingsBeingMade {
    PairingForm form;
    Json value = Json::array();
    TradePairings written;

    // One pairing of open and closing quantity; `open_qty` is what was still open of the opening part.
    void add(const Fill& open, double open_qty, const Fill& close, double qty) {
        const double open_fill_qty = open.fill_qty > 0 ? open.fill_qty : open_qty;
        if (form == PairingForm::Json) {
            Json pair = Json::object();
            auto& members = pair.get_ref<Json::object_t&>();
            members.reserve(9);
            members.emplace_back("openFillId", open.id);
            members.emplace_back("closeFillId", close.id);
            members.emplace_back("qty", finite_or_null(round10(qty)));
            members.emplace_back("entry", finite_or_null(open.price));
            members.emplace_back("exit", finite_or_null(close.price));
            members.emplace_back("opened", open.time);
            members.emplace_back("closed", close.time);
            members.emplace_back("openFillQty", finite_or_null(open_fill_qty));
            members.emplace_back("closeFillQty", finite_or_null(whole_quantity(close)));
            value.push_back(std::move(pair));
            return;
        }
        std::string& out = written.text;
        if (out.empty()) {
            out.reserve(192);
            out += "[{\"openFillId\":";
            written.first_open_fill_id = open.id;
        } else {
            out += ",{\"openFillId\":";
        }
        append_json_quoted(out, open.id);
        out += ",\"closeFillId\":";
        append_json_quoted(out, close.id);
        out += ",\"qty\":";
        const double rounded = round10(qty);
        append_json_float(out, rounded);
        if (std::isfinite(rounded)) written.paired_qty += rounded;
        out += ",\"entry\":";
        append_json_float(out, open.price);
        out += ",\"exit\":";
        append_json_float(out, close.price);
        out += ",\"opened\":";
        append_json_quoted(out, open.time);
        out += ",\"closed\":";
        append_json_quoted(out, close.time);
        out += ",\"openFillQty\":";
        append_json_float(out, open_fill_qty);
        out += ",\"closeFillQty\":";
        append_json_float(out, whole_quantity(close));
        out.push_back('}');
    }

    // Hands the finished pairings over to the trade (or beside it) and starts afresh.
    void finish(Trade& trade, std::vector<TradePairings>& written_list) {
        if (form == PairingForm::Json) {
            trade.fills = std::move(value);
            value = Json::array();
            return;
        }
        if (written.text.empty()) written.text = "[";
        written.text.push_back(']');
        written_list.push_back(std::move(written));
        written = TradePairings{};
    }
};

// The walk of one position since it was last flat. Its lists are cleared, not rebuilt, between
// round trips, so a long run of trades reuses the same memory.
struct PositionWalk {
    double position = 0;
    double peak = 0;
    std::deque<OpenPart> open_queue;
    std::vector<Part> all_parts;        // every part since flat, in the order made
    std::vector<std::size_t> opening;   // indices into all_parts
    std::vector<std::size_t> closing;
    PairingsBeingMade pairs;

    explicit PositionWalk(PairingForm form) : pairs{form} {}

    void reset() {
        position = 0;
        peak = 0;
        open_queue.clear();
        all_parts.clear();
        opening.clear();
        closing.clear();
    }
};

double average_price(const std::vector<Part>& parts, const std::vector<std::size_t>& which) {
    double amount = 0, qty = 0;
    for (std::size_t i : which) {
        amount += parts[i].qty * parts[i].fill->price;
        qty += parts[i].qty;
    }
    return round10(amount / qty);
}

Trade trade_from_walk(PositionWalk& walk, std::vector<TradePairings>& written) {
    const Fill& first = *walk.all_parts[walk.opening.front()].fill;
    Trade t;
    t.date = first.time;
    t.entry_time = first.time;
    t.exit_time = walk.all_parts[walk.closing.back()].fill->time;
    t.symbol = std::string(trim_view(first.symbol));
    t.side = first.buy ? "Long" : "Short";
    t.account = first.account;
    t.qty = round10(walk.peak);
    t.entry = average_price(walk.all_parts, walk.opening);
    t.exit = average_price(walk.all_parts, walk.closing);

    double commission = 0, fees = 0, swap = 0, profit = 0;
    bool every_commission = true, any_fees = false, any_swap = false;
    auto add_costs = [&](const std::vector<std::size_t>& which) {
        for (std::size_t i : which) {
            const Part& p = walk.all_parts[i];
            if (p.commission) commission += std::fabs(*p.commission);
            else every_commission = false;
            if (p.fees) {
                fees += std::fabs(*p.fees);
                any_fees = true;
            }
            if (p.swap) {
                swap += *p.swap;
                any_swap = true;
            }
            if (p.profit) profit += *p.profit;
        }
    };
    add_costs(walk.opening);
    add_costs(walk.closing);
    if (every_commission) t.commission = round10(commission);
    if (any_fees) t.fees = round10(fees);
    if (any_swap) t.swap = round10(swap);
    bool every_close_profit = std::all_of(walk.closing.begin(), walk.closing.end(),
                                          [&](std::size_t i) { return walk.all_parts[i].profit.has_value(); });
    if (every_close_profit) t.gross_pnl = round10(profit);
    walk.pairs.finish(t, written);
    return t;
}

void walk_fill(PositionWalk& walk, const Fill& f, MatchedFills& out) {
    const double s = sign_of(f);
    const double q = f.qty;
    const bool flat = std::fabs(walk.position) < FILL_EPSILON;

    if (f.direction == "out" && (flat || walk.position * s > 0)) {
        out.warnings.push_back(fmt::format("{}: {} {} closes a position opened before this file; skipped", f.label,
                                           f.buy ? "buy" : "sell", trim_view(f.symbol)));
        return;
    }

    double to_open = q;
    if (walk.position * s < 0) {
        const double closing_qty = std::min(std::fabs(walk.position), q);
        Part part = part_of(f, closing_qty);
        part.profit = f.profit;  // the realised profit belongs to what the fill closes

        double rest = closing_qty;
        while (rest > FILL_EPSILON && !walk.open_queue.empty()) {
            OpenPart& oldest = walk.open_queue.front();
            const double paired = std::isnan(oldest.qty) ? rest : std::min(rest, oldest.qty);
            walk.pairs.add(*walk.all_parts[oldest.part].fill, oldest.qty, f, paired);
            const double left = oldest.qty - paired;
            if (left < FILL_EPSILON) walk.open_queue.pop_front();
            else if (!(std::fabs(left - oldest.qty) < FILL_EPSILON)) oldest.qty = left;  // as split_fill keeps it
            rest -= paired;
        }
        walk.closing.push_back(walk.all_parts.size());
        walk.all_parts.push_back(part);
        walk.position += s * closing_qty;
        if (std::fabs(walk.position) < FILL_EPSILON) {
            out.trades.push_back(trade_from_walk(walk, out.pairings));
            walk.reset();
        }
        to_open = q - closing_qty;
    }

    if (to_open > FILL_EPSILON) {
        Part part = part_of(f, to_open);
        if (to_open < q && part.profit) part.profit = 0.0;
        walk.open_queue.push_back({walk.all_parts.size(), part.qty});
        walk.opening.push_back(walk.all_parts.size());
        walk.all_parts.push_back(part);
        walk.position += s * to_open;
        walk.peak = std::max(walk.peak, std::fabs(walk.position));
    }
}

}  // namespace

double round10(double value) { return round_decimals(value, 10); }

std::string symbol_key(std::string_view symbol) {
    std::string key(trim_view(symbol));
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

Fill split_fill(const Fill& fill, double qty) { return fill_of(part_of(fill, qty)); }

bool fill_before(const Fill& a, const Fill& b) {
    if (int c = a.time.compare(b.time); c != 0) return c < 0;
    const bool a_out = a.direction == "out", b_out = b.direction == "out";
    if (a_out != b_out) return a_out;
    auto na = numeric_id(a.id), nb = numeric_id(b.id);
    if (na && nb) return *na < *nb;
    return a.id.compare(b.id) < 0;
}

MatchedFills match_fills_into_trades(std::span<const Fill> carried, std::span<const Fill> fresh, PairingForm form) {
    std::unordered_set<std::string> carried_keys;
    for (const auto& f : carried)
        if (!f.key.empty()) carried_keys.insert(f.key);

    // Groups hold pointers into the two lists: the fills themselves are copied only as parts.
    std::map<PositionKey, std::vector<const Fill*>> groups;
    auto gather = [&](const Fill& f) { groups[{f.account, symbol_key(f.symbol)}].push_back(&f); };
    for (const auto& f : carried) gather(f);
    for (const auto& f : fresh)
        if (carried_keys.empty() || f.key.empty() || !carried_keys.contains(f.key)) gather(f);

    MatchedFills out;
    // A trade takes an opening and a closing fill, bar a reversal that does both: half the fills is
    // enough room in the usual case, so the large trade records are rarely moved to grow the list.
    out.trades.reserve((carried.size() + fresh.size() + 1) / 2);
    advise_large_buffer(out.trades.data(), out.trades.capacity() * sizeof(Trade));
    if (form == PairingForm::Text) out.pairings.reserve(out.trades.capacity());
    for (auto& [key, fills] : groups) {
        std::stable_sort(fills.begin(), fills.end(), [](const Fill* a, const Fill* b) { return fill_before(*a, *b); });
        PositionWalk walk(form);
        for (const Fill* f : fills) walk_fill(walk, *f, out);
        if (!walk.all_parts.empty()) {
            OpenPosition open;
            open.account = walk.all_parts.front().fill->account;
            open.symbol = std::string(trim_view(walk.all_parts.front().fill->symbol));
            open.qty = round10(std::fabs(walk.position));
            open.long_position = walk.position > 0;
            open.fills.reserve(walk.all_parts.size());
            for (const Part& part : walk.all_parts) open.fills.push_back(fill_of(part));
            out.open_positions.push_back(std::move(open));
        }
    }
    // Ordered by entry time through an index, then put in place by following each cycle of the
    // order, so the large trade records move about once each and no second list is made.
    std::vector<std::size_t> order(out.trades.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return out.trades[a].entry_time < out.trades[b].entry_time;
    });
    const bool written = form == PairingForm::Text;
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        Trade held = std::move(out.trades[start]);
        TradePairings held_pairings;
        if (written) held_pairings = std::move(out.pairings[start]);
        std::size_t at = start;
        while (order[at] != start) {
            const std::size_t from = order[at];
            out.trades[at] = std::move(out.trades[from]);
            if (written) out.pairings[at] = std::move(out.pairings[from]);
            order[at] = at;
            at = from;
        }
        out.trades[at] = std::move(held);
        if (written) out.pairings[at] = std::move(held_pairings);
        order[at] = at;
    }
    return out;
}

std::vector<Trade> clone_trades(std::span<const Trade> trades) { return {trades.begin(), trades.end()}; }

}  // namespace quillmark
