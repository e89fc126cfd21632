/*
 * Checks how per-account trading costs are validated, stored, read back and applied to trades, on
 * a fresh TempDatabase where storage is involved. Costs go in through save_account_costs or the
 * page's JSON form, are compared again through load_account_costs and the raw columns, and then
 * drive the commission, net result and source ending of trades. Error sentences are compared word
 * for word, so rewording one breaks a test here. The recalculating functions take their rate
 * lookup as an argument, and these tests pass rate_by_root.
 */
#include <gtest/gtest.h>

#include <limits>

#include "accounts_fixture.h"
#include "quillmark/account_costs.h"
#include "quillmark/trade.h"
#include "quillmark/accounts.h"

using namespace quillmark;
using quillmark::testing::TempDatabase;

namespace {

// A success is given as a text too, so a test expecting an error fails with a readable mismatch.
std::string error_text(const auto& result) { return result ? std::string("(succeeded)") : result.error().display(); }

// Symbols in these tests are bare roots, so the rate is the root's own or the per-contract one.
std::optional<double> rate_by_root(const AccountCosts& costs, std::string_view symbol) {
    // With NQ at 2.0 and a default of 1.0, NQ gives 2.0 and ES 1.0. Without a default ES gives no
    // value, which counts as having no rate.
    auto it = costs.per_root.find(std::string(symbol));
    return it != costs.per_root.end() ? std::optional(it->second) : costs.per_contract;
}

constexpr double INF = std::numeric_limits<double>::infinity();

}  // namespace

