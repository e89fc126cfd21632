/*
 * Runs saves, edits, renames and deletes against a test store and reads it back, so both the
 * returned result and the stored rows are checked. Renames are also checked through the trades,
 * whose setup text ties them to a strategy by name. The last test writes its rows by SQL, past the
 * checks a save makes.
 */
#include <gtest/gtest.h>

#include "quillmark/strategies.h"
#include "quillmark/trades.h"
#include "trades_fixture.h"

using namespace quillmark;
using quillmark::testing::TradeDb;
using quillmark::testing::sample_trade;

namespace {

// The fifth member names the strategy being edited and the sixth holds the pinned examples;
// leaving both unset makes this a new record.
StrategySave new_strategy(std::string name) { return {std::move(name), "", {"VWAP"}, "#30d158", std::nullopt, std::nullopt}; }

// ASSERT cannot be used in a function that returns a value, so a failed load is reported here and
// then reads as an empty list.
std::vector<Strategy> stored(TradeDb& store) {
    auto loaded = load_strategies(store.db());
    EXPECT_TRUE(loaded) << loaded.error().display();
    return loaded.value_or(std::vector<Strategy>{});
}

// "<missing>" keeps a row that was not found apart from a trade whose setup is empty.
std::string setup_of(TradeDb& store, std::int64_t row) {
    auto trades = select_trades(store.db()).value();
    for (const auto& trade : trades)
        if (trade.row_index == row) return trade.setup;
    return "<missing>";
}

}  // namespace

TEST(Strategies, refusals_name_their_rule_and_store_nothing) {
    TradeDb store;
    ASSERT_TRUE(save_strategy_record(store.db(), new_strategy("Breakout")));
    struct Case {
        const char* name;
        StrategySave save;
        const char* message;
    };
    // The NUL strings carry explicit lengths, since a plain literal would end at the NUL:
    // "Break\0out" is 5 + 1 + 3 = 9 bytes. " BREAKOUT " clashes only once trimmed and compared
    // without case, and the message quotes the stored spelling.
    const Case cases[] = {
        {"blank name", {" \t\u00a0", "", {}, "", std::nullopt, std::nullopt}, "Name required"},
        {"name with NUL", {std::string("Break\0out", 9), "", {}, "", std::nullopt, std::nullopt},
         "Strategy names cannot hold control characters"},
        {"description with NUL", {"A", std::string("a\0", 2), {}, "", std::nullopt, std::nullopt},
         "Strategy descriptions cannot hold control characters"},
        {"long description", {"A", std::string(2001, 'x'), {}, "", std::nullopt, std::nullopt},
         "A strategy description can be up to 2000 characters"},
        {"seven examples", {"A", "", {}, "", std::nullopt, std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}},
         "Pin up to 6 examples"},
        {"colour with markup", {"A", "", {}, "red\" onload=\"x", std::nullopt, std::nullopt},
         "Choose a strategy colour such as #30d158"},
        {"colour of five digits", {"A", "", {}, "#12345", std::nullopt, std::nullopt},
         "Choose a strategy colour such as #30d158"},
        {"new under a taken name", {" BREAKOUT ", "", {}, "", std::nullopt, std::nullopt},
         "A strategy called \"Breakout\" already exists"},
    };
    for (const auto& c : cases) {
        auto saved = save_strategy_record(store.db(), c.save);
        ASSERT_FALSE(saved) << c.name;
        EXPECT_EQ(saved.error().display(), c.message) << c.name;
        auto list = stored(store);
        ASSERT_EQ(list.size(), 1u) << c.name;
        // The clashing case carries no confluences, so finding VWAP shows that the stored record
        // was not overwritten.
        EXPECT_EQ(list[0].confluences, std::vector<std::string>{"VWAP"}) << c.name;
    }
}

