// Statement cells near the number shapes, through each road into the journal: a column-mapped CSV
// file, the same table in an xlsx workbook, and a broker layout (TopstepX), whose Fees cell is read
// here too. Each cell is stored as the number it writes, or refused in words naming its row.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "quillmark/import.h"
#include "quillmark/sources.h"
#include "quillmark/storage.h"
#include "temp_folder.h"
#include "workbook_files.h"

using namespace quillmark;

namespace {

struct CellCase {
    const char* cell;
    std::optional<double> stored;  // none: refused
};

const CellCase CELLS[] = {
    {"\u22125.00", -5},           // a typeset minus sign
    {"\u20135.00", -5},           // an en dash set as one
    {"(\u22125.00)", -5},
    {"1.5E+05 USD", 150000},      // a currency after an exponent
    {"1.2E\u221205", 1.2e-5},     // a typeset minus in the exponent
    {"$ 1,234.50", 1234.5},
    {"12.5 EUR", 12.5},
    {"1e--5", std::nullopt},
    {"1E5.5", std::nullopt},
    {"1e5e5", std::nullopt},
    {"2.5 E-07", std::nullopt},
    {"e5", std::nullopt},
    {"1e", std::nullopt},
    {"\uFF11e5", std::nullopt},   // a full-width 1
    {"1,234,5", std::nullopt},
    // Shapes statements write in their local styles.
    {"(1,234.50)", -1234.5},
    {"1.234,56", 1234.56},
    {"1 234,56", 1234.56},
    {"1'234.5", 1234.5},
    {"12.5-", -12.5},
    {"\u20AC1.000.000,25", 1000000.25},
    {"USD \u22125", -5},
    {"1,234", 1234},
    {"1,5", 1.5},
    // Every dash or minus sign is a minus, before the figure or after it.
    {"\u20525.00", -5},           // the commercial minus
    {"\u20145.00", -5},           // an em dash
    {"5.00\u2014", -5},
    {"\u27965.00", -5},           // the heavy minus
    {"\u02D75.00", -5},           // the modifier minus
    {"\u207B5.00", -5},           // the superscript minus
    {"\u30A05", -5},              // a dash of another script
    // Whatever the grammar leaves over refuses the cell.
    {"5 e-", std::nullopt},
    {"5-USD", std::nullopt},
    {"1,2.5", std::nullopt},
    {"1.2,5", std::nullopt},
    {"1.2.3,4", std::nullopt},
    {"12,34.5", std::nullopt},
    {"1234'567", std::nullopt},
    {"1234 567", std::nullopt},
    {"5\u00BD", std::nullopt},
    {"\u00B35", std::nullopt},
    {"123,456.54 \u00BC", std::nullopt},
    {"\u2160999 999 999.04", std::nullopt},
    {"5 E", std::nullopt},
    {"E 5", std::nullopt},
    {"1.5 e", std::nullopt},
    {"\u22121.000.000+", std::nullopt},
    {"-5+", std::nullopt},
    // The Indian grouping, as written: three digits, then twos, under one mark.
    {"1,23,456.78", 123456.78},
    {"\u20B91,23,456.78", 123456.78},
    {"12,34,56,789", 123456789},
    {"(1,23,456)", -123456},
    {"1.23.456,78", 123456.78},
    // ... and never mixed with the grouping by three.
    {"1,234,56,789", std::nullopt},
    {"1,23,456,789", std::nullopt},
    {"123,45,678", std::nullopt},
    {"1,23,45", std::nullopt},
    {"01,23,456", std::nullopt},
    {"1,23.456,78", std::nullopt},
    // Currencies: codes, words and abbreviations, with or without their full stop.
    {"Rs.500", 500},
    {"Rs. 500", 500},
    {"Rs 1,23,456", 123456},
    {"500 Rs.", 500},
    {"Fr.5", 5},
    {"Kr.5", 5},
    {"Rp.500", 500},
    {"Dhs.500", 500},
    {"CHF 5", 5},
    {"5 euros", 5},
    {"5 z\u0142", 5},
    {"5 \u0440\u0443\u0431.", 5},
    {"5,5 k\u010D", 5.5},
    {"NZ$5", 5},
    {"5 USDT", 5},
    {"5 USD.", 5},
    // Words that scale or sign the figure, in several languages, and words that are no currency.
    {"5 million", std::nullopt},
    {"5 billion", std::nullopt},
    {"5 thousand", std::nullopt},
    {"5 lakhs", std::nullopt},
    {"5 crore", std::nullopt},
    {"5 Cr.", std::nullopt},
    {"5 \u043C\u043B\u043D", std::nullopt},
    {"5 \u0442\u044B\u0441.", std::nullopt},
    {"5 Mio.", std::nullopt},
    {"5 Mrd", std::nullopt},
    {"5 millones", std::nullopt},
    {"5 milliards", std::nullopt},
    {"5 \u4E07", std::nullopt},
    {"5 k\u20AC", std::nullopt},
    {"$5M", std::nullopt},
    {"5 M$", std::nullopt},
    {"minus 5", std::nullopt},
    {"5 debit", std::nullopt},
    {"5 Soll", std::nullopt},
    {"5 Haben", std::nullopt},
    {"5 credit", std::nullopt},
    {"5 loss", std::nullopt},
    {"5 Verlust", std::nullopt},
    {"5 d\u00E9bit", std::nullopt},
    {"5 each", std::nullopt},
    {"USD.500", std::nullopt},
};

// A time of day for row i, a minute apart from the others.
std::string clock(std::size_t i) { return fmt::format("{:02}:{:02}", 9 + i / 60, i % 60); }

bool holds(const Json& list, const std::string& text) {
    return std::find(list.begin(), list.end(), Json(text)) != list.end();
}

class ImportNumberCells : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = open_database((temp_.path() / "quillmark.sqlite3").string());
        ASSERT_TRUE(opened) << opened.error().display();
        db_.emplace(std::move(*opened));
    }

    Json preview(std::string_view csv) {
        auto reply = import_preview(*db_, csv, std::nullopt, {});
        EXPECT_TRUE(reply) << reply.error().display();
        return reply ? *reply : Json();
    }

    void commit(const Json& preview_reply) {
        auto result = import_commit(*db_, preview_reply["previewId"].get<std::string>(), {});
        ASSERT_TRUE(result) << result.error().display();
    }

    std::optional<double> number(std::string_view sql) {
        std::optional<double> value;
        auto read = db_->query(sql, {}, [&](const Row& row) -> Status {
            value = row.get_opt_double(0);
            return {};
        });
        EXPECT_TRUE(read) << sql;
        return value;
    }
    std::string text(std::string_view sql) { return db_->query_text(sql).value().value_or("<none>"); }

    // The column-mapped table: the cell as the entry price and as the net P&L of row i + 2.
    void expect_mapped_rows(const Json& p, std::string_view road) {
        ASSERT_EQ(p["rowCount"], std::size(CELLS)) << road;
        EXPECT_TRUE(p["format"].is_null()) << road;
        const Json& warnings = p["warnings"];
        commit(p);
        for (std::size_t i = 0; i < std::size(CELLS); ++i) {
            const CellCase& c = CELLS[i];
            const std::string where = fmt::format("{}: {}", road, c.cell);
            const std::string row = fmt::format("Row {}", i + 2);
            const std::string trade = fmt::format("FROM trades WHERE trade_id='T{}'", i);
            EXPECT_EQ(number("SELECT entry_price " + trade), c.stored) << where;
            EXPECT_EQ(number("SELECT net_pnl " + trade), c.stored) << where;
            EXPECT_EQ(holds(warnings, row + ": the entry price could not be read; left out"), !c.stored) << where;
            EXPECT_EQ(holds(warnings, row + ": review \u2014 invalid-broker-net"), !c.stored) << where;
            EXPECT_EQ(text("SELECT flags " + trade), c.stored ? "[]" : R"(["invalid-broker-net"])") << where;
        }
    }

    quillmark::testing::TempFolder temp_;
    std::optional<Database> db_;
};

