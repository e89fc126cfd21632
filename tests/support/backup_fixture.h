/*
 * Gives backup tests a live data folder with trades and screenshots, and archives assembled from
 * parts the test chooses. An archive is built in steps: database_bytes and manifest_text supply
 * the contents, zip_bytes packs a list of entries, and backup_zip joins them into a whole backup.
 * The parts pass between the steps as byte strings, so a test can alter one before wrapping it. A
 * failed open or insert throws, which ends the test instead of letting it run on half-built data.
 */
#pragma once
// Data folders with a live journal, and backup files built byte by byte, for the backup tests.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "quillmark/backup.h"
#include "quillmark/storage.h"
#include "quillmark/trades.h"
#include "storage_fixtures.h"

namespace quillmark::testing {

namespace fs = std::filesystem;

// A data folder with a live database and a screenshots folder, as the application keeps them.
struct DataFolder {
    TempFolder temp;
    // Declared after temp because its database is opened inside that folder, and destroyed before
    // the folder goes.
    Workspace ws;

    DataFolder() : ws{temp.path(), nullptr, open_live(temp.path()), std::nullopt} {
        fs::create_directories(temp.path() / "screenshots");
    }
    static Database open_live(const fs::path& dir) {
        auto db = open_database((dir / LIVE_DATABASE).string());
        if (!db) throw std::runtime_error(db.error().display());
        return std::move(*db);
    }
    const fs::path& dir() const { return temp.path(); }
    fs::path shots() const { return dir() / "screenshots"; }

    std::int64_t add_trade(const std::string& trade_id, const std::string& account = "acc", double entry = 100) {
        Trade t;
        t.date = t.entry_time = "2024-03-04 09:30:00";
        t.symbol = "NQ";
        t.side = "Long";
        t.qty = 1;
        t.entry = entry;
        t.exit = entry + 1;
        t.trade_id = trade_id;
        t.account = account;
        auto inserted = insert_trade(ws.conn, t);
        if (!inserted) throw std::runtime_error(inserted.error().display());
        return ws.conn.last_insert_rowid();
    }
    // A screenshot row with its image and preview files.
    void add_screenshot(std::int64_t row, const std::string& id, const std::string& file, const std::string& thumb) {
        write_file(shots() / file, "image of " + id);
        write_file(shots() / thumb, "preview of " + id);
        auto done = ws.conn.execute(
            "INSERT INTO trade_screenshots (id,row_index,file_name,thumb_name,mime,bytes,created) VALUES (?1,?2,?3,?4,'image/png',1,'2024')",
            {id, row, file, thumb});
        if (!done) throw std::runtime_error(done.error().display());
    }
    // A failed query and an empty answer both give -1, which a real row count cannot be.
    std::int64_t count(const std::string& sql) {
        auto n = ws.conn.query_int(sql);
        return n && *n ? **n : -1;
    }
};

// A current journal database file, changed by `sql`, as bytes.
inline std::string database_bytes(const std::string& sql = "", bool fresh_schema = true) {
    TempFolder temp;
    auto path = temp / "db.sqlite3";
    {
        // Without fresh_schema no schema is set up here, so sql alone decides which tables the
        // file has.
        auto db = fresh_schema ? open_database(path.string()) : Database::open(path.string());
        if (!db) throw std::runtime_error(db.error().display());
        if (!sql.empty()) {
            auto done = db->execute_batch(sql);
            if (!done) throw std::runtime_error(done.error().display());
        }
        (void)db->execute_batch("PRAGMA journal_mode=DELETE;");
    }
    // Read after the block has closed the connection; journal mode DELETE keeps the changes in
    // this one file and not in a separate write-ahead log.
    return read_file(path);
}

struct ZipEntry {
    std::string name;
    std::string bytes;
    bool stored = false;
};

// A ZIP archive of the entries, in order.
inline std::string zip_bytes(const std::vector<ZipEntry>& entries) {
    TempFolder temp;
    auto path = temp / "a.zip";
    int error = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za) throw std::runtime_error("zip_open failed");
    for (const auto& e : entries) {
        // libzip does not copy this buffer and reads it in zip_close, so the entries have to
        // outlive that call.
        zip_source_t* src = zip_source_buffer(za, e.bytes.data(), e.bytes.size(), 0);
        // Raw encoding keeps the name's bytes as given. A repeated name replaces the earlier entry
        // instead of adding a second.
        zip_int64_t index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
        if (index < 0) throw std::runtime_error("zip_file_add failed");
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index), e.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(za) != 0) throw std::runtime_error("zip_close failed");
    return read_file(path);
}

// members is pasted in as text, so a test can leave out a member or write a wrong value. A comma
// precedes it, so an empty string does not give valid JSON.
inline std::string manifest_text(const std::string& members = R"("formatVersion": 2, "schemaVersion": 23)") {
    return R"({"format": "quillmark-backup", )" + members + "}";
}

// A well-formed backup: the manifest, the database and the screenshot files.
inline std::string backup_zip(const std::string& db, std::vector<ZipEntry> shots = {}, const std::string& manifest = manifest_text()) {
    std::vector<ZipEntry> entries{{"backup.json", manifest}, {"quillmark.sqlite3", db}};
    for (auto& shot : shots) entries.push_back(std::move(shot));
    return zip_bytes(entries);
}

}  // namespace quillmark::testing
