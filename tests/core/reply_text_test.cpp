// Replies written as text must be byte for byte the text of the same reply built as a document.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quillmark/held_trades.h"
#include "quillmark/trade_text.h"
#include "quillmark/json_writing.h"
#include "quillmark/trades.h"
#include "trades_fixture.h"

using namespace quillmark;
using quillmark::testing::TradeDb;
using quillmark::testing::sample_trade;

namespace {

// The texts a stored JSON column may hold: the writer's own form and near misses of it.
const char* const STORED_TEXTS[] = {
    "null", "[]", "{}", "true", "false", "0", "-1", "17", "1.0", "1.5", "-0.0", "1e+20", "1e-05", "1E+20",
    "1e20", "1.50", "0.1", "100000000000000000000", "18446744073709551615", "18446744073709551616",
    "-9223372036854775808", "-9223372036854775809", "-0", "01", "1.", ".5", "[1,2]", "[1, 2]", " []", "[] ",
    R"({"a":1,"b":[true,null]})", R"({"a":1,"a":2})", R"({"a":1,"b":{"a":2}})", R"(["x\"y\\z"])",
    R"(["\n\t\r\b\f"])", R"(["\u0001\u001f"])", R"(["\u001F"])", R"(["\u000a"])", R"(["\/"])", R"(["\u00e9"])",
    "[\"\xC3\xA9\"]", "[\"\xC3\"]", "[\"\xED\xA0\x80\"]", "[\"\x7F\"]", R"(["a)", "[1,]", "{\"a\"}", "",
    "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
    R"([{"openFillId":"7","closeFillId":"8","qty":1.0,"entry":17000.25,"exit":17001.0,"opened":"2024-01-02 09:00:07","closed":"2024-01-02 09:00:21","openFillQty":1.0,"closeFillQty":1.0}])",
    R"([{"openFillId":"7","qty":1}])",
};

// The round trip itself is the expected answer: a text is in the writer's form exactly when
// parsing and dumping it gives the same bytes, so the list above needs no verdict beside each
// entry. A text that does not parse must be refused too.
TEST(WrittenJson, accepts_exactly_the_texts_the_writer_gives_back_unchanged) {
    for (const char* text : STORED_TEXTS) {
        auto parsed = parse_json(text);
        // The test on parsed comes first so that a failed parse is never dereferenced.
        const bool unchanged = parsed && dump_json(*parsed) == text;
        EXPECT_EQ(is_written_json(text), unchanged) << text;
    }
}

TEST(WrittenJson, value_writers_match_the_document_writer) {
    // The length 5 keeps the NUL and the x behind it, which a plain literal would lose. The last
    // three are broken UTF-8: a lead byte without its follower, an encoded surrogate, and three
    // bytes of a four-byte character.
    const std::string texts[] = {"plain", "", "quote \" and \\ slash", "lines\n\ttab\r\b\f", std::string("nul\0x", 5),
                                 "\x01\x1f\x7f", "caf\xC3\xA9 \xF0\x9F\x98\x80", "bad \xC3 byte", "\xED\xA0\x80",
                                 "cut \xF0\x9F\x98"};
    for (const auto& text : texts) {
        // The writers append to what is already there, so each value starts from an empty string.
        std::string out;
        append_json_quoted(out, text);
        EXPECT_EQ(out, dump_json(Json(text))) << text;
    }
    const double numbers[] = {0.0, -0.0, 1.0, 2.5, 1e20, 1e21, 1e-5, 123456789.125, 0.1 + 0.2,
                              std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()};
    for (double number : numbers) {
        std::string out;
        append_json_float(out, number);
        // NaN and infinity have no JSON number, so the expected side goes through finite_or_null
        // and the direct writer must reach the same text.
        EXPECT_EQ(out, dump_json(finite_or_null(number))) << number;
    }
}

TEST(ReadTradesText, is_the_text_of_the_document_reply_whatever_the_stored_values) {
    TradeDb store;
    store.add(sample_trade());
    Trade odd = sample_trade();
    odd.account = "other";
    odd.notes = "quote \" backslash \\ line\n tab\t nul-free \x01 caf\xC3\xA9 bad \xC3 end";
    odd.setup = "\xED\xA0\x80";
    odd.qty = 3.0;
    // The sum is 0.30000000000000004 as a double, so a writer that drops digits is caught.
    odd.entry = 0.1 + 0.2;
    odd.exit = 1e21;
    odd.fees.reset();
    odd.net_pnl.reset();
    odd.side = "??";
    odd.risk_followed = false;
    odd.confluences = {"a\"b", "caf\xC3\xA9"};
    odd.flags = {"unknown-side"};
    odd.outcome_override = "breakeven";
    odd.entry_time = "2024-03-04 00:00:00";
    odd.pnl_source = "manual-net";
    store.add(odd);
    for (int i = 0; i < 3; ++i) store.add(sample_trade());
    store.set_setting("tradingDayStart", "\"18:00\"");

    // Each stored fills text in turn, on the trades after the first two; the held trades follow each change.
    HeldTrades held;
    // Rows below this number keep the fills they were added with, so the plain and the odd trade
    // stay the same in each round.
    std::int64_t row = 3;
    for (const char* text : STORED_TEXTS) {
        // Texts that do not parse are left out; what remains includes spellings the writer itself
        // would not choose, such as a list with a space before it.
        if (!parse_json(text)) continue;
        ASSERT_TRUE(store.db().execute("UPDATE trades SET fills=?1 WHERE row_index>=?2", {std::string(text), row}));
        for (const std::optional<std::string> account : {std::optional<std::string>(), std::optional<std::string>("other"),
                                                         std::optional<std::string>("all"), std::optional<std::string>("acc")}) {
            auto document = read_trades(store.db(), account);
            auto text_reply = read_trades_text(store.db(), account);
            ASSERT_TRUE(document && text_reply) << text;
            EXPECT_EQ(*text_reply, dump_json(*document)) << text << " account " << account.value_or("none");
            // The same HeldTrades object serves every text and every account, so it meets each
            // UPDATE with whatever an earlier round left in it. A stale trade would make this
            // reply differ from the one read without it just before.
            auto from_held = read_trades_text(store.db(), account, &held);
            ASSERT_TRUE(from_held) << text;
            EXPECT_EQ(*from_held, *text_reply) << text << " account " << account.value_or("none") << ", held";
        }
    }
}

TEST(ReadTradesText, an_empty_journal_is_an_empty_list) {
    TradeDb store;
    EXPECT_EQ(*read_trades_text(store.db(), std::nullopt), "[]");
}

}  // namespace
