/*
 * Checks how edits to stored trades are validated, normalised and written, and how P&L, costs,
 * flags and grades follow from them. A change is a JSON object passed to apply_trade_changes with
 * the keys it may touch, or to the edit, review or bulk command; the row is then read back and
 * compared. Table tests mostly open a new database per case, so one case cannot influence the
 * next. The expected figures come from the sample trade: long 2 at 100, out at 101, 20 a point,
 * with a net of 40.
 */
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "dashboard_reply.h"
#include "quillmark/account_costs.h"
#include "quillmark/dashboard.h"
#include "quillmark/instruments.h"
#include "quillmark/dates.h"
#include "quillmark/trades.h"
#include "trades_fixture.h"

using namespace quillmark;
using quillmark::testing::TradeDb;
using quillmark::testing::sample_trade;

namespace {
const std::vector<std::string_view> JOURNAL_KEYS{
    "setup", "notes", "thesis", "entryThesis", "exitThesis", "execution", "emotionalState", "entryQuality", "exitQuality",
    "riskFollowed", "confluences", "planFollowed", "mistakes", "mindset", "initialStop", "target", "exitReason", "context",
    "outcomeOverride"};
// The list of keys a call may change, made of the journal keys plus the trade's own figures. A key
// that is not listed, such as rowIndex, is refused as not editable. It copies JOURNAL_KEYS while
// being initialised and therefore has to be defined after it. The views point at string literals,
// which outlive them.
const std::vector<std::string_view> EVERY_KEY = [] {
    std::vector<std::string_view> keys = JOURNAL_KEYS;
    for (auto k : {"symbol", "side", "entry", "exit", "qty", "multiplier", "netPnl", "entryTime", "date", "currency", "fees",
                   "exitTime"})
        keys.push_back(k);
    return keys;
}();

// Reads the trades back through the normal reader and picks one by row. A missing row throws, so a
// test cannot go on with an empty trade by mistake.
Trade stored(TradeDb& store, std::int64_t row) {
    auto all = select_trades(store.db());
    for (auto& t : *all)
        if (t.row_index == row) return t;
    throw std::runtime_error("no row");
}
}  // namespace