TEST_F(ImportNumberCells, a_mapped_csv_file_stores_each_cell_or_refuses_it_by_row) {
    std::string csv = "Trade ID,Date,Symbol,Side,Qty,Entry,Exit,Net P&L\n";
    for (std::size_t i = 0; i < std::size(CELLS); ++i)
        csv += fmt::format("T{},2024-01-02 {},ES,Long,1,\"{}\",4710,\"{}\"\n", i, clock(i), CELLS[i].cell, CELLS[i].cell);
    expect_mapped_rows(preview(csv), "csv");
}

TEST_F(ImportNumberCells, an_xlsx_workbook_stores_each_text_cell_or_refuses_it_by_row) {
    quillmark::testing::SheetRows rows{{"Trade ID", "Date", "Symbol", "Side", "Qty", "Entry", "Exit", "Net P&L"}};
    for (std::size_t i = 0; i < std::size(CELLS); ++i) {
        const std::string cell = std::string("s:") + CELLS[i].cell;
        rows.push_back({fmt::format("T{}", i), "2024-01-02 " + clock(i), "ES", "Long", "n:1", cell,
                        "n:4710", cell});
    }
    const auto book = quillmark::testing::make_xlsx({{"Trades", rows}});
    auto read = read_import_file("statement.xlsx", book, std::nullopt);
    ASSERT_TRUE(read) << read.error().display();
    expect_mapped_rows(preview(read->csv_text), "xlsx");
}

