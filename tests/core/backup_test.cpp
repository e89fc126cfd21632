// Export, staging, merge, replace and reset of whole-workspace backups.
#include <gtest/gtest.h>

#include <cstring>

#include "backup_fixture.h"
#include "quillmark/screenshots.h"
#include "quillmark/text.h"

namespace quillmark::testing {
namespace {

// Folds both outcomes into one string, so a single EXPECT_EQ can check a reply or an error
// sentence: success gives the compact JSON text, failure the error's display text.
std::string display(const Result<Json>& r) { return r ? r->dump() : r.error().display(); }

// True when either staged item is left, so an EXPECT_FALSE on it demands that both the database
// and the screenshot folder are gone.
bool staged_files_present(const fs::path& dir) {
    return fs::exists(dir / STAGED_DATABASE) || fs::exists(dir / STAGED_SCREENSHOTS);
}

// Exports the folder's journal into a fresh Downloads folder and answers the archive's bytes.
std::string export_of(DataFolder& data, const Json& device = Json::object()) {
    TempFolder downloads;
    auto reply = export_backup(data.ws.conn, data.dir(), downloads / "b.zip", device);
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns void and cannot be used
    // in a function that answers a string.
    EXPECT_TRUE(reply) << display(reply);
    // The bytes are read into memory here because the folder is local to this call; callers work
    // on the string and hold no path into it.
    return read_file(downloads / "b.zip");
}

// Reads a little-endian 16-bit number, so the bytes 2D 00 give 45. The casts to unsigned char keep
// a byte such as 0xFF from being sign-extended and filling the upper bits. Both at and at + 1 must
// lie inside the string.
std::uint16_t u16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
// Joins two 16-bit halves, low half first: the bytes 50 4B 03 04 give 0x04034b50. The upper half
// is widened before the shift so that it does not overflow a signed int.
std::uint32_t u32(const std::string& b, std::size_t at) { return u16(b, at) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16; }

// Walks the raw bytes of an exported archive instead of using a zip reader, so header fields that
// a reader would hide are pinned too. The same bytes are then staged to show that the archive can
// be read back.
TEST(BackupExport, archive_layout_is_fixed_and_every_entry_carries_zip64_sizes) {
    DataFolder data;
    auto row = data.add_trade("t1");
    data.add_screenshot(row, "s1", "a.png", "a-thumb.png");
    data.add_screenshot(row, "s2", "gone.png", "gone-thumb.png");
    fs::remove(data.shots() / "gone.png");  // a missing file is left out
    std::string zip = export_of(data, Json{{"quillmark.theme", "dark"}});

    std::vector<std::string> names;
    // A local file header has 30 fixed bytes, followed by the name and the extra field. The walk
    // ends at the first record with another signature, which is the central directory after the
    // last entry.
    for (std::size_t at = 0; at + 30 < zip.size() && u32(zip, at) == 0x04034b50;) {
        SCOPED_TRACE(at);
        // 45 stands for version 4.5 of the zip format, the one that brought in Zip64.
        EXPECT_EQ(u16(zip, at + 4), 45) << "version needed";
        EXPECT_EQ(u16(zip, at + 10), 0x0000) << "time";
        // In the DOS date format 0x0021 is day 1, month 1, year 0 counted from 1980. With the zero
        // time above, the stamp does not depend on when the export ran.
        EXPECT_EQ(u16(zip, at + 12), 0x0021) << "date";
        // All ones in a 32-bit size field tells a reader to take the real size from the Zip64
        // extra field. Both sizes are marked this way even for these tiny entries.
        EXPECT_EQ(u32(zip, at + 18), 0xFFFFFFFFu);
        EXPECT_EQ(u32(zip, at + 22), 0xFFFFFFFFu);
        std::uint16_t name_len = u16(zip, at + 26), extra_len = u16(zip, at + 28);
        names.push_back(zip.substr(at + 30, name_len));
        EXPECT_EQ(u16(zip, at + 30 + name_len), 0x0001) << "Zip64 extra field first";
        // The Zip64 extra holds the real sizes; skip the entry's data by them.
        std::uint64_t compressed = u32(zip, at + 30 + name_len + 12) | std::uint64_t{u32(zip, at + 30 + name_len + 16)} << 32;
        // The compressed size sits 12 bytes into the extra field, after a 2-byte id, a 2-byte
        // length and the 8-byte uncompressed size. Using the marker value 0xFFFFFFFF from the
        // header here would jump far past the end.
        at += 30 + name_len + extra_len + compressed;
        // A Zip64 data descriptor takes 24 bytes: 4 for the signature, 4 for the checksum and 8
        // for each of the two sizes.
        if (u32(zip, at) == 0x08074b50) at += 24;  // data descriptor, when written
    }
    // The manifest comes first, then the database, then the screenshots by name. Only gone.png
    // itself is dropped; its thumbnail still exists and stays in.
    EXPECT_EQ(names, (std::vector<std::string>{"backup.json", "quillmark.sqlite3", "screenshots/a-thumb.png",
                                               "screenshots/a.png", "screenshots/gone-thumb.png"}));
    // The end record closes with the 2-byte length of the comment, so a zero there means that
    // nothing follows it.
    EXPECT_EQ(u16(zip, zip.size() - 2), 0) << "no archive comment";

    // The manifest is pretty-printed in its fixed order and stages back with the same counts.
    auto staged = stage_backup(data.ws, zip);
    ASSERT_TRUE(staged) << display(staged);
    // The staged summary is counted from the backup's copy and must equal the one counted from the
    // live connection.
    EXPECT_EQ((*staged)["summary"], *backup_summary(data.ws.conn));
    EXPECT_EQ((*staged)["merge"]["trades"], (Json{{"added", 0}, {"existing", 1}}));
    EXPECT_EQ(data.ws.staged_restore->device, (Json{{"quillmark.theme", "dark"}}));
}

// Each case breaks the export for one reason and expects its exact sentence. The second manifest
// holds 1,100,000 characters of device data, more than the 1,048,576 bytes in 1 MiB.
TEST(BackupExport, failures_leave_no_file_in_downloads) {
    struct Case {
        const char* name;
        std::string file_name;  // a stored screenshot name
        Json device;
        const char* error;
    } cases[] = {
        {"unsafe stored name", "../escape.png", Json::object(), "Invalid screenshot file"},
        {"manifest over 1 MiB", "ok.png", Json{{"quillmark.big", std::string(1100000, 'x')}},
         "The device preferences are too large to back up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataFolder data;
        auto row = data.add_trade("t1");
        // The row is inserted directly, because the case needs a stored name that points outside
        // the screenshot folder. No image files are written for it; since missing files are merely
        // left out, that alone does not fail an export.
        ASSERT_TRUE(data.ws.conn.execute(
            "INSERT INTO trade_screenshots (id,row_index,file_name,thumb_name,mime,bytes,created) VALUES ('x',?1,?2,'ok.png','image/png',1,'')",
            {row, c.file_name}));
        TempFolder downloads;
        auto reply = export_backup(data.ws.conn, data.dir(), downloads / "b.zip", c.device);
        EXPECT_EQ(display(reply), c.error);
        // An empty folder rules out a partly written archive and any temporary file beside it.
        EXPECT_TRUE(fs::is_empty(downloads.path()));
    }
}

// A screenshot that exists but cannot be read must fail the whole export, unlike a missing one,
// which is skipped. Skipping it too would give a backup that silently lacks an image the user
// still has.
TEST(BackupExport, unreadable_screenshot_is_a_file_error) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    DataFolder data;
    data.add_screenshot(data.add_trade("t1"), "s", "a.png", "b.png");
    fs::permissions(data.shots() / "a.png", fs::perms::none);
    TempFolder downloads;
    auto reply = export_backup(data.ws.conn, data.dir(), downloads / "b.zip", nullptr);
    EXPECT_EQ(display(reply), "File error: Permission denied");
    EXPECT_TRUE(fs::is_empty(downloads.path()));
}

// Bytes with one byte of a local and central header patched (general flag or method).
std::string patched(std::string zip, std::string_view entry, std::size_t local_offset, std::size_t central_offset,
                    std::uint16_t value) {
    // Every occurrence of the name is tried, since it stands in both the local and the central
    // header. It starts 30 bytes into the first and 46 into the second, so the signature is looked
    // for that far back. The two length checks come first so that the subtraction cannot wrap
    // below zero. The write covers a two-byte field.
    for (std::size_t at = 0; (at = zip.find(entry, at)) != std::string::npos; at += entry.size()) {
        if (at >= 30 && u32(zip, at - 30) == 0x04034b50) std::memcpy(&zip[at - 30 + local_offset], &value, 2);
        if (at >= 46 && u32(zip, at - 46) == 0x02014b50) std::memcpy(&zip[at - 46 + central_offset], &value, 2);
    }
    return zip;
}

// Pins which sentence each kind of bad file gets: not a backup, made by a newer version, damaged,
// or a more specific error. A file must also be refused without leaving staged files or a staging
// that could still be applied.
TEST(BackupStaging, refused_files_answer_their_sentence_and_stage_nothing) {
    const std::string db = database_bytes();
    const std::string not_backup = "This file is not a Quillmark backup";
    const std::string newer = "This backup was made by a newer version of Quillmark. Please update Quillmark first.";
    const std::string damaged = "The backup file is damaged";
    std::string crc = backup_zip(db, {{"screenshots/a.png", "0123456789abcdef", true}});
    // Changes one byte of the entry's data while its recorded checksum stays as it was. The text
    // must stand uncompressed in the archive for find to hit it.
    crc[crc.find("0123456789abcdef")] = 'X';
    // 2000 rows of 200 random bytes make about 400 KB, so the file has plenty of pages beyond
    // those that hold the schema.
    std::string corrupt = database_bytes(
        "CREATE TABLE filler(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<2000) "
        "INSERT INTO filler SELECT randomblob(200) FROM n;");
    // Overwrites 4096 bytes starting 12288 before the end. The header and schema at the front stay
    // readable, so the damage has to be found by checking the content.
    std::memset(&corrupt[corrupt.size() - 3 * 4096], 0x5A, 4096);

    // Some cases sit just past a limit: 15728641 bytes is one more than 15 × 1048576, and the 22
    // bytes cut off are a whole end record without a comment. In the encrypted case bit 0 of the
    // flags is set; in the bzip2 case the method is 12. "QR==" is not canonical base64 because R
    // leaves a set bit among the four unused ones, where "QQ==" leaves zeros.
    struct Case {
        const char* name;
        std::string file;
        std::string error;
    } cases[] = {
        {"empty file", "", not_backup},
        {"one byte", "P", not_backup},
        {"PK but no archive", "PK not really", not_backup},
        {"archive cut short", backup_zip(db).substr(0, 200), damaged},
        {"archive without its end records", backup_zip(db).substr(0, backup_zip(db).size() - 22), damaged},
        {"no manifest", zip_bytes({{"quillmark.sqlite3", db}}), not_backup},
        {"manifest not an object", backup_zip(db, {}, "[1]"), not_backup},
        {"manifest cut JSON", backup_zip(db, {}, "{\"format\":"), not_backup},
        {"other format", backup_zip(db, {}, R"({"format": "quillmark-backuP", "formatVersion": 2, "schemaVersion": 23})"), not_backup},
        {"manifest invalid UTF-8", backup_zip(db, {}, "{\"format\": \"\xff\"}"), "File error: stream did not contain valid UTF-8"},
        {"formatVersion 3", backup_zip(db, {}, manifest_text(R"("formatVersion": 3, "schemaVersion": 23)")), newer},
        {"formatVersion 2.0", backup_zip(db, {}, manifest_text(R"("formatVersion": 2.0, "schemaVersion": 23)")), newer},
        {"formatVersion missing", backup_zip(db, {}, manifest_text(R"("schemaVersion": 23)")), newer},
        {"schemaVersion 24", backup_zip(db, {}, manifest_text(R"("formatVersion": 2, "schemaVersion": 24)")), newer},
        {"no database entry", zip_bytes({{"backup.json", manifest_text()}}), not_backup},
        {"screenshot up a folder", backup_zip(db, {{"screenshots/../x.png", "x"}}), "Invalid screenshot file"},
        {"screenshot in a sub-folder", backup_zip(db, {{"screenshots/sub/x.png", "x"}}), "Invalid screenshot file"},
        {"screenshot with a backslash", backup_zip(db, {{"screenshots/..\\x.png", "x"}}), "Invalid screenshot file"},
        {"encrypted entry", patched(backup_zip(db, {{"screenshots/a.png", "x", true}}), "screenshots/a.png", 6, 8, 1), damaged},
        {"bzip2 entry", patched(backup_zip(db, {{"screenshots/a.png", "x", true}}), "screenshots/a.png", 8, 10, 12), damaged},
        {"checksum error", crc, "File error: CRC error"},
        {"screenshot over 15 MiB", backup_zip(db, {{"screenshots/big.png", std::string(15728641, 'a')}}), damaged},
        {"database header", backup_zip("SQLite format 2" + std::string(100, '\0')), not_backup},
        {"user_version 0", backup_zip(database_bytes("CREATE TABLE trades(x);", false)), not_backup},
        {"user_version 24", backup_zip(database_bytes("PRAGMA user_version=24;")), newer},
        {"a view", backup_zip(database_bytes("CREATE VIEW v AS SELECT 1;")), not_backup},
        {"a trigger", backup_zip(database_bytes("CREATE TRIGGER t AFTER INSERT ON journal BEGIN SELECT 1; END;")), not_backup},
        {"no trades table", backup_zip(database_bytes("DROP TABLE trade_screenshots; DROP TABLE trades;")), not_backup},
        {"corrupt page", backup_zip(corrupt), "The database in this backup is damaged"},
        {"hostile column", backup_zip(database_bytes(R"(ALTER TABLE journal ADD COLUMN "x"");DROP TABLE trades;--" TEXT;)")), not_backup},
        {"text not UTF-8", backup_zip(database_bytes("INSERT INTO journal VALUES ('2024-01-01', CAST(x'ff' AS TEXT), '');")),
         "The database in this backup is damaged"},
        {"JSON base64 not canonical", R"({"format": "quillmark-backup", "formatVersion": 2, "schemaVersion": 23, "database": "QR=="})", not_backup},
        {"JSON database not text", R"({"format": "quillmark-backup", "formatVersion": 2, "schemaVersion": 23, "database": 1})", not_backup},
        {"JSON screenshot name", manifest_text(R"("formatVersion": 2, "schemaVersion": 23, "database": ")" + base64_encode(Bytes(db.begin(), db.end())) +
                                               R"(", "screenshots": {"../a.png": "QQ=="})"), "Invalid screenshot file"},
        {"JSON trailing text", manifest_text() + " x", not_backup},
    };
    DataFolder data;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A valid backup is staged before each bad one, so the checks below also prove that a
        // refused file clears the earlier staging. Without it they would pass on a folder that was
        // empty from the start.
        ASSERT_TRUE(stage_backup(data.ws, backup_zip(db)));  // an earlier staging goes first
        auto reply = stage_backup(data.ws, c.file);
        EXPECT_EQ(display(reply), c.error);
        EXPECT_FALSE(staged_files_present(data.dir()));
        // The files being gone is not enough: the workspace must have forgotten the staging too,
        // or apply would go on with the earlier backup.
        EXPECT_EQ(display(apply_staged_backup(data.ws, ImportMode::Keep)), "Choose the backup file again");
    }
}