// A refused change leaves the trade as it was. Where two keys are wrong, the order of the checks
// decides: a symbol of 5 beside a quantity of "x" reports the quantity, because wrong types are
// only reported once the value checks have passed.
TEST(TradeChanges, refuses_bad_values_with_their_sentences_and_changes_nothing) {
    struct Case {
        const char* data;
        const char* message;
    };
    const Case cases[] = {
        {R"({"qty":"10"})", "Prices, quantity, multiplier and fees must be numbers"},
        {R"({"qty":0})", "Prices, quantity and multiplier must be above zero"},
        {R"({"symbol":"NQZ4-XXXXXXXXXXXXXXXXXXXXXXXXXXXX"})", "Enter a symbol of up to 32 characters"},
        {R"({"symbol":"N\u001bQ"})", "Symbols cannot hold control characters"},
        {R"({"currency":"dollars"})", "Use a three-letter currency code, for example USD or EUR"},
        {R"({"currency":"U5D"})", "Use a three-letter currency code, for example USD or EUR"},
        {R"({"exit":-5})", "Prices, quantity and multiplier must be above zero"},
        {R"({"fees":-1})", "Fees cannot be negative"},
        {R"({"fees":true})", "Prices, quantity, multiplier and fees must be numbers"},
        {R"({"entryQuality":3.5})", "Quality must be an integer from 0 to 5"},
        {R"({"exitQuality":6})", "Quality must be an integer from 0 to 5"},
        {R"({"entryQuality":"3"})", "Quality must be numeric"},
        {R"({"initialStop":0})", "Stop and target must be prices above zero"},
        {R"({"target":"12"})", "Stop and target must be prices above zero"},
        {R"({"initialStop":true})", "Stop and target must be prices above zero"},
        {R"({"mindset":"angry"})", "Mindset must be Calm, Hesitant, Impulsive, Tilted, or unanswered"},
        {R"({"planFollowed":"maybe"})", "Plan must be Yes, Partly, No, or unanswered"},
        {R"({"riskFollowed":" yes"})", "Risk must be Yes, No, or unanswered"},
        {R"({"riskFollowed":1})", "Risk must be Yes, No, or unanswered"},
        {R"({"outcomeOverride":"Breakeven"})", "Outcome must be Auto, Breakeven or Not breakeven"},
        {R"({"outcomeOverride":1})", "Outcome must be Auto, Breakeven or Not breakeven"},
        {R"({"exitReason":"nope"})", "Unknown exit reason"},
        {R"({"mistakes":"moved-stop"})", "Mistake tags must be a list"},
        {R"({"mistakes":["moved-stop",3]})", "Mistake tags must be tag IDs"},
        {R"({"mistakes":["invented"]})", "Unknown mistake tag"},
        {R"({"context":["invented"]})", "Unknown market condition tag"},
        {R"({"context":{}})", "Market condition tags must be a list"},
        {R"({"planFollowed":"Yes","mistakes":["oversized"]})", "Mistake tags apply when the plan was followed partly or not at all"},
        {R"({"rowIndex":3})", "Field not editable: rowIndex"},
        {R"({"outcome":"win"})", "Field not editable: outcome"},
        {R"({"symbol":"ES\u0000"})", "Invalid data: invalid value: string \"ES\\u0000\", expected a string without NUL characters"},
        {R"({"notes":"ok","confluences":["a","b\u0000"]})",
         "Invalid data: invalid value: string \"b\\u0000\", expected a string without NUL characters"},
        // Values are checked in the order given; a value of the wrong type is refused in the record's order.
        {R"({"symbol":5,"qty":"x"})", "Prices, quantity, multiplier and fees must be numbers"},
        {R"({"notes":5,"symbol":6})", "Invalid data: invalid type: integer `6`, expected a string"},
        {R"({"exitTime":[],"entryTime":{}})", "Invalid data: invalid type: map, expected a string"},
    };
    for (const auto& c : cases) {
        TradeDb store;
        std::int64_t a = store.add(sample_trade());
        std::int64_t b = store.add(sample_trade());
        Json before = serialize_trade(stored(store, a));
        // Both rows go into one call, so the refusal covers a selection and not just a single
        // trade.
        auto r = apply_trade_changes(store.db(), {a, b}, *parse_json(c.data), EVERY_KEY);
        ASSERT_FALSE(r) << c.data;
        EXPECT_EQ(r.error().display(), c.message) << c.data;
        EXPECT_EQ(serialize_trade(stored(store, a)), before) << c.data;
        // A transaction left open after a refusal would swallow whatever is written next.
        EXPECT_FALSE(store.db().in_transaction()) << c.data;
    }
}

// Every column of the trade's row as stored, by name.
std::map<std::string, std::string> stored_columns(TradeDb& store, std::int64_t row) {
    // A value is kept as the index of its stored type, a colon and its text, for example "3:Held".
    // A number rewritten as text would read the same but show another index, so the comparison
    // also notices a change of type.
    std::map<std::string, std::string> columns;
    EXPECT_TRUE(store.db().query("SELECT * FROM trades WHERE row_index=?1", {row}, [&](const Row& r) -> Status {
        for (int c = 0; c < r.column_count(); ++c)
            columns[r.column_name(c)] = r.is_null(c) ? "NULL" : std::to_string(static_cast<int>(r.get_value(c).index())) + ":" + r.get_text(c);
        return {};
    }));
    return columns;
}

TEST(TradeChanges, a_change_writes_only_the_columns_it_changes) {
    TradeDb store;
    std::int64_t a = store.add(sample_trade());
    // Stored forms the writer would not make itself, in columns the change leaves alone.
    ASSERT_TRUE(store.db().execute("UPDATE trades SET mistakes='[ \"oversized\" ]', fills='[ ]', confluences='[ ]' WHERE row_index=?1", {a}));
    auto before = stored_columns(store, a);
    ASSERT_TRUE(apply_trade_changes(store.db(), {a}, Json{{"notes", "Held"}, {"setup", "Fade"}}, EVERY_KEY));
    auto after = stored_columns(store, a);
    EXPECT_EQ(after["notes"], "3:Held");
    EXPECT_EQ(after["setup"], "3:Fade");
    // Writing the whole row back would tidy the spaced lists and show up here.
    for (const auto& [column, value] : before)
        if (column != "notes" && column != "setup") EXPECT_EQ(after[column], value) << column;

    // A change to the values already stored writes nothing, and reads back the same.
    before = after;
    ASSERT_TRUE(apply_trade_changes(store.db(), {a}, Json{{"notes", "Held"}}, EVERY_KEY));
    EXPECT_EQ(stored_columns(store, a), before);
    // The spaced list is still read as one tag, so the text left alone has lost nothing.
    EXPECT_EQ(stored(store, a).mistakes, std::vector<std::string>{"oversized"});
}

