/*
 * Pins down how the header row of a table is understood: header text shrinks to a bare key, a row
 * of headers maps onto ten fields by column index, and a share tells how many expected names a row
 * holds. The mappings are compared as JSON text, so the order of the fields counts as much as
 * their values. A field without a column is null rather than absent.
 */
#include <gtest/gtest.h>

#include "quillmark/columns.h"

namespace quillmark {
namespace {

TEST(HeaderKey, keeps_only_lower_case_letters_and_digits) {
    struct Case {
        const char* header;
        const char* key;
    };
    // The last header starts with the UTF-8 bytes of U+212A, the Kelvin sign, whose lower case is
    // a plain k, so it leaves "key", while the Cyrillic word leaves nothing. The literal is split
    // because the hex escape would otherwise take in the e that follows it.
    const Case cases[] = {{"Net P&L", "netpl"}, {"S / L", "sl"},       {"S/L", "sl"},
                          {"Market pos.", "marketpos"}, {"  Entry Price (USD) ", "entrypriceusd"},
                          {"---", ""},          {"Сумма", ""},         {"\xE2\x84\xAA" "ey", "key"}};
    for (const auto& c : cases) EXPECT_EQ(header_key(c.header), c.key) << c.header;
}

TEST(ColumnAliases, map_header_rows_onto_the_generic_fields) {
    struct Case {
        const char* name;
        std::vector<std::string> headers;
        const char* expected;  // the mapping as compact JSON
    };
    // Where headers repeat, position decides: in the first row the Price at 4 becomes the entry
    // and the Price at 8 the exit, while the second Time and the Swap column stay unmapped.
    const Case cases[] = {
        {"metatrader rows use the price pair",
         {"Time", "Symbol", "Type", "Volume", "Price", "S/L", "T/P", "Time", "Price", "Commission", "Swap", "Profit"},
         R"({"date":0,"symbol":1,"side":2,"lots":3,"entry":4,"exit":8,"fees":9,"netPnl":11,"initialStop":5,"target":6})"},
        {"open time comes before close time",
         {"Open Time", "Close Time"},
         R"({"date":0,"symbol":null,"side":null,"lots":null,"entry":null,"exit":null,"fees":null,"netPnl":null,"initialStop":null,"target":null})"},
        {"partial match through a long alias",
         {"Entry Price (USD)"},
         R"({"date":null,"symbol":null,"side":null,"lots":null,"entry":0,"exit":null,"fees":null,"netPnl":null,"initialStop":null,"target":null})"},
        {"short aliases do not match partially",
         {"Opening Qty"},
         R"({"date":null,"symbol":null,"side":null,"lots":null,"entry":0,"exit":null,"fees":null,"netPnl":null,"initialStop":null,"target":null})"},
        {"quantity matches partially",
         {"Trade Quantity"},
         R"({"date":null,"symbol":null,"side":null,"lots":0,"entry":null,"exit":null,"fees":null,"netPnl":null,"initialStop":null,"target":null})"},
        {"an exact alias column is never taken partially",
         {"Time", "Close Time"},
         R"({"date":0,"symbol":null,"side":null,"lots":null,"entry":null,"exit":null,"fees":null,"netPnl":null,"initialStop":null,"target":null})"},
        {"profit before net profit",
         {"Profit", "Net Profit"},
         R"({"date":null,"symbol":null,"side":null,"lots":null,"entry":null,"exit":null,"fees":null,"netPnl":0,"initialStop":null,"target":null})"},
        {"empty keys map nothing",
         {"", "***"},
         R"({"date":null,"symbol":null,"side":null,"lots":null,"entry":null,"exit":null,"fees":null,"netPnl":null,"initialStop":null,"target":null})"},
        {"a repeated header is taken once",
         {"Symbol", "Symbol"},
         R"({"date":null,"symbol":0,"side":null,"lots":null,"entry":null,"exit":null,"fees":null,"netPnl":null,"initialStop":null,"target":null})"},
    };
    for (const auto& c : cases) EXPECT_EQ(column_aliases(c.headers).dump(), c.expected) << c.name;
    // No headers at all still give the ten fields, so a reader of the mapping can look up a field
    // without asking first whether it exists.
    EXPECT_EQ(column_aliases({}).size(), 10u);
}

TEST(ColumnAliases, patterns_list_the_ten_fields_in_order) {
    Json patterns = column_aliases_json();
    std::vector<std::string> fields;
    // This order is not alphabetical, so the check holds only while Json keeps its members in the
    // order they were added.
    for (const auto& [field, names] : patterns.items()) fields.push_back(field);
    EXPECT_EQ(fields, (std::vector<std::string>{"date", "symbol", "side", "lots", "entry", "exit", "fees", "netPnl",
                                                "initialStop", "target"}));
    EXPECT_EQ(patterns["initialStop"].dump(), R"(["s/l","sl","stop loss","stop"])");
    EXPECT_EQ(alias_keys("side").back(), "bs");
}

TEST(HeaderMatchFraction, counts_names_found_ignoring_case_and_spaces) {
    struct Case {
        std::vector<std::string> headers;
        std::vector<std::string_view> expected_names;
        float fraction;
    };
    // The share is taken of the expected names, not of the headers: "A" and "b" find two of four
    // names, which gives 0.5. A name inside a longer header does not count.
    const Case cases[] = {
        {{" qty "}, {"Qty"}, 1.0f},
        {{"QTY"}, {"Qty"}, 1.0f},
        {{"Quantity traded"}, {"Quantity"}, 0.0f},
        {{}, {"Qty"}, 0.0f},
        {{"A", "b"}, {"a", "B", "c", "d"}, 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(header_match_fraction(c.headers, c.expected_names), c.fraction) << c.expected_names.front();
}

}  // namespace
}  // namespace quillmark
