/*
 * Runs a table of small trading histories through attach_bracket_levels, which writes stop and
 * target prices into the fills it is given. Fills, the times their orders were placed and the
 * bracket orders go in; the levels are then read back fill by fill. A bracket counts for an
 * opening fill when it is on the opposite side and falls between the start of the position's
 * window and its close. Fills that close a position get no levels.
 */
#include <gtest/gtest.h>

#include "quillmark/brokers.h"

namespace quillmark {
namespace {

// Leaves stop and target unset, so a level found later can only come from the call under test.
Fill fill_of(const char* symbol, const char* time, bool buy, double qty, double price) {
    Fill fill;
    fill.symbol = symbol;
    fill.time = time;
    fill.buy = buy;
    fill.qty = qty;
    fill.price = price;
    return fill;
}

// The struct takes the price before the two flags, unlike this helper. Both flags are bool, so
// swapping them would compile without complaint.
BracketOrder order_of(const char* symbol, const char* time, bool buy, bool is_stop, double price) {
    return BracketOrder{symbol, time, price, buy, is_stop};
}

// Two empty optionals compare equal, so {} in the table states that a fill must have neither
// level.
struct Levels {
    std::optional<double> stop, target;
    bool operator==(const Levels&) const = default;
};

TEST(BracketLevels, opening_fills_take_their_positions_brackets) {
    // placing_times runs parallel to the fills but may be shorter, and an empty string stands for
    // an unknown time.
    struct Case {
        const char* name;
        std::vector<Fill> fills;
        std::vector<std::string> placing_times;
        std::vector<BracketOrder> orders;
        std::vector<Levels> expected;  // per fill
    };
    // In the second case the first stop, 101, lies above the long entry at 100 and is unusable;
    // the later 98 is not tried instead. In the second-window case the order was placed at 09:35,
    // but the window opens at the 09:40 close, so the 09:38 stop stays with the first position and
    // the second gets 99.
    const Case cases[] = {
        {"long with stop and target",
         {fill_of("MNQ", "2024-01-05 09:31:00", true, 1, 100), fill_of("MNQ", "2024-01-05 09:40:00", false, 1, 105)},
         {"2024-01-05 09:30:00", "2024-01-05 09:39:00"},
         {order_of("MNQ", "2024-01-05 09:31:30", false, true, 98), order_of("MNQ", "2024-01-05 09:31:30", false, false, 106)},
         {{98, 106}, {}}},
        {"only the first stop counts",
         {fill_of("MNQ", "2024-01-05 09:31:00", true, 1, 100), fill_of("MNQ", "2024-01-05 09:40:00", false, 1, 105)},
         {"2024-01-05 09:30:00"},
         {order_of("MNQ", "2024-01-05 09:32:00", false, true, 101), order_of("MNQ", "2024-01-05 09:33:00", false, true, 98)},
         {{}, {}}},
        {"same-side brackets are ignored",
         {fill_of("MNQ", "2024-01-05 09:31:00", true, 1, 100), fill_of("MNQ", "2024-01-05 09:40:00", false, 1, 105)},
         {"2024-01-05 09:30:00"},
         {order_of("MNQ", "2024-01-05 09:32:00", true, true, 98)},
         {{}, {}}},
        {"short position",
         {fill_of("ES", "2024-01-05 10:00:00", false, 2, 5000), fill_of("ES", "2024-01-05 10:30:00", true, 2, 4990)},
         {"2024-01-05 10:00:00"},
         {order_of("ES", "2024-01-05 10:00:00", true, true, 5010), order_of("ES", "2024-01-05 10:30:00", true, false, 4980)},
         {{5010, 4980}, {}}},
        {"a late placing time falls back to the fill time",
         {fill_of("MNQ", "2024-01-05 09:31:00", true, 1, 100), fill_of("MNQ", "2024-01-05 09:40:00", false, 1, 105)},
         {"2024-01-05 09:35:00"},
         {order_of("MNQ", "2024-01-05 09:30:55", false, true, 98)},
         {{}, {}}},
        {"a short placing time falls back to the fill time",
         {fill_of("MNQ", "2024-01-05 09:31:00", true, 1, 100), fill_of("MNQ", "2024-01-05 09:40:00", false, 1, 105)},
         {"2024-01-05"},
         {order_of("MNQ", "2024-01-05 09:30:55", false, true, 98)},
         {{}, {}}},
        {"second window starts at the first close",
         {fill_of("MNQ", "2024-01-05 09:31:00", true, 1, 100), fill_of("MNQ", "2024-01-05 09:40:00", false, 1, 105),
          fill_of("MNQ", "2024-01-05 09:50:00", true, 1, 100), fill_of("MNQ", "2024-01-05 10:00:00", false, 1, 103)},
         {"2024-01-05 09:30:00", "", "2024-01-05 09:35:00", ""},
         {order_of("MNQ", "2024-01-05 09:38:00", false, true, 97), order_of("MNQ", "2024-01-05 09:45:00", false, true, 99)},
         {{97, {}}, {}, {99, {}}, {}}},
        {"symbols differing in case are separate",
         {fill_of("MNQ", "2024-01-05 09:31:00", true, 1, 100), fill_of("mnq", "2024-01-05 09:40:00", false, 1, 105)},
         {"2024-01-05 09:30:00"},
         {order_of("MNQ", "2024-01-05 09:32:00", false, true, 98)},
         {{}, {}}},
        {"a position still open gets nothing",
         {fill_of("MNQ", "2024-01-05 09:31:00", true, 2, 100), fill_of("MNQ", "2024-01-05 09:40:00", false, 1, 105)},
         {"2024-01-05 09:30:00"},
         {order_of("MNQ", "2024-01-05 09:32:00", false, true, 98)},
         {{}, {}}},
        {"fills out of time order",
         {fill_of("MNQ", "2024-01-05 09:40:00", false, 1, 105), fill_of("MNQ", "2024-01-05 09:31:00", true, 1, 100)},
         {"", "2024-01-05 09:30:00"},
         {order_of("MNQ", "2024-01-05 09:32:00", false, false, 110)},
         {{}, {{}, 110}}},
    };
    for (const auto& c : cases) {
        // The cases are const and the call edits its fills in place, so each run works on a copy.
        std::vector<Fill> fills = c.fills;
        attach_bracket_levels(fills, c.placing_times, c.orders);
        std::vector<Levels> got;
        for (const Fill& f : fills) got.push_back({f.stop, f.target});
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quillmark