// The order is fixed: an empty selection is reported first, even if the data is no object either,
// then data that is not an object.
TEST(TradeChanges, refuses_before_reading_anything) {
    TradeDb store;
    std::int64_t a = store.add(sample_trade());
    EXPECT_EQ(apply_trade_changes(store.db(), {}, Json("x"), EVERY_KEY).error().display(), "Select at least one trade");
    EXPECT_EQ(apply_trade_changes(store.db(), {a}, Json::array(), EVERY_KEY).error().display(), "Expected a journal object");
    EXPECT_EQ(apply_trade_changes(store.db(), {a}, Json("t"), EVERY_KEY).error().display(), "Expected a journal object");
    // A value of the wrong type is a JSON error by kind, which callers can tell from a refused
    // value.
    EXPECT_EQ(apply_trade_changes(store.db(), {a}, Json{{"symbol", 5}}, EVERY_KEY).error().kind(), CoreError::Kind::Json);
}

TEST(TradeChanges, stores_normalised_values) {
    struct Case {
        const char* data;
        const char* key;
        const char* stored;  // JSON of the trade's member afterwards
    };
    // Empty text and null clear a field to its own blank: 0.0 for a quality, null for a stop, an
    // empty list for tags. Text is mostly trimmed and brought to one spelling, so " eur " becomes
    // EUR and "buy" becomes Long. Repeated tags are stored once, in the order of first appearance.
    // Zero is allowed for fees, though not for prices or quantity. A date sent by itself does not
    // stick: the trade still reads 2024-03-04 09:30:00.
    const Case cases[] = {
        {R"({"fees":0})", "fees", "0.0"},
        {R"({"currency":" eur "})", "currency", "\"EUR\""},
        {R"({"currency":""})", "currency", "\"\""},
        {R"({"symbol":"NQZ4-XXXXXXXXXXXXXXXXXXXXXXXXXXX"})", "symbol", "\"NQZ4-XXXXXXXXXXXXXXXXXXXXXXXXXXX\""},
        {R"({"qty":null})", "qty", "null"},
        {R"({"entryQuality":""})", "entryQuality", "0.0"},
        {R"({"entryQuality":null})", "entryQuality", "0.0"},
        {R"({"entryQuality":3})", "entryQuality", "3.0"},
        {R"({"initialStop":""})", "initialStop", "null"},
        {R"({"mindset":"  Calm "})", "mindset", "\"calm\""},
        {R"({"mindset":5})", "mindset", "\"\""},
        {R"({"riskFollowed":"YES"})", "riskFollowed", "true"},
        {R"({"riskFollowed":"No"})", "riskFollowed", "false"},
        {R"({"riskFollowed":""})", "riskFollowed", "null"},
        {R"({"outcomeOverride":" breakeven "})", "outcomeOverride", "\"breakeven\""},
        {R"({"outcomeOverride":"auto"})", "outcomeOverride", "null"},
        {R"({"exitReason":" stop "})", "exitReason", "\"stop\""},
        {R"({"mistakes":["moved-stop","moved-stop","oversized"]})", "mistakes", R"(["moved-stop","oversized"])"},
        {R"({"mistakes":null})", "mistakes", "[]"},
        {R"({"planFollowed":"partly","mistakes":["oversized"]})", "planFollowed", "\"partly\""},
        {R"({"side":"buy"})", "side", "\"Long\""},
        {R"({"side":7})", "side", "\"\""},
        {R"({"notes":null})", "notes", "\"\""},
        {R"({"netPnl":null})", "netPnl", "null"},
        {R"({"confluences":null})", "confluences", "[]"},
        {R"({"date":"2024-02-28"})", "date", "\"2024-03-04 09:30:00\""},
    };
    for (const auto& c : cases) {
        TradeDb store;
        std::int64_t a = store.add(sample_trade());
        auto r = apply_trade_changes(store.db(), {a}, *parse_json(c.data), EVERY_KEY);
        ASSERT_TRUE(r) << c.data << ": " << r.error().display();
        // Compared as JSON text, which tells 3.0 from 3 and null from an empty string.
        EXPECT_EQ(dump_json(serialize_trade(stored(store, a))[c.key]), c.stored) << c.data;
    }
}