TEST(Strategies, accepts_limits_and_cleans_examples) {
    TradeDb store;
    // Outer spaces do not count towards the limit: the raw text has 2004 characters, the trimmed
    // one 1999 + 1 = 2000.
    std::string description = "  " + std::string(1999, 'x') + "\u00e9  ";  // 2000 characters, more bytes
    // Confluences are stored as given, repeats included, while examples lose blanks and exact
    // repeats; " a" stays because it differs from "a" by its space.
    StrategySave save{" Breakout ", description, {"a", " a", "a"}, "#ABCd", std::nullopt,
                      std::vector<std::string>{"a", "a", " ", "b", " a"}};
    ASSERT_TRUE(save_strategy_record(store.db(), save));
    auto list = stored(store);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Breakout");
    EXPECT_EQ(list[0].confluences, (std::vector<std::string>{"a", " a", "a"}));
    EXPECT_EQ(list[0].examples, (std::vector<std::string>{"a", "b", " a"}));
    EXPECT_TRUE(list[0].created.ends_with("+00:00"));

    // An edit without examples keeps them; an empty list clears them.
    StrategySave edit{"Breakout", "new", {}, "", std::string("breakout"), std::nullopt};
    // "breakout" finds the stored "Breakout" despite its case, so this is an update and not a
    // clash with a taken name.
    ASSERT_TRUE(save_strategy_record(store.db(), edit));
    EXPECT_EQ(stored(store)[0].examples, (std::vector<std::string>{"a", "b", " a"}));
    edit.examples = std::vector<std::string>{};
    ASSERT_TRUE(save_strategy_record(store.db(), edit));
    EXPECT_TRUE(stored(store)[0].examples.empty());

    ASSERT_TRUE(delete_strategy(store.db(), "BREAKOUT "));
    EXPECT_TRUE(stored(store).empty());
    EXPECT_TRUE(delete_strategy(store.db(), "nothing"));
}

TEST(Strategies, rename_keeps_place_and_created_and_retags_setups_trimmed_of_any_white_space) {
    TradeDb store;
    for (const char* name : {"Breakout", "Pullback", "Reversal"}) ASSERT_TRUE(save_strategy_record(store.db(), new_strategy(name)));
    std::string created = stored(store)[1].created;
    struct Setup {
        const char* setup;
        const char* after;
    };
    // A trade is retagged when its trimmed setup equals the old name exactly; "pullback" stays
    // because this match, unlike the name lookup, respects case.
    const Setup setups[] = {
        {"Pullback", "Trend pullback"},       {" Pullback ", "Trend pullback"}, {"pullback", "pullback"},
        {"\tPullback\u00a0", "Trend pullback"}, {"Breakout", "Breakout"},
    };
    std::vector<std::int64_t> rows;
    for (const auto& s : setups) {
        Trade trade = sample_trade();
        trade.setup = s.setup;
        rows.push_back(store.add(trade));
    }
    ASSERT_TRUE(save_strategy_record(store.db(), {"Trend pullback", "", {}, "", std::string(" Pullback"), std::nullopt}));
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(setup_of(store, rows[i]), setups[i].after) << setups[i].setup;

    auto list = stored(store);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].name, "Trend pullback");
    EXPECT_EQ(list[1].created, created);

    // A rename onto another strategy's name is refused by the database and changes nothing.
    auto clash = save_strategy_record(store.db(), {"reversal", "", {}, "", std::string("Trend pullback"), std::nullopt});
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error().kind(), CoreError::Kind::Database);
    EXPECT_EQ(stored(store)[1].name, "Trend pullback");
    // The trade keeps its tag, so a refused rename leaves no retagging behind.
    EXPECT_EQ(setup_of(store, rows[0]), "Trend pullback");
}

TEST(Strategies, unreadable_stored_lists_read_as_empty) {
    TradeDb store;
    // Both lists of A are valid JSON of the wrong shape: an object, and an array holding a number.
    // They read as empty without failing the load or affecting B.
    ASSERT_TRUE(store.db().execute("INSERT INTO strategies(name,lookup_name,description,confluences,color,created,examples) "
                                   "VALUES ('A','a','','{\"x\":1}','','t','[1]'),('B','b','','[\"ok\"]','','t','[\"e\"]')"));
    auto list = stored(store);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].confluences.empty());
    EXPECT_TRUE(list[0].examples.empty());
    EXPECT_EQ(list[1].confluences, std::vector<std::string>{"ok"});
    EXPECT_EQ(dump_json(read_strategies(store.db()).value()[1]),
              R"({"name":"B","description":"","confluences":["ok"],"color":"","created":"t","examples":["e"]})");
}
