/*
 * Checks how single buys and sells are matched into finished trades, open positions and warnings,
 * and how lists of fills are read from and written to JSON. Matching takes carried fills and new
 * ones, puts them in order, and pairs each closing part with the oldest opening part still
 * unpaired for that account and symbol. The JSON tests hold the fast list reader to the results
 * and error messages of the slower reader that works on a parsed document.
 */
#include <gtest/gtest.h>

#include "quillmark/json_writing.h"
#include "quillmark/json.h"
#include "quillmark/fills.h"

using namespace quillmark;

namespace {

// The id also serves as the key, so fills with different ids never count as repeats; a test that
// needs a repeat or a fill without a key changes the key afterwards.
Fill fill(std::string id, std::string time, bool buy, double qty, double price, std::string symbol = "ES",
          std::string account = "acc") {
    Fill f;
    f.id = id;
    f.key = id;
    f.time = std::move(time);
    f.symbol = std::move(symbol);
    f.account = std::move(account);
    f.buy = buy;
    f.qty = qty;
    f.price = price;
    f.label = "Row " + id;
    return f;
}

}  // namespace

TEST(FillMatching, partial_closes_pair_with_the_oldest_open_fill) {
    auto m = match_fills_into_trades({}, std::vector<Fill>{fill("1", "2024-01-02 09:30:00", true, 2, 100),
                                                           fill("2", "2024-01-02 09:31:00", false, 1, 110),
                                                           fill("3", "2024-01-02 09:32:00", false, 1, 120)});
    ASSERT_EQ(m.trades.size(), 1u);
    const Trade& t = m.trades[0];
    EXPECT_EQ(t.side, "Long");
    EXPECT_EQ(t.qty, 2);
    EXPECT_EQ(t.entry, 100);
    // Two closes of equal size average to (110 + 120) / 2 = 115.
    EXPECT_EQ(t.exit, 115);
    EXPECT_EQ(t.exit_time, "2024-01-02 09:32:00");
    EXPECT_EQ(t.date, "2024-01-02 09:30:00");
    ASSERT_EQ(t.fills.size(), 2u);
    EXPECT_EQ(dump_json(t.fills[0]),
              R"({"openFillId":"1","closeFillId":"2","qty":1.0,"entry":100.0,"exit":110.0,"opened":"2024-01-02 09:30:00","closed":"2024-01-02 09:31:00","openFillQty":2.0,"closeFillQty":1.0})");
    // The first pairing used 1 of the 2 bought, so the second finds only 1 left in the opening
    // fill.
    EXPECT_EQ(t.fills[1]["openFillQty"], 1.0);
    EXPECT_TRUE(m.open_positions.empty());
    EXPECT_TRUE(m.warnings.empty());
}

TEST(FillMatching, quantity_is_the_peak_and_entry_the_average_of_all_opening_parts) {
    auto m = match_fills_into_trades({}, std::vector<Fill>{fill("1", "t1", true, 1, 100), fill("2", "t2", true, 1, 102),
                                                           fill("3", "t3", false, 1, 105), fill("4", "t4", true, 1, 104),
                                                           fill("5", "t5", false, 2, 110)});
    ASSERT_EQ(m.trades.size(), 1u);
    // The position runs 1, 2, 1, 2, 0, so its peak is 2 although 3 were bought in total. The entry
    // averages all three buys: (100 + 102 + 104) / 3 = 102.
    EXPECT_EQ(m.trades[0].qty, 2);
    EXPECT_DOUBLE_EQ(*m.trades[0].entry, 102);
    ASSERT_EQ(m.trades[0].fills.size(), 3u);
    // Fill 3 closed fill 1, so the final sell of 2 is split over fills 2 and 4 and gives two
    // pairings.
    EXPECT_EQ(m.trades[0].fills[1]["closeFillId"], "5");
    EXPECT_EQ(m.trades[0].fills[2]["closeFillId"], "5");
}