TEST_F(ImportNumberCells, a_broker_layout_stores_each_price_cell_or_skips_its_row) {
    std::string csv = "Id,ContractName,EnteredAt,ExitedAt,EntryPrice,ExitPrice,Fees,PnL,Size,Type,TradeDay\n";
    for (std::size_t i = 0; i < std::size(CELLS); ++i)
        csv += fmt::format("{0},MESH5,01/15/2025 {1}:05 -05:00,01/15/2025 {1}:30 -05:00,\"{2}\",6002.5,"
                           "-1.24,22.5,1,Long,2025-01-15\n",
                           i, clock(i), CELLS[i].cell);
    Json p = preview(csv);
    EXPECT_EQ(p["detected"]["id"], "topstepx");
    const Json warnings = p["warnings"];
    commit(p);
    for (std::size_t i = 0; i < std::size(CELLS); ++i) {
        const CellCase& c = CELLS[i];
        const std::string trade = fmt::format("FROM trades WHERE ticket='topstepx:{}'", i);
        EXPECT_EQ(number("SELECT entry_price " + trade), c.stored) << c.cell;
        EXPECT_EQ(text("SELECT COUNT(*) " + trade), c.stored ? "1" : "0") << c.cell;
        EXPECT_EQ(holds(warnings, fmt::format("Row {}: Size, prices or P&L could not be read", i + 2)), !c.stored)
            << c.cell;
    }
}

// A fill file: an unreadable price skips its row as any unreadable price does; an unreadable
// commission is left out with a word naming its row, and its trade's costs stay unknown; a typeset
// minus is a minus.
TEST_F(ImportNumberCells, a_mapped_fill_file_skips_or_names_rows_whose_cells_do_not_read) {
    Json p = preview(
        "Time,Symbol,Side,Qty,Price,Commission,Fill ID\n"
        "2024-01-02 09:30:00,ES,Buy,1,1e--5,1.00,1\n"
        "2024-01-02 09:31:00,ES,Buy,1,4700,1E5.5,2\n"
        "2024-01-02 09:40:00,ES,Sell,1,4710,1.00,3\n"
        "2024-01-02 10:00:00,NQ,Buy,1,17000,\u22121.25,4\n"
        "2024-01-02 10:10:00,NQ,Sell,1,17010,1.25,5\n");
    EXPECT_EQ(p["skipped"], 1);
    const Json& warnings = p["warnings"];
    EXPECT_TRUE(holds(warnings, "Row 2: no buy/sell, quantity or price; skipped")) << dump_json(warnings);
    EXPECT_TRUE(holds(warnings, "Row 3: the commission could not be read; left out")) << dump_json(warnings);
    ASSERT_EQ(p["rowCount"], 2);
    EXPECT_EQ(p["trades"][0]["entry"], 4700.0);
    EXPECT_TRUE(p["trades"][0]["commission"].is_null());
    EXPECT_EQ(p["trades"][0]["pnlSource"], "calculated:none");
    EXPECT_EQ(p["trades"][1]["commission"], 2.5);
}

