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

Database open_in(const quillmark::testing::TempFolder& folder) {
    auto db = open_database((folder.path() / "quillmark.sqlite3").string());
    if (!db) throw std::runtime_error(db.error().display());
    return std::move(*db);
}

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
    auto add_rows = [&](std::string_view sql) {
        auto done = db.query(sql, {}, [&](const Row& row) -> Status {
            for (int c = 0; c < row.column_count(); ++c) out += dump_json(Json(row.is_null(c) ? "NULL" : row.get_text(c))) + "|";
            out += "\n";
            return {};
        });
        if (!done) throw std::runtime_error(done.error().display());
    };
    add_rows("SELECT * FROM trades ORDER BY row_index");
    add_rows("SELECT * FROM import_fill_ids ORDER BY account_id, fill_id");
    add_rows("SELECT * FROM pending_fills ORDER BY account_id, symbol");
    add_rows("SELECT account_id, column_mapping, file_timezone FROM accounts ORDER BY account_id");
    static const std::regex NEW_ID("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    return std::regex_replace(out, NEW_ID, "<id>");
}

constexpr const char* EARLIER =
    "Time,Symbol,Side,Qty,Price,Fill ID,Account\n"
    "2024-01-01 09:30:00,NQ,Buy,2,17000,100,ACC-1\n"
    "2024-01-01 09:35:00,ES,Sell,1,4700,101,ACC-2\n";

struct Case {
    const char* name;
    const char* earlier;  // a file committed before, or none
    const char* csv;
    CommitOptions options;
};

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
        quillmark::testing::TempFolder at_once_folder, restarted_folder;
        std::string batches[2];
        for (int restart = 0; restart < 2; ++restart) {
            const auto& folder = restart ? restarted_folder : at_once_folder;
            std::optional<Database> db(open_in(folder));
            if (c.earlier) ASSERT_TRUE(import_commit(*db, preview_id(*db, c.earlier), {})) << c.name;
            const std::string id = preview_id(*db, c.csv);
            if (restart) db.emplace(open_in(folder));
            auto receipt = import_commit(*db, id, c.options);
            ASSERT_TRUE(receipt) << c.name << ": " << receipt.error().display();
            batches[restart] = written_batch(*db, *receipt);
        }
        EXPECT_EQ(batches[0], batches[1]) << c.name;
        EXPECT_NE(batches[0].find("openFillId"), std::string::npos) << c.name;
    }
}

TEST(PreviewMemory, the_build_is_kept_only_while_nothing_is_written_after_the_preview) {
    quillmark::testing::TempFolder folder;
    Database db = open_in(folder);
    const char* csv = CASES[0].csv;

    const std::string kept = preview_id(db, csv);
    auto taken = take_kept_preview(db, kept);
    ASSERT_TRUE(taken);
    ASSERT_TRUE(taken->has_value());
    EXPECT_EQ((*taken)->build.trades.size(), 2u);  // CL stays open
    EXPECT_FALSE(take_kept_preview(db, kept)->has_value());  // taken once

    const std::string written_after = preview_id(db, csv);
    ASSERT_TRUE(db.execute("INSERT INTO settings VALUES ('theme','\"dark\"')"));
    EXPECT_FALSE(take_kept_preview(db, written_after)->has_value());

    std::vector<std::string> ids;
    for (std::size_t i = 0; i <= KEPT_PREVIEWS; ++i) ids.push_back(preview_id(db, csv));
    EXPECT_FALSE(take_kept_preview(db, ids.front())->has_value());  // the oldest went
    EXPECT_TRUE(take_kept_preview(db, ids.back())->has_value());
}

TEST(PreviewMemory, a_kept_build_does_not_outlive_its_stored_preview) {
    quillmark::testing::TempFolder folder;
    std::optional<Database> db(open_in(folder));
    const std::string id = preview_id(*db, CASES[0].csv);
    ASSERT_TRUE(db->execute("DELETE FROM import_previews"));
    auto refused = import_commit(*db, id, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "Import preview has expired. Preview the file again.");
}