TEST(FillMatching, a_reversal_closes_the_trade_and_opens_the_rest_the_other_way) {
    Fill open = fill("1", "t1", true, 1, 100);
    open.commission = 3;
    Fill reverse = fill("2", "t2", false, 3, 110);
    reverse.commission = 6;
    reverse.fees = 3;
    reverse.swap = -1.5;
    reverse.profit = 10;
    // Selling 3 against 1 held closes 1 and opens 2 short. Costs are split by quantity: of the
    // commission of 6, 2 goes to the close and 4 to the new position, and fees and swap follow the
    // same thirds.
    auto m = match_fills_into_trades({}, std::vector<Fill>{open, reverse});
    ASSERT_EQ(m.trades.size(), 1u);
    EXPECT_EQ(m.trades[0].commission, 5);   // 3 + a third of 6
    EXPECT_EQ(m.trades[0].gross_pnl, 10);   // the whole profit goes to the closing part
    ASSERT_EQ(m.open_positions.size(), 1u);
    const OpenPosition& p = m.open_positions[0];
    EXPECT_FALSE(p.long_position);
    EXPECT_EQ(p.qty, 2);
    ASSERT_EQ(p.fills.size(), 1u);
    EXPECT_EQ(p.fills[0].id, "2");
    EXPECT_DOUBLE_EQ(*p.fills[0].commission, 4);
    EXPECT_DOUBLE_EQ(*p.fills[0].fees, 2);
    EXPECT_DOUBLE_EQ(*p.fills[0].swap, -1);
    // The profit was booked in full on the closing part, so the remainder carries zero and the 10
    // is not counted twice.
    EXPECT_EQ(p.fills[0].profit, 0.0);
}

TEST(FillMatching, closing_fills_with_nothing_to_close_are_skipped_with_a_warning) {
    Fill out = fill("1", "t1", false, 1, 100, " es ");
    out.direction = "out";
    Fill plain = fill("2", "t2", false, 1, 100, " es ");
    // Both fills sell with nothing open. The one marked "out" can only close, so it is skipped
    // with a warning; the unmarked one opens a short.
    auto m = match_fills_into_trades({}, std::vector<Fill>{out, plain});
    ASSERT_EQ(m.warnings.size(), 1u);
    EXPECT_EQ(m.warnings[0], "Row 1: sell es closes a position opened before this file; skipped");
    ASSERT_EQ(m.open_positions.size(), 1u);
    EXPECT_EQ(m.open_positions[0].symbol, "es");
    EXPECT_FALSE(m.open_positions[0].long_position);
}

TEST(FillMatching, at_equal_times_a_closing_fill_goes_first) {
    Fill close = fill("9", "t2", false, 1, 110);
    close.direction = "out";
    Fill reopen = fill("3", "t2", true, 1, 111);
    reopen.direction = "in";
    // By id the reopening fill 3 would go before the closing fill 9. It would then add to the
    // position, the close would leave 1 of 2 open, and no trade would be finished.
    auto m = match_fills_into_trades({}, std::vector<Fill>{fill("1", "t1", true, 1, 100), reopen, close});
    ASSERT_EQ(m.trades.size(), 1u);
    EXPECT_EQ(m.trades[0].exit, 110);
    ASSERT_EQ(m.open_positions.size(), 1u);
    EXPECT_TRUE(m.open_positions[0].long_position);
}

TEST(FillMatching, ids_order_numerically_only_when_both_are_numbers) {
    struct Case {
        const char* a;
        const char* b;
        bool a_first;
    } cases[] = {{"9", "10", true}, {"A9", "A10", false}, {"+7", "8", true}, {"", "1", true}, {"-1", "0", true}};
    // 9 goes before 10 as a number, but "A9" and "A10" are compared as text, where "1" sorts
    // before "9" and puts A10 first. The other three pairs come out the same in either order.
    for (const auto& c : cases) {
        Fill a = fill(c.a, "t", true, 1, 1), b = fill(c.b, "t", true, 1, 1);
        EXPECT_EQ(fill_before(a, b), c.a_first) << c.a << " vs " << c.b;
    }
}