// A Fees cell that holds no number leaves the trade's commission unknown, for the account's rates to
// price or the preview to ask for (this account has none, so the cell is left out); an empty one is
// no fee.
TEST_F(ImportNumberCells, a_broker_fees_cell_that_is_no_number_leaves_the_trade_uncosted_and_asked_for) {
    const struct {
        const char* fees;
        std::optional<double> commission;  // none: unknown, asked for
    } cases[] = {
        {"-1.24", 1.24}, {"\u22121.24", 1.24}, {"1.5E+00 USD", 1.5}, {"", 0.0},
        {"1E13", std::nullopt}, {"1e9999", std::nullopt}, {"1.2.3e4", std::nullopt}, {"1e--5", std::nullopt},
    };
    std::string csv = "Id,ContractName,EnteredAt,ExitedAt,EntryPrice,ExitPrice,Fees,PnL,Size,Type,TradeDay\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        csv += fmt::format("{0},MESH5,01/15/2025 14:{0:02}:05 -05:00,01/15/2025 14:{0:02}:30 -05:00,6000,6002.5,"
                           "\"{1}\",22.5,1,Long,2025-01-15\n",
                           i, cases[i].fees);
    Json p = preview(csv);
    EXPECT_EQ(p["detected"]["id"], "topstepx");
    EXPECT_EQ(dump_json(p["commissionPrompt"]["roots"]), R"([["MES",null]])");
    EXPECT_EQ(dump_json(p["commissionPrompt"]["unreadFeeRows"]), "[6,7,8,9]");
    const Json warnings = p["warnings"];
    commit(p);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::string trade = fmt::format("FROM trades WHERE ticket='topstepx:{}'", i);
        EXPECT_EQ(number("SELECT commission " + trade), c.commission) << c.fees;
        EXPECT_EQ(number("SELECT gross_pnl " + trade), 22.5) << c.fees;
        EXPECT_EQ(text("SELECT pnl_source " + trade), c.commission ? "broker-gross" : "broker-gross:none") << c.fees;
        EXPECT_EQ(holds(warnings, fmt::format("Row {}: the fees could not be read; left out", i + 2)), !c.commission)
            << c.fees;
    }
}

// A NinjaTrader fill whose Commission cell does not read leaves its trade uncosted: named by row, asked
// for by the commission question, which names the row; a file whose Commission cells are all empty has
// no commissions, and the question names no row.
TEST_F(ImportNumberCells, a_fill_commission_that_does_not_read_leaves_its_trade_uncosted_and_asked_for) {
    const std::string header = "Instrument,Action,Quantity,Price,Time,ID,E/X,Position,Order ID,Rate,Commission\n";
    Json p = preview(header +
                     "MES 03-25,Buy,1,6000,1/6/2025 9:30:05 AM,a1,Entry,1,o1,1,1e13\n"
                     "MES 03-25,Sell,1,6001,1/6/2025 9:31:00 AM,a2,Exit,1,o1,1,0.62\n"
                     "MES 03-25,Buy,1,6000,1/6/2025 9:32:00 AM,a3,Entry,1,o1,1,0.62\n"
                     "MES 03-25,Sell,1,6001,1/6/2025 9:33:00 AM,a4,Exit,1,o1,1,0.62\n");
    EXPECT_EQ(p["detected"]["id"], "ninjatrader");
    ASSERT_EQ(p["rowCount"], 2);
    EXPECT_TRUE(holds(p["warnings"], "Row 2: the commission could not be read; left out")) << dump_json(p["warnings"]);
    EXPECT_TRUE(p["trades"][0]["commission"].is_null());
    EXPECT_EQ(p["trades"][0]["pnlSource"], "calculated:none");
    EXPECT_EQ(p["trades"][1]["commission"], 1.24);
    EXPECT_EQ(dump_json(p["commissionPrompt"]["roots"]), R"([["MES",null]])");
    EXPECT_EQ(dump_json(p["commissionPrompt"]["unreadFeeRows"]), "[2]");

    Json none = preview(header +
                        "MES 03-25,Buy,1,6000,1/6/2025 9:30:05 AM,b1,Entry,1,o1,1,\n"
                        "MES 03-25,Sell,1,6001,1/6/2025 9:31:00 AM,b2,Exit,1,o1,1,\n");
    EXPECT_EQ(dump_json(none["commissionPrompt"]["roots"]), R"([["MES",null]])");
    EXPECT_FALSE(none["commissionPrompt"].contains("unreadFeeRows"));
}

}  // namespace