// Spaces, slashes and case are evened out, then a month letter with its year is dropped: " /nqz4 "
// gives NQ. In ES2024 the S is no futures month letter, so only the year is shortened and ES24
// remains; Z4 stays whole, since nothing would be left of it. Twelve characters are accepted and
// thirteen refused.
TEST(ContractRoot, reduces_codes_to_their_root_and_refuses_other_texts) {
    struct Case {
        const char* text;
        const char* root;  // nullptr: refused
    };
    const Case cases[] = {
        {"NQ", "NQ"},          {" /nqz4 ", "NQ"},   {"//ESZ2024", "ES"}, {"6EM24", "6E"}, {"ES2024", "ES24"},
        {"Z4", "Z4"},          {"mes", "MES"},      {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
        {"ES 1", nullptr},     {"ABCDEFGHIJKLM", nullptr}, {"", nullptr}, {"/", nullptr}, {"ES-1", nullptr},
        {"\xc3\x89S", nullptr},
    };
    for (const auto& c : cases) {
        auto root = parse_contract_root(c.text);
        if (c.root) {
            EXPECT_EQ(root.value_or("(refused)"), c.root) << c.text;
        } else {
            EXPECT_EQ(error_text(root), std::string("\"") + c.text + "\" is not a contract symbol, for example NQ") << c.text;
        }
    }
}

TEST(AccountCosts, validation_refuses_bad_settings_with_their_sentences) {
    struct Case {
        const char* label;
        AccountCosts costs;
        const char* sentence;
    };
    const char* commission = "Enter a commission per contract of 0 or more, for example 4.50";
    const char* too_large = "Enter a commission per contract below 10,000, for example 4.50";
    // A commission must be at least 0 and below 10,000, a point value above 0 and below 1e9.
    // Infinity gets the general sentence and not the too-large one, so it must be caught before
    // the upper bound. The key /mnqz4 is reported as MNQ, which shows that roots are reduced
    // before their values are judged. The last two cases fix the order: per contract, then point
    // values, then per root.
    const Case cases[] = {
        {"per contract 10000", {10000.0, {}, {}, false}, too_large},
        {"per contract negative", {-0.01, {}, {}, false}, commission},
        {"per contract infinite", {INF, {}, {}, false}, commission},
        {"per contract not a number", {std::nan(""), {}, {}, false}, commission},
        {"per root 10000", {std::nullopt, {{"NQ", 10000.0}}, {}, false}, too_large},
        {"per root infinite", {std::nullopt, {{"NQ", INF}}, {}, false}, commission},
        {"point value 0", {std::nullopt, {}, {{"/mnqz4", 0.0}}, false}, "Enter a point value above zero for MNQ"},
        {"point value 1e9", {std::nullopt, {}, {{"NQ", 1e9}}, false}, "Enter a point value above zero for NQ"},
        {"point value infinite", {std::nullopt, {}, {{"NQ", INF}}, false}, "Enter a point value above zero for NQ"},
        {"point value key", {std::nullopt, {}, {{"ES 1", 5.0}}, false}, "\"ES 1\" is not a contract symbol, for example NQ"},
        {"per root key", {std::nullopt, {{"ABCDEFGHIJKLM", 1.0}}, {}, false},
         "\"ABCDEFGHIJKLM\" is not a contract symbol, for example NQ"},
        {"commission before point values", {-1.0, {}, {{"NQ", 0.0}}, false}, commission},
        {"point values before per root", {std::nullopt, {{"NQ", -1.0}}, {{"ES", 0.0}}, false},
         "Enter a point value above zero for ES"},
    };
    TempDatabase t;
    auto id = create_account_record(t.db, "Main", std::nullopt).value();
    for (const auto& c : cases) {
        EXPECT_EQ(error_text(save_account_costs(t.db, id, c.costs)), c.sentence) << c.label;
        // The cases share one account, so this also proves that a refused save wrote nothing the
        // next case would see.
        EXPECT_EQ(load_account_costs(t.db, id).value(), AccountCosts{}) << c.label;
    }
}

TEST(AccountCosts, saving_normalises_roots_stores_both_columns_and_answers_the_json_form) {
    TempDatabase t;
    auto id = create_account_record(t.db, "Main", std::nullopt).value();
    // /nq and NQ are the same root, and the 2.5 under the plain spelling is the one kept. The 0.0
    // is a real setting and must come back as 0.0, not as unset. 999999999.0 lies just below the
    // refused 1e9.
    AccountCosts sent{0.0, {{"/nq", 1.0}, {"NQ", 2.5}, {"mes", 0.5}}, {{"ESZ4", 50.0}, {"999", 999999999.0}}, true};
    auto reply = save_account_costs(t.db, id, sent);
    ASSERT_TRUE(reply) << reply.error().display();
    EXPECT_EQ(dump_json(*reply), "{\"success\":true,\"accountId\":\"" + id +
                                     "\",\"costs\":{\"commissionPerContract\":0.0,\"commissionPerRoot\":{\"MES\":0.5,"
                                     "\"NQ\":2.5},\"pointValues\":{\"999\":999999999.0,\"ES\":50.0},"
                                     "\"commissionsSkipped\":true}}");
    std::string commissions, mappings;
    ASSERT_TRUE(t.db.query("SELECT commissions,symbol_mappings FROM accounts WHERE account_id=?1", {id},
                           [&](const Row& r) -> Status {
                               commissions = r.get_text(0), mappings = r.get_text(1);
                               return {};
                           }));
    EXPECT_EQ(commissions, "{\"perContract\":0.0,\"perRoot\":{\"MES\":0.5,\"NQ\":2.5},\"skipped\":true}");
    EXPECT_EQ(mappings, "{\"999\":{\"multiplier\":999999999.0},\"ES\":{\"multiplier\":50.0}}");
    EXPECT_EQ(load_account_costs(t.db, id).value(),
              (AccountCosts{0.0, {{"MES", 0.5}, {"NQ", 2.5}}, {{"999", 999999999.0}, {"ES", 50.0}}, true}));

    // Unset values are left out instead of being written as null, so default settings store two
    // bare objects.
    ASSERT_TRUE(save_account_costs(t.db, id, AccountCosts{}));
    EXPECT_EQ(t.db.query_text("SELECT commissions||symbol_mappings FROM accounts").value(), "{}{}");
}

TEST(AccountCosts, saving_checks_the_account_and_creates_the_row_of_a_trade_only_account) {
    TempDatabase t;
    // An empty id, all and an unknown id must be refused without making a row, hence the count of
    // 0 afterwards.
    for (const char* id : {"", "all", "nowhere"}) {
        EXPECT_EQ(error_text(save_account_costs(t.db, id, AccountCosts{})), "That account no longer exists") << id;
    }
    EXPECT_EQ(t.db.query_int("SELECT COUNT(*) FROM accounts").value(), 0);
    const std::string uuid = "0b7e4c1a-5d2f-4a8b-9c3d-1e2f3a4b5c6d";
    // These accounts exist only through their trades, and saving costs adds the missing row. The
    // id in UUID form is given the name Account 1, while broker-7 gets an empty name.
    t.add_trade(uuid, "2024-01-02");
    t.add_trade("broker-7", "2024-01-02");
    ASSERT_TRUE(save_account_costs(t.db, uuid, AccountCosts{4.5, {}, {}, false}));
    ASSERT_TRUE(save_account_costs(t.db, "broker-7", AccountCosts{}));
    EXPECT_EQ(read_account_names(t.db).value(), (std::map<std::string, std::string>{{uuid, "Account 1"}, {"broker-7", ""}}));
    EXPECT_EQ(load_account_costs(t.db, uuid).value().per_contract, 4.5);
    EXPECT_EQ(t.db.query_text("SELECT column_mapping FROM accounts WHERE account_id='broker-7'").value(), "null");
}

TEST(AccountCosts, stored_texts_read_leniently) {
    struct Case {
        const char* label;
        const char* commissions;
        const char* mappings;
        AccountCosts expected;
    };
    // Unreadable text gives the defaults, and an entry of the wrong kind is skipped without losing
    // its neighbours: NQ with "x" goes, ES with 1 stays as 1.0. The 1 in skipped is not a boolean,
    // so the flag stays false. decode_account_costs refuses such kinds instead.
    const Case cases[] = {
        {"empty texts", "", "", {}},
        {"not json", "{oops", "[", {}},
        {"whole numbers and skipped", " {\"perContract\":4,\"skipped\":true} ", "{}", {4.0, {}, {}, true}},
        {"wrong kinds passed over", "{\"perContract\":\"4\",\"perRoot\":{\"NQ\":\"x\",\"ES\":1},\"skipped\":1}",
         "{\"NQ\":{\"multiplier\":\"20\"},\"ES\":{\"multiplier\":50},\"CL\":5}", {std::nullopt, {{"ES", 1.0}}, {{"ES", 50.0}}, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_account_cost_settings(c.commissions, c.mappings), c.expected) << c.label;
    }
}

TEST(AccountCosts, decoding_the_page_form_names_the_expected_kind) {
    struct Case {
        const char* json;
        const char* error;  // nullptr: decodes
    };
    const Case cases[] = {
        {"{}", nullptr},
        {"{\"commissionPerContract\":null,\"other\":1}", nullptr},
        {"{\"commissionPerContract\":2,\"commissionPerRoot\":{\"NQ\":1.5},\"pointValues\":{},\"commissionsSkipped\":false}", nullptr},
        {"[]", "Invalid data: invalid type: sequence, expected struct AccountCosts"},
        {"{\"commissionPerContract\":\"4\"}", "Invalid data: invalid type: string \"4\", expected f64"},
        {"{\"commissionPerRoot\":{\"NQ\":null}}", "Invalid data: invalid type: null, expected f64"},
        {"{\"pointValues\":[]}", "Invalid data: invalid type: sequence, expected a map"},
        {"{\"commissionsSkipped\":1}", "Invalid data: invalid type: integer `1`, expected a boolean"},
    };
    for (const auto& c : cases) {
        auto decoded = decode_account_costs(Json::parse(c.json));
        if (c.error) EXPECT_EQ(error_text(decoded), c.error) << c.json;
        else EXPECT_TRUE(decoded) << c.json << " " << error_text(decoded);
    }
}

TEST(AccountCosts, dashboard_lists_accounts_with_settings_and_counts_trades_by_basis) {
    TempDatabase t;
    // plain has nothing set and bad cannot be read, so neither is listed, and bad must not fail
    // the whole query. In the counts only the ending after the colon matters: a has two of :rate
    // and one of :none, while broker-net, the bare rate and NULL count for nothing.
    ASSERT_TRUE(t.db.execute_batch(
        "INSERT INTO accounts(account_id,commissions,symbol_mappings) VALUES ('plain','{}','{}'),"
        "('skipped','{\"skipped\":true}',NULL),('bad','not json','');"
        "INSERT INTO trades(account_id,pnl_source) VALUES ('a','calculated:rate'),('a',':rate'),('a','broker:none'),"
        "('a','broker-net'),(NULL,'x:none'),('b','rate'),('b',NULL);"));
    auto listed = load_account_commissions(t.db).value();
    EXPECT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed.at("skipped").skipped);
    auto counts = accounts_with_rate_costs(t.db).value();
    // The first number counts :none and the second :rate. The trade without an account is filed
    // under the empty id, and b is absent because none of its trades count.
    EXPECT_EQ(counts, (std::map<std::string, RateCostCounts>{{"", {1, 0}}, {"a", {1, 2}}}));
}

TEST(CommissionRate, works_out_commission_net_and_source) {
    struct Case {
        const char* label;
        TradeCommission trade;
        double gross;
        AccountCosts costs;
        std::optional<double> commission;
        double net;
        const char* source;
    };
    const AccountCosts rate_125{1.25, {}, {}, false};
    // In the third case 3 times 1.25 is 3.75, and 100 - 3.75 - 1.20 - 0.50 is 94.55. Fees are
    // taken off by their size but the swap is added with its sign, so without a rate 10 - 1 + 0.5
    // gives 9.5. An old ending such as :none is replaced, not added to.
    const Case cases[] = {
        {"rate times absolute quantity", {"ES", "", "calculated", -3.0}, 100.0, rate_125, 3.75, 96.25, "calculated:rate"},
        {"halves away from zero", {"ES", "", "calculated", 1.0}, 0.0, {0.125, {}, {}, false}, 0.13, -0.13, "calculated:rate"},
        {"fees by size, swap by sign", {"ES", "", "broker-gross", 3.0, -1.20, -0.50}, 100.0, rate_125, 3.75, 94.55,
         "broker-gross:rate"},
        {"root rate beats the default", {"NQ", "", "calculated:none", 2.0}, 10.0, {1.0, {{"NQ", 2.0}}, {}, false}, 4.0, 6.0,
         "calculated:rate"},
        {"raw symbol first", {"ES", "NQ", "calculated", 1.0}, 10.0, {std::nullopt, {{"NQ", 2.0}}, {}, false}, 2.0, 8.0,
         "calculated:rate"},
        {"then the symbol", {"NQ", "NQZ4", "calculated", 1.0}, 10.0, {std::nullopt, {{"NQ", 2.0}}, {}, false}, 2.0, 8.0,
         "calculated:rate"},
        {"no rate", {"ES", "", "calculated:rate", 1.0, 1.0, 0.5, std::nullopt, 9.0}, 10.0, {}, std::nullopt, 9.5,
         "calculated:none"},
        {"no quantity", {"ES", "", "calculated:rate"}, 10.0, rate_125, std::nullopt, 10.0, "calculated:none"},
        {"a half cent rounds up", {"ES", "", "calculated", 3.0}, 10.0, {0.005, {}, {}, false}, 0.02, 9.98, "calculated:rate"},
        {"rounded once from the exact figure, 0.0149999999997", {"ES", "", "calculated", 3.0}, 10.0,
         {0.0049999999999, {}, {}, false}, 0.01, 9.99, "calculated:rate"},
        {"a rate of ten decimals", {"ES", "", "calculated", 1.0}, 10.0, {1.0049999999, {}, {}, false}, 1.0, 9.0,
         "calculated:rate"},
    };
    for (const auto& c : cases) {
        TradeCommission trade = c.trade;
        // Rounding happens once, on the exact product, halves away from zero: 3 times 0.005 is
        // 0.015 and gives 0.02, while 3 times 0.0049999999999 gives 0.01. Rounding that second
        // product to 0.015 first would turn it into 0.02.
        apply_commission_rate(trade, Decimal(c.gross), c.costs, rate_by_root);
        EXPECT_EQ(trade.commission, c.commission) << c.label;
        EXPECT_DOUBLE_EQ(trade.net_pnl.value_or(NAN), c.net) << c.label;
        EXPECT_EQ(trade.pnl_source, c.source) << c.label;
    }
}

TEST(CommissionRecalculation, rewrites_only_rate_based_trades_of_the_account_once) {
    TempDatabase t;
    auto id = create_account_record(t.db, "Main", std::nullopt).value();
    ASSERT_TRUE(save_account_costs(t.db, id, AccountCosts{std::nullopt, {{"NQ", 2.0}}, {}, false}));
    // Each trade has quantity 2, fees of 1 and a net equal to its gross, so a rewritten row shows
    // in its net. The returned rowid is later looked up as row_index.
    auto add = [&](const std::string& account, const char* symbol, const char* source, std::optional<double> gross) {
        EXPECT_TRUE(t.db.execute("INSERT INTO trades(account_id,symbol,pnl_source,quantity,gross_pnl,fees,commission,net_pnl) "
                                 "VALUES (?1,?2,?3,2,?4,1,NULL,?4)",
                                 {account, symbol, source, gross}));
        return t.db.last_insert_rowid();
    };
    auto none_trade = add(id, "NQ", "calculated:none", 100.0);
    auto rate_trade = add(id, "ES", "calculated:rate", 100.0);
    auto broker = add(id, "NQ", "broker-net", 100.0);
    auto no_gross = add(id, "NQ", "calculated:none", std::nullopt);
    auto other = add("other", "NQ", "calculated:none", 100.0);

    for (const char* bad : {"", "all", "nowhere"}) {
        EXPECT_EQ(error_text(recalculate_account_commissions(t.db, bad, rate_by_root)), "That account no longer exists");
    }
    auto reply = recalculate_account_commissions(t.db, id, rate_by_root);
    ASSERT_TRUE(reply) << reply.error().display();
    EXPECT_EQ(dump_json(*reply), "{\"success\":true,\"accountId\":\"" + id + "\",\"count\":2}");
    auto row = [&](std::int64_t index) {
        std::string out;
        EXPECT_TRUE(t.db.query("SELECT COALESCE(commission,'-'),net_pnl,pnl_source FROM trades WHERE row_index=?1", {index},
                               [&](const Row& r) -> Status {
                                   out = r.get_text(0) + "|" + r.get_text(1) + "|" + r.get_text(2);
                                   return {};
                               }));
        return out;
    };
    // 2 times 2.0 is 4, and 100 - 4 - 1 is 95. ES has no rate and no default, so just the fee
    // comes off, leaving 99, and the ending falls back to :none.
    EXPECT_EQ(row(none_trade), "4.0|95.0|calculated:rate");
    EXPECT_EQ(row(rate_trade), "-|99.0|calculated:none");
    EXPECT_EQ(row(broker), "-|100.0|broker-net");
    EXPECT_EQ(row(no_gross), "-||calculated:none");
    EXPECT_EQ(row(other), "-|100.0|calculated:none");
    // Rows that already hold the right figures are not counted, so a second run answers 0.
    EXPECT_EQ(recalculate_account_commissions(t.db, id, rate_by_root).value()["count"], 0);

    // An account with trades but no row of its own is accepted and has no rates: 50 - 1 is 49.
    auto trade_only = add("trades-only", "NQ", "calculated:rate", 50.0);
    EXPECT_EQ(recalculate_account_commissions(t.db, "trades-only", rate_by_root).value()["count"], 1);
    EXPECT_EQ(row(trade_only), "-|49.0|calculated:none");
}

TEST(CommissionRate, trade_records_take_the_same_steps) {
    Trade trade;
    trade.symbol = "NQ";
    trade.qty = 2.0;
    trade.gross_pnl = 100.0;
    trade.fees = 1.0;
    trade.pnl_source = "calculated:none";
    // The result tells whether the trade changed, so the same call repeated below answers false.
    // The figures match the NQ row of the table test: 100 - 4 - 1.
    EXPECT_TRUE(recalculate_trade_commission(trade, AccountCosts{std::nullopt, {{"NQ", 2.0}}, {}, false}, rate_by_root));
    EXPECT_EQ(trade.commission, 4.0);
    EXPECT_EQ(trade.net_pnl, 95.0);
    EXPECT_EQ(trade.pnl_source, "calculated:rate");
    EXPECT_FALSE(recalculate_trade_commission(trade, AccountCosts{std::nullopt, {{"NQ", 2.0}}, {}, false}, rate_by_root));
}

TEST(AccountCosts, numbers_that_are_not_finite_are_refused_with_the_sentences) {
    TempDatabase t;
    auto id = create_account_record(t.db, "Main", std::nullopt).value();
    struct Case {
        Json value;
        const char* sentence;
    };
    // Decoding lets infinity through as a number; it is saving that refuses it. The values are
    // built in code because JSON text has no way to write infinity.
    const Case cases[] = {
        {Json{{"commissionPerContract", INF}}, "Enter a commission per contract of 0 or more, for example 4.50"},
        {Json{{"commissionPerRoot", Json{{"NQ", -INF}}}}, "Enter a commission per contract of 0 or more, for example 4.50"},
        {Json{{"pointValues", Json{{"NQ", INF}}}}, "Enter a point value above zero for NQ"},
    };
    for (const auto& c : cases) {
        auto costs = decode_account_costs(c.value);
        ASSERT_TRUE(costs) << c.value.dump();
        EXPECT_EQ(error_text(save_account_costs(t.db, id, *costs)), c.sentence) << c.value.dump();
    }
    // 1e400 is too large for a double and must already be refused by the parser, not turned into
    // infinity.
    EXPECT_FALSE(parse_json("{\"commissionPerContract\":1e400}"));
    EXPECT_EQ(load_account_costs(t.db, id).value(), AccountCosts{});
}