// Covers the lenient side of staging: formatVersion -1 and schemaVersion 9 are accepted, a
// screenshots member that is an array counts as no screenshots, and entries outside the known
// names are passed over. Each round ends with a discard, so the cases can share one data folder.
TEST(BackupStaging, accepted_forms_stage_and_discard) {
    DataFolder data, source;
    source.add_trade("x");
    // Moves the write-ahead log into the main database file. The next line reads that file alone,
    // so a trade still in the log would be missing from the backup.
    ASSERT_TRUE(source.ws.conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);"));
    const std::string db = read_file(source.dir() / LIVE_DATABASE);
    struct Case {
        const char* name;
        std::string file;
        Json exported;
    } cases[] = {
        {"zip without exported", backup_zip(db), nullptr},
        {"old format version", backup_zip(db, {}, manifest_text(R"("formatVersion": -1, "schemaVersion": 23, "exported": "e")")), "e"},
        {"JSON with array screenshots",
         manifest_text(R"("formatVersion": 2, "schemaVersion": 9, "database": ")" + base64_encode(Bytes(db.begin(), db.end())) +
                       R"(", "screenshots": [1])"), nullptr},
        {"other entries ignored", backup_zip(db, {{"readme.txt", "hi"}, {"screenshots/", ""}, {"/etc/passwd", "x"}}), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = stage_backup(data.ws, c.file);
        ASSERT_TRUE(reply) << display(reply);
        // A manifest without an export time answers null rather than leaving the member out.
        EXPECT_EQ((*reply)["exported"], c.exported);
        EXPECT_EQ((*reply)["summary"]["trades"], 1);
        EXPECT_EQ((*reply)["merge"]["trades"]["added"], 1);
        // The reply leaves the device preferences out; the staged state in the workspace is what
        // holds them.
        EXPECT_FALSE(reply->contains("device"));
        EXPECT_EQ(data.count("SELECT COUNT(*) FROM trades"), 0) << "the live data is untouched";
        // The folder must exist for the iterator to open it, and it must be empty: neither
        // readme.txt nor /etc/passwd may have been unpacked into it.
        EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(data.dir() / STAGED_SCREENSHOTS), {}).size(), 0u);
        EXPECT_EQ(display(discard_backup(data.ws)), R"({"success":true})");
        EXPECT_FALSE(staged_files_present(data.dir()));
    }
}