TEST(FillMatching, positions_are_told_apart_by_account_and_symbol_key) {
    // "es" and "ES " lead to the same position, while the same symbol in the account "other" is
    // held apart and closes on its own.
    auto m = match_fills_into_trades({}, std::vector<Fill>{fill("1", "t1", true, 1, 100, "es"),
                                                           fill("2", "t2", false, 1, 101, "ES "),
                                                           fill("3", "t1", true, 1, 100, "ES", "other"),
                                                           fill("4", "t2", false, 1, 101, "ES", "other")});
    ASSERT_EQ(m.trades.size(), 2u);
    // The trade shows the symbol as its opening fill wrote it, not the form used for comparing.
    EXPECT_EQ(m.trades[0].symbol, "es");
    EXPECT_EQ(m.trades[0].account, "acc");
    EXPECT_EQ(m.trades[1].account, "other");
}

TEST(FillMatching, costs_sum_only_when_every_part_has_a_commission) {
    Fill a = fill("1", "t1", true, 1, 100), b = fill("2", "t2", false, 1, 101);
    a.commission = -2;
    b.fees = -1.5;
    auto m = match_fills_into_trades({}, std::vector<Fill>{a, b});
    ASSERT_EQ(m.trades.size(), 1u);
    // The closing fill has no commission, so the total is left empty rather than shown as a
    // partial sum. Fees are summed from whatever is present, and a cost given as -1.5 is counted
    // as 1.5.
    EXPECT_FALSE(m.trades[0].commission);
    EXPECT_EQ(m.trades[0].fees, 1.5);
    EXPECT_FALSE(m.trades[0].gross_pnl);
}

TEST(FillMatching, carried_fills_come_first_and_repeated_keys_are_ignored) {
    std::vector<Fill> carried{fill("1", "t1", true, 1, 100)};
    auto again = fill("x", "t1", true, 1, 100);
    again.key = "1";
    auto keyless = fill("", "t3", true, 1, 100);
    keyless.key = "";
    // Fill "x" repeats the key of the carried fill and is dropped; if it counted, the position
    // would be 2 and the sell of 1 would finish no trade. The fill with an empty key is kept and
    // becomes the open position.
    auto m = match_fills_into_trades(carried, std::vector<Fill>{again, fill("2", "t2", false, 1, 105), keyless});
    ASSERT_EQ(m.trades.size(), 1u);
    EXPECT_EQ(m.trades[0].fills[0]["openFillId"], "1");
    ASSERT_EQ(m.open_positions.size(), 1u);
    EXPECT_EQ(m.open_positions[0].fills.size(), 1u);
}

TEST(FillMatching, quantities_and_prices_keep_ten_decimals) {
    // In doubles 0.1 + 0.2 is 0.30000000000000004. Without rounding, a sell of 0.3 would leave a
    // tiny position open and finish no trade.
    auto m = match_fills_into_trades({}, std::vector<Fill>{fill("1", "t1", true, 0.1, 1), fill("2", "t2", true, 0.2, 1),
                                                           fill("3", "t3", false, 0.3, 2)});
    ASSERT_EQ(m.trades.size(), 1u);
    EXPECT_EQ(*m.trades[0].qty, 0.3);
    auto empty = match_fills_into_trades({}, {});
    EXPECT_TRUE(empty.trades.empty() && empty.open_positions.empty() && empty.warnings.empty());
}

// A size is kept as written: a figure of ten decimals or fewer is never turned into a neighbouring
// double, in the trade, its pairings or a position left open; past ten decimals it is rounded there.
TEST(FillMatching, sizes_and_average_prices_are_the_figures_written) {
    const struct {
        std::vector<double> buys;
        double kept;
    } cases[] = {
        {{987654321}, 987654321},
        {{1000000001}, 1000000001},
        {{60404190.70297930}, 60404190.7029793},
        {{0.1, 0.2}, 0.3},
        {{1.23456789012}, 1.2345678901},
        {{123456789.123456789}, 123456789.12345679},  // the double nearest to what was written
    };
    for (const auto& c : cases) {
        std::vector<Fill> fills;
        // Summed without rounding, so the closing fill may carry the floating-point error that the
        // matching has to absorb.
        double bought = 0;
        for (double q : c.buys) {
            fills.push_back(fill(std::to_string(fills.size() + 1), "t1", true, q, 0.1 * double(fills.size() + 1)));
            bought += q;
        }
        // Matched first with the buys alone to see the open position, then again from the start
        // with the closing fill added.
        auto open = match_fills_into_trades({}, fills);
        ASSERT_EQ(open.open_positions.size(), 1u);
        EXPECT_EQ(open.open_positions[0].qty, c.kept) << c.kept;
        fills.push_back(fill("9", "t2", false, bought, 2));
        auto m = match_fills_into_trades({}, fills);
        ASSERT_EQ(m.trades.size(), 1u);
        EXPECT_EQ(*m.trades[0].qty, c.kept) << c.kept;
        // The last pairing belongs to the last buy: 0.2 for the row {0.1, 0.2}. With a single buy
        // it is the whole size after rounding, which differs from the input for 1.23456789012.
        EXPECT_EQ(m.trades[0].fills.back()["qty"], c.buys.size() == 1 ? c.kept : c.buys.back()) << c.kept;
        EXPECT_EQ(*m.trades[0].exit, 2);
    }
    // Buys of 1 at 0.1 and 1 at 0.2 average 0.15, not 0.15000000000000002.
    auto averaged = match_fills_into_trades({}, std::vector<Fill>{fill("1", "t1", true, 1, 0.1), fill("2", "t1", true, 1, 0.2),
                                                                  fill("3", "t2", false, 2, 0.3)});
    ASSERT_EQ(averaged.trades.size(), 1u);
    EXPECT_EQ(*averaged.trades[0].entry, 0.15);
}

