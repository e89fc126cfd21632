#include <gtest/gtest.h>

#include "quillmark/mistakes.h"
#include "stats_trades.h"

namespace quillmark {
namespace {

using testing::stat_trade;

Trade tagged(std::int64_t row, double pnl, std::vector<std::string> tags) {
    Trade trade = stat_trade("2024-03-01", pnl);
    trade.row_index = row;
    trade.mistakes = std::move(tags);
    return trade;
}

TradePnls pairs_of(const std::vector<Trade>& trades) {
    TradePnls pairs;
    for (const Trade& t : trades) pairs.push_back({&t, *t.net_pnl});
    return pairs;
}

TEST(MistakeDonut, SplitsCostsOrdersAndGroupsOther) {
    std::vector<Trade> split{tagged(2, -90, {"A", "A", "B"}), tagged(3, 40, {"C"})};
    Json donut = mistake_cost_donut(pairs_of(split), {{"A", "Late entry"}});
    EXPECT_EQ(donut["cost"], 90.0);
    EXPECT_EQ(donut["slices"].size(), 2u);
    // Equal cost and net: the label decides, and "B" sorts before "Late entry".
    EXPECT_EQ(donut["tags"][1].dump(),
              R"({"id":"A","label":"Late entry","cost":45.0,"net":-45.0,"share":0.5,"trades":1,"rowIndices":[2]})");
    EXPECT_EQ(donut["tags"][2].dump(),
              R"({"id":"C","label":"C","cost":0.0,"net":40.0,"share":0.0,"trades":1,"rowIndices":[3]})");

    std::vector<Trade> third{tagged(2, -1.0, {"x", "y", "z"})};
    EXPECT_EQ(mistake_cost_donut(pairs_of(third), {})["cost"], 0.99);

    std::vector<Trade> six;
    const char* ids[] = {"a", "b", "c", "d", "e", "f"};
    for (int i = 0; i < 6; ++i) six.push_back(tagged(10 + i, -10.0 * (6 - i), {ids[i]}));
    six.push_back(tagged(20, -2, {"e", "f"}));
    Json grouped = mistake_cost_donut(pairs_of(six), {});
    ASSERT_EQ(grouped["slices"].size(), 5u);
    EXPECT_EQ(grouped["slices"][4]["id"], "other");
    EXPECT_EQ(grouped["slices"][4]["cost"], 32.0);
    EXPECT_EQ(grouped["slices"][4]["rowIndices"], (Json{14, 15, 20}));
    double shares = 0;
    for (const Json& slice : grouped["slices"]) shares += slice["share"].get<double>();
    EXPECT_NEAR(shares, 1.0, 1e-12);

    std::vector<Trade> ties{tagged(2, -10, {"b"}), tagged(3, -10, {"a"}), tagged(4, 5, {"a"})};
    Json tied = mistake_cost_donut(pairs_of(ties), {{"a", "Zed"}, {"b", "Alpha"}});
    EXPECT_EQ(tied["tags"][0]["id"], "b");

    Json empty = mistake_cost_donut({}, {});
    EXPECT_EQ(empty.dump(), R"({"cost":0.0,"slices":[],"tags":[]})");
}

}  // namespace
}  // namespace quillmark