// A backup made from a second data folder, staged into the first.
Result<Json> stage_from(DataFolder& into, DataFolder& from) { return stage_backup(into.ws, export_of(from)); }

// Merges a journal with its own backup, so every item meets its twin. Keep must leave everything
// alone, while Overwrite puts the backup's screenshot in place of the live one and therefore has
// to save the old state first.
TEST(BackupMerge, keep_of_the_own_backup_adds_nothing_and_overwrite_renews_screenshots) {
    DataFolder data;
    auto row = data.add_trade("t1");
    data.add_screenshot(row, "s1", "a.png", "a-t.png");
    ASSERT_TRUE(data.ws.conn.execute("INSERT INTO journal VALUES ('2024-01-01','notes','')"));
    std::string own = export_of(data);

    ASSERT_TRUE(stage_backup(data.ws, own));
    auto keep = apply_staged_backup(data.ws, ImportMode::Keep);
    ASSERT_TRUE(keep) << display(keep);
    EXPECT_EQ((*keep)["merge"]["trades"], (Json{{"added", 0}, {"existing", 1}}));
    EXPECT_EQ((*keep)["merge"]["screenshots"], (Json{{"added", 0}, {"existing", 1}}));
    EXPECT_EQ((*keep)["merge"]["journalDays"], (Json{{"added", 0}, {"existing", 1}}));
    EXPECT_FALSE(keep->contains("backup")) << "keep changes nothing, so it keeps no copy";
    EXPECT_FALSE(fs::exists(data.dir() / BEFORE_RESTORE_DATABASE));

    // Staged afresh for the second mode, since apply works on the current staging.
    ASSERT_TRUE(stage_backup(data.ws, own));
    auto overwrite = apply_staged_backup(data.ws, ImportMode::Overwrite);
    ASSERT_TRUE(overwrite) << display(overwrite);
    // The renewed screenshot counts as added, although the live data already held it under the
    // same id.
    EXPECT_EQ((*overwrite)["merge"]["screenshots"], (Json{{"added", 1}, {"existing", 0}}));
    EXPECT_EQ((*overwrite)["backup"], BEFORE_RESTORE_DATABASE);
    // The replaced files are gone from the live folder but kept, linked, in the copy.
    EXPECT_FALSE(fs::exists(data.shots() / "a.png"));
    EXPECT_EQ(read_file(data.dir() / BEFORE_RESTORE_SCREENSHOTS / "a.png"), "image of s1");
    auto copy = Database::open((data.dir() / BEFORE_RESTORE_DATABASE).string());
    // The outer result and the optional inside it each need a star: one for the query having
    // worked, one for a value having been found.
    EXPECT_EQ(**copy->query_text("SELECT file_name FROM trade_screenshots"), "a.png");
    // The merge picks a new name for the renewed image, so the test asks the database for it
    // instead of assuming a.png.
    auto live_name = data.ws.conn.query_text("SELECT file_name FROM trade_screenshots");
    EXPECT_EQ(read_file(data.shots() / **live_name), "image of s1");
    // One row means the old screenshot was replaced and not doubled.
    EXPECT_EQ(data.count("SELECT COUNT(*) FROM trade_screenshots"), 1);
}

