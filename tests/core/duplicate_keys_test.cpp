/*
 * Checks the text keys by which a repeated trade or execution can be recognised. A trade's
 * fingerprint is a JSON array of time, symbol, entry, exit and quantity, while an execution's key
 * joins its parts with "|". Both trim and uppercase the symbol, and the number tests fix the exact
 * spelling, because a different spelling of the same value would make a different key.
 */
#include <limits>

#include <gtest/gtest.h>

#include "quillmark/duplicate_keys.h"

namespace quillmark {
namespace {

Trade trade_of(std::string entry_time, std::string symbol, std::optional<double> entry, std::optional<double> exit,
               std::optional<double> qty) {
    Trade trade;
    trade.entry_time = std::move(entry_time);
    trade.symbol = std::move(symbol);
    trade.entry = entry;
    trade.exit = exit;
    trade.qty = qty;
    return trade;
}

TEST(DuplicateKeys, trade_fingerprints) {
    EXPECT_EQ(trade_fingerprint(trade_of("2024-01-05 09:30:00", " mnq ", 17000.25, 17010.5, 2)),
              R"(["2024-01-05 09:30:00","MNQ",17000.25,17010.5,2.0])");
    // Without an entry time the date takes its place in the fingerprint.
    Trade by_date = trade_of("", "ES", 5000, std::nullopt, 1);
    by_date.date = "2024-01-05";
    EXPECT_EQ(trade_fingerprint(by_date), R"(["2024-01-05","ES",5000.0,null,1.0])");
    // Infinity has no JSON form and is written as null, like a missing price.
    EXPECT_EQ(trade_fingerprint(trade_of("", "a\"b", std::numeric_limits<double>::infinity(), 1e16, 1e-7)),
              R"(["","A\"B",null,1e16,1e-7])");
    EXPECT_NE(trade_fingerprint(trade_of("t", "ES", 1, 2.0000001, 1)), trade_fingerprint(trade_of("t", "ES", 1, 2, 1)));
    EXPECT_EQ(trade_fingerprint(trade_of("t", "es", 1, 2, 1)), trade_fingerprint(trade_of("t", " ES", 1, 2, 1)));
}

TEST(DuplicateKeys, json_numbers) {
    struct Case {
        std::optional<double> value;
        const char* text;
    };
    // Whole numbers keep ".0". Large values change to an exponent between 1e15 and 1e16, small
    // ones between 1e-5 and 1.25e-6.
    const Case cases[] = {{2.0, "2.0"},     {0.1, "0.1"},         {-3.5, "-3.5"},  {1e15, "1000000000000000.0"},
                          {1e16, "1e16"},   {1.5e17, "1.5e17"},   {0.0001, "0.0001"}, {1e-5, "0.00001"},
                          {1.25e-6, "1.25e-6"}, {std::nullopt, "null"}, {std::nan(""), "null"}, {123.456, "123.456"}};
    for (const auto& c : cases) {
        std::string out;
        write_json_number_or_null(c.value, out);
        EXPECT_EQ(out, c.text) << c.text;
    }
}

TEST(DuplicateKeys, row_keys_of_executions) {
    Fill fill;
    fill.time = " 2024-01-05 09:30:00 ";
    fill.symbol = "mnq";
    fill.buy = true;
    fill.qty = 2;
    fill.price = 17000.25;
    fill.id = "ignored";
    fill.account = "ignored";
    // The id and the account play no part in the key. Here a quantity of 2 is written "2", not
    // "2.0" as in a trade's fingerprint.
    EXPECT_EQ(row_duplicate_key(fill), "2024-01-05 09:30:00|MNQ|B|2|17000.25");
    fill.buy = false;
    fill.qty = 1;
    fill.price = 0.1;
    EXPECT_EQ(row_duplicate_key(fill), "2024-01-05 09:30:00|MNQ|S|1|0.1");
}

}  // namespace
}  // namespace quillmark
