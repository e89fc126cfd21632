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

// A trade whose costs carry its net past the limit is left unpriced and flagged for the P&L check, and
// then counts nowhere, as a trade whose gross passes the limit does: not in the dashboard's totals, not
// on its calendar day, not in a summary of selected trades, not as a win. Each road to the costs leads
// there: the file's own costs, the fills' commissions, the account's rate at the import, and a later
// recalculation at a new rate, which a recalculation at a rate that fits undoes.
TEST(TradeAmounts, a_trade_whose_costs_cannot_be_priced_counts_nowhere_whatever_road_its_costs_took) {
    // Beside one ES trade of +50 less 4.50, a coin trade of five trillion tokens, +500 gross (a hundred-millionth of a cent a token).
    constexpr const char* PLAIN =
        "Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price\n"
        "2024-03-04 09:30:00,2024-03-04 09:40:00,ESH4,Long,1,4700,4701\n"
        "2024-03-04 10:30:00,2024-03-04 10:40:00,SHIBUSD,Long,5000000000000,0.00001,0.0000100001\n";
    struct Case {
        const char* road;
        const char* csv;
        const char* rate;  // the account's rate at the import, or null
        bool skip_commissions;
        const char* rate_then;  // the rate of a recalculation after the import, or null
    };
    const Case cases[] = {
        {"the file's costs",
         "Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Commission,Fees\n"
         "2024-03-04 09:30:00,2024-03-04 09:40:00,ESH4,Long,1,4700,4701,4.5,0\n"
         "2024-03-04 10:30:00,2024-03-04 10:40:00,SHIBUSD,Long,5000000000000,0.00001,0.0000100001,9000000000000,"
         "9000000000000\n",
         nullptr, true, nullptr},
        {"the fills' commissions",
         "Time,Symbol,Side,Qty,Price,Fill ID,Commission\n"
         "2024-03-04 09:30:00,ESH4,Buy,1,4700,f1,2.25\n"
         "2024-03-04 09:40:00,ESH4,Sell,1,4701,f2,2.25\n"
         "2024-03-04 10:30:00,SHIBUSD,Buy,5000000000000,0.00001,f3,9000000000000\n"
         "2024-03-04 10:40:00,SHIBUSD,Sell,5000000000000,0.0000100001,f4,9000000000000\n",
         nullptr, true, nullptr},
        {"the account's rate at the import", PLAIN, "4.5", false, nullptr},
        {"a recalculation at a new rate", PLAIN, nullptr, true, "4.5"},
        // For comparison: the gross alone passes the limit.
        {"a gross past the limit",
         "Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Commission\n"
         "2024-03-04 09:30:00,2024-03-04 09:40:00,ESH4,Long,1,4700,4701,4.5\n"
         "2024-03-04 10:30:00,2024-03-04 10:40:00,SHIBUSD,Long,9999999999999,1,9999999999999,0\n",
         nullptr, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        OpenApp fx;
        const Answer created = fx.send("create_account", R"({"name":"Futures"})");
        ASSERT_TRUE(created.ok) << created.text;
        const std::string account = Json::parse(created.text).at("accountId");
        auto set_rate = [&](const char* rate) {
            const std::string body = R"({"accountId":")" + account + R"(","costs":{"commissionPerContract":)" + rate + "}}";
            const Answer saved = fx.send("save_account_costs", body);
            ASSERT_TRUE(saved.ok) << saved.text;
        };
        if (c.rate) set_rate(c.rate);
        Json preview_args = {{"csvText", c.csv}, {"accountId", account}, {"skipCommissions", c.skip_commissions}};
        const Answer preview = fx.send("import_preview", preview_args.dump());
        ASSERT_TRUE(preview.ok) << preview.text;
        Json commit_args = {{"previewId", Json::parse(preview.text).at("previewId")},
                            {"accountId", account},
                            {"skipDuplicates", false},
                            {"skipCommissions", c.skip_commissions}};
        const Answer commit = fx.send("import_commit", commit_args.dump());
        ASSERT_TRUE(commit.ok) << commit.text;
        ASSERT_EQ(Json::parse(commit.text).at("count"), 2) << commit.text;
        const std::string recalculate = R"({"accountId":")" + account + "\"}";
        if (c.rate_then) {
            set_rate(c.rate_then);
            const Answer recalculated = fx.send("recalculate_account_commissions", recalculate);
            ASSERT_TRUE(recalculated.ok) << recalculated.text;
        }

        const Json trades = Json::parse(fx.send("read_trades", "{}").text);
        ASSERT_EQ(trades.size(), 2u);
        Json rows = Json::array();
        for (const auto& trade : trades) {
            rows.push_back(trade.at("rowIndex"));
            if (trade.at("symbol") == "ESH4") {
                EXPECT_EQ(trade.at("pnl"), 45.5) << trade.dump();
                continue;
            }
            EXPECT_TRUE(trade.at("pnl").is_null()) << trade.dump();
            EXPECT_TRUE(trade.at("netPnl").is_null()) << trade.dump();
            EXPECT_EQ(trade.at("flags"), Json::array({"pnl-review-required"})) << trade.dump();
        }
        const Json dashboard = Json::parse(fx.send("dashboard", "{}").text);
        EXPECT_EQ(dashboard.at("statsRaw").at("total"), 45.5) << dashboard.at("statsRaw").dump();
        EXPECT_EQ(dashboard.at("analytics").at("excludedTrades"), 1) << dashboard.at("analytics").dump();
        const Json& day = dashboard.at("calendarDays").at("2024-03-04");
        EXPECT_EQ(day.at("pnl"), 45.5) << day.dump();
        EXPECT_EQ(day.at("resolved"), 1) << day.dump();
        EXPECT_EQ(day.at("wins"), 1) << day.dump();
        const Answer summary_answer = fx.send("trade_summary", Json{{"rowIndices", rows}}.dump());
        ASSERT_TRUE(summary_answer.ok) << summary_answer.text;
        const Json summary = Json::parse(summary_answer.text);
        EXPECT_EQ(summary.at("netPnl"), 45.5) << summary.dump();
        EXPECT_EQ(summary.at("resolved"), 1) << summary.dump();
        EXPECT_EQ(summary.at("unresolved"), 1) << summary.dump();
        EXPECT_EQ(summary.at("wins"), 1) << summary.dump();

        // A note or a tag leaves the trade where it is; only the trader's own figures take it out.
        for (const auto& trade : trades) {
            if (trade.at("symbol") == "ESH4") continue;
            const Json note = {{"rowIndex", trade.at("rowIndex")}, {"data", {{"notes", "check the fees"}}}};
            ASSERT_TRUE(fx.send("save_trade_journal", note.dump()).ok);
        }
        EXPECT_EQ(Json::parse(fx.send("dashboard", "{}").text).at("statsRaw").at("total"), 45.5);

        // Recalculated at a rate that fits, the trade is priced again and leaves the P&L check.
        if (c.rate_then) {
            set_rate("0");
            ASSERT_TRUE(fx.send("recalculate_account_commissions", recalculate).ok);
            for (const auto& trade : Json::parse(fx.send("read_trades", "{}").text)) {
                if (trade.at("symbol") == "ESH4") continue;
                EXPECT_NEAR(trade.at("netPnl").get<double>(), 500, 0.005) << trade.dump();
                EXPECT_EQ(trade.at("flags"), Json::array()) << trade.dump();
            }
        }
    }
}

}  // namespace
}  // namespace quillmark::desktop