// Gives both journals the same things under different ids and follows each reference through the
// merge. The account old-acc becomes live-acc because the names match without regard to case, and
// custom-1 becomes oversized because its label does.
TEST(BackupMerge, ids_are_carried_over_to_the_live_data) {
    DataFolder live, backup;
    ASSERT_TRUE(live.ws.conn.execute("INSERT INTO accounts (account_id,name,created) VALUES ('live-acc','Main Account','')"));
    ASSERT_TRUE(backup.ws.conn.execute("INSERT INTO accounts (account_id,name,created) VALUES ('old-acc','MAIN account','')"));
    ASSERT_TRUE(backup.ws.conn.execute("INSERT INTO journal_tags (id,label,created) VALUES ('custom-1','OVERSIZED','')"));
    // The trade has no id to match on, so it is added as new; its entry price of 50 is how the
    // test finds it again later.
    auto tagged = backup.add_trade("", "old-acc", 50);
    ASSERT_TRUE(backup.ws.conn.execute(R"(UPDATE trades SET mistakes='["custom-1","oversized","custom-1"]' WHERE row_index=?1)",
                                       {tagged}));
    live.add_trade("same-id", "live-acc", 10);
    backup.add_trade("same-id", "old-acc", 999);  // a duplicate by id whatever else differs
    // A trade card carries the trade's row number in both its id and its reference. That number
    // belongs to the backup, and in the live data it may be another trade's, so both must be
    // rewritten.
    ASSERT_TRUE(backup.ws.conn.execute(
        "INSERT INTO showcase_cards (id,kind,reference,created) VALUES ('trade-' || ?1,'trade',?1,''),"
        "('trade-999','trade','999',''),('w','weekly','2024-W01','')",
        {i64_to_string(tagged)}));
    backup.add_screenshot(tagged, "s1", "clash.png", "nodot");
    // Only the file exists, with no database row behind it. The merge therefore has to look in the
    // folder, not just in the table, before it takes a name.
    write_file(live.shots() / "clash.png", "live file");

    auto staged = stage_from(live, backup);
    ASSERT_TRUE(staged) << display(staged);
    auto reply = apply_staged_backup(live.ws, ImportMode::Keep);
    ASSERT_TRUE(reply) << display(reply);
    const Json& merge = (*reply)["merge"];
    EXPECT_EQ(merge["accounts"], (Json{{"added", 0}, {"existing", 1}}));
    EXPECT_EQ(merge["trades"], (Json{{"added", 1}, {"existing", 1}}));
    EXPECT_EQ(merge["tags"], (Json{{"added", 0}, {"existing", 1}}));
    EXPECT_EQ(merge["showcaseCards"], (Json{{"added", 2}, {"existing", 0}})) << "the card of a trade not in the backup is left out";

    auto added = live.ws.conn.query_int("SELECT row_index FROM trades WHERE entry_price=50");
    // Checks both the query and the found row, because the lines below dereference both.
    ASSERT_TRUE(added && *added);
    const std::string row = i64_to_string(**added);
    EXPECT_EQ(**live.ws.conn.query_text("SELECT account_id FROM trades WHERE row_index=?1", {**added}), "live-acc");
    // The list ["custom-1","oversized","custom-1"] maps to three times oversized and must shrink
    // to a single entry.
    EXPECT_EQ(**live.ws.conn.query_text("SELECT mistakes FROM trades WHERE row_index=?1", {**added}), R"(["oversized"])");
    EXPECT_EQ(**live.ws.conn.query_text("SELECT reference FROM showcase_cards WHERE kind='trade'"), row);
    EXPECT_EQ(**live.ws.conn.query_text("SELECT id FROM showcase_cards WHERE kind='trade'"), "trade-" + row);
    // Under Keep the live trade wins, so its price stays 10 and the backup's 999 is dropped.
    EXPECT_EQ(live.count("SELECT COUNT(*) FROM trades WHERE trade_id='same-id' AND entry_price=10"), 1);

    auto file = **live.ws.conn.query_text("SELECT file_name FROM trade_screenshots");
    auto thumb = **live.ws.conn.query_text("SELECT thumb_name FROM trade_screenshots");
    EXPECT_NE(file, "clash.png");
    // The replacement name keeps the extension of the original.
    EXPECT_TRUE(file.ends_with(".png"));
    EXPECT_EQ(thumb, "nodot") << "a free name stays";
    EXPECT_EQ(read_file(live.shots() / file), "image of s1");
    EXPECT_EQ(read_file(live.shots() / "clash.png"), "live file");
}