TEST(FillMatching, trades_are_ordered_by_entry_time) {
    auto m = match_fills_into_trades({}, std::vector<Fill>{fill("1", "t5", true, 1, 1, "NQ"), fill("2", "t6", false, 1, 1, "NQ"),
                                                           fill("3", "t1", true, 1, 1, "ZN"), fill("4", "t2", false, 1, 1, "ZN")});
    ASSERT_EQ(m.trades.size(), 2u);
    // The NQ fills come first in the list, but ZN was entered at t1 and NQ at t5.
    EXPECT_EQ(m.trades[0].symbol, "ZN");
}

TEST(FillJson, reads_defaults_and_refuses_bad_values) {
    struct Case {
        const char* name;
        const char* text;
        const char* error;  // nullptr: reads
    } cases[] = {
        {"id and qty only", R"([{"id":"7","qty":2}])", nullptr},
        {"lots is no alias", R"([{"lots":3}])", nullptr},
        {"null commission", R"([{"commission":null}])", nullptr},
        {"positional", R"([["7","k","t","ES","a",true,2,3]])", nullptr},
        {"null qty", R"([{"qty":null}])", "invalid type: null, expected f64"},
        {"repeated key", R"([{"price":1,"price":2}])", "duplicate field `price`"},
        {"wrong element", R"(["x"])", "invalid type: string \"x\", expected struct Fill"},
        {"not a list", R"({})", "invalid type: map, expected a sequence"},
        {"null text", R"([{"id":null}])", "invalid type: null, expected a string"},
    };
    // Missing fields take their defaults, and a list of values in field order is accepted in place
    // of an object. Null is allowed for an optional field such as commission but refused for qty
    // and id.
    for (const auto& c : cases) {
        auto r = deserialize_fills(c.text);
        if (!c.error) {
            EXPECT_TRUE(r) << c.name << ": " << r.error().display();
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().message(), c.error) << c.name;
        }
    }
    auto r = deserialize_fills(R"([{"id":"7","qty":2,"lots":3}])");
    ASSERT_TRUE(r);
    // Compared with a default Fill that has two fields set, which shows that the unknown "lots"
    // changed nothing and that the fields left out kept their defaults.
    Fill expected;
    expected.id = "7";
    expected.qty = 2;
    EXPECT_EQ((*r)[0], expected);
}

TEST(FillJson, writes_in_field_order_and_reads_back) {
    Fill f = fill("1", "2024-01-02 09:30", true, 1.5, 4500.25);
    f.commission = 2.1;
    f.stop = 4490;
    // Empty costs are written as null instead of being left out, and whole numbers have no ".0".
    EXPECT_EQ(serialize_fills(std::vector<Fill>{f}),
              R"([{"id":"1","key":"1","time":"2024-01-02 09:30","symbol":"ES","account":"acc","buy":true,"qty":1.5,"price":4500.25,"commission":2.1,"fees":null,"swap":null,"profit":null,"direction":"","label":"Row 1","fillQty":0,"stop":4490}])");
    // Quotes, a backslash, and very small and very large numbers must survive the round trip
    // exactly, since the fills are compared for equality.
    Fill odd = fill("q\"\\", "t", false, 1e-7, -0.1);
    odd.profit = 1e21;
    std::vector<Fill> both{f, odd};
    auto back = deserialize_fills(serialize_fills(both));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, both);
}