TEST(TradeChanges, tag_limits_and_custom_tags) {
    TradeDb store;
    std::int64_t a = store.add(sample_trade());
    Json twenty = Json::array(), twenty_one = Json::array();
    for (int i = 0; i < 21; ++i) {
        std::string id = "c-" + std::to_string(100000000000 + i);
        // The tags are entered in the table first, since an ID that is not known is refused for
        // that reason. The list of 21 therefore fails on its length alone.
        ASSERT_TRUE(store.db().execute("INSERT INTO journal_tags VALUES (?1,'x',0,'now')", {id}));
        if (i < 20) twenty.push_back(id);
        twenty_one.push_back(id);
    }
    EXPECT_TRUE(apply_trade_changes(store.db(), {a}, Json{{"mistakes", twenty}}, EVERY_KEY));
    EXPECT_EQ(apply_trade_changes(store.db(), {a}, Json{{"mistakes", twenty_one}}, EVERY_KEY).error().display(),
              "Use up to 20 mistake tags per trade");
    // Custom exit reasons have a table of their own, and a row there is enough to make the ID
    // acceptable.
    ASSERT_TRUE(store.db().execute("INSERT INTO exit_reason_tags VALUES ('c-abc','x',1,'now')"));
    EXPECT_TRUE(apply_trade_changes(store.db(), {a}, Json{{"exitReason", "c-abc"}}, EVERY_KEY));
}

TEST(TradeChanges, follow_up_rules_clean_flags_and_set_sources) {
    TradeDb store;
    Trade t = sample_trade();
    t.symbol = "";
    // Four flags to sort out: two that the trade's side and net contradict, one the rules do not
    // know, and one about the broker's net.
    t.flags = {"unknown-side", "pnl-review-required", "custom", "invalid-broker-net"};
    t.pnl_source = "broker-net";
    std::int64_t a = store.add(t);
    ASSERT_TRUE(apply_trade_changes(store.db(), {a}, Json{{"notes", "n"}}, EVERY_KEY));
    // Even an edit of the notes tidies the flags. The trade has a side and a net, so those two
    // flags go; its symbol is empty, so missing-symbol is added; the unknown flag stays. The flag
    // on the broker's net stays until a net is typed.
    EXPECT_EQ(stored(store, a).flags, (std::vector<std::string>{"custom", "invalid-broker-net", "missing-symbol"}));
    EXPECT_EQ(stored(store, a).pnl_source, "broker-net");
    ASSERT_TRUE(apply_trade_changes(store.db(), {a}, Json{{"netPnl", 12.5}, {"symbol", "ES"}}, EVERY_KEY));
    EXPECT_EQ(stored(store, a).flags, (std::vector<std::string>{"custom"}));
    // A typed net becomes the source, replacing the broker's.
    EXPECT_EQ(stored(store, a).pnl_source, "manual-net");
    ASSERT_TRUE(apply_trade_changes(store.db(), {a}, Json{{"netPnl", nullptr}}, EVERY_KEY));
    // Clearing the net clears its source too, as there is no figure left to attribute.
    EXPECT_EQ(stored(store, a).pnl_source, "");
}

// A trade without a net left for the P&L check stays there through edits of its journal; an edit of what
// its P&L is made of takes it out, and the P&L is worked out afresh.
TEST(TradeChanges, a_trade_left_for_the_pnl_check_leaves_it_only_by_an_edit_of_its_pnl) {
    TradeDb store;
    Trade t = sample_trade();
    t.net_pnl.reset();
    t.flags = {"pnl-review-required"};
    std::int64_t a = store.add(t);
    // The steps run one after another on the same trade, so the flag has to survive the first two
    // before the third removes it.
    const struct {
        const char* data;
        std::vector<std::string> flags;
    } steps[] = {
        {R"({"notes":"costs look wrong","setup":"Fade"})", {"pnl-review-required"}},
        {R"({"mistakes":[]})", {"pnl-review-required"}},
        {R"({"exit":101.25})", {}},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(apply_trade_changes(store.db(), {a}, *parse_json(step.data), EVERY_KEY)) << step.data;
        EXPECT_EQ(stored(store, a).flags, step.flags) << step.data;
    }
    // Long 2 from 100 to 101.25 at 20 a point is 1.25 x 2 x 20 = 50.
    EXPECT_EQ(resolved_trade_pnl(stored(store, a)), 50.0);
}

