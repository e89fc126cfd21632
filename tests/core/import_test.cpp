/*
 * Runs the import path against a real SQLite file: CSV text goes into import_preview, which stores
 * a preview row and answers JSON, and import_commit turns that row's id into trades, fill ids,
 * carried positions and a receipt, which an undo takes back. Tests that need a database share a
 * fixture that opens a new one for each test and offers two helpers, one to preview and one to
 * commit. The other tests call the stored-preview reader, the field list and the rate decoder
 * directly. Expected sentences are mostly compared word for word, so rewording one in the library
 * fails here.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>

#include <fmt/format.h>

#include "import/steps.h"
#include "quillmark/account_costs.h"
#include "quillmark/accounts.h"
#include "quillmark/fills.h"
#include "quillmark/import.h"
#include "quillmark/instruments.h"
#include "quillmark/numbers.h"
#include "quillmark/storage.h"
#include "quillmark/test_hooks.h"
#include "quillmark/timezones.h"
#include "quillmark/trades.h"
#include "temp_folder.h"

using namespace quillmark;

namespace {

// The point at which memory runs out, as the test build's setting QUILLMARK_NO_MEMORY_AT; none by default.
std::optional<std::string_view> no_memory_at;

}  // namespace

namespace quillmark::test_hooks {

// Defines the hook inside the test binary, so a test switches the setting by assigning
// no_memory_at rather than by changing the environment. The answer is a view, not a copy: what
// no_memory_at points to must outlive the call, as the string literal assigned below does.
std::optional<std::string_view> setting(const char* name) {
    return std::string_view(name) == "QUILLMARK_NO_MEMORY_AT" ? no_memory_at : std::nullopt;
}

}  // namespace quillmark::test_hooks

namespace {

// GoogleTest builds a new fixture object for each test, so tests share no folder, connection or
// counter. The one piece of state that does outlive a test here is no_memory_at, which a test must
// put back itself.
class ImportTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the bodies may use db()
    // without asking whether the database opened.
    void SetUp() override {
        dir_ = temp_.path();
        auto opened = open_database((dir_ / "quillmark.sqlite3").string());
        ASSERT_TRUE(opened) << opened.error().display();
        // The optional lets the fixture exist before a database is open, and lets TearDown and
        // fresh_database close the connection at a chosen moment instead of when the fixture is
        // destroyed.
        db_.emplace(std::move(*opened));
    }
    void TearDown() override {
        // Closes the connection before any member of the fixture is destroyed, the temporary
        // folder that holds the database file among them.
        db_.reset();
    }

    // Needs an open database: reading through an empty optional is undefined. SetUp and
    // fresh_database are the two places that fill it.
    Database& db() { return *db_; }

    // A database of its own for each case of a table.
    void fresh_database() {
        // The old connection is closed before the next file is opened. The counter is raised
        // before it is formatted, so the first case gets case-1.sqlite3 and no case reuses a file
        // of this test or the quillmark.sqlite3 that SetUp made.
        db_.reset();
        auto opened = open_database((dir_ / fmt::format("case-{}.sqlite3", ++cases_)).string());
        ASSERT_TRUE(opened) << opened.error().display();
        db_.emplace(std::move(*opened));
    }

    // A refusal is recorded without stopping the test and answers null JSON. Tests that expect a
    // refusal therefore call import_preview themselves and read the error.
    Json preview(std::string_view csv, std::optional<Json> mapping = std::nullopt, PreviewOptions options = {}) {
        auto reply = import_preview(db(), csv, mapping, options);
        EXPECT_TRUE(reply) << reply.error().display();
        return reply ? *reply : Json();
    }

    // Takes nothing but previewId from the reply, so editing the reply's trades would not change
    // what is committed. A choice made for the preview, such as an account, a zone or rates, has
    // to be passed again in options when the commit should know it.
    Json commit(const Json& preview_reply, CommitOptions options = {}) {
        auto result = import_commit(db(), preview_reply["previewId"].get<std::string>(), options);
        EXPECT_TRUE(result) << result.error().display();
        return result ? *result : Json();
    }

    // A query that gives no value answers -1, which COUNT(*) cannot give, so a missing row is
    // never taken for a count of zero.
    std::int64_t count(std::string_view sql) { return db().query_int(sql).value().value_or(-1); }

    std::string text(std::string_view sql) { return db().query_text(sql).value().value_or("<none>"); }

    // Declared before db_, so it is destroyed after it: members go in reverse order of
    // declaration.
    quillmark::testing::TempFolder temp_;
    std::filesystem::path dir_;
    std::optional<Database> db_;
    int cases_ = 0;
};

// Two closed trades whose stated P&L agrees with their prices: ES gains 10 points x 1 x 50 = 500,
// and the NQ short gains 10 points x 2 x 20 = 400.
constexpr std::string_view TRADES_CSV =
    "Date,Symbol,Side,Qty,Entry,Exit,Net P&L\n"
    "2024-01-02 09:30,ES,Long,1,4700,4710,500\n"
    "2024-01-02 10:30,NQ,Short,2,17000,16990,400\n";

// Closes nothing completely: NQ buys 2 and sells 1, which leaves 1 open, and ES buys 3. The three
// files of fills are one story and are meant to be imported in order.
constexpr std::string_view FILLS_A =
    "Time,Symbol,Side,Qty,Price,Fill ID\n"
    "2024-01-02 09:30:00,NQ,Buy,2,17000,1\n"
    "2024-01-02 09:31:00,NQ,Sell,1,17010,2\n"
    "2024-01-02 09:40:00,ES,Buy,3,4700,3\n";

// Sells the last NQ contract, which completes that trade, and takes ES from 3 down to 2. The fill
// ids go on from the first file, so no row is taken for one already imported.
constexpr std::string_view FILLS_B =
    "Time,Symbol,Side,Qty,Price,Fill ID\n"
    "2024-01-03 09:30:00,NQ,Sell,1,17020,4\n"
    "2024-01-03 09:35:00,ES,Sell,1,4705,5\n";

// Sells the remaining 2 ES contracts, so after this file no position is open.
constexpr std::string_view FILLS_C =
    "Time,Symbol,Side,Qty,Price,Fill ID\n"
    "2024-01-04 09:35:00,ES,Sell,2,4710,6\n";

}  // namespace

// Follows one file through its whole life: the preview stores a row, the commit uses it up and
// writes the trades, and a second preview of the same file finds those trades again.
TEST_F(ImportTest, a_file_of_whole_trades_previews_and_commits) {
    Json p = preview(TRADES_CSV);
    // Pins the number of members in the reply, so a field added to or dropped from the preview
    // fails here until the number is changed with it.
    EXPECT_EQ(p.size(), 30u);
    EXPECT_EQ(p["rowCount"], 2);
    EXPECT_EQ(p["fillLevel"], false);
    EXPECT_EQ(p["mappingComplete"], true);
    // Null because the columns were matched by their headers and not by a known broker layout; a
    // recognised statement gives a string here.
    EXPECT_TRUE(p["format"].is_null());
    EXPECT_EQ(p["trades"][0]["_isDupe"], false);
    EXPECT_EQ(p["trades"][0]["resolvedPnl"], 500.0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_previews"), 1);

    Json r = commit(p);
    EXPECT_EQ(r["count"], 2);
    // A file of whole trades has no positions to carry, so the member is left out altogether. A
    // fills import answers it even when the number is 0.
    EXPECT_FALSE(r.contains("openPositions"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE import_batch IS NOT NULL"), 2);
    // The stored preview is gone once its trades are written. From then on the same id is answered
    // from the receipt.
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_previews"), 0);
    // The database had no account, so the commit made one to put the trades in.
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 1);
    EXPECT_NE(text("SELECT value FROM settings WHERE key='importMappings'"), "<none>");

    Json again = preview(TRADES_CSV);
    // Both rows are now compared with the stored trades and marked. The preview itself still
    // succeeds; leaving duplicates out is a choice made at the commit.
    EXPECT_EQ(again["duplicateCount"], 2);
}

// A repeated commit, such as a request sent twice, must not write the trades again. The first
// commit removed the preview row, so the second can be answered only from the stored receipt, and
// the two replies must be equal as whole documents.
TEST_F(ImportTest, committing_a_preview_twice_answers_the_same_receipt) {
    Json p = preview(TRADES_CSV);
    Json first = commit(p);
    Json second = commit(p);
    EXPECT_EQ(first, second);
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_receipts"), 1);

    // An id with neither a stored preview nor a receipt gets the sentence about an expired
    // preview.
    auto unknown = import_commit(db(), "no-such-preview", {});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().display(), "Import preview has expired. Preview the file again.");
}

// A commit is all or nothing: trades, receipt, new account and remembered mapping go back
// together, while the preview stays so that the user can try again.
TEST_F(ImportTest, a_commit_that_fails_midway_writes_nothing) {
    Json p = preview(TRADES_CSV);
    // The trigger lets the first trade in and aborts the second, because its condition counts the
    // trades already there. The failure thus falls when part of the import has been written, which
    // is the state the rollback has to undo.
    ASSERT_TRUE(db().execute_batch(
        "CREATE TRIGGER fail_second BEFORE INSERT ON trades WHEN (SELECT COUNT(*) FROM trades) >= 1 "
        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;"));
    auto r = import_commit(db(), p["previewId"].get<std::string>(), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "Database error: injected failure");
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_receipts"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key='importMappings'"), 0);
    // The preview outlives the failed commit. Removing it has to belong to the same transaction as
    // the trades, or the retry below would find nothing to commit.
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_previews"), 1);

    ASSERT_TRUE(db().execute_batch("DROP TRIGGER fail_second;"));
    // The same preview id now commits both trades, which shows that the failed attempt left no
    // receipt that would answer in its place.
    EXPECT_EQ(commit(p)["count"], 2);
}

// A stored preview is one value: a file whose preview passes the connection's value limit (lowered here
// to a few trades' worth) is refused with a sentence that says to split it, and nothing is stored.
TEST_F(ImportTest, a_file_whose_preview_passes_the_value_limit_is_refused_in_words_and_nothing_is_stored) {
    std::string csv = "Date,Symbol,Side,Qty,Entry,Exit\n";
    // Minutes run from 10 to 39, so they have two digits without padding, and the thirty rows
    // differ in time.
    for (int minute = 10; minute < 40; ++minute) csv += "2024-03-04 09:" + std::to_string(minute) + ",ES,Buy,1,10,11\n";
    // The limit belongs to this one connection and ends with the test's database. It bounds the
    // size of a single value, which is what a stored preview is.
    sqlite3_limit(db().raw(), SQLITE_LIMIT_LENGTH, 10'000);
    auto refused = import_preview(db(), csv, std::nullopt, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(),
              "This file has too many rows to import at once. Split it into 3 or more smaller files and import them "
              "one after another.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_previews"), 0);

    sqlite3_limit(db().raw(), SQLITE_LIMIT_LENGTH, 40'000);
    // The same thirty rows are taken once the limit is 40,000 bytes, so the refusal came from the
    // limit and not from the rows.
    EXPECT_EQ(preview(csv)["rowCount"], 30);
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_previews"), 1);
}

// A file too large to store is refused from the size its stored preview would take, before that text
// is built: with no memory for the text, it is still refused in words, with the number of files.
TEST_F(ImportTest, a_file_too_large_to_store_is_refused_before_its_stored_preview_is_written) {
    std::string csv = "Date,Symbol,Side,Qty,Entry,Exit\n";
    // Hours run from 10 to 14 and minutes from 10 to 59, always two digits: row 299 is 14:59.
    // Times repeat (row 50 has the time of row 0), which does not matter because only the size of
    // the file counts here.
    for (int row = 0; row < 300; ++row)
        csv += "2024-03-04 " + std::to_string(10 + row / 60) + ":" + std::to_string(10 + row % 50) + ",ES,Buy,1,10,11\n";
    sqlite3_limit(db().raw(), SQLITE_LIMIT_LENGTH, 20'000);
    // Set just before the call and cleared just after it, ahead of the first ASSERT. The variable
    // is shared by the whole program, so a test that returned with it still set would make later
    // previews run out of memory too.
    no_memory_at = "stored preview text";
    auto refused = import_preview(db(), csv, std::nullopt, {});
    no_memory_at.reset();
    ASSERT_FALSE(refused);
    // The sentence about splitting the file, and not one about memory, shows that the size was
    // worked out without building the stored text. The same limit test with 30 rows and 10,000
    // bytes gives 3 files; 300 rows and 20,000 bytes give 12.
    EXPECT_EQ(refused.error().display(),
              "This file has too many rows to import at once. Split it into 12 or more smaller files and import them "
              "one after another.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_previews"), 0);
}

// Carries positions over two files: fills that do not close wait in pending_fills and are joined
// to the fills of the next import.
TEST_F(ImportTest, fills_become_trades_and_open_positions_carry_to_the_next_file) {
    Json a = preview(FILLS_A);
    EXPECT_EQ(a["fillLevel"], true);
    EXPECT_EQ(a["autoMap"]["mode"], "fills");
    // No position returns to zero, so no trade is made, although one of the two NQ contracts was
    // already sold.
    EXPECT_EQ(a["rowCount"], 0);
    ASSERT_EQ(a["openPositions"].size(), 2u);
    // The positions are named in order of symbol, not of the file, where NQ comes first, and a
    // single contract is written in the singular.
    EXPECT_EQ(a["notes"].back(),
              "2 open positions (ES, 3 contracts; NQ, 1 contract) will complete on a later import.");
    Json ra = commit(a);
    EXPECT_EQ(ra["openPositions"], 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_fills"), 2);
    // All three fills are remembered, those of positions still open included. A second import of
    // the file would otherwise add to the open positions.
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_fill_ids"), 3);

    Json b = preview(FILLS_B);
    EXPECT_EQ(b["rowCount"], 1);  // NQ closes; ES stays open with 2
    EXPECT_EQ(b["notes"][1], "Continues 2 open positions from an earlier import.");
    const Json& nq = b["trades"][0];
    EXPECT_EQ(nq["symbol"], "NQ");
    EXPECT_EQ(nq["qty"], 2.0);
    // The exit averages sells from two imports: 1 at 17010 from the first file and 1 at 17020 from
    // this one give 17015.
    EXPECT_EQ(nq["exit"], 17015.0);
    EXPECT_EQ(nq["grossPnl"], 600.0);  // (17015 - 17000) x 2 x 20
    Json rb = commit(b);
    EXPECT_EQ(rb["count"], 1);
    // Only ES is left, with 2 of its 3 contracts.
    EXPECT_EQ(rb["openPositions"], 1);

    Json again = preview(FILLS_B);
    EXPECT_EQ(again["rowCount"], 0);
    // Both rows are recognised by their fill ids. Without that, the ES sell would reduce the
    // carried position a second time.
    EXPECT_EQ(again["notes"][1], "2 fills were already imported, so left out.");
}

// Imports that continue a position form a chain, and undo has to take it apart from the newest
// end. Each undo puts pending_fills back to the state the import before it had left.
TEST_F(ImportTest, undo_walks_open_positions_back_one_import_at_a_time) {
    Json ra = commit(preview(FILLS_A));
    Json rb = commit(preview(FILLS_B));
    Json rc = commit(preview(FILLS_C));
    // A later import continued these positions: the earlier one cannot go first.
    for (const Json* earlier : {&ra, &rb}) {
        auto refused = delete_import_batch(db(), (*earlier)["batchId"].get<std::string>());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().display(),
                  "A later import continued the open positions of this import. Undo the later import first.");
    }
    // The two trades are NQ, closed by the second import, and ES, closed by the third. The refused
    // undos removed neither.
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 2);

    ASSERT_TRUE(delete_import_batch(db(), rc["batchId"].get<std::string>()));
    // The third import had closed ES and taken its row away. Undoing it brings the row back as the
    // second import left it, under that import's batch id.
    EXPECT_EQ(text("SELECT batch_id FROM pending_fills WHERE symbol='ES'"), rb["batchId"]);
    ASSERT_TRUE(delete_import_batch(db(), rb["batchId"].get<std::string>()));
    // Undoing the second import restores both positions to the first: ES from 2 contracts back to
    // 3, and NQ, which that import had closed, as an open position again.
    EXPECT_EQ(text("SELECT batch_id FROM pending_fills WHERE symbol='ES'"), ra["batchId"]);
    EXPECT_EQ(text("SELECT batch_id FROM pending_fills WHERE symbol='NQ'"), ra["batchId"]);
    auto a_deleted = delete_import_batch(db(), ra["batchId"].get<std::string>());
    ASSERT_TRUE(a_deleted) << a_deleted.error().display();
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_fills"), 0);
    // The fill ids go with their imports, so the same files could be imported afresh and not be
    // taken for repeats.
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_fill_ids"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);

    // The receipt is kept after the undo and only marked, so a repeated commit of the old preview
    // can say that the import was undone.
    auto undone = db().query_int("SELECT json_extract(result,'$.undone') FROM import_receipts WHERE batch_id=?1",
                                 {rc["batchId"].get<std::string>()});
    EXPECT_EQ(undone.value(), 1);
}

TEST_F(ImportTest, undo_reports_the_trades_it_removed) {
    Json p = preview(TRADES_CSV);
    Json r = commit(p);
    auto reply = undo_import_batch(db(), dir_, r["batchId"].get<std::string>());
    ASSERT_TRUE(reply) << reply.error().display();
    // Compares the whole reply as text, so the members, their order and their number are all fixed
    // here.
    EXPECT_EQ(dump_json(*reply), R"({"success":true,"deleted":2})");
    auto twice = undo_import_batch(db(), dir_, r["batchId"].get<std::string>());
    // A second undo of the same batch is no error: it finds no trades and answers 0.
    EXPECT_EQ((*twice)["deleted"], 0);
    // Committing the old preview after the undo answers its receipt with undone set and writes
    // nothing back. Bringing the trades in again takes a new preview.
    Json receipt = commit(p);
    EXPECT_EQ(receipt["undone"], true);
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
    auto empty = undo_import_batch(db(), dir_, "");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().display(), "Import batch ID required");
}

// One row that cannot be read must not cost the user the rest of the file. It is left out with a
// warning that gives its row, where the header counts as row 1, so the first data row is row 2.
TEST_F(ImportTest, rows_that_cannot_be_read_become_warnings) {
    Json p = preview(
        "Time,Symbol,Side,Qty,Price,Fill ID\n"
        "2024-01-02 09:30:00,ES,Buy,1,4700,1\n"
        "2024-01-02 09:31:00,ES,Deposit ,1,4700,2\n"
        "2024-01-02 09:32:00,ES,Sell,0,4700,3\n"
        "yesterday,ES,Sell,1,4700,4\n"
        "2024-01-02 09:33:00,ES,Sell,1,4710,5\n"
        "2024-01-02 09:33:00,ES,Sell,1,4710,5\n");
    // Rows 3, 4 and 5 are counted. Row 7 repeats the fill id of row 6 and is reported in a note
    // instead, so it does not add to this number.
    EXPECT_EQ(p["skipped"], 3);
    // The cell reads "Deposit " with a capital and a trailing space, and the warning shows it
    // trimmed and in lower case.
    EXPECT_EQ(p["warnings"][0], "Row 3: deposit entry skipped (not a trade)");
    EXPECT_EQ(p["warnings"][1], "Row 4: no buy/sell, quantity or price; skipped");
    EXPECT_EQ(p["warnings"][2], "Row 5: no symbol or readable time; skipped");
    EXPECT_EQ(p["summary"]["skipped"][0]["reason"], "Could not be read");
    // The buy of row 2 and the sell of row 6 make the one trade. Had the repeated sell of row 7
    // been counted, it would have opened a short of 1 contract.
    EXPECT_EQ(p["rowCount"], 1);
    EXPECT_EQ(p["notes"][1], "1 fill was already imported, so left out.");  // the repeated fill id
    EXPECT_EQ(p["openPositions"].size(), 0u);
}

// Duplicates are also found inside one file, with nothing stored yet. The first of two equal rows
// counts as the original and only the second is marked, so skipping duplicates keeps one trade.
TEST_F(ImportTest, a_repeated_trade_row_is_marked_as_duplicate) {
    Json p = preview(
        "Date,Symbol,Side,Qty,Entry,Exit\n"
        "2024-01-02 09:30,ES,Long,1,4700,4710\n"
        "2024-01-02 09:30,ES,Long,1,4700,4710\n");
    EXPECT_EQ(p["trades"][0]["_isDupe"], false);
    EXPECT_EQ(p["trades"][1]["_isDupe"], true);
    EXPECT_EQ(p["duplicateCount"], 1);
    CommitOptions skip;
    skip.skip_duplicates = true;
    Json r = commit(p, skip);
    EXPECT_EQ(r["count"], 1);
    EXPECT_EQ(r["skippedDuplicates"], 1);
}

// Slash dates can be day first or month first. The preview looks for a date in the file that
// settles it, and asks when there is none. The date 05/05/2026 is the same day either way, so it
// settles nothing.
TEST_F(ImportTest, a_date_that_reads_both_ways_is_asked_about) {
    constexpr std::string_view csv =
        "Date,Symbol,Side,Qty,Entry,Exit\n"
        "03/04/2026 09:30,ES,Long,1,4700,4710\n"
        "05/05/2026 10:30,ES,Long,1,4700,4710\n";
    Json asked = preview(csv);
    EXPECT_EQ(asked["dateQuestion"], "03/04/2026");
    EXPECT_TRUE(asked["dateOrder"].is_null());

    // The answer goes back in the mapping the preview itself proposed, with one member added, so
    // the columns stay as they were matched.
    Json mapping = asked["autoMap"];
    mapping["dateOrder"] = "dmy";
    Json answered = preview(csv, mapping);
    // The question stays in the reply after it has been answered, beside the order now in use.
    // Read day first, 03/04/2026 is 3 April.
    EXPECT_EQ(answered["dateQuestion"], "03/04/2026");
    EXPECT_EQ(answered["dateOrder"], "dmy");
    EXPECT_EQ(answered["trades"][0]["date"], "2026-04-03 09:30");

    // There is no month 13, so this file can only be day first: the order is filled in and nothing
    // is asked.
    Json decided = preview("Date,Symbol,Side,Qty,Entry,Exit\n13/01/2026 09:30,ES,Long,1,4700,4710\n");
    EXPECT_EQ(decided["dateOrder"], "dmy");
    EXPECT_TRUE(decided["dateQuestion"].is_null());
}

TEST_F(ImportTest, bad_input_gets_its_exact_sentence) {
    // Each input must be refused with exactly this sentence. The case with a NUL gives its length,
    // 82 bytes, because a string built from the literal alone would end at the NUL. The replaced
    // character is written as its own literal so that the digit after it does not become part of
    // the hex escape. The last input is one byte past 50 MiB: 50 x 1,048,576 = 52,428,800.
    struct Case {
        const char* name;
        std::string csv;
        std::optional<Json> mapping;
        const char* error;
    } cases[] = {
        {"headers only", "Date,Symbol,Side,Entry,Exit\n", std::nullopt,
         "File must have at least a header row and one data row."},
        {"mapping past the last column", std::string(TRADES_CSV), Json::parse(R"({"date":9})"),
         "Column mapping index out of range"},
        {"mapping of another kind", std::string(TRADES_CSV), Json::parse("[1]"), "Column mapping must be an object"},
        {"unknown mode", std::string(TRADES_CSV), Json::parse(R"({"mode":"trades","date":0})"),
         "Import mode must be \"fills\""},
        {"fills that do not read", "Time,Symbol,Side,Qty,Price\nx,ES,Buy,0,1\n", std::nullopt,
         "No fills could be read. Check the time, symbol, side, quantity and price columns."},
        // A file whose every row is refused for the text it holds says which row and why.
        {"the only symbol holds a NUL", std::string("Date,Symbol,Side,Qty,Entry,Exit,Net P&L\n2024-01-02 09:30,E\0S,Long,1,4700,4710,500\n", 82),
         std::nullopt, "No trades could be read. Row 2: the symbol holds control characters."},
        {"the only fill id cannot be read", "Time,Symbol,Side,Qty,Price,Fill ID\n2024-01-02 09:30:00,ES,Buy,1,4700,A\xEF\xBF\xBD" "1\n",
         std::nullopt, "No fills could be read. Row 2: the fill id holds characters that could not be read."},
        {"too large", std::string(52'428'801, 'a'), std::nullopt, "CSV exceeds the 50 MiB import limit"},
    };
    for (const auto& c : cases) {
        auto r = import_preview(db(), c.csv, c.mapping, {});
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().display(), c.error) << c.name;
    }
    PreviewOptions zone;
    zone.timezone = "Mars/Olympus";
    auto r = import_preview(db(), TRADES_CSV, std::nullopt, zone);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "Unknown time zone: Mars/Olympus");
    // A zone text longer than any zone's name is refused before the file is read, in a short sentence;
    // a real zone with white space around it past that length is still taken.
    zone.timezone = std::string(1 << 20, 'x');
    // The file has headers only and would be refused for that as well. Getting the sentence about
    // the zone shows that the zone is checked first.
    auto huge = import_preview(db(), "Date,Symbol,Side,Entry,Exit\n", std::nullopt, zone);
    ASSERT_FALSE(huge);
    EXPECT_TRUE(huge.error().display().starts_with("Unknown time zone: xxx")) << huge.error().display();
    // The text sent was 1 MiB long, so the sentence can quote only its beginning.
    EXPECT_LT(huge.error().display().size(), 200u);
    CommitOptions account;
    account.account_id = "gone";
    // The preview id does not exist either, so the answer also fixes the order of the checks: the
    // account is looked at before the preview.
    auto c = import_commit(db(), "x", account);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().display(), "That account no longer exists. Choose another account.");
    // None of the refusals above stored a preview. The count has to stand before the padded zone
    // below, whose preview succeeds.
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_previews"), 0);
    // 305 characters in all, yet the zone is UTC once the white space is removed, so the length
    // must be measured after trimming.
    zone.timezone = "  UTC" + std::string(300, ' ');
    EXPECT_TRUE(import_preview(db(), TRADES_CSV, std::nullopt, zone)) << "a padded real zone";
}

// Breaks a table that is needed only after the file has been stored, which is the one moment when
// a copy could be left behind.
TEST_F(ImportTest, a_preview_that_fails_after_storing_the_file_leaves_no_copy_of_it) {
    // The file is stored before its trades are built; a build that fails takes the stored copy back.
    ASSERT_TRUE(db().execute_batch("ALTER TABLE import_fill_ids RENAME TO hidden_fill_ids;"));
    auto failed = import_preview(db(), FILLS_A, std::nullopt, {});
    ASSERT_FALSE(failed);
    // Only the beginning is compared, because the rest of the sentence is SQLite's own wording.
    EXPECT_TRUE(failed.error().display().starts_with("Database error")) << failed.error().display();
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_previews"), 0);

    ASSERT_TRUE(db().execute_batch("ALTER TABLE hidden_fill_ids RENAME TO import_fill_ids;"));
    // With the table back under its name the same file previews, so the failure came from the
    // missing table.
    EXPECT_TRUE(preview(FILLS_A)["previewId"].is_string());
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_previews"), 1);
}

// Old previews are cleared out whenever a new one is stored, so files that were previewed and
// never committed do not pile up.
TEST_F(ImportTest, storing_a_preview_removes_previews_older_than_a_day) {
    // The first row is years old and the second one hour old. The second time is made by SQLite in
    // the same text form as the first, so the test does not depend on the day it runs.
    ASSERT_TRUE(db().execute_batch(
        "INSERT INTO import_previews VALUES ('old','{}','2020-01-01T00:00:00+00:00');"
        "INSERT INTO import_previews VALUES ('recent','{}',strftime('%Y-%m-%dT%H:%M:%S+00:00','now','-1 hour'));"));
    preview(TRADES_CSV);
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_previews WHERE id='old'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_previews WHERE id='recent'"), 1);
    // The recent row and the one just stored; the row from 2020 is gone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_previews"), 2);
}

// These fills have no id column, so an overlap must be found by comparing them with the stored
// trades.
TEST_F(ImportTest, a_fill_already_part_of_a_stored_trade_is_not_opened_again) {
    commit(preview(
        "Time,Symbol,Side,Qty,Price\n"
        "2024-01-02 09:30:00,ES,Buy,1,4700\n"
        "2024-01-02 09:31:00,ES,Sell,1,4710\n"));
    // The same sell as another export might show it: 30 seconds later and 0.1 higher than the
    // stored exit. It still counts as part of that trade; otherwise it would open a short position
    // that never existed.
    Json overlap = preview(
        "Time,Symbol,Side,Qty,Price\n"
        "2024-01-02 09:31:30,ES,Sell,1,4710.1\n");
    EXPECT_EQ(overlap["rowCount"], 0);
    EXPECT_EQ(overlap["openPositions"].size(), 0u);
    EXPECT_EQ(overlap["notes"][1], "1 fill was already imported, so left out.");
}

// Checks the hand-off between preview and commit: what the one writes, the other reads back, and a
// damaged payload is refused with the place where reading stopped.
TEST(StoredPreview, reads_back_and_refuses_broken_payloads) {
    Staged empty;
    empty.mapping = nullptr;
    auto text = serialize_staged(empty);
    ASSERT_TRUE(text);
    // Fixes all seven members with their order and empty values. The cases below show that a
    // reader needs only the first trades, mapping and headers, and fills in the rest.
    EXPECT_EQ(*text, R"({"trades":[],"fills":[],"mapping":null,"headers":[],"broker":"","broker_zone":"","zone_fixed":false})");

    // The record is the outermost level: a mapping may nest 126 levels deep.
    const auto mapping_of_depth = [](std::size_t depth) {
        return R"({"trades":[],"mapping":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"headers":[]})";
    };
    // One level on either side of the limit. The refusal is given at column 150: the text before
    // the mapping is 23 characters long, and the 127th bracket after it is the one too many.
    const std::string deep_mapping = mapping_of_depth(127), limit_mapping = mapping_of_depth(126);
    // A mapping of 66,001 bytes: 22,000 empty lists.
    std::string long_mapping = R"({"trades":[],"mapping":[)";
    // 22,000 pairs of brackets are 44,000 bytes, the commas between them 21,999, and the enclosing
    // brackets 2: together 66,001, which is past the bound of 65,536.
    for (int i = 0; i < 22'000; ++i) long_mapping += i ? ",[]" : "[]";
    long_mapping += R"(],"headers":[]})";
    // Columns count from 1 and point at the character where the problem became certain. A missing
    // mapping is noticed only at the closing brace, so for the 26 characters of that payload it is
    // column 26. A record may also be written as a list in member order: four to seven elements
    // read, and an eighth counts as trailing characters.
    struct Case {
        const char* name;
        // Plain pointers: the two deep mappings and the long one live in strings declared above,
        // which must stay alive and unchanged while the table is used.
        const char* payload;
        const char* error;  // nullptr: reads
    } cases[] = {
        {"three members", R"({"trades":[],"mapping":null,"headers":["a"]})", nullptr},
        {"extra member", R"({"trades":[],"mapping":{},"headers":[],"x":1})", nullptr},
        {"lots as quantity", R"({"trades":[{"lots":2}],"mapping":{},"headers":[]})", nullptr},
        {"no mapping", R"({"trades":[],"headers":[]})", "missing field `mapping` at line 1 column 26"},
        {"nothing", R"({})", "missing field `trades` at line 1 column 2"},
        {"null broker", R"({"trades":[],"mapping":1,"headers":[],"broker":null})",
         "invalid type: null, expected a string at line 1 column 51"},
        {"fills twice", R"({"trades":[],"fills":[],"fills":[],"mapping":1,"headers":[]})", "duplicate field `fills` at line 1 column 31"},
        {"not a record", R"("x")", "invalid type: string \"x\", expected struct Staged at line 1 column 3"},
        {"empty list", R"([])", "invalid length 0, expected struct Staged with 7 elements at line 1 column 2"},
        {"trades alone", R"([[]])", "invalid length 2, expected struct Staged with 7 elements at line 1 column 4"},
        {"no headers", R"([[],[],null])", "invalid length 3, expected struct Staged with 7 elements at line 1 column 12"},
        {"four members", R"([[],[],null,[]])", nullptr},
        {"eight members", R"([[],[],null,[],"","",false,1])", "trailing characters at line 1 column 28"},
        {"content after the record", R"({"trades":[],"mapping":null,"headers":[]} x)", "trailing characters at line 1 column 43"},
        {"lines", "{\n  \"trades\": [],\n  \"headers\": []\n}", "missing field `mapping` at line 4 column 1"},
        {"a trade that is not a record", R"({"trades":[1],"mapping":null,"headers":[]})",
         "invalid type: integer `1`, expected struct Trade at line 1 column 12"},
        {"not JSON", "{\"trades\":[],\n\"mapping\":tru,\"headers\":[]}",
         "syntax error while parsing value - invalid literal; last read: 'tru' at line 2 column 13"},
        {"a number for a key", R"({"trades":[],1:2})", "key must be a string at line 1 column 14"},
        {"a member twice inside a trade", R"({"trades":[{"qty":1,"qty":2}],"mapping":1,"headers":[]})",
         "duplicate field `qty` at line 1 column 25"},
        {"cut short", R"({"trades":[],"mapping":null)", "EOF while parsing an object at line 1 column 27"},
        {"nested too deep", deep_mapping.c_str(), "recursion limit exceeded at line 1 column 150"},
        {"nested to the limit", limit_mapping.c_str(), nullptr},
        // What the record does not read is checked as JSON but neither built nor kept: a key named
        // twice there is no repeat of anything read.
        {"a key the trade does not read, twice", R"({"trades":[{"x":1,"qty":1,"x":[{"a":1,"a":2}]}],"mapping":null,"headers":[]})",
         nullptr},
        {"an extra member holding a key twice", R"({"trades":[],"x":{"a":1,"a":2},"mapping":null,"headers":[]})", nullptr},
        {"an extra member that is not JSON", R"({"trades":[],"x":[{"a":tru}],"mapping":null,"headers":[]})",
         "syntax error while parsing value - invalid literal; last read: '\"a\":tru}' at line 1 column 27"},
        {"a key the trade does not read that is not JSON", R"({"trades":[{"x":[1,]}],"mapping":null,"headers":[]})",
         "syntax error while parsing value - unexpected ']'; expected '[', '{', or a literal at line 1 column 20"},
        {"a mapping past the bound", long_mapping.c_str(),
         "invalid length 66001 bytes, expected a column mapping of at most 65536 bytes at line 1 column 66024"},
        {"trades of another kind", R"({"trades":{"a":[],"a":[]},"mapping":null,"headers":[]})",
         "invalid type: map, expected a sequence at line 1 column 25"},
    };
    // A case without an error must read. For the others the whole message is compared, place
    // included, so a reader that stops earlier or later fails even when it refuses the payload.
    for (const auto& c : cases) {
        auto r = load_staged(c.payload);
        if (!c.error) {
            EXPECT_TRUE(r) << c.name << ": " << r.error().display();
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().message(), c.error) << c.name;
        }
    }
    // The table shows only that this payload reads; here the value is checked too. The member lots
    // is another name for qty, which is also why a row that holds both is refused as a duplicate.
    auto lots = load_staged(R"({"trades":[{"lots":2}],"mapping":{},"headers":[]})");
    ASSERT_TRUE(lots);
    EXPECT_EQ(lots->trades[0].qty, 2.0);
}

// Keys and members the record does not read cost their text and no more: a row of 100,000 keys it does
// not read (each named twice) reads, nothing of them is kept, and the trade list is sized by its own
// elements, not by the braces of what follows it.
TEST(StoredPreview, what_the_record_does_not_read_is_skipped_not_kept) {
    // Each row has one member that is read, qty, followed by two rounds of the same 50,000 unread
    // names, so every unread key comes twice. In the format string the doubled braces stand for a
    // literal pair.
    std::string row = R"({"qty":2)";
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 50'000; ++i) row += fmt::format(R"(,"k{}":{{}})", i);
    row += '}';
    // A million opening braces inside a string: a reader that estimated the number of trades by
    // counting braces would reserve room for a million of them.
    const std::string braces(1'000'000, '{');
    // The unread list y nests 100 lists inside itself; with the list and the record that is 102
    // levels, so the depth limit is not what is being tested here.
    const std::string read = R"({"trades":[)" + row + "," + row + R"(],"x":")" + braces + R"(","y":[)" +
                             std::string(100, '[') + std::string(100, ']') + R"(],"mapping":null,"headers":[]})";
    auto staged = load_staged(read);
    ASSERT_TRUE(staged) << staged.error().message();
    ASSERT_EQ(staged->trades.size(), 2u);
    EXPECT_EQ(staged->trades[1].qty, 2.0);
    // Room for exactly the two trades, so neither the braces in x nor the objects inside each row
    // were counted as trades.
    EXPECT_EQ(staged->trades.capacity(), 2u);
}

// A stored preview's amounts are held to the bound a file's cells are: a number past it is committed
// as the same cell of a file would be, not stored as it stands.
TEST_F(ImportTest, stored_amounts_past_the_bound_are_committed_as_a_files_cells_would_be) {
    const struct {
        const char* name;
        const char* header;
        const char* cell;
        const char* key;  // of the stored trade
    } cases[] = {
        {"net P&L", "Net P&L", "1e300", "netPnl"},
        {"fees", "Fees", "-2e13", "fees"},
        {"exit price", "Exit", "1e300", "exit"},
        {"quantity", "Qty", "1e13", "qty"},
    };
    // Each case commits the same trade twice, from a file and from a stored row, on days of its own.
    int day = 1;
    // Every column that the bad amount could change, compared at once. The date is left out
    // because the two trades of a case are stored on different days.
    const auto columns = "symbol,side,quantity,entry_price,exit_price,fees,net_pnl,gross_pnl,commission,pnl_source,flags";
    for (const auto& c : cases) {
        // The counter goes up twice for each case, so the first case uses 1 and 2 February and the
        // last 7 and 8 February. Days of their own let a trade be found by its date and keep the
        // pairs from being taken for duplicates.
        const std::string file_day = fmt::format("2024-02-{:02}", day++), stored_day = fmt::format("2024-02-{:02}", day++);
        std::string header = "Date,Symbol,Side,Qty,Entry,Exit", cells = file_day + " 09:30,MSFT,Long,2,100,101";
        // Qty and Exit are already in the basic header, so for them the columns are put in another
        // order with the bad one last. A fees or net P&L column is simply added at the end.
        if (std::string_view(c.header) == "Qty" || std::string_view(c.header) == "Exit") {
            header = std::string("Date,Symbol,Side,Entry,") + (std::string_view(c.header) == "Qty" ? "Exit,Qty" : "Qty,Exit");
            cells = file_day + (std::string_view(c.header) == "Qty" ? " 09:30,MSFT,Long,100,101," : " 09:30,MSFT,Long,100,2,");
            cells += c.cell;
        } else {
            header += std::string(",") + c.header;
            cells += std::string(",") + c.cell;
        }
        commit(preview(header + "\n" + cells + "\n"));

        Json trade = Json::parse(R"({"date":"","symbol":"MSFT","side":"Long","qty":2.0,"entry":100.0,"exit":101.0})");
        trade["date"] = stored_day + " 09:30";
        // The same figure as the file's cell, now as a number in a stored trade, so it did not
        // pass through the reading of a cell.
        trade[c.key] = std::stod(c.cell);
        Json payload = Json::parse(R"({"trades":[],"mapping":{},"headers":[]})");
        payload["trades"].push_back(trade);
        // Written straight into the table to stand for a preview already stored, with the day as
        // its id. A time ahead of now keeps the row out of the clean-up of previews older than a
        // day.
        ASSERT_TRUE(db().execute("INSERT INTO import_previews VALUES (?1,?2,'2030-01-01T00:00:00+00:00')",
                                 {stored_day, dump_json(payload)}));
        auto committed = import_commit(db(), stored_day, {});
        ASSERT_TRUE(committed) << c.name << ": " << committed.error().display();

        // Gives the chosen columns as one JSON text, so that NULLs take part in the comparison and
        // a difference shows the whole row.
        const auto stored_row = [&](const std::string& on) {
            auto row = db().query_text(fmt::format("SELECT json_array({}) FROM trades WHERE date_time LIKE '{}%'", columns, on));
            return row && *row ? **row : std::string("<none>");
        };
        const std::string from_file = stored_row(file_day), from_row = stored_row(stored_day);
        EXPECT_NE(from_file, "<none>") << c.name;
        EXPECT_EQ(from_row, from_file) << c.name;
        EXPECT_EQ(from_row.find("1e+300"), std::string::npos) << c.name;
    }

    // A fill whose price is past the bound is left out, as its row in a file is: the buy stays open.
    Json payload = Json::parse(R"({"trades":[],"fills":[
        {"id":"b","key":"b","time":"2024-03-01 09:30:00","symbol":"MSFT","buy":true,"qty":1.0,"price":100.0,"fillQty":1.0},
        {"id":"s","key":"s","time":"2024-03-01 09:40:00","symbol":"MSFT","buy":false,"qty":1.0,"price":1e300,"fillQty":1.0}],
        "mapping":{"mode":"fills"},"headers":[]})");
    ASSERT_TRUE(db().execute("INSERT INTO import_previews VALUES ('fills',?1,'2030-01-01T00:00:00+00:00')", {dump_json(payload)}));
    auto fills = import_commit(db(), "fills", {});
    ASSERT_TRUE(fills) << fills.error().display();
    // The sell at 1e300 is dropped, so the buy finds nothing to close it: no trade, and one open
    // position.
    EXPECT_EQ((*fills)["count"], 0);
    EXPECT_EQ((*fills)["openPositions"], 1);
}

// A column mapping is a handful of columns and choices: the preview refuses one past its bound.
TEST_F(ImportTest, a_mapping_past_its_bound_is_refused_at_the_preview) {
    Json mapping = Json::parse(R"({"date":0,"symbol":1,"side":2,"entry":3,"exit":4})");
    // The columns are valid and the excess is all in one text of 40,000 characters, so the size
    // alone is refused. The bound here is lower than the 65,536 bytes allowed when a stored
    // preview is read back.
    mapping["format"] = std::string(40'000, 'x');
    auto refused = import_preview(db(), "Date,Symbol,Side,Entry,Exit\n2024-01-02 09:30,ES,Long,4700,4710\n", mapping, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "Column mapping is too large");
}

// The lists are read row by row: a damaged row is named on its own line, where reading stopped in it,
// not where its list closes.
TEST(StoredPreview, a_damaged_row_is_named_where_reading_stopped_in_it) {
    const auto payload = [](std::string_view list, std::string_view damaged) {
        const std::string row = list == "trades" ? R"({"qty":1})" : R"({"id":"1","qty":1,"price":2})";
        std::string lists = list == "trades" ? "{\"trades\":[\n" : "{\"trades\":[],\"fills\":[\n";
        return lists + row + ",\n" + std::string(damaged) + ",\n" + row + "\n" + R"(],"mapping":null,"headers":[]})";
    };
    // In the first case column 15 is the closing quote of lots, the second name of the quantity:
    // reading stops at the key, before its value.
    struct Case {
        const char* list;
        const char* damaged_row;
        const char* error;
    } cases[] = {
        {"trades", R"({"qty":1,"lots":2})", "duplicate field `qty` at line 3 column 15"},
        {"trades", R"("x")", "invalid type: string \"x\", expected struct Trade at line 3 column 3"},
        {"fills", R"({"id":"2","qty":null,"price":2})", "invalid type: null, expected f64 at line 3 column 20"},
    };
    for (const auto& c : cases) {
        auto r = load_staged(payload(c.list, c.damaged_row));
        ASSERT_FALSE(r) << c.damaged_row;
        EXPECT_EQ(r.error().message(), c.error) << c.damaged_row;
    }
}

TEST(ImportFields, lists_the_mapping_fields) {
    auto fields = import_fields();
    ASSERT_TRUE(fields);
    // Ten fields can be mapped for whole trades and eight for fills. The numbers are fixed so that
    // a new field is added knowingly.
    EXPECT_EQ((*fields)["fields"].size(), 10u);
    EXPECT_EQ((*fields)["fillFields"].size(), 8u);
    EXPECT_EQ(dump_json((*fields)["fillFields"][1]), R"({"key":"symbol","label":"Symbol","required":true})");
    EXPECT_EQ((*fields)["patterns"].begin().key(), "date");
}

// Rates come either as an object with the members default and perRoot or as a pair in that order.
// A default may be null or missing, but perRoot, when given, has to be an object.
TEST(CommissionRates, decode_objects_and_pairs) {
    struct Case {
        const char* name;
        const char* json;
        bool ok;
        std::optional<double> default_rate;
        std::size_t roots;
    } cases[] = {
        {"per root only", R"({"perRoot":{"NQ":2,"ES":1.5}})", true, std::nullopt, 2},
        {"null default", R"({"default":null})", true, std::nullopt, 0},
        {"pair", R"([4.5,{"ES":1}])", true, 4.5, 1},
        {"null per root", R"({"perRoot":null})", false, std::nullopt, 0},
        {"text", R"("1.5")", false, std::nullopt, 0},
        {"three elements", R"([1,{},2])", false, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        // The answer has two layers, success or refusal and then rates that may be absent, which
        // is why the fields are reached through (*r)->.
        auto r = decode_commission_rates(Json::parse(c.json));
        ASSERT_EQ(r.has_value(), c.ok) << c.name;
        // A refused case has no rates to look into, so the checks below would read a value that is
        // not there.
        if (!c.ok) continue;
        EXPECT_EQ((*r)->default_rate, c.default_rate) << c.name;
        EXPECT_EQ((*r)->per_root.size(), c.roots) << c.name;
    }
}

// Asking for the context must work on an empty database and must not itself create an account: the
// account appears with the first commit.
TEST_F(ImportTest, the_import_context_has_no_account_before_the_first_import) {
    auto before = get_import_context(db());
    ASSERT_TRUE(before) << before.error().display();
    EXPECT_TRUE((*before)["account"].is_null());
    commit(preview(TRADES_CSV));
    auto after = get_import_context(db());
    ASSERT_TRUE(after);
    EXPECT_TRUE((*after)["account"].is_object());
    EXPECT_TRUE((*after)["settings"].contains("importMappings"));
}

TEST_F(ImportTest, futures_without_commissions_ask_for_rates) {
    constexpr std::string_view csv =
        "Date,Symbol,Side,Qty,Entry,Exit\n"
        "2024-01-02 09:30,ESH4,Long,2,4700,4710\n"
        "2024-01-02 10:30,AAPL,Long,10,180,181\n";
    Json asked = preview(csv);
    // ESH4 is asked about under its root ES, and null means that no rate is known yet. AAPL is no
    // future and has no root in the list, so it shows only as hasOther.
    EXPECT_EQ(dump_json(asked["commissionPrompt"]), R"({"roots":[["ES",null]],"default":null,"hasOther":true})");
    EXPECT_EQ(asked["beforeCommissions"], false);
    // The part before the colon tells where the P&L came from and the part after it what is known
    // of the commission, here nothing.
    EXPECT_EQ(asked["trades"][0]["pnlSource"], "calculated:none");

    PreviewOptions rates;
    rates.commissions = CommissionRates{std::nullopt, {{"ES", 2.5}}};
    Json priced = preview(csv, std::nullopt, rates);
    EXPECT_EQ(dump_json(priced["commissionPrompt"]["roots"]), R"([["ES",2.5]])");
    // The rate is for one contract: 2.5 x 2 contracts = 5.
    EXPECT_EQ(priced["trades"][0]["commission"], 5.0);
    EXPECT_EQ(priced["trades"][0]["netPnl"], 995.0);  // 10 points x 2 x 50 less 5

    PreviewOptions skip;
    skip.skip_commissions = true;
    Json skipped = preview(csv, std::nullopt, skip);
    EXPECT_TRUE(skipped["commissionPrompt"].is_null());
    // Skipping and not yet answering are told apart: with the question open the flag is false, and
    // after a skip it is true, so that the figures can be shown as before commissions.
    EXPECT_EQ(skipped["beforeCommissions"], true);
}

// Every trade whose commission the file leaves unknown is asked about, whichever reader built it and
// whatever account it goes to, and the answered rate prices it and stays with its account. Each road
// holds one round trip of 2 MES contracts from 6000 to 6002: a gross of 20.
TEST_F(ImportTest, the_commission_question_covers_every_uncosted_trade_and_its_answer_prices_it) {
    // The unread rows are those whose cell holds something that is no usable amount, 1e13 being
    // past the bound. An empty cell leaves the commission unknown as well, but it is not listed:
    // in the interactive brokers case row 2 is and row 3 is not.
    const struct {
        const char* road;
        std::string csv;
        std::string account;  // the trade's; empty: the import account
        std::vector<std::uint64_t> unread;
    } cases[] = {
        {"rithmic, empty commission",
         "Account,Status,Buy/Sell,Qty To Fill,Symbol,Avg Fill Price,Order Number,Qty Filled,Commission,"
         "Create Time,Update Time (CDT)\n"
         "APEX-1,Filled,B,0,MESH5,6000,501,2,,01/06/2025 14:02:30,01/06/2025 14:02:33\n"
         "APEX-1,Filled,S,0,MESH5,6002,502,2,,01/06/2025 14:10:00,01/06/2025 14:10:03\n",
         "APEX-1", {}},
        {"rithmic, unreadable commission",
         "Account,Status,Buy/Sell,Qty To Fill,Symbol,Avg Fill Price,Order Number,Qty Filled,Commission,"
         "Create Time,Update Time (CDT)\n"
         "APEX-2,Filled,B,0,MESH5,6000,601,2,1e13,01/07/2025 14:02:30,01/07/2025 14:02:33\n"
         "APEX-2,Filled,S,0,MESH5,6002,602,2,0.62,01/07/2025 14:10:00,01/07/2025 14:10:03\n",
         "APEX-2", {2}},
        {"ninjatrader fills",
         "Instrument,Action,Quantity,Price,Time,ID,E/X,Position,Order ID,Rate,Commission,Account\n"
         "MES 03-25,Buy,2,6000,1/8/2025 9:30:05 AM,n1,Entry,2,o1,1,1e13,Sim101\n"
         "MES 03-25,Sell,2,6002,1/8/2025 9:31:00 AM,n2,Exit,0,o2,1,0.62,Sim101\n",
         "Sim101", {2}},
        {"interactive brokers",
         "ClientAccountID,Symbol,Buy/Sell,Quantity,Price,Date/Time,TradeID,IBCommission,Code\n"
         "U1234567,MESH5,BOT,2,6000,20250109;093015,T1,1e13,O\n"
         "U1234567,MESH5,SLD,-2,6002,20250109;094015,T2,,C\n",
         "U1234567", {2}},
        {"topstepx, unreadable fees",
         "Id,ContractName,EnteredAt,ExitedAt,EntryPrice,ExitPrice,Fees,PnL,Size,Type,TradeDay\n"
         "7,MESH5,01/10/2025 14:02:05 -05:00,01/10/2025 14:05:30 -05:00,6000,6002,1e13,20,2,Long,2025-01-10\n",
         "", {2}},
        {"mapped trades with an account column",
         "Date,Account,Symbol,Side,Qty,Entry,Exit\n2025-01-13 09:30,APEX-9,MESH5,Long,2,6000,6002\n", "APEX-9", {}},
        // A file that states its commissions asks only when some of them do not read.
        {"mapped fills with an unreadable commission",
         "Time,Account,Symbol,Side,Qty,Price,Fill ID,Commission\n"
         "2025-01-14 09:30:00,APEX-10,MESH5,Buy,2,6000,m1,1e13\n"
         "2025-01-14 09:40:00,APEX-10,MESH5,Sell,2,6002,m2,0.62\n",
         "APEX-10", {2}},
    };
    // At 0.62 a contract the trade of 2 costs 1.24, which leaves 18.76 of the gross of 20. Where
    // one fill states 0.62 and the other cannot be read, the whole trade is priced from the rate,
    // so the figure that could be read is not counted on top.
    const CommissionRates rates{std::nullopt, {{"MES", 0.62}}};
    int road = 0;
    for (const auto& c : cases) {
        // Each road imports into an account of its own, without rates: the commit keeps the answer there.
        auto created = create_account_record(db(), fmt::format("Main {}", ++road), std::nullopt);
        ASSERT_TRUE(created) << created.error().display();
        const std::string main_account = *created;
        // The topstepx layout names no account, so its trade goes to the import account; the other
        // trades go to the account their file names.
        const std::string account = c.account.empty() ? main_account : c.account;
        PreviewOptions into;
        into.account_id = main_account;
        into.timezone = "UTC";
        Json asked = preview(c.csv, std::nullopt, into);
        ASSERT_EQ(asked["rowCount"], 1) << c.road << ": " << dump_json(asked["warnings"]);
        EXPECT_EQ(asked["trades"][0]["account"], c.account) << c.road;
        // Only the end is compared because the part before the colon differs between readers that
        // work out the P&L and those that take it from the file.
        EXPECT_TRUE(asked["trades"][0]["pnlSource"].get<std::string>().ends_with(":none")) << c.road;
        EXPECT_EQ(dump_json(asked["commissionPrompt"]["roots"]), R"([["MES",null]])") << c.road;
        EXPECT_EQ(asked["beforeCommissions"], false) << c.road;
        const Json& unread = asked["commissionPrompt"]["unreadFeeRows"];
        // The member is there only when some cell could not be read, so null is taken as an empty
        // list here.
        EXPECT_EQ(unread.is_null() ? std::vector<std::uint64_t>{} : unread.get<std::vector<std::uint64_t>>(), c.unread)
            << c.road;
        for (std::uint64_t row : c.unread) {
            // The warning calls the amount what the layout calls it, and that is fees for
            // topstepx.
            const std::string name = std::string(c.road).starts_with("topstepx") ? "fees" : "commission";
            EXPECT_TRUE(std::find(asked["warnings"].begin(), asked["warnings"].end(),
                                  Json(fmt::format("Row {}: the {} could not be read; left out", row, name))) !=
                        asked["warnings"].end())
                << c.road << ": " << dump_json(asked["warnings"]);
        }

        // The same file is previewed again with the answer, and nothing has been committed in
        // between: the second preview has to price the trade from the rates it was handed.
        into.commissions = rates;
        Json answered = preview(c.csv, std::nullopt, into);
        EXPECT_EQ(dump_json(answered["commissionPrompt"]["roots"]), R"([["MES",0.62]])") << c.road;
        EXPECT_EQ(answered["trades"][0]["commission"], 1.24) << c.road;
        EXPECT_EQ(answered["trades"][0]["netPnl"], 18.76) << c.road;

        CommitOptions commit_options;
        commit_options.account_id = main_account;
        commit_options.timezone = "UTC";
        // The rates are given again here. The commit needs them not only for the trades but to
        // store them with the account.
        commit_options.commissions = rates;
        Json done = commit(answered, commit_options);
        ASSERT_EQ(done["count"], 1) << c.road;
        // The roads share one database, so each query is narrowed to the batch just written.
        const std::string batch = "FROM trades WHERE import_batch='" + done["batchId"].get<std::string>() + "'";
        EXPECT_EQ(text("SELECT account_id " + batch), account) << c.road;
        // The three amounts are joined by SQLite, which writes a whole real number as 20.0.
        EXPECT_EQ(text("SELECT commission || ' ' || gross_pnl || ' ' || net_pnl " + batch), "1.24 20.0 18.76") << c.road;
        EXPECT_TRUE(text("SELECT pnl_source " + batch).ends_with(":rate")) << c.road;
        // Asks the account that holds the trade, which is the import account only where the file
        // names none.
        auto kept = load_account_costs(db(), account);
        ASSERT_TRUE(kept) << kept.error().display();
        EXPECT_EQ(kept->per_root["MES"], 0.62) << c.road << ": the account keeps the answer";
    }

    // Skipping the question leaves the trades before commissions, and the account the file names
    // keeps that choice: its next file asks no more.
    const std::string skipped_file =
        "Account,Status,Buy/Sell,Qty To Fill,Symbol,Avg Fill Price,Order Number,Qty Filled,Commission,"
        "Create Time,Update Time (CDT)\n"
        "APEX-S,Filled,B,0,MESH5,6000,701,2,,01/15/2025 14:02:30,01/15/2025 14:02:33\n"
        "APEX-S,Filled,S,0,MESH5,6002,702,2,,01/15/2025 14:10:00,01/15/2025 14:10:03\n";
    // No account is given here, only the choice to skip. The choice has to end up with APEX-S,
    // which is named in the file.
    PreviewOptions skip;
    skip.skip_commissions = true;
    Json skipped = preview(skipped_file, std::nullopt, skip);
    EXPECT_TRUE(skipped["commissionPrompt"].is_null());
    EXPECT_EQ(skipped["beforeCommissions"], true);
    CommitOptions skip_commit;
    skip_commit.skip_commissions = true;
    ASSERT_EQ(commit(skipped, skip_commit)["count"], 1);
    // The skip is stored as a setting of the account, and that is what keeps the next preview from
    // asking.
    EXPECT_TRUE(load_account_costs(db(), "APEX-S")->skipped);
    // Sent without any option. The order numbers and the day are new, so the two fills are not
    // left out as repeats and the trade is built anew.
    Json later = preview(
        "Account,Status,Buy/Sell,Qty To Fill,Symbol,Avg Fill Price,Order Number,Qty Filled,Commission,"
        "Create Time,Update Time (CDT)\n"
        "APEX-S,Filled,B,0,MESH5,6000,801,2,,01/16/2025 14:02:30,01/16/2025 14:02:33\n"
        "APEX-S,Filled,S,0,MESH5,6002,802,2,,01/16/2025 14:10:00,01/16/2025 14:10:03\n");
    ASSERT_EQ(later["rowCount"], 1);
    EXPECT_TRUE(later["commissionPrompt"].is_null());
    EXPECT_EQ(later["beforeCommissions"], true);
}

// A commission cell that does not read says the account's rates give the commission only where they
// price its row: a rate for its root or a rate per contract. Elsewhere the cell is left out. The
// question covers the import account's rows and the rows no rates price, and shows the import
// account's rates (the first account, Priced): Flat's rate per contract prices Flat's row alone.
TEST_F(ImportTest, an_unread_commission_names_the_account_rates_only_where_they_price_its_row) {
    // Priced has a rate for MES, OtherRoot a rate for ES only, and Flat 1.00 per contract for any
    // root. Nothing is named in the file and has no rates at all. Priced is stored first and so
    // serves as the import account, since the options below name none.
    ASSERT_TRUE(store_account_costs(db(), "Priced", AccountCosts{std::nullopt, {{"MES", 0.5}}, {}, false}));
    ASSERT_TRUE(store_account_costs(db(), "OtherRoot", AccountCosts{std::nullopt, {{"ES", 2.0}}, {}, false}));
    ASSERT_TRUE(store_account_costs(db(), "Flat", AccountCosts{1.0, {}, {}, false}));
    const std::string header = "Instrument,Action,Quantity,Price,Time,ID,E/X,Commission,Account\n";
    std::string csv = header;
    const char* const accounts[] = {"Priced", "OtherRoot", "Flat", "Nothing"};
    // Account number i gets file rows 2 + 2i and 3 + 2i, ten minutes after the account before it.
    // Its buy has the unreadable commission, so the warnings fall on rows 2, 4, 6 and 8.
    for (int i = 0; i < 4; ++i)
        csv += fmt::format("MES 03-25,Buy,1,6000,1/6/2025 9:{0}0:00 AM,b{0},Entry,1e13,{1}\n"
                           "MES 03-25,Sell,1,6001,1/6/2025 9:{0}5:00 AM,s{0},Exit,0.62,{1}\n",
                           i, accounts[i]);
    PreviewOptions into;
    into.timezone = "UTC";
    Json p = preview(csv, std::nullopt, into);
    ASSERT_EQ(p["rowCount"], 4);
    const std::string rates = "; the commission comes from the account's commission rates";
    // The two warnings that promise a rate belong to Priced and Flat. Promising it for OtherRoot
    // would mislead the user, because a rate for ES says nothing about MES.
    for (const std::string expected : {"Row 2: the commission could not be read" + rates,
                                       std::string("Row 4: the commission could not be read; left out"),
                                       "Row 6: the commission could not be read" + rates,
                                       std::string("Row 8: the commission could not be read; left out")})
        EXPECT_TRUE(std::find(p["warnings"].begin(), p["warnings"].end(), Json(expected)) != p["warnings"].end())
            << expected << "\n" << dump_json(p["warnings"]);
    std::vector<std::string> sources;
    for (const Json& t : p["trades"]) sources.push_back(t["account"].get<std::string>() + " " + t["pnlSource"].get<std::string>());
    EXPECT_EQ(sources, (std::vector<std::string>{"Priced calculated:rate", "OtherRoot calculated:none",
                                                 "Flat calculated:rate", "Nothing calculated:none"}));
    // The list of unreadable cells holds row 6 too, although Flat's own rate prices that trade.
    // The 0.5 shown for MES is the import account's rate.
    EXPECT_EQ(dump_json(p["commissionPrompt"]),
              R"({"roots":[["MES",0.5]],"default":null,"hasOther":false,"unreadFeeRows":[2,4,6,8]})");
}

// The commission question covers the trades whose commission nothing gives: those of the import
// account, and those of other accounts whose own rates price nothing of them. Its fields show the import
// account's rates, and the page sends every field it shows. The import account keeps the answer as its
// fields showed it. Another account's own rates price its trades and stay as they were; it keeps only
// the answered rates that priced its covered trades, and a skip only when it had no rates at all.
// Accounts: B has NQ 3.00, D 2.00 per contract, C none; Main is the import account. One contract each.
TEST_F(ImportTest, the_commission_answer_prices_and_stays_only_where_no_rate_was_known) {
    constexpr std::string_view csv =
        "Date,Account,Symbol,Side,Qty,Entry,Exit\n"
        "2025-02-03 09:30,,NQH5,Long,1,21000,21001\n"
        "2025-02-03 09:40,B,NQH5,Long,1,21000,21001\n"
        "2025-02-03 09:50,,CLH5,Long,1,70.00,70.10\n"
        "2025-02-03 10:00,B,CLH5,Long,1,70.00,70.10\n"
        "2025-02-03 10:10,D,CLH5,Long,1,70.00,70.10\n"
        "2025-02-03 10:20,C,NQH5,Long,1,21000,21001\n";
    const AccountCosts main_nq{std::nullopt, {{"NQ", 1.5}}, {}, false};
    // In the first case the trades cost 0.5, 3.0, 5.0, 5.0, 2.0 and 0.5: the default prices NQ for
    // Main and C, B keeps its own 3.00 for NQ and takes the typed 5.00 for CL, and D keeps 2.00
    // per contract. C then stores only the default that priced it, and B adds CL to its NQ.
    const struct Case {
        const char* name;
        AccountCosts main;                      // the import account's own rates
        std::optional<CommissionRates> rates;   // the fields sent with Apply; none: Skip
        const char* prompt;                     // the question before the answer
        const char* commissions;                // by trade, in the preview and at the commit
        std::map<std::string, std::string> kept;  // each account's stored rates after the commit
    } cases[] = {
        {"no rates of its own, CL and the default typed", {}, CommissionRates{0.5, {{"CL", 5.0}}},
         R"({"roots":[["NQ",null],["CL",null]],"default":null,"hasOther":false})", "[0.5,3.0,5.0,5.0,2.0,0.5]",
         {{"Main", R"({"perContract":0.5,"perRoot":{"CL":5.0}})"},
          {"B", R"({"perRoot":{"CL":5.0,"NQ":3.0}})"},
          {"C", R"({"perContract":0.5})"},
          {"D", R"({"perContract":2.0})"}}},
        {"no rates of its own, every field", {}, CommissionRates{0.5, {{"NQ", 1.75}, {"CL", 5.0}}},
         R"({"roots":[["NQ",null],["CL",null]],"default":null,"hasOther":false})", "[1.75,3.0,5.0,5.0,2.0,1.75]",
         {{"Main", R"({"perContract":0.5,"perRoot":{"CL":5.0,"NQ":1.75}})"},
          {"B", R"({"perRoot":{"CL":5.0,"NQ":3.0}})"},
          {"C", R"({"perRoot":{"NQ":1.75}})"},
          {"D", R"({"perContract":2.0})"}}},
        {"no rates of its own, skip", {}, std::nullopt,
         R"({"roots":[["NQ",null],["CL",null]],"default":null,"hasOther":false})", "[null,3.0,null,null,2.0,null]",
         {{"Main", R"({"skipped":true})"},
          {"B", R"({"perRoot":{"NQ":3.0}})"},
          {"C", R"({"skipped":true})"},
          {"D", R"({"perContract":2.0})"}}},
        {"NQ 1.50 of its own, CL typed", main_nq, CommissionRates{std::nullopt, {{"NQ", 1.5}, {"CL", 5.0}}},
         R"({"roots":[["NQ",1.5],["CL",null]],"default":null,"hasOther":false})", "[1.5,3.0,5.0,5.0,2.0,1.5]",
         {{"Main", R"({"perRoot":{"CL":5.0,"NQ":1.5}})"},
          {"B", R"({"perRoot":{"CL":5.0,"NQ":3.0}})"},
          {"C", R"({"perRoot":{"NQ":1.5}})"},
          {"D", R"({"perContract":2.0})"}}},
        {"NQ 1.50 of its own, every field changed", main_nq, CommissionRates{0.5, {{"NQ", 1.75}, {"CL", 5.0}}},
         R"({"roots":[["NQ",1.5],["CL",null]],"default":null,"hasOther":false})", "[1.75,3.0,5.0,5.0,2.0,1.75]",
         {{"Main", R"({"perContract":0.5,"perRoot":{"CL":5.0,"NQ":1.75}})"},
          {"B", R"({"perRoot":{"CL":5.0,"NQ":3.0}})"},
          {"C", R"({"perRoot":{"NQ":1.75}})"},
          {"D", R"({"perContract":2.0})"}}},
        {"NQ 1.50 of its own, skip", main_nq, std::nullopt,
         R"({"roots":[["NQ",1.5],["CL",null]],"default":null,"hasOther":false})", "[1.5,3.0,null,null,2.0,null]",
         {{"Main", R"({"perRoot":{"NQ":1.5},"skipped":true})"},
          {"B", R"({"perRoot":{"NQ":3.0}})"},
          {"C", R"({"skipped":true})"},
          {"D", R"({"perContract":2.0})"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The commit writes rates into the accounts, so a shared database would give the next case
        // known rates where it expects none.
        fresh_database();
        // A map is walked in order of its keys, so the accounts are stored as B, C, D and Main.
        // Main is therefore not the first account, and the options have to name it.
        const std::map<std::string, AccountCosts> own{
            {"Main", c.main}, {"B", {std::nullopt, {{"NQ", 3.0}}, {}, false}}, {"C", {}}, {"D", {2.0, {}, {}, false}}};
        for (const auto& [id, costs] : own) ASSERT_TRUE(store_account_costs(db(), id, costs));
        // Reads the rates as the text the accounts keep, so an unchanged account can be compared
        // as a whole.
        auto stored_rates = [&] {
            std::map<std::string, std::string> out;
            for (const char* id : {"Main", "B", "C", "D"}) out[id] = account_commissions_text(load_account_costs(db(), id).value());
            return out;
        };
        const auto before = stored_rates();
        // Keeps null for a trade without a commission, so a skipped price is visible at its place
        // in the list.
        auto commissions = [](const Json& trades) {
            Json out = Json::array();
            for (const Json& t : trades) out.push_back(t["commission"]);
            return dump_json(out);
        };

        PreviewOptions into;
        into.account_id = "Main";
        into.timezone = "UTC";
        Json asked = preview(csv, std::nullopt, into);
        ASSERT_EQ(asked["rowCount"], 6) << dump_json(asked["warnings"]);
        EXPECT_EQ(dump_json(asked["commissionPrompt"]), c.prompt);

        into.commissions = c.rates;
        // A case without rates stands for the button that skips the question; the two are never
        // sent together.
        into.skip_commissions = !c.rates;
        Json answered = preview(csv, std::nullopt, into);
        EXPECT_EQ(commissions(answered["trades"]), c.commissions) << "preview";
        EXPECT_EQ(answered["beforeCommissions"], !c.rates);
        // A preview can be thrown away, so the answer must not reach the accounts before the
        // commit.
        EXPECT_EQ(stored_rates(), before) << "the preview stores nothing";

        CommitOptions commit_options;
        commit_options.account_id = "Main";
        commit_options.timezone = "UTC";
        commit_options.commissions = c.rates;
        commit_options.skip_commissions = !c.rates;
        ASSERT_EQ(commit(answered, commit_options)["count"], 6);
        // The inner query orders the rows and the outer one collects them, so the list follows the
        // order of the trades and can be held against the list from the preview.
        auto written = db().query_text("SELECT json_group_array(commission) FROM (SELECT commission FROM trades ORDER BY row_index)");
        ASSERT_TRUE(written);
        // Parsed and written again, so that numbers from SQLite and from the preview are compared
        // in one notation.
        EXPECT_EQ(dump_json(*parse_json(written->value_or("[]"))), c.commissions) << "commit";
        EXPECT_EQ(stored_rates(), c.kept);
        // The stored rates price every trade as the import did.
        for (const char* id : {"Main", "B", "C", "D"}) {
            auto recalculated = recalculate_account_commissions(db(), id, commission_rate_for_symbol);
            ASSERT_TRUE(recalculated) << recalculated.error().display();
            EXPECT_EQ((*recalculated)["count"], 0) << id;
        }
    }
}

// A trade read from a fills file keeps the file's symbol as its raw symbol, which the commission rate is
// looked up by. A correction of its symbol, on each road, prices it from the symbol it now has, and a
// recalculation of the account's rates agrees.
TEST_F(ImportTest, a_corrected_symbol_prices_the_commission_from_the_symbol_it_now_has) {
    constexpr std::string_view fills =
        "Instrument,Action,Quantity,Price,Time,ID,E/X,Position,Order ID,Rate,Commission,Account\n"
        "MNQ MAR25,Buy,1,21000,1/8/2025 9:30:05 AM,n1,Entry,1,o1,1,,Acc\n"
        "MNQ MAR25,Sell,1,21010,1/8/2025 9:31:00 AM,n2,Exit,0,o2,1,,Acc\n";
    const struct {
        const char* road;
        const char* left_for_check;  // the stored trade made one the P&L check lists: its exit and P&L missing
        const char* data;
    } cases[] = {
        {"review", nullptr, R"({"symbol":"ESH5"})"},
        {"edit", nullptr, R"({"symbol":"ESH5"})"},
        {"P&L check", "exit_price=NULL,gross_pnl=NULL,commission=NULL,net_pnl=NULL,flags='[\"pnl-review-required\"]'",
         R"({"symbol":"ESH5","exit":21010})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        fresh_database();
        // Both roots have a rate, so whichever symbol the price is looked up by gives a figure:
        // 0.62 would show that the old raw symbol was still used, and 2.00 that the new one is.
        ASSERT_TRUE(store_account_costs(db(), "Acc", AccountCosts{std::nullopt, {{"MNQ", 0.62}, {"ES", 2.0}}, {}, false}));
        PreviewOptions into;
        into.account_id = "Acc";
        into.timezone = "UTC";
        CommitOptions commit_options;
        commit_options.account_id = "Acc";
        commit_options.timezone = "UTC";
        ASSERT_EQ(commit(preview(fills, std::nullopt, into), commit_options)["count"], 1);
        const std::int64_t row = count("SELECT row_index FROM trades");
        // The state before the correction: the symbol is the root MNQ, and the raw symbol still
        // holds the contract as the file wrote it.
        EXPECT_EQ(text("SELECT symbol || ' / ' || symbol_raw || ' ' || commission || ' ' || pnl_source FROM trades"),
                  "MNQ / MNQ MAR25 0.62 calculated:rate");
        // No condition is needed, since the database of this case holds a single trade.
        if (c.left_for_check) ASSERT_TRUE(db().execute(fmt::format("UPDATE trades SET {}", c.left_for_check)));

        const Json data = *parse_json(c.data);
        // The review and the P&L check share one function and differ in the state of the stored
        // trade; only the edit takes the other road.
        auto saved = std::string_view(c.road) == "edit" ? edit_trade(db(), row, data) : review_trade(db(), row, data);
        ASSERT_TRUE(saved) << saved.error().display();
        // 10 points of 2 a point: a gross of 20, less ES's 2.00.
        EXPECT_EQ(text("SELECT symbol || ' / ' || symbol_raw || ' ' || commission || ' ' || net_pnl || ' ' || pnl_source "
                       "FROM trades"),
                  "ESH5 / ESH5 2.0 18.0 calculated:rate");
        auto recalculated = recalculate_account_commissions(db(), "Acc", commission_rate_for_symbol);
        ASSERT_TRUE(recalculated) << recalculated.error().display();
        // A count of 0 means that pricing the account again changes no trade. If the raw symbol
        // had stayed behind, this recalculation would bring back the rate of MNQ.
        EXPECT_EQ((*recalculated)["count"], 0);
    }
}

// A gross within the bound whose costs carry the net past it is left unpriced, as a gross past the
// bound is, and marked for the P&L check; a trade row and a trade built from fills alike.
TEST_F(ImportTest, costs_that_carry_the_net_past_the_bound_leave_the_trade_for_the_pnl_check) {
    // Each stated cost of 9e12 can be read by itself, and the two together take 18e12 from a gross
    // of 1. In the fills case the commission is the sum of both fills. In the last case the gross
    // is 0.25 x 2,000,000,000 x 50 = 2.5e10, well within the bound, while the commission would be
    // 2,000,000,000 x 9,999, about 2e13.
    const struct {
        const char* name;
        const char* csv;
        std::optional<CommissionRates> rates;
        Json commission;  // as the file states it; none from a rate
    } cases[] = {
        {"trade row",
         "Date,Symbol,Side,Qty,Entry Price,Exit Price,Commission,Fees\n"
         "2024-03-05 09:30,MSFT,Buy,1,100,101,9000000000000,9000000000000\n",
         std::nullopt, 9e12},
        {"fills",
         "Time,Symbol,Side,Qty,Price,Fill ID,Commission\n"
         "2024-03-06 09:30:00,MSFT,Buy,1,100,f1,9000000000000\n"
         "2024-03-06 09:40:00,MSFT,Sell,1,101,f2,9000000000000\n",
         std::nullopt, 18e12},
        // Two billion contracts at the largest rate: the commission alone passes the bound.
        {"commission from a rate",
         "Date,Symbol,Side,Qty,Entry Price,Exit Price\n"
         "2024-03-07 09:30,ESH4,Buy,2000000000,4700,4700.25\n",
         CommissionRates{9999.0, {}}, nullptr},
    };
    for (const auto& c : cases) {
        PreviewOptions preview_options;
        preview_options.commissions = c.rates;
        CommitOptions commit_options;
        commit_options.commissions = c.rates;
        Json p = preview(c.csv, std::nullopt, preview_options);
        ASSERT_EQ(p["rowCount"], 1) << c.name;
        const Json& t = p["trades"][0];
        // The gross is emptied along with the net, although it was within the bound: the trade is
        // either priced or left for the check, never half priced.
        EXPECT_TRUE(t["netPnl"].is_null()) << c.name << ": " << dump_json(t["netPnl"]);
        EXPECT_TRUE(t["grossPnl"].is_null()) << c.name << ": " << dump_json(t["grossPnl"]);
        EXPECT_EQ(t["pnlSource"], "") << c.name;
        // A commission the file states is kept for the user to see. One worked out from a rate is
        // dropped, so null is expected there.
        EXPECT_EQ(t["commission"], c.commission) << c.name;
        EXPECT_EQ(dump_json(t["flags"]), R"(["pnl-review-required"])") << c.name;
        EXPECT_EQ(commit(p, commit_options)["count"], 1) << c.name;
    }
    // All three trades are stored in spite of the missing figures, so the user finds them in the
    // P&L check and not only in a warning.
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE net_pnl IS NULL AND gross_pnl IS NULL AND "
                    "COALESCE(pnl_source,'')='' AND flags='[\"pnl-review-required\"]'"),
              3);

    // Costs that keep the net within the bound are taken off as before.
    Json within = preview("Date,Symbol,Side,Qty,Entry Price,Exit Price,Commission,Fees\n"
                          "2024-03-08 09:30,MSFT,Buy,1,100,101,4000000000000,4000000000000\n");
    // A gross of 1 less 4e12 twice is -7,999,999,999,999, still within the bound, so the trade is
    // priced and carries no flag.
    EXPECT_EQ(within["trades"][0]["netPnl"], -7999999999999.0);
    EXPECT_EQ(dump_json(within["trades"][0]["flags"]), "[]");
}

// The preview refuses the rates its commit refuses, a rate too large with a sentence that names the
// bound; the commit says the same.
TEST_F(ImportTest, commission_rates_the_commit_refuses_are_refused_at_the_preview) {
    constexpr std::string_view csv =
        "Date,Symbol,Side,Qty,Entry,Exit\n"
        "2024-01-02 09:30,ESH4,Long,2,4700,4710\n";
    const char* too_large = "Enter a commission per contract below 10,000, for example 4.50";
    const char* not_a_rate = "Enter a commission per contract of 0 or more, for example 4.50";
    const struct {
        // The bound itself is refused: 10,000 is already too large, while 9,999.99 is taken at the
        // end of the test. A rate for a single root is held to the same limits as the default.
        const char* name;
        CommissionRates rates;
        const char* sentence;
    } cases[] = {
        {"default 1e300", {1e300, {}}, too_large},
        {"default 9e12", {9e12, {}}, too_large},
        {"default 10,000", {10000.0, {}}, too_large},
        {"per root 10,001", {std::nullopt, {{"ES", 10001.0}}}, too_large},
        {"default negative", {-0.01, {}}, not_a_rate},
        {"per root negative", {std::nullopt, {{"ES", -1.0}}}, not_a_rate},
    };
    for (const auto& c : cases) {
        PreviewOptions preview_options;
        preview_options.commissions = c.rates;
        auto refused = import_preview(db(), csv, std::nullopt, preview_options);
        ASSERT_FALSE(refused) << c.name << ": " << dump_json((*refused)["trades"][0]["netPnl"]);
        EXPECT_EQ(refused.error().display(), c.sentence) << c.name;

        CommitOptions commit_options;
        commit_options.commissions = c.rates;
        // The preview committed here was made without rates, so the refusal comes from the
        // commit's own check and not from anything the preview kept.
        auto not_committed = import_commit(db(), preview(csv)["previewId"].get<std::string>(), commit_options);
        ASSERT_FALSE(not_committed) << c.name;
        EXPECT_EQ(not_committed.error().display(), c.sentence) << c.name;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);

    PreviewOptions largest;
    largest.commissions = CommissionRates{9999.99, {}};
    // 9,999.99 x 2 contracts = 19,999.98: the largest rate is applied as it stands.
    EXPECT_EQ(preview(csv, std::nullopt, largest)["trades"][0]["commission"], 19999.98);
}

// A known broker layout is read by its own reader, which also uses rows that are not fills: the
// cancelled stop order gives the trade its stop price.
TEST_F(ImportTest, a_recognised_statement_format_reads_the_fills) {
    constexpr std::string_view csv =
        "Order ID,B/S,Contract,Status,Avg Fill Price,Filled Qty,Fill Time,Timestamp,Type,Limit Price,Stop Price\n"
        "101,Buy,MNQZ4,Filled,20000.25,2,01/06/2025 09:30:05,01/06/2025 09:30:00,Market,,\n"
        "102,Sell,MNQZ4,Canceled,,0,,01/06/2025 09:30:06,Stop,,19990\n"
        "103,Sell,MNQZ4,Filled,20010,2,01/06/2025 09:45:00,01/06/2025 09:30:06,Limit,20010,\n";
    Json p = preview(csv);
    EXPECT_EQ(p["fillLevel"], true);
    // The proposed mapping holds only the name of the layout and no columns, since there is
    // nothing for the user to match.
    EXPECT_EQ(dump_json(p["autoMap"]), R"({"format":"tradovate-orders"})");
    EXPECT_TRUE(p["format"].is_string());
    EXPECT_EQ(p["detected"]["id"], "tradovate-orders");
    EXPECT_TRUE(p["dateOrder"].is_null());
    ASSERT_EQ(p["rowCount"], 1);
    const Json& t = p["trades"][0];
    EXPECT_EQ(t["symbol"], "MNQ");
    EXPECT_EQ(t["symbolRaw"], "MNQZ4");
    // The stop comes from order 102, which never filled, and the target from the limit price of
    // order 103, which closed the trade.
    EXPECT_EQ(t["initialStop"], 19990.0);
    EXPECT_EQ(t["target"], 20010.0);
    EXPECT_EQ(t["grossPnl"], 39.0);  // 9.75 points x 2 contracts x 2

    Json r = commit(p);
    EXPECT_EQ(r["count"], 1);
    // Reported as 0 and not left out, because the file holds fills.
    EXPECT_EQ(r["openPositions"], 0);
    // Orders 101 and 103. The cancelled order was never a fill, so its id is not remembered.
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_fill_ids"), 2);
}

// This layout gives times without a zone. The preview assumes a default and asks; the zone chosen
// at the commit is stored for the layout and used from then on.
TEST_F(ImportTest, a_format_without_a_stated_zone_asks_once_and_remembers_the_answer) {
    constexpr std::string_view csv =
        "Symbol,Buy/Sell,Quantity,Price,Date/Time,TradeID,IBExecID,IBCommission,Code\n"
        "ES,SLD,-1,4512,20250102;094500,T9,E9,-1,C\n"
        "ES,BOT,1,4510,20250102;100000,T1,E1,-1,O\n"
        "ES,SLD,-1,4515,20250102;101000,T2,E2,-1,C\n";
    Json asked = preview(csv);
    EXPECT_EQ(asked["timezoneQuestion"]["default"], "America/New_York");
    EXPECT_EQ(asked["fileTimezone"], "America/New_York");
    EXPECT_EQ(asked["rowCount"], 1);
    // The sell in row 2 is marked as a closing trade, and nothing in the file opened its position.
    // Taken as an ordinary sell it would open a short, so it is left out and the other two rows
    // make the trade.
    EXPECT_EQ(asked["skipped"], 1);
    EXPECT_EQ(asked["warnings"][0], "Row 2: Opened before this file's date range");
    EXPECT_EQ(dump_json(asked["summary"]["skipped"]), R"([{"reason":"Opened before this file's date range","count":1}])");

    // UTC differs from the proposed New York, so the second preview can tell a remembered answer
    // from the default.
    CommitOptions utc;
    utc.timezone = "UTC";
    commit(asked, utc);
    EXPECT_EQ(text("SELECT value FROM settings WHERE key='importTimezones'"), R"({"ibkr":"UTC"})");
    Json again = preview(csv);
    EXPECT_TRUE(again["timezoneQuestion"].is_null());
    EXPECT_EQ(again["fileTimezone"], "UTC");
}

// This computer's zone is UTC while it lives, so that file times converted from a zone read alike anywhere.
struct ComputerInUtc {
    // A copy and not the pointer from getenv, which the setenv that follows may make invalid. Left
    // empty when TZ was not set at all.
    std::optional<std::string> saved;
    // The C library may keep the zone it has already worked out, so tzset has to follow the change
    // of the variable.
    ComputerInUtc() {
        if (const char* zone = std::getenv("TZ")) saved = zone;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // Runs on each way out of a test, the early return of a failed ASSERT included. A TZ that was
    // not set before is removed and not set to an empty text, which would mean UTC and not the
    // computer's own zone.
    ~ComputerInUtc() {
        if (saved) setenv("TZ", saved->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
};

// A zone chosen for a file of several accounts belongs to the accounts that received its trades: each
// of them reads its later files in that zone, and converting it to the zone again changes nothing. The
// account the file was imported into, which received none of them, any other account and an account
// created later keep their own zones, and a plain file imported into the first keeps its times.
TEST_F(ImportTest, a_zone_chosen_for_a_file_of_several_accounts_goes_to_the_accounts_its_trades_went_to) {
    // Declared first, so it lives until the test ends. TZ belongs to the whole process, so nothing
    // else should work with local times meanwhile.
    ComputerInUtc utc;

    const std::string target = create_account_record(db(), "Default account", std::nullopt).value();
    const std::string other = create_account_record(db(), "Swing", std::nullopt).value();
    // An account with a zone of its own that has no part in the file; it must come out unchanged.
    ASSERT_TRUE(db().execute("UPDATE accounts SET file_timezone='Europe/Berlin' WHERE account_id=?1", {other}));
    const std::vector<std::string> named{"Apex 150K #3", "Apex 150K #4", "Sim101", "Topstep 50K"};
    std::string file = "Instrument,Action,Quantity,Price,Time,ID,E/X,Commission,Account\n";
    // Each of the four accounts gets one buy and one sell with ids of its own, so the commit
    // writes four trades and none for the account the file is imported into.
    for (std::size_t i = 0; i < named.size(); ++i) {
        const std::string id = std::to_string(i);
        file += "MES 12-26,Buy,1,6000,12/4/2026 10:59:51 AM,b" + id + ",Entry,0.62," + named[i] + "\n";
        file += "MES 12-26,Sell,1,6001,12/4/2026 11:05:00 AM,s" + id + ",Exit,0.62," + named[i] + "\n";
    }
    PreviewOptions into;
    into.account_id = target;
    Json asked = preview(file, std::nullopt, into);
    ASSERT_TRUE(asked["timezoneQuestion"].is_object()) << dump_json(asked["timezoneQuestion"]);
    CommitOptions new_york;
    new_york.account_id = target;
    new_york.timezone = "America/New_York";
    new_york.skip_commissions = true;
    ASSERT_EQ(commit(asked, new_york)["count"], 4);

    auto zone_of = [&](const std::string& account) {
        return text("SELECT COALESCE(file_timezone,'') FROM accounts WHERE account_id='" + account + "'");
    };
    auto entry_of = [&](const std::string& account) {
        return text("SELECT entry_time FROM trades WHERE account_id='" + account + "'");
    };
    for (const std::string& account : named) {
        EXPECT_EQ(zone_of(account), "America/New_York") << account;
        // New York is five hours behind UTC in December, so 10:59:51 is stored as 15:59:51.
        EXPECT_EQ(entry_of(account), "2026-12-04 15:59:51") << account;
        // The set-up of an account whose trades were converted has nothing left to convert.
        auto again = reinterpret_account_times(db(), account, "America/New_York");
        ASSERT_TRUE(again) << again.error().display();
        // The account already carries the zone, so a second conversion finds nothing to do.
        // Converting again would move the times another five hours.
        EXPECT_EQ((*again)["count"], 0) << account;
        EXPECT_EQ(entry_of(account), "2026-12-04 15:59:51") << account;
    }
    // The import account received none of the trades and keeps the computer's zone. Had it taken
    // New York, the plain file at the end would be shifted.
    EXPECT_EQ(zone_of(target), "local");
    EXPECT_EQ(zone_of(other), "Europe/Berlin");
    const std::string later = create_account_record(db(), "Later", std::nullopt).value();
    EXPECT_EQ(zone_of(later), "local");

    Json plain = preview("Date,Symbol,Side,Qty,Entry,Exit,Net P&L\n2026-12-04 10:00:30,ES,Long,1,6000,6001,50\n",
                         std::nullopt, into);
    EXPECT_TRUE(plain["timezoneQuestion"].is_null());
    // The time is the one written in the file, to the second.
    EXPECT_EQ(plain["trades"][0]["date"], "2026-12-04 10:00:30") << dump_json(plain["trades"][0]);
}

// A zone chosen for a file goes only to the accounts that received trades from it: an account whose rows
// were all skipped as duplicates keeps its zone. Such an account, which only its trades carry, keeps the
// zone its set-up converts it from, so the set-up does not offer the conversion again.
TEST_F(ImportTest, a_chosen_zone_goes_to_the_accounts_that_received_trades_and_to_those_converted) {
    ComputerInUtc utc;
    const std::string main_account = create_account_record(db(), "Main", std::nullopt).value();
    const std::string first_rows =
        "Date,Symbol,Side,Qty,Entry,Exit,Net P&L,Account\n"
        "2026-01-05 10:00:00,ES,Long,1,6000,6001,50,Alpha\n"
        "2026-01-05 11:00:00,NQ,Long,1,21000,21002,40,Beta\n";
    PreviewOptions into;
    into.account_id = main_account;
    CommitOptions plain;
    plain.account_id = main_account;
    // This first import chooses no zone, so the times are stored as written and neither account
    // has New York or London.
    ASSERT_EQ(commit(preview(first_rows, std::nullopt, into), plain)["count"], 2);

    CommitOptions london = plain;
    london.timezone = "Europe/London";
    london.skip_duplicates = true;
    // The two old rows are duplicates and left out, and the added row of Beta is the only trade
    // written. Alpha is thus named in the file but receives nothing.
    Json again = commit(preview(first_rows + "2026-01-06 10:00:00,NQ,Long,1,21000,21003,60,Beta\n", std::nullopt, into), london);
    EXPECT_EQ(again["count"], 1);
    EXPECT_EQ(again["skippedDuplicates"], 2);
    auto zone_of = [&](const std::string& account) {
        return text("SELECT COALESCE(file_timezone,'') FROM accounts WHERE account_id='" + account + "'");
    };
    EXPECT_EQ(zone_of("Beta"), "Europe/London");
    EXPECT_NE(zone_of("Alpha"), "Europe/London") << "every row of Alpha was skipped";


    // Alpha lives only on its trades; its set-up converts them from New York time.
    ASSERT_EQ(count("SELECT COUNT(*) FROM accounts WHERE account_id='Alpha'"), 0);
    auto converted = reinterpret_account_times(db(), "Alpha", "America/New_York");
    ASSERT_TRUE(converted) << converted.error().display();
    EXPECT_EQ((*converted)["count"], 1);
    // 10:00 in New York in January is 15:00 in UTC.
    EXPECT_EQ(text("SELECT entry_time FROM trades WHERE account_id='Alpha'"), "2026-01-05 15:00:00");
    // Asked through the function and not from the accounts table, since this account had no row
    // there. Were the zone forgotten, the set-up would offer to convert the same times again.
    EXPECT_EQ(account_file_zone(db(), "Alpha").value(), "America/New_York");
}

TEST_F(ImportTest, repeated_fill_ids_are_left_out_per_account) {
    // The key is the same as the id, and time, symbol and price are equal for all, so the fills
    // differ only in id, account and side.
    auto fill = [](std::string id, std::string account, bool buy) {
        Fill f;
        f.id = id;
        f.key = id;
        f.time = "2024-01-02 09:30:00";
        f.symbol = "ES";
        f.account = std::move(account);
        f.buy = buy;
        f.qty = 1;
        f.price = 4700;
        return f;
    };
    // An empty account stands for the import account, acc. The second fill with id 1 repeats the
    // first, the third has the same id in another account and is kept, and the last two have no id
    // and so cannot repeat each other.
    std::vector<Fill> fills{fill("1", "", true), fill("1", "", true), fill("1", "other", true), fill("", "", false),
                            fill("", "", false)};
    auto build = build_trades_from_fills(db(), fills, "acc");
    ASSERT_TRUE(build) << build.error().display();
    EXPECT_EQ(build->skipped, 1u);
    ASSERT_EQ(build->fills.size(), 4u);
    EXPECT_EQ(build->fills[0].account, "acc");
    EXPECT_EQ(build->fills[1].account, "other");
    // Fills are grouped by account and symbol: ES of acc and ES of other.
    EXPECT_EQ(build->groups.size(), 2u);

    ASSERT_TRUE(db().execute("INSERT INTO import_fill_ids VALUES ('acc','1','b')"));
    auto again = build_trades_from_fills(db(), fills, "acc");
    ASSERT_TRUE(again);
    // With id 1 stored for acc, both of its fills are left out. The fill of the other account
    // still counts, because a stored id holds for its own account.
    EXPECT_EQ(again->skipped, 2u);

    // A carried position that cannot be read stops the build. Going on without it would match the
    // new fills against nothing and make trades that never were.
    ASSERT_TRUE(db().execute("INSERT INTO pending_fills VALUES ('acc','ES','not json',NULL,NULL)"));
    auto broken = build_trades_from_fills(db(), fills, "acc");
    ASSERT_FALSE(broken);
    // A search backwards from position 0 can find the text only at the very beginning, so this
    // tests how the sentence starts.
    EXPECT_EQ(broken.error().display().rfind("Invalid data: ", 0), 0u) << broken.error().display();
}

// The cell may hold a list of fills or any note, so text that is not JSON is kept as it is and
// causes no warning.
TEST_F(ImportTest, the_fills_cell_of_a_trade_row_is_read_as_json_else_kept_as_text) {
    Json p = preview(
        "Date,Symbol,Side,Qty,Entry,Exit,Fills\n"
        "2024-01-02 09:30,ES,Long,1,4700,4710,\n"
        "2024-01-02 10:30,ES,Long,1,4700,4710,abc\n"
        "2024-01-02 11:30,ES,Long,1,4700,4710,[1]\n");
    const Json expected[] = {"", "abc", Json::array({1})};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(p["trades"][i]["fills"], expected[i]) << "row " << i + 2;
    // A file without the column gives the same empty text as an empty cell, so a reader of the
    // reply needs no separate case.
    EXPECT_EQ(preview(TRADES_CSV)["trades"][0]["fills"], "") << "no Fills column";
}

TEST_F(ImportTest, a_carried_fill_without_a_key_does_not_hide_new_fills_without_one) {
    // The stored fill has neither an id nor a key, as its JSON shows. If an empty key counted as a
    // key, the new fill without one would look like a repeat of it and be left out.
    ASSERT_TRUE(db().execute(
        "INSERT INTO pending_fills VALUES ('acc','ES',"
        "'[{\"time\":\"2024-01-02 09:30:00\",\"symbol\":\"ES\",\"account\":\"acc\",\"buy\":true,\"qty\":1,\"price\":4700}]',"
        "'b',NULL)"));
    // The side is left at its default. It has to be a sell, since the fill is expected to close
    // the carried buy of 1 contract.
    Fill close;
    close.time = "2024-01-03 09:30:00";
    close.symbol = "ES";
    close.qty = 1;
    close.price = 4710;
    std::vector<Fill> fills{close};
    auto build = build_trades_from_fills(db(), fills, "acc");
    ASSERT_TRUE(build) << build.error().display();
    EXPECT_EQ(build->skipped, 0u);
    // Only the new fill is listed. The carried one takes part in the trade without being reported
    // as part of this file.
    EXPECT_EQ(build->fills.size(), 1u);
    ASSERT_EQ(build->trades.size(), 1u);
    EXPECT_EQ(build->trades[0].exit, 4710.0);
    EXPECT_TRUE(build->open_positions.empty());
}

// The reply written as text, one trade at a time, is the compact text of the reply document: for a
// file of trades (one already stored, so marked) and for a file of fills that closes a position.
TEST_F(ImportTest, the_preview_text_is_the_text_of_the_preview_reply) {
    // Cutting the text before its last row stores the ES trade alone, so the file previewed below
    // holds one marked duplicate and one new trade. The open positions of the first fills file are
    // what the second one closes.
    commit(preview(TRADES_CSV.substr(0, TRADES_CSV.rfind("2024-01-02 10:30"))));
    commit(preview(FILLS_A));
    for (std::string_view csv : {TRADES_CSV, FILLS_B}) {
        Json reply = preview(csv);
        auto text = import_preview_text(db(), csv, std::nullopt, {});
        ASSERT_TRUE(text) << text.error().display();
        // Guards against comparing two replies without trades, which would say nothing about how a
        // trade is written.
        ASSERT_GT(reply["rowCount"].get<int>(), 0) << csv;
        // Each preview is stored under its own id; the rest must match to the byte.
        std::string expected = dump_json(reply);
        const std::string id = reply["previewId"].get<std::string>();
        const std::string other = parse_json(*text).value()["previewId"].get<std::string>();
        std::string actual = *text;
        // Puts the id of the first preview in place of the second one's, the single part that has
        // to differ.
        actual.replace(actual.find(other), other.size(), id);
        EXPECT_EQ(actual, expected) << csv;
    }
}

TEST_F(ImportTest, a_file_that_is_not_utf8_is_read_as_windows_1252_and_its_fill_ids_stay_apart) {
    // Two buys whose ids differ only in a Windows-1252 byte (é, è), closed by one sell.
    Json p = preview(
        "Time,Symbol,Side,Qty,Price,Fill ID,Account\n"
        "2024-01-02 09:30:00,ES,Buy,1,4700,A\xE9" "1,Soci\xE9t\xE9\n"
        "2024-01-02 09:31:00,ES,Buy,1,4702,A\xE8" "1,Soci\xE9t\xE9\n"
        "2024-01-02 09:40:00,ES,Sell,2,4710,Z1,Soci\xE9t\xE9\n");
    ASSERT_EQ(p["rowCount"], 1);
    // Both buys are in the trade, at an average of (4700 + 4702) / 2 = 4701. Had the two bytes
    // been turned into one replacement character, the ids would be equal and the second buy would
    // be left out as a repeat.
    EXPECT_EQ(p["trades"][0]["qty"], 2.0);
    EXPECT_EQ(p["trades"][0]["entry"], 4701.0);
    Json receipt = commit(p);
    EXPECT_EQ(receipt["count"], 1);
    // The ids are stored in UTF-8: the byte E9 became C3 A9 and E8 became C3 A8. The literals are
    // split so that the digit 1 is not read as part of the hex escape.
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_fill_ids WHERE fill_id IN ('A\xC3\xA9" "1','A\xC3\xA8" "1')"), 2);
    EXPECT_EQ(text("SELECT account_id FROM trades"), "Soci\xC3\xA9t\xC3\xA9");
}

TEST_F(ImportTest, broker_layouts_refuse_symbols_and_fill_ids_that_mapped_rows_refuse) {
    // Rows 2 to 4 hold a control character in the symbol, one in the order id and a replaced
    // character in the order id. Rows 5 and 6 are good and make the trade.
    Json orders = preview(
        "Order ID,B/S,Contract,Status,Avg Fill Price,Filled Qty,Fill Time,Timestamp,Type,Limit Price,Stop Price\n"
        "101,Buy,MN\x01QZ4,Filled,20000.25,1,01/06/2025 09:30:05,01/06/2025 09:30:00,Market,,\n"
        "1\x02" "02,Buy,MNQZ4,Filled,20000.25,1,01/06/2025 09:30:06,01/06/2025 09:30:00,Market,,\n"
        "1\xEF\xBF\xBD" "3,Buy,MNQZ4,Filled,20000.25,1,01/06/2025 09:30:07,01/06/2025 09:30:00,Market,,\n"
        "104,Buy,MNQZ4,Filled,20000.25,1,01/06/2025 09:30:08,01/06/2025 09:30:00,Market,,\n"
        "105,Sell,MNQZ4,Filled,20010,1,01/06/2025 09:45:00,01/06/2025 09:30:06,Limit,20010,\n");
    EXPECT_EQ(orders["detected"]["id"], "tradovate-orders");
    EXPECT_EQ(orders["skipped"], 3);
    EXPECT_EQ(dump_json(orders["warnings"]),
              R"(["Row 2: the symbol or fill id holds control characters; skipped",)"
              R"("Row 3: the symbol or fill id holds control characters; skipped",)"
              R"("Row 4: the fill id holds characters that could not be read; skipped"])");
    ASSERT_EQ(orders["rowCount"], 1);
    // One contract: the refused buys have sizes and prices like the good one, so a row let through
    // would show up in the size.
    EXPECT_EQ(orders["trades"][0]["qty"], 1.0);

    Json trades = preview(
        "Id,ContractName,EnteredAt,ExitedAt,EntryPrice,ExitPrice,Fees,PnL,Size,Type,TradeDay\n"
        "1,ME\x1bSH5,01/15/2025 14:30:05 -05:00,01/15/2025 14:35:00 -05:00,6000.25,6002.5,-1.24,22.5,2,long,2025-01-15\n"
        "2,MESH5,01/15/2025 15:30:05 -05:00,01/15/2025 15:35:00 -05:00,6000.25,6002.5,-1.24,22.5,2,long,2025-01-15\n");
    EXPECT_EQ(trades["detected"]["id"], "topstepx");
    EXPECT_EQ(dump_json(trades["warnings"]), R"(["Trade 1: the symbol holds control characters; skipped"])");
    ASSERT_EQ(trades["rowCount"], 1);
    EXPECT_EQ(trades["trades"][0]["symbol"], "MES");
    // The row that was refused does not keep the rest of the file from being committed.
    EXPECT_EQ(commit(trades)["count"], 1);
}

// The replacement character shows that the original one was lost before the file got here. Two
// different ids could then look the same, so the row is refused and not stored under an id that
// may not be its own.
TEST_F(ImportTest, a_fill_id_holding_a_replaced_character_is_refused_with_its_row) {
    Json p = preview(
        "Time,Symbol,Side,Qty,Price,Fill ID\n"
        "2024-01-02 09:30:00,ES,Buy,1,4700,A\xEF\xBF\xBD" "1\n"
        "2024-01-02 09:31:00,ES,Buy,1,4700,B1\n"
        "2024-01-02 09:40:00,ES,Sell,1,4710,Z1\n");
    EXPECT_EQ(p["skipped"], 1);
    EXPECT_EQ(p["warnings"][0], "Row 2: the fill id holds characters that could not be read; skipped");
    // The fill B1 and the sell Z1 still make their trade.
    ASSERT_EQ(p["rowCount"], 1);
    EXPECT_EQ(commit(p)["count"], 1);
}

TEST_F(ImportTest, symbols_and_fill_ids_holding_control_characters_are_refused_with_their_row) {
    Json fills = preview(
        "Time,Symbol,Side,Qty,Price,Fill ID\n"
        "2024-01-02 09:30:00,E\x01S,Buy,1,4700,1\n"
        "2024-01-02 09:31:00,ES,Buy,1,4700,2\x02x\n"
        "2024-01-02 09:32:00,ES,Buy,1,4700,3\n"
        "2024-01-02 09:40:00,ES,Sell,1,4710,4\n");
    EXPECT_EQ(fills["skipped"], 2);
    EXPECT_EQ(fills["warnings"][0], "Row 2: the symbol or fill id holds control characters; skipped");
    EXPECT_EQ(fills["warnings"][1], "Row 3: the symbol or fill id holds control characters; skipped");
    EXPECT_EQ(fills["rowCount"], 1);

    Json trades = preview(
        "Date,Symbol,Side,Qty,Entry,Exit,Net P&L\n"
        "2024-01-02 09:30,E\x1bS,Long,1,4700,4710,500\n"
        "2024-01-02 10:30,NQ,Short,2,17000,16990,400\n");
    // A file of whole trades has no fill id, so the sentence speaks of the symbol alone. The row
    // number still counts the header.
    EXPECT_EQ(trades["warnings"][0], "Row 2: the symbol holds control characters; skipped");
    EXPECT_EQ(trades["rowCount"], 1);
}

TEST_F(ImportTest, a_cell_holding_a_nul_is_left_out_of_its_trade_with_a_warning) {
    using namespace std::string_literals;
    // The suffix s makes a string that keeps the NULs; a plain literal would end at the first one.
    // In the last cell the NUL is written as a JSON escape, so it appears only once the list has
    // been parsed.
    Json p = preview("Date,Symbol,Side,Qty,Entry,Exit,Net P&L,Notes,Setup,Confluences\n"
                     "2024-01-02 09:30,ES,Long,1,4700,4710,500,calm\0,Break\0out,\"[\"\"a\\u0000\"\",\"\"b\"\"]\"\n"s);
    EXPECT_EQ(dump_json(p["warnings"]), R"(["Row 2: the setup held a NUL character; left out",)"
                                        R"("Row 2: the notes held a NUL character; left out",)"
                                        R"("Row 2: the confluences held a NUL character; left out"])");
    EXPECT_EQ(commit(p)["count"], 1);
    // Notes and setup become empty as a whole, while the list loses only the element that held the
    // NUL. Both are empty texts and not NULL, since joining a NULL in SQL would make the whole
    // result NULL.
    EXPECT_EQ(text("SELECT notes || '|' || setup || '|' || confluences FROM trades"), R"(||["b"])");
}

// An import that rewrites a carried position keeps the row's earlier state inside the new one, one
// level deeper: the stored text must still read within the depth limit, else the chain is dropped.
TEST_F(ImportTest, the_earlier_state_of_a_carried_position_stays_within_the_depth_limit) {
    // Makes lists inside one another to exactly the given depth, as a stand-alone JSON text.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // Storing the earlier state inside the new one adds a level, so a text one below the limit
    // just fits and a text at the limit is one too deep.
    const struct {
        std::size_t depth;
        bool kept;
    } cases[] = {{3, true}, {MAX_JSON_DEPTH - 1, true}, {MAX_JSON_DEPTH, false}, {5000, false}};
    for (const auto& c : cases) {
        // The cases share one database. Without the deletes the fill ids of the last case would
        // make both files look imported already, and no position would be carried.
        ASSERT_TRUE(db().execute("DELETE FROM pending_fills"));
        ASSERT_TRUE(db().execute("DELETE FROM import_fill_ids"));
        ASSERT_TRUE(db().execute("DELETE FROM trades"));
        commit(preview(FILLS_A));
        // Puts a made-up earlier state in the row that the next import has to wrap.
        ASSERT_TRUE(db().execute("UPDATE pending_fills SET previous=?1 WHERE symbol='ES'", {nested(c.depth)}));
        commit(preview(FILLS_B));
        const std::string stored = text("SELECT previous FROM pending_fills WHERE symbol='ES'");
        auto read = read_json(stored, RepeatedMembers::KeepLast);
        ASSERT_TRUE(read) << "depth " << c.depth << ": " << read.error().display();
        const Json& earlier = read->value["previous"];
        // When the chain is dropped the rest of the new row still reads, with null where the
        // earlier state would be.
        EXPECT_EQ(dump_json(earlier), c.kept ? nested(c.depth) : "null") << "depth " << c.depth;
    }
}

// A size bought and sold in fills is the size written, never a neighbouring figure: the trade it makes is
// the trade a file of whole trades holds, and an overlapping statement in that layout is not stored twice.
TEST_F(ImportTest, a_trade_from_fills_keeps_the_size_written_and_is_found_again_in_a_file_of_whole_trades) {
    // Sizes are compared exactly and not within a tolerance, because the sizes themselves are the
    // point of the test.
    struct Case {
        std::vector<const char*> buys;
        const char* sell;
        double qty;  // the trade's size
        const char* is_dupe;  // "_isDupe" for the same trade, "_possibleDupe" for one a size step apart
    };
    const Case cases[] = {
        {{"987654321"}, "987654321", 987654321, "_isDupe"},
        {{"1000000001"}, "1000000001", 1000000001, "_isDupe"},
        {{"60404190.70297930"}, "60404190.70297930", 60404190.7029793, "_isDupe"},
        {{"0.1", "0.2"}, "0.3", 0.3, "_isDupe"},
        // Past ten decimals the size is rounded, within the closeness of a possible duplicate.
        {{"1.23456789012"}, "1.23456789012", 1.2345678901, "_possibleDupe"},
    };
    // Raised before it is used, so the first case falls on 2 February. Ids start at ten times the
    // day, and a case uses at most three, so no case repeats an id of another.
    int day = 1;
    for (const auto& c : cases) {
        ++day;
        const std::string time = fmt::format("2024-02-{:02} 09:30:00", day);
        std::string fills = "Time,Symbol,Side,Qty,Price,Fill ID\n";
        int id = day * 10;
        for (const char* buy : c.buys) fills += fmt::format("{},PEPEUSDT,Buy,{},1,{}\n", time, buy, ++id);
        fills += fmt::format("2024-02-{:02} 10:00:00,PEPEUSDT,Sell,{},2,{}\n", day, c.sell, ++id);
        Json built = preview(fills);
        ASSERT_EQ(built["trades"].size(), 1u) << c.sell;
        // Adding 0.1 and 0.2 as binary numbers gives 0.30000000000000004, which is not equal to
        // 0.3, so the fills have to be summed as decimals.
        EXPECT_EQ(built["trades"][0]["qty"], c.qty) << c.sell;
        commit(built);

        // The same trade as one row: bought at 1, sold at 2, at the same time and with the size
        // written out as in the sell.
        Json whole = preview(fmt::format("Date,Symbol,Side,Qty,Entry,Exit\n{},PEPEUSDT,Long,{},1,2\n", time, c.sell));
        ASSERT_EQ(whole["trades"].size(), 1u) << c.sell;
        // The size 1.23456789012 was stored as 1.2345678901, so it no longer equals the size in
        // this file. That is near enough for a possible duplicate, but not for a certain one.
        EXPECT_EQ(whole["trades"][0][c.is_dupe], true) << c.sell;
    }
}

// An amount reads one figure whichever road stored it: imported from a file, typed by hand, worked out
// from the prices on entry, on an edit and at import, priced again by the account's rates, or added up
// from a broker's partial closes. Each rounds once, halves away from zero, from the exact figure.
// Every road that stores an amount (the manual entry typed or worked out from prices, an edit and the P&L
// check typed or worked out, the import's pricing, a recalculation at the account's rate, the partial
// closes each reader merges) stores one value for one figure: rounded to cents once, halves away from
// zero, from the figure as written.
TEST_F(ImportTest, every_road_stores_an_amount_as_the_same_amount_imported_reads) {
    // One amount is reached in several ways, for example 2.675: typed as it is, worked out as
    // (12.8 - 10) x 1 - 0.125, or added up from 1.1 and 1.575. Each has to end at 2.68.
    struct Case {
        const char* amount;  // as written in a file
        double cents;        // as every screen shows it
        double entry, exit, qty, fees;  // a long trade whose prices and fees come to the amount
        const char* halves[2];           // two partial closes that add up to it
    };
    // The figures sit next to a half cent. The nearest binary number to 1.005 is a little below
    // it, so rounding that number gives 1.00 where 1.01 is due. The figure 1.0049999999 really is
    // below and must stay 1.00, which rules out adding a small amount before rounding.
    const Case cases[] = {
        {"1.005", 1.01, 100, 101.005, 1, 0, {"0.5", "0.505"}},
        {"-1.005", -1.01, 2.005, 1, 1, 0, {"-0.5", "-0.505"}},
        {"0.015", 0.02, 1, 1.015, 1, 0, {"0.005", "0.01"}},
        {"9311.005", 9311.01, 1000, 1093.11005, 100, 0, {"9000.002", "311.003"}},
        {"2.675", 2.68, 10, 12.8, 1, 0.125, {"1.1", "1.575"}},
        {"-0.125", -0.13, 10, 10, 1, 0.125, {"-0.1", "-0.025"}},
        {"12345.555", 12345.56, 5000, 5123.4568, 100, 0.125, {"12345", "0.555"}},
        {"1.0049999999", 1.0, 1, 2.0049999999, 1, 0, {"0.5", "0.5049999999"}},
        {"2.00499999999", 2.0, 1, 3.00499999999, 1, 0, {"1", "1.00499999999"}},
        {"-2.00499999999", -2.0, 3.00499999999, 1, 1, 0, {"-1", "-1.00499999999"}},
        {"0.0049999999999", 0.0, 1, 1.0049999999999, 1, 0, {"0.0049999999999", "0"}},
        {"0.30000000000000004", 0.3, 1, 1.3, 1, 0, {"0.1", "0.2"}},
        {"9007199254740.993", 9007199254740.99, 1, 9007199254741.992, 1, 0, {"9007199254740", "0.993"}},
        {"4503599627370.495", 4503599627370.5, 1, 4503599627371.495, 1, 0, {"4503599627370", "0.495"}},
    };
    for (const auto& c : cases) {
        const double amount = std::stod(c.amount);
        SCOPED_TRACE(c.amount);

        // A file's own amount is kept as written, and shown in cents (the screens take an amount to
        // nano-units first, so only figures of up to nine decimals are shown as the rule stores them).
        Json imported = preview(fmt::format("Date,Symbol,Side,Qty,Entry,Exit,Net P&L\n2024-01-02 09:30,XYZ,Long,1,1,2,{}\n",
                                            c.amount));
        EXPECT_EQ(imported["trades"][0]["netPnl"], amount);
        const std::string_view written = c.amount;
        // The difference counts the point together with the decimals, so 10 means nine decimals.
        if (written.size() - written.find('.') <= 10) EXPECT_EQ(round_money(amount), c.cents);

        ManualTrade typed;
        typed.date = "2024-01-03";
        typed.symbol = "XYZ";
        typed.side = "Long";
        typed.net_pnl = amount;
        auto typed_reply = insert_manual_trade(db(), typed);
        ASSERT_TRUE(typed_reply) << typed_reply.error().display();
        EXPECT_EQ((*typed_reply)["netPnl"], c.cents);

        ManualTrade priced = typed;
        // With no net given, the amount has to be worked out from the prices, the size and the
        // fees set below.
        priced.net_pnl.reset();
        priced.entry = c.entry;
        priced.exit = c.exit;
        priced.qty = c.qty;
        priced.fees = c.fees;
        auto priced_reply = insert_manual_trade(db(), priced);
        ASSERT_TRUE(priced_reply) << priced_reply.error().display();
        EXPECT_EQ((*priced_reply)["netPnl"], c.cents);

        // A typed net cleared on an edit is worked out from the prices less the fees.
        ManualTrade edited = priced;
        // Holds prices and a typed net of 1, which wins for the moment. Clearing that net on the
        // edit is what makes the trade fall back on its prices.
        edited.net_pnl = 1.0;
        auto edited_reply = insert_manual_trade(db(), edited);
        ASSERT_TRUE(edited_reply);
        const std::int64_t row = (*edited_reply)["rowIndex"].get<std::int64_t>();
        ASSERT_TRUE(edit_trade(db(), row, Json{{"netPnl", nullptr}}));
        // The column is read as text and turned into a number again, because the helper for
        // numbers reads whole ones only.
        EXPECT_EQ(std::stod(text(fmt::format("SELECT CAST(net_pnl AS TEXT) FROM trades WHERE row_index={}", row))), c.cents);

        Trade fresh;
        fresh.symbol = "XYZ";
        fresh.side = "Long";
        fresh.entry = c.entry;
        fresh.exit = c.exit;
        fresh.qty = c.qty;
        fresh.fees = c.fees;
        fresh.multiplier = 1;
        trade_pnl_source(fresh, AccountCosts{}, false);
        EXPECT_EQ(fresh.net_pnl, c.cents);

        // A commission rate of 0 applied again to a stored gross of the amount.
        TradeCommission stored{"XYZ", "", "broker-gross:rate", 1.0, std::nullopt, std::nullopt, amount, 1.0, amount - 1.0};
        AccountCosts no_cost;
        no_cost.per_contract = 0.0;
        recalculate_trade_commission(stored, no_cost, commission_rate_for_symbol);
        EXPECT_EQ(stored.net_pnl, c.cents);

        // A net typed into the trade editor and into the P&L check.
        for (const bool review : {false, true}) {
            // A new trade for each of the two roads, so the second does not find the net that the
            // first has just stored.
            const std::int64_t typed_row = (*insert_manual_trade(db(), edited))["rowIndex"].get<std::int64_t>();
            const Json data{{"netPnl", amount}};
            ASSERT_TRUE(review ? review_trade(db(), typed_row, data) : edit_trade(db(), typed_row, data));
            EXPECT_EQ(std::stod(text(fmt::format("SELECT CAST(net_pnl AS TEXT) FROM trades WHERE row_index={}", typed_row))),
                      c.cents)
                << (review ? "the P&L check" : "the trade editor");
        }

        // Two rows with the same id and opening time are partial closes of one position, and their
        // profits are added up. Rounding each half first could be off: 0.5 and 0.505 would give
        // 1.01 only by the way 0.505 happens to round.
        Json merged = preview(fmt::format(
            "ID,Symbol,Open time,Volume,Side,Close time,Open price,Close Price,Swap,Commission,Profit\n"
            "7,EURUSD,03/14/2025 09:30:05,0.5,buy,03/14/2025 10:00,1.1000,1.2000,0,0,{}\n"
            "7,EURUSD,03/14/2025 09:30:05,0.5,buy,03/14/2025 11:00,1.1000,1.2000,0,0,{}\n",
            c.halves[0], c.halves[1]));
        ASSERT_EQ(merged["trades"].size(), 1u);
        EXPECT_EQ(merged["trades"][0]["netPnl"], c.cents);
        EXPECT_EQ(merged["trades"][0]["grossPnl"], c.cents);

        // The same position in another layout, with both the gross and the net stated. The figure
        // is used twice in each row, so the two sums must agree.
        Json closes = preview(fmt::format(
            "ID,Symbol,Opening Direction,Closing Direction,Opening time,Closing time,Entry Price,Closing Price,"
            "Closing Quantity,Swap,Commission,Gross USD,Net USD\n"
            "9,EURUSD,Buy,Sell,02/01/2025 09:30:15,02/01/2025 10:00:00,1.1,1.2,1,0,0,{0},{0}\n"
            "9,EURUSD,Buy,Sell,02/01/2025 09:30:15,02/01/2025 11:00:00,1.1,1.2,1,0,0,{1},{1}\n",
            c.halves[0], c.halves[1]));
        ASSERT_EQ(closes["trades"].size(), 1u);
        EXPECT_EQ(closes["trades"][0]["netPnl"], c.cents);
        EXPECT_EQ(closes["trades"][0]["grossPnl"], c.cents);

        // The second pair is bought at 09:32, before the first is sold at 09:35, so the two
        // overlap and come out as one trade. Its gross is the sum of both.
        Json pairs = preview(fmt::format(
            "symbol,qty,buyFillId,sellFillId,buyPrice,sellPrice,pnl,boughtTimestamp,soldTimestamp\n"
            "MESZ4,1,100,200,6000,6002,{},01/02/2025 09:30:00,01/02/2025 09:35:00\n"
            "MESZ4,1,101,201,6001,6005,{},01/02/2025 09:32:00,01/02/2025 09:40:00\n",
            c.halves[0], c.halves[1]));
        ASSERT_EQ(pairs["trades"].size(), 1u);
        EXPECT_EQ(pairs["trades"][0]["grossPnl"], c.cents);
    }
}

// Sizes of partial closes, as a reader stores them, whatever binary sums of the same sizes would give.
TEST_F(ImportTest, partial_closes_store_the_size_written) {
    struct Case {
        const char* sizes[2];
        double qty;
    };
    // Sizes keep ten decimals, so 0.00000000001 added to 1 leaves 1, while 0.0000000001 added to
    // 1.0049999999 gives 1.005. In the last case the thousandths must survive a sum of thirteen
    // digits before the point: 0.496 + 0.497 = 0.993.
    const Case cases[] = {
        {{"0.1", "0.2"}, 0.3},
        {{"0.1", "0.7"}, 0.8},
        {{"1.0049999999", "0.0000000001"}, 1.005},
        {{"0.00000000001", "1"}, 1},
        {{"4503599627370.496", "4503599627370.497"}, 9007199254740.993},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} and {}", c.sizes[0], c.sizes[1]));
        Json merged = preview(fmt::format(
            "ID,Symbol,Open time,Volume,Side,Close time,Open price,Close Price,Swap,Commission,Profit\n"
            "7,EURUSD,03/14/2025 09:30:05,{},buy,03/14/2025 10:00,1.1000,1.20000,0,0,1\n"
            "7,EURUSD,03/14/2025 09:30:05,{},buy,03/14/2025 11:00,1.1000,1.20000,0,0,1\n",
            c.sizes[0], c.sizes[1]));
        // The same sizes go through a second layout with its own column for them, so the reader of
        // each layout has to add sizes in the same way.
        Json closes = preview(fmt::format(
            "ID,Symbol,Opening Direction,Closing Direction,Opening time,Closing time,Entry Price,Closing Price,"
            "Closing Quantity,Net USD\n"
            "9,EURUSD,Buy,Sell,02/01/2025 09:30:15,02/01/2025 10:00:00,1.1,1.20000,{},1\n"
            "9,EURUSD,Buy,Sell,02/01/2025 09:30:15,02/01/2025 11:00:00,1.1,1.20000,{},1\n",
            c.sizes[0], c.sizes[1]));
        for (const Json* reply : {&merged, &closes}) {
            ASSERT_EQ((*reply)["trades"].size(), 1u);
            EXPECT_EQ((*reply)["trades"][0]["qty"], c.qty);
            // Both closes are at 1.20000, so their average must be exactly 1.2: weighting by the
            // sizes and dividing again may not leave a trace in the last digits.
            EXPECT_EQ((*reply)["trades"][0]["exit"], 1.2);
        }
    }
}
