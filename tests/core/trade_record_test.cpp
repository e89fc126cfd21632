/*
 * Checks how a Trade moves between memory, JSON and the trades table. The record tests pin the
 * column table, the written key order and the rules for reading objects and positional lists; the
 * row tests add, update and select trades through a TradeDb. Rows are addressed by row_index, and
 * one unreadable cell makes the whole select fail.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "quillmark/trade.h"
#include "quillmark/trades.h"
#include "trades_fixture.h"

using namespace quillmark;
using quillmark::testing::TradeDb;
using quillmark::testing::sample_trade;

TEST(TradeRecord, column_table_has_45_distinct_keys_and_columns) {
    ASSERT_EQ(TRADE_COLUMNS.size(), 45u);
    for (std::size_t i = 0; i < TRADE_COLUMNS.size(); ++i)
        for (std::size_t j = i + 1; j < TRADE_COLUMNS.size(); ++j) {
            EXPECT_NE(TRADE_COLUMNS[i].json_key, TRADE_COLUMNS[j].json_key);
            EXPECT_NE(TRADE_COLUMNS[i].sql_column, TRADE_COLUMNS[j].sql_column);
        }
    // The table order is not the JSON order: tradeId sits at index 19 here but is the second key
    // that serialize_trade writes.
    EXPECT_EQ(TRADE_COLUMNS[19].json_key, "tradeId");
    EXPECT_EQ(column_kind_text(TRADE_COLUMNS[17].kind), "BOOLEAN");
}

TEST(TradeRecord, writes_all_48_keys_in_order_with_nulls_for_unset_and_non_finite) {
    Trade t;
    t.net_pnl = NAN;
    t.entry_quality = INFINITY;
    Json j = serialize_trade(t);
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    ASSERT_EQ(keys.size(), 48u);
    EXPECT_EQ(keys[0], "rowIndex");
    EXPECT_EQ(keys[1], "tradeId");
    EXPECT_EQ(keys[2], "date");
    EXPECT_EQ(keys[21], "importBatch");
    EXPECT_EQ(keys[46], "outcome");
    EXPECT_EQ(keys[47], "day");
    EXPECT_TRUE(j["netPnl"].is_null());
    EXPECT_TRUE(j["entryQuality"].is_null());
    EXPECT_TRUE(j["fills"].is_null());
    EXPECT_TRUE(j["outcome"].is_null());
    // Empty texts and lists keep their type when written and do not turn into null, unlike unset
    // numbers.
    EXPECT_EQ(j["day"], "");
    EXPECT_TRUE(j["rowIndex"].is_number_integer());
    EXPECT_EQ(j["confluences"], Json::array());
    // A whole number must still be written as a float, so that the JSON type of qty does not
    // depend on its value.
    t.qty = 2;
    EXPECT_TRUE(serialize_trade(t)["qty"].is_number_float());
}

TEST(TradeRecord, reads_objects_by_key_rules) {
    struct Case {
        const char* name;
        const char* json;
        const char* error;  // substring of the Json error, or nullptr
    };
    // "id" and "lots" are second names for tradeId and qty, so giving both names of one field is a
    // duplicate. Null suits qty, which may be unset, but not symbol, entryQuality or confluences.
    // rowIndex stops at 9223372036854775807, the largest signed 64-bit value; one more is refused
    // instead of wrapping to a negative. The written order has 46 keys before "outcome", and a
    // list of 47 is too long.
    const Case cases[] = {
        {"id names tradeId", R"({"id":"T-1"})", nullptr},
        {"id and tradeId", R"({"id":"T-1","tradeId":"T-2"})", "duplicate field `tradeId`"},
        {"lots names qty", R"({"lots":2})", nullptr},
        {"lots and qty", R"({"qty":1,"lots":2})", "duplicate field `qty`"},
        {"capital Qty ignored", R"({"Qty":"x"})", nullptr},
        {"outcome and day ignored", R"({"outcome":[1],"day":5})", nullptr},
        {"qty null", R"({"qty":null})", nullptr},
        {"entryQuality null", R"({"entryQuality":null})", "invalid type: null"},
        {"symbol null", R"({"symbol":null})", "invalid type: null, expected a string"},
        {"confluences null", R"({"confluences":null})", "invalid type: null"},
        {"flags with a number", R"({"flags":["a",1]})", "invalid type: integer `1`"},
        {"rowIndex float", R"({"rowIndex":2.0})", "invalid type: floating point"},
        {"rowIndex negative", R"({"rowIndex":-5})", nullptr},
        {"rowIndex largest", R"({"rowIndex":9223372036854775807})", nullptr},
        {"rowIndex past the range", R"({"rowIndex":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {"rowIndex largest unsigned", R"({"rowIndex":18446744073709551615})",
         "invalid value: integer `18446744073709551615`, expected i64"},
        {"rowIndex past the range in a row list", "[18446744073709551615]",
         "invalid value: integer `18446744073709551615`, expected i64"},
        {"not an object", R"("text")", "expected struct Trade"},
        {"array too long", "[0,\"\",\"\",\"\",\"\",null,null,null,null,null,\"\",\"\",\"\",\"\",\"\",\"\",\"\",0,0,null,[],\"\",\"\",\"\",\"\",\"\",null,\"\",null,null,null,\"\",\"\",[],\"\",null,\"\",\"\",[],\"\",null,null,\"\",[],null,\"\",1]", "invalid length 47"},
    };
    for (const auto& c : cases) {
        auto read = deserialize_trade(*parse_json(c.json));
        if (!c.error) {
            EXPECT_TRUE(read) << c.name << ": " << read.error().display();
        } else {
            ASSERT_FALSE(read) << c.name;
            EXPECT_EQ(read.error().kind(), CoreError::Kind::Json) << c.name;
            EXPECT_NE(read.error().message().find(c.error), std::string::npos) << c.name << ": " << read.error().message();
        }
    }
    // "Qty" differs in case and is ignored, so its 9 does not replace the 2 that came from "lots".
    auto t = deserialize_trade(*parse_json(R"({"id":"T-1","lots":2,"rowIndex":-5,"Qty":9})"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->trade_id, "T-1");
    EXPECT_EQ(t->qty, 2.0);
    EXPECT_EQ(t->row_index, -5);
}

TEST(TradeRecord, empty_object_gives_defaults_and_round_trips) {
    auto t = deserialize_trade(Json::object());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->row_index, 0);
    EXPECT_FALSE(t->qty);
    EXPECT_EQ(t->entry_quality, 0.0);
    EXPECT_FALSE(t->risk_followed);
    EXPECT_TRUE(t->fills.is_null());
    EXPECT_FALSE(t->outcome_override);
    Trade full = sample_trade();
    // False has to survive the round trip as false, because unset is a third state of this field.
    full.risk_followed = false;
    full.mistakes = {"oversized"};
    full.fills = Json::array({Json::object({{"openFillId", "A"}})});
    full.outcome_override = "breakeven";
    auto back = deserialize_trade(serialize_trade(full));
    ASSERT_TRUE(back);
    EXPECT_EQ(serialize_trade(*back), serialize_trade(full));
}

TEST(TradeRecord, positional_array_reads_in_written_order) {
    // Four leading places are given and the list is still accepted, so a short list is no error,
    // unlike one that is too long.
    auto t = deserialize_trade(*parse_json(R"([7,"T-9","2024-01-01","ES"])"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->row_index, 7);
    EXPECT_EQ(t->trade_id, "T-9");
    EXPECT_EQ(t->date, "2024-01-01");
    EXPECT_EQ(t->symbol, "ES");
}

TEST(TradeRows, first_trade_is_row_2_and_ids_are_never_reused) {
    TradeDb store;
    EXPECT_EQ(store.add(sample_trade()), 2);
    // The table is empty again after this, so a rule of highest row plus one would hand out 2 a
    // second time, and an old row number would come to mean another trade.
    ASSERT_TRUE(store.db().execute("DELETE FROM trades WHERE row_index=2"));
    EXPECT_EQ(store.add(sample_trade()), 3);
}

TEST(TradeRows, insert_fills_in_identity_and_date_and_stores_value_forms) {
    TradeDb store;
    Trade a = sample_trade();
    // An empty id is replaced on insert by a generated one of 36 characters, the length of a UUID
    // in text form; a given id such as "abc" stays.
    a.trade_id = "";
    a.date = "2024-05-01";
    // A filled entry_time overwrites the date, so the 1st becomes the 2nd in the stored row; an
    // empty one leaves the date alone.
    a.entry_time = "2024-05-02 09:30:00";
    a.risk_followed = true;
    // The leading zeros would be lost if the ticket were treated as a number on the way in or out.
    a.ticket = "00123";
    Trade b = sample_trade();
    b.trade_id = "abc";
    b.date = "2024-05-01";
    b.entry_time = "";
    store.add(a);
    store.add(b);
    auto trades = select_trades(store.db());
    ASSERT_TRUE(trades);
    ASSERT_EQ(trades->size(), 2u);
    EXPECT_EQ((*trades)[0].trade_id.size(), 36u);
    EXPECT_EQ((*trades)[0].date, "2024-05-02 09:30:00");
    EXPECT_EQ((*trades)[0].risk_followed, true);
    EXPECT_EQ((*trades)[0].ticket, "00123");
    EXPECT_EQ((*trades)[1].trade_id, "abc");
    EXPECT_EQ((*trades)[1].date, "2024-05-01");
    EXPECT_FALSE((*trades)[1].risk_followed);
    // Unset fills are stored as the JSON text "null", not as an SQL NULL, and an empty list as
    // "[]". An unset risk_followed is a real NULL, which keeps it apart from false.
    EXPECT_EQ(store.db().query_text("SELECT fills FROM trades WHERE row_index=2").value(), "null");
    EXPECT_EQ(store.db().query_text("SELECT confluences FROM trades WHERE row_index=2").value(), "[]");
    EXPECT_EQ(store.db().query_int("SELECT risk_followed FROM trades WHERE row_index=2").value(), 1);
    EXPECT_EQ(store.db().query_text("SELECT typeof(quantity) FROM trades WHERE row_index=2").value(), "real");
    EXPECT_EQ(store.db().query_text("SELECT typeof(risk_followed) FROM trades WHERE row_index=3").value(), "null");
}

TEST(TradeRows, update_overwrites_the_row_and_ignores_a_missing_one) {
    TradeDb store;
    Trade t = sample_trade();
    // The update picks its row by row_index, so the number that add returns has to be put into the
    // trade first.
    t.row_index = store.add(t);
    t.notes = "changed";
    t.trade_id = "kept-as-is";
    ASSERT_TRUE(update_trade_row(store.db(), t));
    t.row_index = 99;
    // With no row 99 the update changes nothing, adds nothing and still succeeds, so a caller
    // cannot learn from the result whether a row was hit.
    EXPECT_TRUE(update_trade_row(store.db(), t));
    auto trades = select_trades(store.db());
    ASSERT_EQ(trades->size(), 1u);
    EXPECT_EQ((*trades)[0].notes, "changed");
    EXPECT_EQ((*trades)[0].trade_id, "kept-as-is");
}

TEST(TradeRows, unreadable_rows_fail_the_whole_read) {
    struct Case {
        const char* name;
        const char* sql;
        CoreError::Kind kind;
        const char* display;
    };
    // SQLite can keep a value that does not fit the declared column type, so the read has to
    // detect it. A blob is a Validation error, while bad JSON text and text in a number column are
    // Json errors.
    const Case cases[] = {
        {"confluences not JSON", "UPDATE trades SET confluences='nope'", CoreError::Kind::Json, nullptr},
        {"blob in a column", "UPDATE trades SET notes=x'00'", CoreError::Kind::Validation, "Unexpected database value"},
        {"text in a number column", "UPDATE trades SET quantity='abc'", CoreError::Kind::Json, nullptr},
    };
    for (const auto& c : cases) {
        // The statements have no WHERE and spoil the whole table, so each case gets its own store.
        TradeDb store;
        store.add(sample_trade());
        ASSERT_TRUE(store.db().execute(c.sql)) << c.name;
        auto read = select_trades(store.db());
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error().kind(), c.kind) << c.name;
        if (c.display) EXPECT_EQ(read.error().display(), c.display) << c.name;
    }
    TradeDb empty;
    // An empty table is a successful read with no trades, not an error.
    EXPECT_TRUE(select_trades(empty.db())->empty());

    // A NULL, which the first journals left in any column, is no fault: it reads as the empty value.
    TradeDb nulls;
    nulls.add(sample_trade());
    ASSERT_TRUE(nulls.db().execute("UPDATE trades SET symbol=NULL,entry_quality=NULL,confluences=NULL"));
    auto read = select_trades(nulls.db());
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ((*read)[0].symbol, "");
    EXPECT_EQ((*read)[0].entry_quality, 0.0);
    EXPECT_TRUE((*read)[0].confluences.empty());
}