// A trade left for the P&L check because its costs carry its net past the bound counts nowhere. An edit
// of what its P&L is made of prices it as an import would, less the costs it carries; while that net is
// still past the bound it stays out, never counted at its gross.
TEST(TradeChanges, an_edit_prices_a_trade_left_for_the_pnl_check_or_leaves_it_there) {
    struct Case {
        const char* data;
        std::optional<double> net;  // stored; none while the trade stays for the check
        double counted;             // the day's net P&L on the dashboard and in the selection's summary
    };
    // Costs of 18 trillion put the net far beyond the bound of 10 trillion, so edits that leave
    // them alone keep the trade out and only the other trade's 50 counts. Typed fees replace both
    // the old fees and the commission: 777.77 - 4.50 = 773.27, and 823.27 with the other trade.
    // Half a contract with fees of 0.125 gives 388.885 - 0.125 = 388.76.
    const Case cases[] = {
        {R"({"notes":"n"})", std::nullopt, 50},
        {R"({"qty":1})", std::nullopt, 50},
        {R"({"exit":878.77})", std::nullopt, 50},
        {R"({"side":"Short"})", std::nullopt, 50},
        {R"({"fees":4.5})", 773.27, 823.27},
        {R"({"fees":4.5,"exit":878.77})", 774.27, 824.27},
        {R"({"fees":4.5,"side":"Short"})", -782.27, -732.27},
        {R"({"fees":0.125,"qty":0.5})", 388.76, 438.76},
    };
    for (const auto& c : cases) {
        TradeDb store;
        Trade other = sample_trade();
        // An ordinary trade of 50 gives the totals a known base, so a flagged trade that slipped
        // in at its gross would show.
        other.net_pnl = 50;
        const std::int64_t counted = store.add(other);
        // Long 1 at 100 out at 877.77: a gross of 777.77 with costs of 18 trillion.
        Trade flagged = sample_trade();
        flagged.qty = 1;
        flagged.entry = 100;
        flagged.exit = 877.77;
        flagged.multiplier = 1;
        flagged.net_pnl.reset();
        flagged.gross_pnl = 777.77;
        flagged.commission = 9e12;
        flagged.fees = 9e12;
        flagged.flags = {"pnl-review-required"};
        const std::int64_t row = store.add(flagged);

        ASSERT_TRUE(edit_trade(store.db(), row, *parse_json(c.data))) << c.data;
        const Trade after = stored(store, row);
        EXPECT_EQ(after.net_pnl, c.net) << c.data;
        const bool left = std::find(after.flags.begin(), after.flags.end(), "pnl-review-required") != after.flags.end();
        // The flag and the missing net go together: a trade has a stored net or waits for the
        // check, not both.
        EXPECT_EQ(left, !c.net) << c.data;

        auto summary = trade_summary(store.db(), {counted, row});
        ASSERT_TRUE(summary);
        // The selection's summary and the dashboard have to arrive at the same total for the same
        // trades.
        EXPECT_EQ((*summary)["netPnl"], c.counted) << c.data;
        EXPECT_EQ((*summary)["unresolved"], c.net ? 0 : 1) << c.data;
        auto dashboard = quillmark::testing::parsed_dashboard_reply(store.db(), std::nullopt, std::nullopt,
                                                                    *parse_datetime_any("2024-03-05 12:00:00"));
        ASSERT_TRUE(dashboard);
        EXPECT_EQ((*dashboard)["statsRaw"]["total"], c.counted) << c.data;
    }
}

