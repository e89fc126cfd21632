// The dashboard reply is written as text piece by piece: the whole is exactly the writer's text of
// the values it reads as (compact, one escape for each character, numbers in their written form,
// no member named twice), whatever the stored values, selector and filter.
#include <gtest/gtest.h>

#include "quillmark/dashboard.h"
#include "quillmark/json_writing.h"
#include "quillmark/trades.h"
#include "odd_journal.h"

namespace quillmark {
namespace {

using testing::TradeDb;

// The text must parse, because the result is dereferenced without a check.
NaiveDateTime at(const char* text) { return *parse_datetime_any(text); }

using testing::OddJournal;

TEST(DashboardReplyText, is_the_written_text_of_its_own_values) {
    OddJournal fx;
    TradeDb empty;
    // A null entry stands for no filter at all. The others cover calendar and custom ranges,
    // strategies with the untagged marker, and a confluence view.
    const char* filters[] = {
        nullptr,
        R"({"range":"month"})",
        R"({"range":"week"})",
        R"({"range":"custom","start":"2026-02-10","end":"2026-03-05"})",
        R"({"strategies":["Breakout","__untagged__"]})",
        R"({"range":"3m","strategies":["Fade"],"confluenceView":{"strategy":"Breakout","confluences":["Trend"]}})",
    };
    for (const char* filter : filters) {
        std::optional<DashboardFilter> read;
        if (filter) read = *read_dashboard_filter(Json::parse(filter));
        // The account with quotes in its id makes the writer escape a selector, and "nobody" gives
        // a selector that is no plain match. With six filters and three times this makes 72
        // replies.
        for (const char* account : {(const char*)nullptr, "A", "acc \"C\"", "nobody"})
            for (const char* now : {"2026-03-03 12:00:00", "2026-03-02 19:30:00", "2026-06-01 09:00:00"}) {
                const std::optional<std::string> selector = account ? std::optional<std::string>(account) : std::nullopt;
                auto text = dashboard_reply_text(fx.store.db(), selector, read, at(now));
                ASSERT_TRUE(text) << (filter ? filter : "no filter");
                EXPECT_TRUE(is_written_json(*text))
                    << (filter ? filter : "no filter") << " account " << (account ? account : "none") << " at " << now;
                // Parsing and writing again must give the same bytes. A member written twice would
                // be lost in parsing, and a number in another form would be rewritten, so either
                // one makes the texts differ.
                EXPECT_EQ(*text, dump_json(*parse_json(*text)));
            }
    }
    // The same checks on a database without trades, where the pieces have nothing to list.
    auto text = dashboard_reply_text(empty.db(), std::nullopt, std::nullopt, at("2026-03-03 12:00:00"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(is_written_json(*text));
    EXPECT_EQ(*text, dump_json(*parse_json(*text)));
}

TEST(DashboardReplyText, reads_the_trades_once_and_fails_with_the_unreadable_row) {
    OddJournal fx;
    EXPECT_EQ(testing::count_trade_reads(fx.store, [&] {
                  // Checked inside the counted call, so a count of 1 cannot come from a reply that
                  // failed early.
                  EXPECT_TRUE(dashboard_reply_text(fx.store.db(), std::nullopt, std::nullopt, at("2026-03-03 12:00:00")));
              }),
              1);

    // The mistakes column of this row no longer holds JSON, so reading the trades fails at it.
    ASSERT_TRUE(fx.store.db().execute("UPDATE trades SET mistakes='not json' WHERE row_index = 5"));
    auto text = dashboard_reply_text(fx.store.db(), std::nullopt, std::nullopt, at("2026-03-03 12:00:00"));
    ASSERT_FALSE(text);
    // The reply must pass on the error of the trade read unchanged, so the expected text is taken
    // from select_trades on the same database instead of being spelled out.
    EXPECT_EQ(text.error().display(), select_trades(fx.store.db()).error().display());
}

}  // namespace
}  // namespace quillmark
