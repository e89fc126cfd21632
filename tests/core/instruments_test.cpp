/*
 * Checks how a typed symbol is reduced to a futures root and what follows from it: the contract
 * row, the unit of quantity, the key that groups positions and the commission rate. The tests pass
 * literal symbols straight to the library and share no state. Table-driven checks stream the
 * symbol into the failure message, so a broken row can be told from its neighbours.
 */
#include <gtest/gtest.h>

#include "quillmark/instruments.h"

namespace quillmark {
namespace {

TEST(Instruments, symbol_roots) {
    struct Case {
        const char* symbol;
        const char* root;
    };
    // A month letter with a one-, two- or four-digit year is cut off, but something must remain as
    // the root, so Z4 stays whole. The digit that opens 6E belongs to the root.
    const Case cases[] = {{"/esz4", "ES"},        {"ESZ24", "ES"},       {"ESZ2024", "ES"},     {"6EM2024", "6E"},
                          {"MNQ1!", "MNQ"},       {"CME_MINI:MNQ1!", "MNQ"}, {"ES 03-25", "ES"}, {"BRK.B", "BRK"},
                          {"EURUSD", "EURUSD"},   {".ES", ""},           {"Z4", "Z4"},          {"ES2024", "ES24"},
                          {"CME_MINI:ESZ2024", "CME_MINI"}};
    for (const auto& c : cases) EXPECT_EQ(symbol_root(c.symbol), c.root) << c.symbol;
}

TEST(Instruments, month_and_year_and_continuous_contracts) {
    EXPECT_EQ(strip_month_and_year("MESZ4"), "MES");
    EXPECT_EQ(strip_month_and_year("NQH25"), "NQ");
    // A four-digit year is left alone here, unlike in symbol_root, where ESZ2024 gives ES. Lower
    // case is not matched either.
    EXPECT_EQ(strip_month_and_year("MNQZ2024"), "MNQZ2024");
    EXPECT_EQ(strip_month_and_year("mesz4"), "mesz4");
    EXPECT_EQ(strip_month_and_year("ES"), "ES");
    EXPECT_TRUE(is_continuous_symbol("CME_MINI:ES1!"));
    EXPECT_TRUE(is_continuous_symbol(" MNQ1!! "));
    EXPECT_FALSE(is_continuous_symbol("ES!"));
    EXPECT_FALSE(is_continuous_symbol("!"));
}

TEST(Instruments, futures_table_rows) {
    struct Case {
        const char* symbol;
        const char* root;  // nullptr: no row
    };
    // BTC alone has no row while BTCZ4 does, so a bare root cannot stand in for the full symbol in
    // a lookup.
    const Case cases[] = {{"ES", "ES"}, {"es", "ES"},  {"ESZ4", "ES"},     {"BTC", nullptr}, {"BTCZ4", "BTC"},
                          {"/MBTF25", "MBT"}, {"AAPL", nullptr}, {"/ES", "ES"}, {"MNQ1!", "MNQ"}};
    for (const auto& c : cases) {
        const FuturesSpec* contract = futures_spec(c.symbol);
        if (!c.root) {
            EXPECT_EQ(contract, nullptr) << c.symbol;
            continue;
        }
        // Fatal, because the next line dereferences the pointer.
        ASSERT_NE(contract, nullptr) << c.symbol;
        EXPECT_EQ(contract->root, c.root) << c.symbol;
    }
    EXPECT_EQ(futures_spec("ES")->point_value, 50);
    EXPECT_EQ(futures_spec("ES")->tick_size, 0.25);
    EXPECT_EQ(futures_spec("BTCZ4")->point_value, 5);
    // Adding or removing a table row means changing this count.
    EXPECT_EQ(FUTURES_SPECS.size(), 63u);
}

TEST(Instruments, units_and_position_keys) {
    struct Case {
        const char* symbol;
        std::optional<std::string_view> unit;
        const char* key;
    };
    // Lots keep the symbol as typed, case and suffix included, while contracts collapse to the
    // root, so different months share one key.
    const Case cases[] = {
        {"EURUSD", "lot", "EURUSD"}, {"eur/usd", "lot", "eur/usd"}, {"XAUUSD", "lot", "XAUUSD"},
        {"EURUSD.m", "lot", "EURUSD.m"}, {"USDXAU", std::nullopt, "USDXAU"}, {"ESZ4", "contract", "ES"},
        {"MNQ1!", "contract", "MNQ"}, {"TSLAZ4", "contract", "TSLA"}, {"ETH", std::nullopt, "ETH"},
        {"ETHZ4", "contract", "ETH"}, {"AAPL", std::nullopt, "AAPL"}, {"/ES", std::nullopt, "/ES"},
        {" ESH5 ", "contract", "ES"}, {"ES", "contract", "ES"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(instrument_unit(c.symbol), c.unit) << c.symbol;
        EXPECT_EQ(position_symbol_key(c.symbol), c.key) << c.symbol;
    }
}

TEST(Instruments, commission_rates) {
    AccountCosts account;
    account.per_contract = 4.5;
    account.per_root = {{"MES", 1.2}};
    account.point_values = {{"MES", 5}};
    account.skipped = true;
    CommissionRates sent{2.0, {{"/MESZ4", 0.9}}};
    // Sent rates win: 4.5 becomes 2.0, and /MESZ4 is reduced to MES before its 0.9 replaces 1.2.
    // Point values carry over and skipped is cleared.
    AccountCosts resolved = resolve_commission_rates(account, sent);
    EXPECT_EQ(resolved.per_contract, 2.0);
    EXPECT_EQ(resolved.per_root, (std::map<std::string, double>{{"MES", 0.9}}));
    EXPECT_EQ(resolved.point_values, account.point_values);
    EXPECT_FALSE(resolved.skipped);

    // Two keys of one root: the key that sorts last wins.
    AccountCosts both = resolve_commission_rates({}, CommissionRates{std::nullopt, {{"MESZ4", 1.0}, {"MESH5", 3.0}}});
    // MESH5 sorts before MESZ4, so the 3.0 gives way to 1.0.
    EXPECT_EQ(both.per_root.at("MES"), 1.0);
    EXPECT_EQ(both.per_contract, std::nullopt);

    EXPECT_EQ(commission_rate_for_symbol(account, "MESZ4"), 1.2);
    // ES has no rate of its own, so per_contract applies; with neither set the answer is nullopt,
    // not zero.
    EXPECT_EQ(commission_rate_for_symbol(account, "ESZ4"), 4.5);
    EXPECT_EQ(commission_rate_for_symbol(account, "MES"), 1.2);
    EXPECT_EQ(commission_rate_for_symbol(account, "AAPL"), 4.5);
    EXPECT_EQ(commission_rate_for_symbol(AccountCosts{}, "AAPL"), std::nullopt);
}

}  // namespace
}  // namespace quillmark