TEST(TradeChanges, an_edit_keeps_the_costs_the_trade_carried) {
    // An imported trade: long 2 at 100 out at 101, 20 a point, gross 40, a rate commission of 4.50.
    auto imported = [](const char* source) {
        Trade t = sample_trade();
        t.gross_pnl = 40;
        t.commission = 4.5;
        t.net_pnl = 35.5;
        t.pnl_source = source;
        return t;
    };
    struct Case {
        const char* source;
        const char* data;
        const char* after;  // netPnl, commission, fees, grossPnl, pnlSource
    };
    // A new exit of 102 doubles the gross to 80, and the commission of 4.50 still comes off:
    // 75.50. Typed fees take the commission's place, even a fee of 0, and the source loses its
    // ":rate". A cleared net is worked out again from gross and commission. Without a quantity
    // there is nothing to calculate from, so the old figures stay. A net from the broker is not
    // recalculated when the exit changes.
    const Case cases[] = {
        {"calculated:rate", R"({"exit":102})", R"([75.5,4.5,null,80.0,"calculated:rate"])"},
        {"calculated:rate", R"({"side":"Short"})", R"([-44.5,4.5,null,-40.0,"calculated:rate"])"},
        {"calculated:rate", R"({"notes":"n"})", R"([35.5,4.5,null,40.0,"calculated:rate"])"},
        {"calculated:rate", R"({"netPnl":null})", R"([35.5,4.5,null,40.0,"manual-calculated"])"},
        {"calculated:rate", R"({"netPnl":12})", R"([12.0,4.5,null,40.0,"manual-net"])"},
        {"calculated:rate", R"({"fees":3})", R"([37.0,null,3.0,40.0,"calculated"])"},
        {"calculated:rate", R"({"fees":0,"exit":102})", R"([80.0,null,0.0,80.0,"calculated"])"},
        {"calculated:rate", R"({"qty":null})", R"([35.5,4.5,null,40.0,"calculated:rate"])"},
        {"broker-net", R"({"exit":102})", R"([35.5,4.5,null,40.0,"broker-net"])"},
    };
    for (const auto& c : cases) {
        TradeDb store;
        std::int64_t a = store.add(imported(c.source));
        ASSERT_TRUE(edit_trade(store.db(), a, *parse_json(c.data))) << c.data;
        Json t = serialize_trade(stored(store, a));
        Json after = Json::array({t["netPnl"], t["commission"], t["fees"], t["grossPnl"], t["pnlSource"]});
        EXPECT_EQ(dump_json(after), c.after) << c.source << " " << c.data;
    }
}

// A net typed by hand is stored to cents the one way, rounded once from the figure as written, whether it
// is typed into the manual entry, the trade editor or the P&L check; so is a day of such trades.
TEST(TradeChanges, a_typed_net_is_stored_alike_on_every_road) {
    struct Case {
        double typed;
        double stored;
    };
    // Halves round away from zero, on the decimal figure rather than its binary form: 1.005 is
    // held as slightly less than that and still becomes 1.01. 1.0049999999 becomes 1.0, because
    // rounding it in two steps would pass through 1.005 and end at 1.01. A small negative figure
    // such as -0.004 ends as zero.
    const Case cases[] = {
        {0.015, 0.02}, {1.005, 1.01}, {-1.005, -1.01}, {12.375, 12.38}, {-0.125, -0.13}, {2.675, 2.68},
        {1.0049999999, 1.0}, {-1.0049999999, -1.0}, {0.0049999999999, 0.0}, {0.1 + 0.2, 0.3}, {-0.004, 0.0},
        {9007199254740.993, 9007199254740.99},
    };
    // "manual" creates a trade with the net already in it; the other two overwrite the net of a
    // sample trade, through the editor or the P&L check.
    const char* roads[] = {"manual", "edit", "review"};
    for (const char* road : roads) {
        TradeDb store;
        for (const auto& c : cases) {
            SCOPED_TRACE(fmt::format("{} {}", road, c.typed));
            std::int64_t row = 0;
            if (std::string_view(road) == "manual") {
                ManualTrade typed;
                typed.date = "2024-03-04";
                typed.symbol = "ES";
                typed.side = "Long";
                typed.net_pnl = c.typed;
                auto reply = insert_manual_trade(store.db(), typed);
                ASSERT_TRUE(reply) << reply.error().display();
                // The reply has to show the rounded figure as well, not the one that was typed.
                EXPECT_EQ((*reply)["netPnl"], c.stored);
                row = (*reply)["rowIndex"].get<std::int64_t>();
            } else {
                row = store.add(sample_trade());
                const Json data{{"netPnl", c.typed}};
                auto saved = std::string_view(road) == "edit" ? edit_trade(store.db(), row, data) : review_trade(store.db(), row, data);
                ASSERT_TRUE(saved) << saved.error().display();
            }
            EXPECT_EQ(stored(store, row).net_pnl, c.stored);
        }
    }
    // Three trades of 0.015 and two of 1.005 make a day of 2.08 on every road, not 2.06.
    for (const char* road : roads) {
        SCOPED_TRACE(road);
        TradeDb store;
        std::vector<std::int64_t> rows;
        for (double typed : {0.015, 0.015, 0.015, 1.005, 1.005}) {
            if (std::string_view(road) == "manual") {
                ManualTrade form;
                form.date = "2024-03-04";
                form.symbol = "ES";
                form.side = "Long";
                form.net_pnl = typed;
                rows.push_back((*insert_manual_trade(store.db(), form))["rowIndex"].get<std::int64_t>());
            } else {
                rows.push_back(store.add(sample_trade()));
                const Json data{{"netPnl", typed}};
                ASSERT_TRUE(std::string_view(road) == "edit" ? edit_trade(store.db(), rows.back(), data)
                                                             : review_trade(store.db(), rows.back(), data));
            }
        }
        auto summary = trade_summary(store.db(), rows);
        ASSERT_TRUE(summary);
        // The nets are rounded before they are added: 3 x 0.02 + 2 x 1.01 = 2.08. Adding first
        // gives 2.055, which would round to 2.06.
        EXPECT_EQ((*summary)["netPnl"], 2.08);
    }
    // A net that rounds onto the bound is refused as one typed past it.
    TradeDb store;
    const std::int64_t row = store.add(sample_trade());
    EXPECT_EQ(edit_trade(store.db(), row, Json{{"netPnl", 9999999999999.996}}).error().display(),
              "Net P&L must be between -10 trillion and 10 trillion");
    // The refused edit leaves the sample's own net of 40 in place.
    EXPECT_EQ(stored(store, row).net_pnl, 40);
}

