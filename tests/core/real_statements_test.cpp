// Statements as brokers really write them, read the way a user reaches them: the file through
// import_read_file, its table through import_preview, the preview through import_commit.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "quillmark/import.h"
#include "quillmark/sources.h"
#include "quillmark/storage.h"
#include "quillmark/text.h"
#include "temp_folder.h"
#include "workbook_files.h"

using namespace quillmark;

namespace {

class RealStatements : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = open_database((temp_.path() / "quillmark.sqlite3").string());
        ASSERT_TRUE(opened) << opened.error().display();
        db_.emplace(std::move(*opened));
    }

    Database& db() { return *db_; }

    // The table text of a file as import_read_file answers it.
    std::string read_file(std::string_view name, const std::vector<std::uint8_t>& data) {
        auto reply = import_read_file(name, base64_encode(Bytes(data.begin(), data.end())), std::nullopt);
        EXPECT_TRUE(reply) << reply.error().display();
        if (!reply) return {};
        EXPECT_TRUE((*reply)["csvText"].is_string()) << dump_json(*reply);
        return (*reply)["csvText"].is_string() ? (*reply)["csvText"].get<std::string>() : std::string();
    }
    std::string read_text_file(std::string_view name, std::string_view text) {
        return read_file(name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    Json preview(std::string_view csv, PreviewOptions options = {}) {
        auto reply = import_preview(db(), csv, std::nullopt, options);
        EXPECT_TRUE(reply) << reply.error().display();
        return reply ? *reply : Json();
    }
    Json preview_mapped(std::string_view csv, const Json& mapping) {
        auto reply = import_preview(db(), csv, mapping, {});
        EXPECT_TRUE(reply) << reply.error().display();
        return reply ? *reply : Json();
    }

    Json commit(const Json& preview_reply, CommitOptions options = {}) {
        auto result = import_commit(db(), preview_reply["previewId"].get<std::string>(), options);
        EXPECT_TRUE(result) << result.error().display();
        return result ? *result : Json();
    }

    std::int64_t count(std::string_view sql) { return db().query_int(sql).value().value_or(-1); }

    quillmark::testing::TempFolder temp_;
    std::optional<Database> db_;
};

}  // namespace

TEST_F(RealStatements, fills_of_several_accounts_in_one_file_make_trades_per_account) {
    // A trade copier's executions: the same instrument traded in three accounts, one contract each.
    const std::string csv = read_text_file("executions.csv",
        "Instrument,Action,Quantity,Price,Time,ID,E/X,Position,Order ID,Name,Commission,Rate,Account,Connection\n"
        "MNQ 03-25,Buy,1,21000,1/6/2025 9:30:00 AM,e1,Entry,1 L,o1,Entry,0.62,1,APEX-1,Live\n"
        "MNQ 03-25,Buy,1,21000.25,1/6/2025 9:30:00 AM,e2,Entry,1 L,o2,Entry,0.62,1,APEX-2,Live\n"
        "MNQ 03-25,Buy,1,21000.5,1/6/2025 9:30:01 AM,e3,Entry,1 L,o3,Entry,0.62,1,APEX-3,Live\n"
        "MNQ 03-25,Sell,1,21010,1/6/2025 9:40:00 AM,e4,Exit,-,o4,Exit,0.62,1,APEX-1,Live\n"
        "MNQ 03-25,Sell,1,20990,1/6/2025 9:41:00 AM,e5,Exit,-,o5,Exit,0.62,1,APEX-2,Live\n"
        "MNQ 03-25,Sell,1,21005,1/6/2025 9:42:00 AM,e6,Exit,-,o6,Exit,0.62,1,APEX-3,Live\n");
    PreviewOptions utc;
    utc.timezone = "UTC";
    Json p = preview(csv, utc);
    EXPECT_EQ(p["detected"]["id"], "ninjatrader");
    ASSERT_EQ(p["rowCount"], 3) << dump_json(p["trades"]);
    std::map<std::string, double> pnl_by_account;
    for (const Json& t : p["trades"]) {
        EXPECT_EQ(t["qty"], 1.0) << t["account"];
        pnl_by_account[t["account"].get<std::string>()] = t["grossPnl"].get<double>();
    }
    EXPECT_EQ(pnl_by_account, (std::map<std::string, double>{{"APEX-1", 20.0}, {"APEX-2", -20.5}, {"APEX-3", 9.0}}));

    CommitOptions commit_utc;
    commit_utc.timezone = "UTC";
    Json r = commit(p, commit_utc);
    EXPECT_EQ(r["count"], 3);
    EXPECT_EQ(r["openPositions"], 0);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT account_id) FROM trades"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE quantity=1"), 3);
}

TEST_F(RealStatements, copied_fills_without_ids_stay_apart_per_account) {
    // Without execution ids the three copies of one execution are still three fills.
    const std::string csv = read_text_file("executions.csv",
        "Instrument,Action,Quantity,Price,Time,E/X,Account\n"
        "ES 03-25,Buy,1,6000,1/6/2025 9:30:00 AM,Entry,A\n"
        "ES 03-25,Buy,1,6000,1/6/2025 9:30:00 AM,Entry,B\n"
        "ES 03-25,Sell,1,6001,1/6/2025 9:35:00 AM,Exit,A\n"
        "ES 03-25,Sell,1,6001,1/6/2025 9:35:00 AM,Exit,B\n");
    PreviewOptions utc;
    utc.timezone = "UTC";
    Json p = preview(csv, utc);
    ASSERT_EQ(p["rowCount"], 2) << dump_json(p["trades"]);
    EXPECT_EQ(p["trades"][0]["account"], "A");
    EXPECT_EQ(p["trades"][1]["account"], "B");
    CommitOptions commit_utc;
    commit_utc.timezone = "UTC";
    EXPECT_EQ(commit(p, commit_utc)["count"], 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_fill_ids"), 0);
}
