// A commit reuses the build its preview kept in memory; after a restart it builds again from the
// stored preview. Both must write the same batch.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "import/preview_memory.h"
#include "quillmark/import.h"
#include "quillmark/storage.h"
#include "temp_folder.h"

using namespace quillmark;

namespace {

// Opens the same file name inside the folder each time, so a second call on one folder finds what
// the first call stored. It throws on failure because GoogleTest's ASSERT macros work only in
// functions returning void, and this one returns the database.
Database open_in(const quillmark::testing::TempFolder& folder) {
    auto db = open_database((folder.path() / "quillmark.sqlite3").string());
    if (!db) throw std::runtime_error(db.error().display());
    // The database sits inside the result object, so it has to be moved out explicitly; a plain
    // return of *db would ask for a copy.
    return std::move(*db);
}

// Runs a preview without a column mapping and returns the id that import_commit and
// take_kept_preview are later called with.
std::string preview_id(Database& db, std::string_view csv, const PreviewOptions& options = {}) {
    auto reply = import_preview_text(db, csv, std::nullopt, options);
    if (!reply) throw std::runtime_error(reply.error().display());
    auto parsed = parse_json(*reply);
    return (*parsed)["previewId"].get<std::string>();
}

// Everything a commit writes, as text, with the ids made new each time (batches, trades, accounts)
// blanked: the receipt, every trade row, the imported fill ids, the open positions and the accounts.
std::string written_batch(Database& db, const Json& receipt) {
    std::string out = dump_json(receipt) + "\n";
    // Appends one line per row, with a bar after each column.
    auto add_rows = [&](std::string_view sql) {
        auto done = db.query(sql, {}, [&](const Row& row) -> Status {
            // Each value is written as a JSON string, so a line break or quote inside a value is
            // escaped and cannot pass for the end of a row.
            for (int c = 0; c < row.column_count(); ++c) out += dump_json(Json(row.is_null(c) ? "NULL" : row.get_text(c))) + "|";
            out += "\n";
            return {};
        });
        if (!done) throw std::runtime_error(done.error().display());
    };
    // The queries name their order because SQL promises none without ORDER BY, and a different row
    // order would make equal batches compare unequal. Since whole rows are selected here, a new
    // column in trades changes the text, and with it the batch hashes in KNOWN.
    add_rows("SELECT * FROM trades ORDER BY row_index");
    add_rows("SELECT * FROM import_fill_ids ORDER BY account_id, fill_id");
    add_rows("SELECT * FROM pending_fills ORDER BY account_id, symbol");
    add_rows("SELECT account_id, column_mapping, file_timezone FROM accounts ORDER BY account_id");
    // Matches the 8-4-4-4-12 form in lower-case hex. Each match becomes the same marker, so the
    // comparison shows that an id stands in a place, not which id it is.
    static const std::regex NEW_ID("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    return std::regex_replace(out, NEW_ID, "<id>");
}

// Leaves two positions open and closes none: long 2 NQ in ACC-1 and short 1 ES in ACC-2. The
// second case repeats fill 101 and then closes both with fills 102 and 103.
constexpr const char* EARLIER =
    "Time,Symbol,Side,Qty,Price,Fill ID,Account\n"
    "2024-01-01 09:30:00,NQ,Buy,2,17000,100,ACC-1\n"
    "2024-01-01 09:35:00,ES,Sell,1,4700,101,ACC-2\n";

// One import to run twice. The options reach only the commit; the preview is made with default
// options, so a chosen time zone first appears at commit time.
struct Case {
    const char* name;
    const char* earlier;  // a file committed before, or none
    const char* csv;
    CommitOptions options;
};

// Each file ends with one position still open, so the open-position rows are compared as well: CL
// in the first case, GC in the second, ES in the third.
const Case CASES[] = {
    {"fills of several accounts with ids", nullptr,
     "Time,Symbol,Side,Qty,Price,Fill ID,Commission,Account\n"
     "2024-01-02 09:30:00,NQ,Buy,2,17000.25,1,2.5,ACC-1\n"
     "2024-01-02 09:31:00,NQ,Sell,1,17010,2,2.5,ACC-1\n"
     "2024-01-02 09:32:00,NQ,Sell,1,17012.5,3,2.5,ACC-1\n"
     "2024-01-02 09:40:00,ES,Sell,3,4700,4,2.5,ACC-2\n"
     "2024-01-02 09:41:00,ES,Buy,3,4690,5,2.5,ACC-2\n"
     "2024-01-02 09:50:00,CL,Buy,1,75.5,6,2.5,ACC-1\n",
     {}},
    {"carried positions and repeated ids", EARLIER,
     "Time,Symbol,Side,Qty,Price,Fill ID,Account\n"
     "2024-01-01 09:35:00,ES,Sell,1,4700,101,ACC-2\n"
     "2024-01-02 09:30:00,NQ,Sell,2,17020,102,ACC-1\n"
     "2024-01-02 09:31:00,ES,Buy,1,4690,103,ACC-2\n"
     "2024-01-02 09:32:00,GC,Buy,1,2000,104,ACC-2\n",
     {}},
    {"fills without ids or accounts, into a chosen zone", nullptr,
     "Time,Symbol,Side,Qty,Price\n"
     "2024-01-02 09:30:00,NQ,Buy,1,17000\n"
     "2024-01-02 09:30:00,NQ,Buy,1,17000\n"
     "2024-01-02 09:45:00,NQ,Sell,2,17005\n"
     "2024-01-02 10:00:00,ES,Sell,1,4700\n",
     {.timezone = std::string("America/New_York")}},
};

}  // namespace

TEST(PreviewMemory, a_commit_from_memory_and_one_after_a_restart_write_the_same_batch) {
    for (const Case& c : CASES) {
        // Each run gets its own folder. In a shared database the second run would meet the fills
        // and trades of the first and could not write the same batch.
        quillmark::testing::TempFolder at_once_folder, restarted_folder;
        std::string batches[2];
        for (int restart = 0; restart < 2; ++restart) {
            const auto& folder = restart ? restarted_folder : at_once_folder;
            // Held in an optional so that the restart can replace the open database in place.
            std::optional<Database> db(open_in(folder));
            // The earlier file is committed before the preview is made, so the preview already
            // meets its fill ids and open positions. Committing it afterwards would be a write
            // after the preview, which drops the kept build.
            if (c.earlier) ASSERT_TRUE(import_commit(*db, preview_id(*db, c.earlier), {})) << c.name;
            const std::string id = preview_id(*db, c.csv);
            // Stands for the restart. The argument is evaluated first, so the new connection is
            // open before emplace destroys the old one. The commit below then has only the stored
            // preview to work from.
            if (restart) db.emplace(open_in(folder));
            auto receipt = import_commit(*db, id, c.options);
            ASSERT_TRUE(receipt) << c.name << ": " << receipt.error().display();
            batches[restart] = written_batch(*db, *receipt);
        }
        EXPECT_EQ(batches[0], batches[1]) << c.name;
        // Two batches with nothing in them would also be equal, so this asks for text that a real
        // batch contains.
        EXPECT_NE(batches[0].find("openFillId"), std::string::npos) << c.name;
    }
}

TEST(PreviewMemory, the_build_is_kept_only_while_nothing_is_written_after_the_preview) {
    quillmark::testing::TempFolder folder;
    Database db = open_in(folder);
    const char* csv = CASES[0].csv;

    const std::string kept = preview_id(db, csv);
    // The outer result tells whether the call worked, the inner optional whether a build was still
    // kept. Both are checked before the build is read.
    auto taken = take_kept_preview(db, kept);
    ASSERT_TRUE(taken);
    ASSERT_TRUE(taken->has_value());
    // NQ bought 2 and sold 1 and 1 is one trade; ES sold 3 and bought back 3 is the other.
    EXPECT_EQ((*taken)->build.trades.size(), 2u);  // CL stays open
    EXPECT_FALSE(take_kept_preview(db, kept)->has_value());  // taken once

    const std::string written_after = preview_id(db, csv);
    // The settings table has nothing to do with imports, yet this insert must be enough to drop
    // the kept build.
    ASSERT_TRUE(db.execute("INSERT INTO settings VALUES ('theme','\"dark\"')"));
    EXPECT_FALSE(take_kept_preview(db, written_after)->has_value());

    std::vector<std::string> ids;
    // The loop runs KEPT_PREVIEWS + 1 times, one more than the limit, so the first preview has to
    // give way while the last one stays.
    for (std::size_t i = 0; i <= KEPT_PREVIEWS; ++i) ids.push_back(preview_id(db, csv));
    EXPECT_FALSE(take_kept_preview(db, ids.front())->has_value());  // the oldest went
    EXPECT_TRUE(take_kept_preview(db, ids.back())->has_value());
}

TEST(PreviewMemory, a_kept_build_does_not_outlive_its_stored_preview) {
    quillmark::testing::TempFolder folder;
    std::optional<Database> db(open_in(folder));
    const std::string id = preview_id(*db, CASES[0].csv);
    // Removes the stored preview behind the importer's back. The commit must then refuse, even
    // though a build was held in memory for this id.
    ASSERT_TRUE(db->execute("DELETE FROM import_previews"));
    auto refused = import_commit(*db, id, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "Import preview has expired. Preview the file again.");
}

// ---- the preview and the batch, byte for byte ----

namespace {

// XORs each byte in and multiplies, with unsigned arithmetic wrapping modulo 2^64. The numbers in
// KNOWN hold only for these two constants and this order of steps.
std::uint64_t text_hash(std::string_view text) {
    std::uint64_t hash = 1469598103934665603ull;
    // The unsigned type matters for bytes above 0x7F: as a signed char, 0xC3 would widen to
    // 0xFFFFFFFFFFFFFFC3 and change the hash on some platforms.
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

std::string without_new_ids(const std::string& text) {
    static const std::regex NEW_ID("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    return std::regex_replace(text, NEW_ID, "<id>");
}

// Like Case, with the expected text pinned as two hashes. The options again go to the commit only,
// so they have no part in the preview hash.
struct KnownCase {
    const char* name;
    const char* earlier;  // a file committed before, or none
    const char* csv;
    CommitOptions options;
    std::uint64_t preview;  // hash of the preview reply, new ids blanked
    std::uint64_t batch;    // hash of what the commit wrote, new ids blanked
};

// A deliberate change to the reply's wording or to a stored column needs new hashes here. In the
// reversal case ES sells 3 against 2 held, which leaves short 1, and buys of 0.3333333333 and
// 0.6666666667 bring that back to zero; fill 4 stands in the file twice and must count once for
// this to hold.
const KnownCase KNOWN[] = {
    {"several accounts, partial closes", nullptr, CASES[0].csv, {}, 16089853342705921544ull, 9650917105154211677ull},
    {"carried positions and repeated ids", EARLIER, CASES[1].csv, {}, 13999922869475120787ull, 16625376965988792670ull},
    {"no ids or accounts, chosen zone", nullptr, CASES[2].csv, CASES[2].options, 10890910558360184641ull, 1774828528543707875ull},
    {"reversals, thirds and ids in number order", nullptr,
     "Time,Symbol,Side,Qty,Price,Fill ID,Commission,Account\n"
     "2024-03-01 09:30:00,es,Buy,2,4700,1,1.1,A\n"
     "2024-03-01 09:31:00, ES ,Sell,3,4702.25,2,3.3,A\n"
     "2024-03-01 09:32:00,ES,Buy,0.3333333333,4701,3,0.7,A\n"
     "2024-03-01 09:33:00,ES,Buy,0.6666666667,4699.5,4,,A\n"
     "2024-03-01 09:33:00,ES,Buy,0.6666666667,4699.5,4,,A\n"
     "2024-03-01 09:34:00,MNQ,Sell,1.5,17000,10,,A\n"
     "2024-03-01 09:34:00,MNQ,Buy,1.5,16990.123456789,+9,0.25,A\n"
     "2024-03-01 09:35:00,MNQ,Buy,1,16990,11,0.25,B\n"
     "2024-03-01 09:36:00,MNQ,Sell,0.25,16999,12,0.25,B\n"
     "2024-03-01 09:37:00,MNQ,Sell,0.75,16998,13,0.25,B\n",
     {}, 5233439995868789597ull, 11529618135528273666ull},
    {"a statement with bracket orders", nullptr,
     "Account,Status,Buy/Sell,Qty To Fill,Symbol,Avg Fill Price,Order Number,Qty Filled,Commission,price type,"
     "limit price,Stop/Trigger Price,Create Time,Update Time (CDT)\n"
     "A1,Filled,B,0,ESH5,6000,501,2,-2.25,Market,,,01/06/2025 14:02:30,01/06/2025 14:02:33\n"
     "A1,Cancelled,S,1,ESH5,,502,0,,Stop Market,,5990,01/06/2025 14:02:34,01/06/2025 14:10:00\n"
     "A1,Filled,S,0,ESH5,6010,503,1,,Limit,6010,,01/06/2025 14:02:34,01/06/2025 14:20:00\n"
     "A1,Filled,S,0,ESH5,6004,504,1,-1.1,Market,,,01/06/2025 14:21:00,01/06/2025 14:21:02\n",
     {}, 4641739808658595093ull, 13357369764150847665ull},
    {"exits of positions opened before the file", nullptr,
     "Instrument,Action,Quantity,Price,Time,ID,E/X,Commission\n"
     "MES 03-25,Sell Short,1,6000,1/6/2025 9:29:00 AM,,EXIT,\n"
     "MES 03-25,Buy,2,\"6,001.25\",1/6/2025 9:30:05 AM,abc1,Entry,-0.62\n"
     "MES 03-25,Sell,1,6003,1/6/2025 9:31:00 AM,abc2,EXIT,0.62\n"
     "MES 03-25,Sell,1,6004,1/6/2025 9:32:00 AM,abc3,X,0.62\n",
     {}, 9077231604922592947ull, 5360266629077532116ull},
    {"fills repeating stored trades", 
     "Time,Symbol,Side,Qty,Price\n"
     "2024-01-02 09:30:00,NQ,Buy,1,17000\n"
     "2024-01-02 09:45:00,NQ,Sell,1,17005\n"
     "2024-01-02 10:00:00,ES,Sell,1,4700\n"
     "2024-01-02 10:05:00,ES,Buy,1,4690\n",
     "Time,Symbol,Side,Qty,Price\n"
     "2024-01-02 09:30:20,NQ,Buy,1,17000\n"
     "2024-01-02 11:00:00,NQ,Buy,1,17010\n"
     "2024-01-02 10:00:00,ES,Sell,1,4700\n"
     "2024-01-02 10:05:00,ES,Buy,1,4690\n"
     "2024-01-02 10:00:30,ES,Sell,1,4700.1\n"
     "2024-01-02 10:05:30,ES,Buy,1,4690\n",
     {.skip_duplicates = true}, 11668917252729315150ull, 1180927258754927256ull},
    {"a trade file over stored trades", CASES[0].csv,
     "Date,Symbol,Side,Qty,Entry,Exit,Fees\n"
     "2024-01-02 09:30:00,NQ,Long,2,17000.25,17011.25,5\n"
     "2024-01-02 09:40:30,ES,Short,3,4700,4690,\n"
     "2024-01-03 09:40:00,CL,Long,1,75.5,76,1\n",
     {}, 1320015282869098818ull, 11848575385878632057ull},
    {"odd texts in ids and symbols", nullptr,
     "Time,Symbol,Side,Qty,Price,Fill ID,Account\n"
     "2024-05-01 09:30:00,\"N\"\"Q\",Buy,1,17000,\"a\"\"1\\\\\",A\n"
     "2024-05-01 09:31:00,\"N\"\"Q\",Sell,1,17001,\xc3\xa9t\xc3\xa9,A\n"
     "2024-05-01 09:32:00,GC,Buy,1,2000.1,\xe2\x80\xa8x,A\n"
     "2024-05-01 09:33:00,GC,Sell,1,2000.2,y\t,A\n",
     {}, 11079015347291791430ull, 8642433118596237774ull},
};

}  // namespace

TEST(PreviewMemory, previews_and_batches_keep_their_exact_text) {
    for (const KnownCase& c : KNOWN) {
        quillmark::testing::TempFolder at_once_folder, restarted_folder;
        std::string previews[2], batches[2];
        for (int restart = 0; restart < 2; ++restart) {
            const auto& folder = restart ? restarted_folder : at_once_folder;
            std::optional<Database> db(open_in(folder));
            if (c.earlier) ASSERT_TRUE(import_commit(*db, preview_id(*db, c.earlier), {})) << c.name;
            // The whole reply is kept here, not just its id, because its text is compared too.
            auto reply = import_preview_text(*db, c.csv, std::nullopt, {});
            ASSERT_TRUE(reply) << c.name << ": " << reply.error().display();
            previews[restart] = without_new_ids(*reply);
            const std::string id = (*parse_json(*reply))["previewId"].get<std::string>();
            if (restart) db.emplace(open_in(folder));
            auto receipt = import_commit(*db, id, c.options);
            ASSERT_TRUE(receipt) << c.name << ": " << receipt.error().display();
            batches[restart] = written_batch(*db, *receipt);
        }
        // Both previews were made before any restart, so this compares two fresh databases with
        // each other.
        EXPECT_EQ(previews[0], previews[1]) << c.name;
        EXPECT_EQ(batches[0], batches[1]) << c.name;
        // Only the first run is hashed, since the comparisons above tie the second to it. The full
        // text is printed on a mismatch because a hash alone does not show what changed.
        EXPECT_EQ(text_hash(previews[0]), c.preview) << c.name << "\n" << previews[0];
        EXPECT_EQ(text_hash(batches[0]), c.batch) << c.name << "\n" << batches[0];
    }
}