// Each Showcase card the backup's summary counts is counted once by the merge, as already in the app or
// as new. A removed card is merged uncounted, and the card of a trade deleted since is shown nowhere and
// left out: the summary counts neither.
TEST(BackupMerge, showcase_card_counts_add_up_to_the_summary_into_the_same_and_another_journal) {
    DataFolder data, other;
    const std::string win = i64_to_string(data.add_trade("win"));
    const std::string loss = i64_to_string(data.add_trade("loss", "acc", 200));
    const std::string gone = i64_to_string(data.add_trade("gone", "acc", 300));
    // Five cards go in and three count: the win, the lesson on the loss and the week. The fourth
    // loses its trade below, and the fifth is marked as removed.
    ASSERT_TRUE(data.ws.conn.execute(
        "INSERT INTO showcase_cards (id,kind,reference,removed,created) VALUES ('trade-' || ?1,'trade',?1,0,'1'),"
        "('trade-' || ?2,'lesson',?2,0,'2'),('weekly-2024-W10','weekly','2024-W10',0,'3'),"
        "('trade-' || ?3,'trade',?3,0,'4'),('monthly-2024-02','monthly','2024-02',1,'5')",
        {win, loss, gone}));
    ASSERT_TRUE(data.ws.conn.execute("DELETE FROM trades WHERE row_index=?1", {gone}));
    // The other journal already has the weekly card, so of the three counted cards one exists
    // there and two are added.
    ASSERT_TRUE(other.ws.conn.execute(
        "INSERT INTO showcase_cards (id,kind,reference,created) VALUES ('weekly-2024-W10','weekly','2024-W10','3')"));
    const std::string own = export_of(data);

    // The folder is held by reference, so each case merges into the real journal. The export was
    // taken beforehand, so the first merge cannot change what the second one reads.
    const struct {
        const char* name;
        DataFolder& into;
        Json cards;
    } cases[] = {
        {"into the same journal", data, Json{{"added", 0}, {"existing", 3}}},
        {"into another journal", other, Json{{"added", 2}, {"existing", 1}}},
    };
    for (const auto& c : cases) {
        auto staged = stage_backup(c.into.ws, own);
        ASSERT_TRUE(staged) << c.name << ": " << display(staged);
        EXPECT_EQ((*staged)["summary"]["showcaseCards"], 3) << c.name;
        // The counts shown before the user decides must equal those of the real merge further
        // down.
        EXPECT_EQ((*staged)["merge"]["showcaseCards"], c.cards) << c.name << ": the dry run";
        auto merged = apply_staged_backup(c.into.ws, ImportMode::Keep);
        ASSERT_TRUE(merged) << c.name << ": " << display(merged);
        EXPECT_EQ((*merged)["merge"]["showcaseCards"], c.cards) << c.name;
    }
    // The four are its own weekly card, the two added trade cards and the removed monthly one.
    EXPECT_EQ(other.count("SELECT COUNT(*) FROM showcase_cards"), 4) << "the removed card comes along";
}