// A commission the account's rate priced is priced again when an edit changes what the rate prices (the
// quantity or the symbol), as the import would price the edited trade, so that a recalculation finds
// nothing left to change.
TEST(TradeChanges, an_edit_of_what_a_rate_prices_prices_the_commission_again) {
    // Long 1 NQ at 100 out at 110, 45 a point: a gross of 450 less a rate of 4.50.
    auto imported = [](const char* source) {
        Trade t = sample_trade();
        t.qty = 1;
        t.exit = 110;
        t.multiplier = 45;
        t.gross_pnl = 450;
        t.commission = 4.5;
        t.net_pnl = 445.5;
        t.pnl_source = source;
        return t;
    };
    struct Case {
        const char* command;
        const char* source;
        const char* data;
        const char* after;  // netPnl, commission, grossPnl, pnlSource
    };
    // The rate is per contract, so three contracts cost 13.50. A gross given by the broker stays
    // at 450 and leaves 436.50; a calculated one grows to 10 x 3 x 45 = 1350 and leaves 1336.50.
    // Changing the symbol to ES brings in its own rate of 2.25. A trade priced without a rate gets
    // one when its quantity changes. Typed fees or a typed net take precedence over the rate, and
    // a broker's net stays as it was.
    const Case cases[] = {
        {"edit", "broker-gross:rate", R"({"qty":3})", R"([436.5,13.5,450.0,"broker-gross:rate"])"},
        {"review", "broker-gross:rate", R"({"qty":3})", R"([436.5,13.5,450.0,"broker-gross:rate"])"},
        {"edit", "calculated:rate", R"({"qty":3})", R"([1336.5,13.5,1350.0,"calculated:rate"])"},
        {"review", "calculated:rate", R"({"qty":3,"exit":120})", R"([2686.5,13.5,2700.0,"calculated:rate"])"},
        {"edit", "calculated:rate", R"({"qty":0.5})", R"([222.75,2.25,225.0,"calculated:rate"])"},
        {"edit", "calculated:rate", R"({"symbol":"ES"})", R"([447.75,2.25,450.0,"calculated:rate"])"},
        {"review", "calculated:none", R"({"qty":2})", R"([891.0,9.0,900.0,"calculated:rate"])"},
        {"edit", "calculated:rate", R"({"exit":120})", R"([895.5,4.5,900.0,"calculated:rate"])"},
        {"edit", "calculated:rate", R"({"qty":3,"fees":1})", R"([1349.0,null,1350.0,"calculated"])"},
        {"edit", "calculated:rate", R"({"qty":3,"netPnl":12})", R"([12.0,4.5,450.0,"manual-net"])"},
        {"edit", "broker-net", R"({"qty":3})", R"([445.5,4.5,450.0,"broker-net"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.source + " " + c.data);
        TradeDb store;
        // The costs must be stored before the edit, which looks the rate up: 4.50 in general and
        // 2.25 for ES.
        ASSERT_TRUE(store_account_costs(store.db(), "acc", AccountCosts{4.5, {{"ES", 2.25}}, {}, false}));
        const std::int64_t row = store.add(imported(c.source));
        const Json data = *parse_json(c.data);
        auto saved = std::string_view(c.command) == "edit" ? edit_trade(store.db(), row, data)
                                                           : review_trade(store.db(), row, data);
        ASSERT_TRUE(saved) << saved.error().display();
        Json t = serialize_trade(stored(store, row));
        EXPECT_EQ(dump_json(Json::array({t["netPnl"], t["commission"], t["grossPnl"], t["pnlSource"]})), c.after);
        // Recalculating the whole account afterwards must find nothing to change. If the edit
        // priced the commission by other rules than the recalculation, the count would not be 0.
        auto recalculated = recalculate_account_commissions(store.db(), "acc", commission_rate_for_symbol);
        ASSERT_TRUE(recalculated) << recalculated.error().display();
        EXPECT_EQ((*recalculated)["count"], 0);
    }
}

TEST(TradeChanges, grades_setups_against_strategy_confluences) {
    struct Case {
        Json data;
        const char* grade;
    };
    // The grade depends on how many of the strategy's two confluences the trade has: one gives B,
    // both give A+, and an extra one that the strategy does not list does no harm. None, or a
    // setup without a strategy, gives an empty grade. The setup's name is matched without regard
    // to case or outer spaces.
    const Case cases[] = {
        {Json{{"setup", " breakout "}, {"confluences", {"trend"}}}, "B"},
        {Json{{"setup", "Breakout"}, {"confluences", {"level", "trend", "x"}}}, "A+"},
        {Json{{"setup", "Breakout"}, {"confluences", Json::array()}}, ""},
        {Json{{"setup", "Other"}, {"confluences", {"trend"}}}, ""},
        {Json{{"notes", "only notes"}}, "kept"},
    };
    for (const auto& c : cases) {
        TradeDb store;
        ASSERT_TRUE(store.db().execute(
            "INSERT INTO strategies (name,lookup_name,description,confluences,color,created) VALUES "
            "('Breakout','breakout','','[\"trend\",\"level\"]','#fff','now')"));
        Trade t = sample_trade();
        // Not a real grade, so it shows whether the grade was worked out again; an edit of the
        // notes alone must leave it.
        t.setup_grade = "kept";
        std::int64_t a = store.add(t);
        ASSERT_TRUE(apply_trade_changes(store.db(), {a}, c.data, EVERY_KEY)) << c.data.dump();
        EXPECT_EQ(stored(store, a).setup_grade, c.grade) << c.data.dump();
    }
}

// The three commands accept different keys: the editor takes notes and fees, the P&L check takes
// neither, and the bulk edit refuses notes.
TEST(TradeEditCommands, key_lists_and_atomic_bulk_edits) {
    TradeDb store;
    std::int64_t a = store.add(sample_trade());
    std::int64_t b = store.add(sample_trade());
    std::int64_t c = store.add(sample_trade());
    Json notes_and_fees{{"notes", "n"}, {"fees", 2}};
    EXPECT_TRUE(edit_trade(store.db(), a, notes_and_fees));
    EXPECT_EQ(stored(store, a).fees, 2.0);
    EXPECT_EQ(review_trade(store.db(), a, notes_and_fees).error().display(), "Field not editable: notes");
    EXPECT_EQ(review_trade(store.db(), a, Json{{"fees", 1}}).error().display(), "Field not editable: fees");
    EXPECT_EQ(*review_trade(store.db(), a, Json{{"symbol", "ES"}}), Json({{"success", true}}));

    // An empty selection is refused before the equally empty change is looked at.
    EXPECT_EQ(bulk_edit_trades(store.db(), {}, Json::object()).error().display(), "Select at least one trade");
    EXPECT_EQ(bulk_edit_trades(store.db(), {a, b}, Json{{"notes", "x"}}).error().display(), "Field not editable: notes");
    auto bulk = bulk_edit_trades(store.db(), {a, b, c}, Json{{"side", "sell"}});
    ASSERT_TRUE(bulk);
    EXPECT_EQ(dump_json(*bulk), R"({"success":true,"updated":3})");
    for (auto row : {a, b, c}) EXPECT_EQ(stored(store, row).side, "Short");

    // One selection contains a row that does not exist, the other names the same row twice; both
    // are refused with the same sentence.
    for (auto rows : {std::vector<std::int64_t>{a, b, 99}, std::vector<std::int64_t>{a, a}}) {
        EXPECT_EQ(bulk_edit_trades(store.db(), rows, Json{{"side", "buy"}}).error().display(), "Trade no longer exists");
        // "buy" would have made these Long. They are still Short, including the first row, which
        // comes before the missing one, so a bulk edit is written for the whole selection or not
        // at all.
        EXPECT_EQ(stored(store, a).side, "Short");
        EXPECT_EQ(stored(store, b).side, "Short");
    }
}