// The list reader takes the written form directly and leaves every other form to the document
// reader; either way the fills (and the text they write back to) are those of the parsed document.
TEST(FillJson, the_direct_reader_agrees_with_the_document_reader) {
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"written form", R"([{"id":"1","key":"1","time":"2024-01-02 09:30","symbol":"ES","account":"a","buy":true,"qty":1.5,"price":4500.25,"commission":2.1,"fees":null,"swap":null,"profit":null,"direction":"out","label":"Row 1","fillQty":0,"stop":4490}])"},
        {"spaced and reordered", " [ { \"qty\" : 2 , \"buy\" : false , \"id\" : \"7\" } , {} ] "},
        {"empty list", "[]"},
        {"escapes", R"([{"id":"q\"\\\/\b\f\n\r\t","label":"\u00e9\u0001"}])"},
        {"utf-8 text", "[{\"symbol\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"}]"},
        {"bad utf-8", "[{\"symbol\":\"\xC3\x28\"}]"},
        {"overlong utf-8", "[{\"symbol\":\"\xC0\xAF\"}]"},
        {"control character", "[{\"label\":\"a\x01\"}]"},
        {"numbers", R"([{"qty":-0,"price":-0.0,"fees":1E2,"swap":-1.25e-3,"profit":123456789012345678901234567890,"fillQty":9007199254740993}])"},
        {"bad numbers", R"([{"qty":01}])"},
        {"huge number", R"([{"qty":1e400}])"},
        {"unknown key", R"([{"id":"7","lots":3}])"},
        {"repeated key", R"([{"price":1,"price":2}])"},
        {"positional", R"([["7","k","t","ES","a",true,2,3]])"},
        {"null text", R"([{"id":null}])"},
        {"trailing text", R"([{}] x)"},
        {"unclosed", R"([{"id":"7"})"},
    };
    for (const auto& c : cases) {
        auto direct = deserialize_fills(c.text);
        auto parsed = parse_json_strict(c.text);
        // A parse error is put into the same result type as a conversion error, so the direct
        // reader is compared with one outcome whichever step of the document route failed.
        auto document = parsed ? fills_from_json(*parsed) : Result<std::vector<Fill>>(fail(parsed.error()));
        if (!document) {
            ASSERT_FALSE(direct) << c.name;
            EXPECT_EQ(direct.error().message(), document.error().message()) << c.name;
            continue;
        }
        ASSERT_TRUE(direct) << c.name << ": " << direct.error().display();
        EXPECT_EQ(*direct, *document) << c.name;
        // Equality treats 0.0 and -0.0 as the same number, so the written text is compared as
        // well.
        EXPECT_EQ(serialize_fills(*direct), serialize_fills(*document)) << c.name;
    }
}

TEST(FillJson, drop_fills_with_keys_keeps_order) {
    std::vector<Fill> fills{fill("K", "t", true, 1, 1), fill("", "t", true, 1, 1), fill("L", "t", true, 1, 1),
                            fill("K", "t", true, 1, 1)};
    // Both fills with the key "K" go, not just the first; the empty key matches nothing in the
    // list and stays.
    drop_fills_with_keys(fills, {"K"});
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].key, "");
    EXPECT_EQ(fills[1].key, "L");
}

TEST(FillJson, texts_written_with_the_same_escapes_as_the_json_library) {
    const std::string texts[] = {"",
                                 "plain",
                                 "quote \" and back\\slash",
                                 "lines\nand\rtabs\t\b\f",
                                 std::string("nul \0 and \x1f \x7f", 15),
                                 "caf\xc3\xa9 \"at the end\""};
    for (const auto& text : texts) {
        // Starts with a character already in place to show that the text is appended and earlier
        // output is kept.
        std::string out = "x";
        quillmark::append_json_quoted(out, text);
        EXPECT_EQ(out, "x" + quillmark::Json(text).dump()) << text;
    }
}