// Replace drops the live data instead of merging, so the test looks at both sides: the backup's
// trade and image are live, and the old ones can be opened from the copy.
TEST(BackupRestore, replace_swaps_the_data_and_keeps_the_old_as_a_copy) {
    DataFolder live, backup;
    live.add_screenshot(live.add_trade("old"), "s-old", "old.png", "old-t.png");
    backup.add_screenshot(backup.add_trade("new"), "s-new", "new.png", "new-t.png");
    ASSERT_TRUE(stage_from(live, backup));
    auto reply = apply_staged_backup(live.ws, ImportMode::Replace);
    ASSERT_TRUE(reply) << display(reply);
    // Compares the member names in the order they are written. Sorted keys would put backup first,
    // so this fails if the reply loses its insertion order.
    EXPECT_EQ(std::vector<std::string>({"summary", "device", "backup"}),
              (std::vector<std::string>{reply->begin().key(), std::next(reply->begin()).key(), std::next(reply->begin(), 2).key()}));
    // Asked through the workspace's own connection, which must serve the new database after the
    // swap.
    EXPECT_EQ(**live.ws.conn.query_text("SELECT trade_id FROM trades"), "new");
    EXPECT_TRUE(fs::exists(live.shots() / "new.png"));
    EXPECT_TRUE(fs::exists(live.dir() / BEFORE_RESTORE_SCREENSHOTS / "old.png"));
    auto copy = Database::open((live.dir() / BEFORE_RESTORE_DATABASE).string());
    EXPECT_EQ(**copy->query_text("SELECT trade_id FROM trades"), "old");
    EXPECT_FALSE(staged_files_present(live.dir()));
    // A staging can be applied once; a second try finds nothing staged.
    EXPECT_EQ(display(apply_staged_backup(live.ws, ImportMode::Replace)), "Choose the backup file again");
}

