// The amounts a trade may hold, through each command that writes them: a price, quantity, multiplier,
// fee, stop, target or net P&L of ten trillion or more either way is refused in words and changes
// nothing, as is a P&L that prices within the limit multiply past it; an imported cell past the limit
// is read as no number and its trade left for the P&L check, so the dashboard never sums an absurd figure.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "desktop_support.h"
#include "quillmark/json.h"

namespace quillmark::desktop {
namespace {

using namespace testing;

constexpr const char* NET_PNL = "Net P&L must be between -10 trillion and 10 trillion";
constexpr const char* WORKED_OUT = "The P&L worked out from these prices must be between -10 trillion and 10 trillion";
constexpr const char* EDITED_AMOUNT = "Prices, quantity, multiplier and fees must be below 10 trillion";

// A trade whose net P&L is worked out from its prices (2 × 1.5 points × 20 = 60), as the only row.
std::string seed_trade(OpenApp& fx) {
    const Answer added = fx.send(
        "add_manual_trade", R"({"trade":{"date":"2024-03-04","symbol":"NQ","side":"Long","qty":2,"entry":100,"exit":101.5,"multiplier":20}})");
    EXPECT_TRUE(added.ok) << added.text;
    return std::to_string(Json::parse(added.text).at("rowIndex").get<std::int64_t>());
}

TEST(TradeAmounts, each_command_refuses_amounts_past_ten_trillion_in_words_and_keeps_those_below) {
    OpenApp fx;
    const std::string row = seed_trade(fx);
    struct Case {
        const char* command;
        const char* body;  // ROW stands for the seeded trade's row index
        const char* refusal;  // empty: accepted
    };
    const Case cases[] = {
        {"edit_trade", R"({"rowIndex":ROW,"data":{"netPnl":1e300}})", NET_PNL},
        {"edit_trade", R"({"rowIndex":ROW,"data":{"netPnl":-1e13}})", NET_PNL},
        {"edit_trade", R"({"rowIndex":ROW,"data":{"entry":1.7e308}})", EDITED_AMOUNT},
        {"edit_trade", R"({"rowIndex":ROW,"data":{"qty":1e13}})", EDITED_AMOUNT},
        {"edit_trade", R"({"rowIndex":ROW,"data":{"fees":1e13}})", EDITED_AMOUNT},
        {"edit_trade", R"({"rowIndex":ROW,"data":{"exit":9999999999999,"qty":9999999999999}})", WORKED_OUT},
        {"review_trade", R"({"rowIndex":ROW,"data":{"exit":1e13}})", EDITED_AMOUNT},
        {"review_trade", R"({"rowIndex":ROW,"data":{"netPnl":-1.7e308}})", NET_PNL},
        {"bulk_edit_trades", R"({"rowIndices":[ROW],"data":{"multiplier":1e13}})", EDITED_AMOUNT},
        {"bulk_edit_trades", R"({"rowIndices":[ROW],"data":{"multiplier":9999999999999}})", WORKED_OUT},
        {"save_trade_journal", R"({"rowIndex":ROW,"data":{"initialStop":1e13}})", "Stop and target must be prices below 10 trillion"},
        {"save_trade_journal", R"({"rowIndex":ROW,"data":{"target":1e300}})", "Stop and target must be prices below 10 trillion"},
        {"add_manual_trade", R"({"trade":{"date":"2024-03-05","symbol":"NQ","side":"Long","qty":1,"entry":1e308,"exit":2}})",
         "Entry price must be a positive number below 10 trillion"},
        {"add_manual_trade", R"({"trade":{"date":"2024-03-05","symbol":"NQ","side":"Long","qty":1e13,"netPnl":5}})",
         "Quantity must be a positive number below 10 trillion"},
        {"add_manual_trade", R"({"trade":{"date":"2024-03-05","symbol":"NQ","side":"Long","multiplier":1e13,"netPnl":5}})",
         "Multiplier must be a positive number below 10 trillion"},
        {"add_manual_trade", R"({"trade":{"date":"2024-03-05","symbol":"NQ","side":"Long","fees":1e13,"netPnl":5}})",
         "Fees must be below 10 trillion"},
        {"add_manual_trade", R"({"trade":{"date":"2024-03-05","symbol":"NQ","side":"Short","netPnl":1e300}})", NET_PNL},
        {"add_manual_trade", R"({"trade":{"date":"2024-03-05","symbol":"NQ","side":"Short","netPnl":-9999999999999.999}})", NET_PNL},
        {"add_manual_trade",
         R"({"trade":{"date":"2024-03-05","symbol":"NQ","side":"Long","qty":9999999999999,"entry":1,"exit":9999999999999}})",
         WORKED_OUT},
        // Just below the limit is a number like any other.
        {"add_manual_trade", R"({"trade":{"date":"2024-03-05","symbol":"NQ","side":"Short","netPnl":-9999999999999.99}})", ""},
        {"edit_trade", R"({"rowIndex":ROW,"data":{"netPnl":9999999999999.99,"entry":9999999999999}})", ""},
    };
    for (const auto& c : cases) {
        std::string body = c.body;
        if (auto at = body.find("ROW"); at != std::string::npos) body.replace(at, 3, row);
        const std::string before = fx.send("read_trades", "{}").text;
        const Answer answer = fx.send(c.command, body);
        if (*c.refusal == '\0') {
            EXPECT_TRUE(answer.ok) << c.command << " " << body << ": " << answer.text;
            continue;
        }
        EXPECT_FALSE(answer.ok) << c.command << " " << body;
        EXPECT_EQ(answer.text, c.refusal) << c.command << " " << body;
        EXPECT_EQ(fx.send("read_trades", "{}").text, before) << c.command << " " << body << ": nothing changed";
    }
    const Json trades = Json::parse(fx.send("read_trades", "{}").text);
    ASSERT_EQ(trades.size(), 2u);
    for (const auto& trade : trades) EXPECT_EQ(std::fabs(trade.at("netPnl").get<double>()), 9999999999999.99);
}

TEST(TradeAmounts, an_imported_cell_past_ten_trillion_is_read_as_no_number) {
    OpenApp fx;
    // The first row's net P&L and the second's exit price are past the limit; the third's prices
    // multiply past it.
    const std::string csv =
        "Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Net P&L\n"
        "2024-03-04 09:30:00,2024-03-04 09:40:00,AAA,Long,1,100,110,99999999999999999\n"
        "2024-03-04 10:30:00,2024-03-04 10:40:00,AAA,Long,1,100,170000000000000000,\n"
        "2024-03-04 11:30:00,2024-03-04 11:40:00,AAA,Long,9999999999999,1,9999999999999,\n";
    Json preview_args = {{"csvText", csv}, {"timezone", "UTC"}, {"skipCommissions", true}};
    const Answer preview = fx.send("import_preview", preview_args.dump());
    ASSERT_TRUE(preview.ok) << preview.text;
    Json commit_args = {{"previewId", Json::parse(preview.text).at("previewId")}, {"skipDuplicates", false}};
    const Answer commit = fx.send("import_commit", commit_args.dump());
    ASSERT_TRUE(commit.ok) << commit.text;
    const Json trades = Json::parse(fx.send("read_trades", "{}").text);
    ASSERT_EQ(trades.size(), 3u);
    // Each trade waits for the P&L check, as one with an unreadable cell does, and counts for nothing.
    for (const auto& trade : trades) {
        for (const char* key : {"qty", "entry", "exit", "netPnl"}) {
            const Json& value = trade.at(key);
            EXPECT_TRUE(value.is_null() || std::fabs(value.get<double>()) < 1e13) << key << " " << trade.dump();
        }
        EXPECT_TRUE(trade.at("pnl").is_null()) << trade.dump();
        const Json& flags = trade.at("flags");
        EXPECT_TRUE(flags == Json::array({"invalid-broker-net"}) || flags == Json::array({"pnl-review-required"})) << trade.dump();
    }
    const Json dashboard = Json::parse(fx.send("dashboard", "{}").text);
    EXPECT_EQ(dashboard.at("statsRaw").at("total"), Json(0.0)) << dashboard.at("statsRaw").dump();
    EXPECT_EQ(dashboard.at("analytics").at("excludedTrades"), Json(3)) << dashboard.at("analytics").dump();
}

}  // namespace
}  // namespace quillmark::desktop
