/*
 * Finds the stop and target of each completed round trip and stores them on its opening fill.
 * Fills are ordered by time, split by symbol and walked with a running signed position; each
 * return to flat closes a trip and triggers two lookups in OrderIndex, among orders on the side
 * opposite the entry. Times are compared as text, so fills, placing times and orders must share
 * one format that sorts in time order.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <tuple>

#include "quillmark/brokers.h"

namespace quillmark {
namespace {

// Sums of fractional quantities rarely cancel exactly: 0.1 + 0.2 - 0.3 leaves about 5.6e-17, which
// must count as no position.
constexpr double FLAT = 1e-9;

// Orders of one symbol, side and kind, in placing-time order (file order among equal times), so
// the first order of a window is one binary search away.
class OrderIndex {
public:
    // Only positions into `orders` are stored, next to a reference to it, so the vector must
    // outlive the index and stay unchanged.
    explicit OrderIndex(const std::vector<BracketOrder>& orders) : orders_(orders) {
        for (std::size_t i = 0; i < orders.size(); ++i)
            lists_[{orders[i].symbol, orders[i].buy, orders[i].is_stop}].push_back(i);
        for (auto& [key, list] : lists_)
            std::stable_sort(list.begin(), list.end(),
                             [&](std::size_t a, std::size_t b) { return orders_[a].time < orders_[b].time; });
    }

    // The earliest order of the kind placed from `start` to `end`, both included.
    const BracketOrder* first_between(const std::string& symbol, bool buy, bool is_stop, std::string_view start,
                                      std::string_view end) const {
        auto it = lists_.find({symbol, buy, is_stop});
        if (it == lists_.end()) return nullptr;
        const auto& list = it->second;
        auto at = std::lower_bound(list.begin(), list.end(), start,
                                   [&](std::size_t i, std::string_view t) { return std::string_view(orders_[i].time) < t; });
        if (at == list.end() || std::string_view(orders_[*at].time) > end) return nullptr;
        return &orders_[*at];
    }

private:
    const std::vector<BracketOrder>& orders_;
    std::map<std::tuple<std::string, bool, bool>, std::vector<std::size_t>> lists_;
};

}  // namespace

// Changes `fills` in place, but only the opening fill of a trip that returns to flat; a position
// still open at the end keeps its levels as they were. `placing_times` runs parallel to `fills`
// and may be shorter.
void attach_bracket_levels(std::vector<Fill>& fills, const std::vector<std::string>& placing_times,
                           const std::vector<BracketOrder>& orders) {
    std::vector<std::size_t> by_time(fills.size());
    std::iota(by_time.begin(), by_time.end(), std::size_t{0});
    // The sort is stable because fills sharing a time must keep their input order, which decides
    // which one opens the trip.
    std::stable_sort(by_time.begin(), by_time.end(), [&](std::size_t a, std::size_t b) { return fills[a].time < fills[b].time; });

    std::map<std::string, std::vector<std::size_t>> groups;  // ascending symbol order
    for (std::size_t i : by_time) groups[fills[i].symbol].push_back(i);

    OrderIndex index(orders);
    for (const auto& [symbol, members] : groups) {
        double position = 0;
        std::size_t entry_at = 0;
        std::string previous_end;
        for (std::size_t i : members) {
            const Fill& fill = fills[i];
            // Only a fill that starts from flat becomes the entry. With buy 1, buy 1, sell 2 the
            // position runs 1, 2, 0, and the first buy receives the levels.
            if (std::fabs(position) < FLAT) entry_at = i;
            position += fill.buy ? fill.qty : -fill.qty;
            if (std::fabs(position) >= FLAT) continue;

            Fill& entry = fills[entry_at];
            std::string start = entry.time;
            if (entry_at < placing_times.size()) {
                const std::string& placed = placing_times[entry_at];
                // The placing time widens the window to orders sent along with the entry order. It
                // is used only if it has at least 16 characters, the length of "2024-01-02 10:00",
                // and is not after the fill.
                if (placed.size() >= 16 && placed <= entry.time) start = placed;
            }
            // Keeps the window from reaching back into the previous trip of the symbol; an order
            // placed at exactly its end still counts.
            if (previous_end > start) start = previous_end;
            const std::string& end = fill.time;

            const BracketOrder* stop = index.first_between(symbol, !entry.buy, true, start, end);
            entry.stop = std::nullopt;
            // A stop must lie on the losing side of the entry: for a long from 100, 98 is kept and
            // 101 is dropped. Only the first order in the window is considered, so a dropped one
            // leaves the level empty. The target below mirrors this.
            if (stop && (entry.buy ? stop->price < entry.price : stop->price > entry.price)) entry.stop = stop->price;
            const BracketOrder* target = index.first_between(symbol, !entry.buy, false, start, end);
            entry.target = std::nullopt;
            if (target && (entry.buy ? target->price > entry.price : target->price < entry.price)) entry.target = target->price;
            previous_end = end;
        }
    }
}

}  // namespace quillmark