// Moving only the main database file aside could lose trades that are committed but still in the
// log. Counting all 50 in the copy shows that the log was taken into account.
TEST(BackupRestore, reset_keeps_every_committed_trade_in_its_copy) {
    DataFolder data;
    std::int64_t row = 0;
    for (int i = 0; i < 50; ++i) row = data.add_trade("t" + std::to_string(i));  // still in the write-ahead log
    data.add_screenshot(row, "s", "a.png", "b.png");
    auto reply = reset_workspace(data.ws);
    ASSERT_TRUE(reply) << display(reply);
    EXPECT_EQ(display(reply), R"({"success":true,"backup":"quillmark.before-reset.sqlite3"})");
    EXPECT_EQ(data.count("SELECT COUNT(*) FROM trades"), 0);
    // The old folder was set aside with its images, so an empty one has to be there for new
    // screenshots.
    EXPECT_TRUE(fs::is_directory(data.shots()));
    EXPECT_TRUE(fs::exists(data.dir() / BEFORE_RESET_SCREENSHOTS / "a.png"));
    auto copy = Database::open((data.dir() / BEFORE_RESET_DATABASE).string());
    EXPECT_EQ(**copy->query_int("SELECT COUNT(*) FROM trades"), 50);
}

// Builds by hand the state a replace leaves when it stops halfway, then runs the start-up
// recovery. The old data must win over the staged database that already sits in the live place.
TEST(BackupRestore, start_up_puts_back_data_set_aside_by_an_interrupted_swap) {
    DataFolder data;
    data.add_trade("kept");
    // The file is renamed on its own below, so the trade must be in it and not in the log.
    ASSERT_TRUE(data.ws.conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);"));
    // Assigning an in-memory database lets go of the live file before it is moved.
    data.ws.conn = *Database::open(":memory:");
    // The live data moved aside, a staged database moved in, the screenshots not yet swapped.
    fs::rename(data.dir() / LIVE_DATABASE, data.dir() / BEFORE_RESTORE_DATABASE);
    write_file(data.dir() / LIVE_DATABASE, database_bytes());
    // This record tells recovery that a replace was under way and how far it had come.
    write_file(data.dir() / "quillmark.swap.json", R"({"operation":"replace","phase":"cleared"})");
    fs::create_directories(data.dir() / STAGED_SCREENSHOTS);
    ASSERT_TRUE(recover_workspace(data.dir()));
    auto db = open_database((data.dir() / LIVE_DATABASE).string());
    EXPECT_EQ(**db->query_text("SELECT trade_id FROM trades"), "kept");
    // The set-aside file is moved back, not copied, and the swap record goes too, so nothing is
    // left that looks like an unfinished swap.
    EXPECT_FALSE(fs::exists(data.dir() / BEFORE_RESTORE_DATABASE));
    EXPECT_FALSE(fs::exists(data.dir() / "quillmark.swap.json"));
    EXPECT_FALSE(staged_files_present(data.dir()));
}

}  // namespace
}  // namespace quillmark::testing
