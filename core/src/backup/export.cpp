// The export archive: manifest, a compact copy of the database and every screenshot file.
#include <fcntl.h>
#include <unistd.h>
#include <minizip/zip.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <unordered_set>
#include <utility>
#include <vector>

#include "backup/cards.h"
#include "backup/files.h"
#include "quillmark/backup.h"
#include "quillmark/downloads.h"
#include "quillmark/screenshots.h"
#include "quillmark/text.h"

namespace quillmark {

namespace fs = std::filesystem;
using backup::errno_error;

namespace {

constexpr std::size_t PIECE = 8192;
constexpr std::size_t MAX_MANIFEST_BYTES = 1048576;

struct SummaryCount {
    const char* key;
    const char* sql;
};
constexpr std::array<SummaryCount, 7> SUMMARY_COUNTS{{
    {"trades", "SELECT COUNT(*) FROM trades"},
    {"journalDays", "SELECT COUNT(*) FROM journal"},
    {"recaps", "SELECT COUNT(*) FROM recaps"},
    {"goals", "SELECT COUNT(*) FROM personal_goals WHERE deleted IS NULL"},
    {"goalChecks", "SELECT COUNT(*) FROM goal_checks"},
    {"strategies", "SELECT COUNT(*) FROM strategies"},
    {"screenshots", "SELECT COUNT(*) FROM trade_screenshots"},
}};

CoreError damaged() { return CoreError::validation("The backup file is damaged"); }

// minizip writes through these callbacks onto the file this call created (never one it opened by
// name), buffered in 8 KiB pieces.
voidpf open_created(voidpf opaque, const void*, int) { return opaque; }
uLong write_file(voidpf, voidpf stream, const void* buf, uLong size) {
    return std::fwrite(buf, 1, size, static_cast<FILE*>(stream));
}
uLong read_file(voidpf, voidpf stream, void* buf, uLong size) {
    return std::fread(buf, 1, size, static_cast<FILE*>(stream));
}
ZPOS64_T tell_file(voidpf, voidpf stream) { return static_cast<ZPOS64_T>(ftello(static_cast<FILE*>(stream))); }
long seek_file(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    int whence = origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
    return fseeko(static_cast<FILE*>(stream), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}
// The file stays open when minizip is done: its central directory is then written anew (below).
int close_file(voidpf, voidpf stream) { return std::fflush(static_cast<FILE*>(stream)) == 0 ? 0 : EOF; }
int error_file(voidpf, voidpf stream) { return std::ferror(static_cast<FILE*>(stream)); }

void put_le(FILE* out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), out);
}

// One finished entry, as its central directory record needs it.
struct WrittenEntry {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t uncompressed = 0;
    std::uint64_t header = 0;
};

// Writes the entries of the archive one after another with fixed options: 1980-01-01 00:00, the
// Zip64 extra field, no comment and no attributes of their own. Once an entry is complete its local
// header gets 0xFFFFFFFF in both size fields and the real sizes in its Zip64 field, so every entry has
// the same large-file layout whatever its size.
class EntryWriter {
public:
    EntryWriter(zipFile zf, FILE* out) : zf_(zf), out_(out) {}

    Status start(const std::string& name, bool deflate) {
        current_ = WrittenEntry{name, static_cast<std::uint16_t>(deflate ? Z_DEFLATED : 0)};
        const off_t header = ftello(out_);
        current_.header = static_cast<std::uint64_t>(header);
        current_.crc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
        zip_fileinfo info{};
        info.tmz_date.tm_year = 1980;
        info.tmz_date.tm_mon = 0;
        info.tmz_date.tm_mday = 1;
        int rc = zipOpenNewFileInZip4_64(zf_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, deflate ? Z_DEFLATED : 0,
                                         deflate ? 6 : 0, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0,
                                         1);
        if (rc != ZIP_OK || header < 0) return fail(damaged());
        return {};
    }

    Status write(const void* data, std::size_t size) {
        if (size == 0) return {};
        if (zipWriteInFileInZip(zf_, data, static_cast<unsigned>(size)) != ZIP_OK) {
            return fail(CoreError::io("could not write the archive"));
        }
        current_.crc = static_cast<std::uint32_t>(crc32(current_.crc, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
        current_.uncompressed += size;
        return {};
    }

    Status finish() {
        if (zipCloseFileInZip(zf_) != ZIP_OK) return fail(damaged());
        constexpr off_t LOCAL_HEADER = 30, ZIP64_FIELD = 20;
        const off_t header = static_cast<off_t>(current_.header);
        const off_t end = ftello(out_);
        const off_t data_start = header + LOCAL_HEADER + static_cast<off_t>(current_.name.size()) + ZIP64_FIELD;
        if (end < data_start) return fail(damaged());
        current_.compressed = static_cast<std::uint64_t>(end - data_start);
        if (fseeko(out_, header + 18, SEEK_SET) != 0) return fail(damaged());
        put_le(out_, 0xFFFFFFFFu, 4);
        put_le(out_, 0xFFFFFFFFu, 4);
        if (fseeko(out_, header + LOCAL_HEADER + static_cast<off_t>(current_.name.size()) + 4, SEEK_SET) != 0) {
            return fail(damaged());
        }
        put_le(out_, current_.uncompressed, 8);
        put_le(out_, current_.compressed, 8);
        if (fseeko(out_, end, SEEK_SET) != 0 || std::ferror(out_)) return fail(damaged());
        entries_.push_back(std::move(current_));
        data_end_ = static_cast<std::uint64_t>(end);
        return {};
    }

    // Replaces minizip's central directory with one whose records all carry version 4.5 and the
    // Zip64 field (sizes and header offset), followed by the Zip64 end records and the end record.
    Status write_central_directory() {
        if (std::fflush(out_) != 0 || ::ftruncate(fileno(out_), static_cast<off_t>(data_end_)) != 0 ||
            fseeko(out_, static_cast<off_t>(data_end_), SEEK_SET) != 0) {
            return fail(damaged());
        }
        for (const auto& e : entries_) {
            put_le(out_, 0x02014b50, 4);
            put_le(out_, 45, 2);  // made by: version 4.5
            put_le(out_, 45, 2);  // needed to extract
            put_le(out_, 0, 2);   // flags
            put_le(out_, e.method, 2);
            put_le(out_, 0x0000, 2);  // time 00:00:00
            put_le(out_, 0x0021, 2);  // date 1980-01-01
            put_le(out_, e.crc, 4);
            put_le(out_, 0xFFFFFFFFu, 4);
            put_le(out_, 0xFFFFFFFFu, 4);
            put_le(out_, e.name.size(), 2);
            put_le(out_, 28, 2);  // extra field: the Zip64 field
            put_le(out_, 0, 2);   // comment
            put_le(out_, 0, 2);   // disk
            put_le(out_, 0, 2);   // internal attributes
            put_le(out_, 0, 4);   // external attributes
            put_le(out_, 0xFFFFFFFFu, 4);
            std::fwrite(e.name.data(), 1, e.name.size(), out_);
            put_le(out_, 0x0001, 2);
            put_le(out_, 24, 2);
            put_le(out_, e.uncompressed, 8);
            put_le(out_, e.compressed, 8);
            put_le(out_, e.header, 8);
        }
        const std::uint64_t directory_end = static_cast<std::uint64_t>(ftello(out_));
        const std::uint64_t directory_size = directory_end - data_end_;
        put_le(out_, 0x06064b50, 4);  // Zip64 end of central directory record
        put_le(out_, 44, 8);
        put_le(out_, 45, 2);
        put_le(out_, 45, 2);
        put_le(out_, 0, 4);
        put_le(out_, 0, 4);
        put_le(out_, entries_.size(), 8);
        put_le(out_, entries_.size(), 8);
        put_le(out_, directory_size, 8);
        put_le(out_, data_end_, 8);
        put_le(out_, 0x07064b50, 4);  // its locator
        put_le(out_, 0, 4);
        put_le(out_, directory_end, 8);
        put_le(out_, 1, 4);
        put_le(out_, 0x06054b50, 4);  // end of central directory record, pointing at the Zip64 ones
        put_le(out_, 0, 2);
        put_le(out_, 0, 2);
        put_le(out_, 0xFFFF, 2);
        put_le(out_, 0xFFFF, 2);
        put_le(out_, 0xFFFFFFFFu, 4);
        put_le(out_, 0xFFFFFFFFu, 4);
        put_le(out_, 0, 2);  // no archive comment
        if (std::fflush(out_) != 0 || std::ferror(out_)) return fail(damaged());
        return {};
    }

private:
    zipFile zf_;
    FILE* out_;
    WrittenEntry current_;
    std::vector<WrittenEntry> entries_;
    std::uint64_t data_end_ = 0;
};

// Streams an open file descriptor into the current entry.
Status stream_into_entry(EntryWriter& entry, int fd) {
    std::array<char, PIECE> piece;
    for (;;) {
        ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno_error());
        }
        if (n == 0) return {};
        QM_TRY(entry.write(piece.data(), static_cast<std::size_t>(n)));
    }
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

Result<std::string> manifest_text(Database& db, const Json& summary, const Json& device) {
    QM_TRY_ASSIGN(schema_version, query_count(db, "PRAGMA user_version"));
    Json manifest = Json::object();
    manifest["format"] = "quillmark-backup";
    manifest["formatVersion"] = 2;
    manifest["exported"] = utc_now_rfc3339();
    manifest["schemaVersion"] = schema_version;
    manifest["summary"] = summary;
    manifest["device"] = device;
    std::string text;
    try {
        text = manifest.dump(2);
    } catch (const std::exception& e) {
        return fail(CoreError::json(e.what()));
    }
    // A reader takes at most 1 MiB of the manifest; a longer one would make a backup that cannot be restored.
    if (text.size() > MAX_MANIFEST_BYTES) return validation_error("The device preferences are too large to back up");
    return text;
}

Status write_archive(Database& db, FILE* out, const fs::path& copy, const fs::path& shots, const std::string& manifest) {
    zlib_filefunc64_def io{};
    io.zopen64_file = open_created;
    io.zread_file = read_file;
    io.zwrite_file = write_file;
    io.ztell64_file = tell_file;
    io.zseek64_file = seek_file;
    io.zclose_file = close_file;
    io.zerror_file = error_file;
    io.opaque = out;
    zipFile zf = zipOpen2_64("archive", APPEND_STATUS_CREATE, nullptr, &io);
    if (!zf) {
        std::fclose(out);
        return fail(damaged());
    }
    EntryWriter entry(zf, out);
    auto body = [&]() -> Status {
        QM_TRY(entry.start("backup.json", true));
        QM_TRY(entry.write(manifest.data(), manifest.size()));
        QM_TRY(entry.finish());

        QM_TRY(entry.start("quillmark.sqlite3", true));
        Fd copy_fd(::open(copy.c_str(), O_RDONLY | O_CLOEXEC));
        if (copy_fd.get() < 0) return fail(errno_error());
        QM_TRY(stream_into_entry(entry, copy_fd.get()));
        QM_TRY(entry.finish());

        QM_TRY_ASSIGN(names, list_screenshot_files(db));
        for (const auto& name : names) {
            QM_TRY(check_screenshot_file_name(name));
            Fd shot(::open((shots / name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
            if (shot.get() < 0) {
                if (errno == ENOENT) continue;  // a file deleted from disk is left out
                return fail(errno_error());
            }
            QM_TRY(entry.start("screenshots/" + name, false));
            QM_TRY(stream_into_entry(entry, shot.get()));
            QM_TRY(entry.finish());
        }
        return {};
    }();
    bool closed = zipClose(zf, nullptr) == ZIP_OK;
    auto finished = [&]() -> Status {
        QM_TRY(body);
        if (!closed) return fail(damaged());
        return entry.write_central_directory();
    }();
    if (std::fclose(out) != 0 && finished) return fail(damaged());
    return finished;
}

}  // namespace

Result<std::int64_t> query_count(Database& db, std::string_view sql) {
    QM_TRY_ASSIGN(stmt, db.prepare_uncached(sql));
    if (stmt.parameter_count() != 0) return fail(CoreError::database("the statement takes parameters"));
    QM_TRY_ASSIGN(has_row, stmt.step());
    if (!has_row) return fail(CoreError::database("Query returned no rows"));
    auto value = stmt.get_value(0);
    if (!std::holds_alternative<std::int64_t>(value)) return fail(CoreError::database("the count is not an integer"));
    return std::get<std::int64_t>(value);
}

namespace {

// The Showcase cards the data shows and a restore brings: the cards not removed, and of the trade and
// lesson cards only those whose trade is in the same data (a card of a deleted trade is shown nowhere
// and a merge leaves it out).
Result<std::int64_t> count_showcase_cards(Database& db) {
    std::unordered_set<std::int64_t> trade_rows;
    QM_TRY(db.query("SELECT row_index FROM trades", {}, [&](const Row& row) -> Status {
        const SqlValue id = row.get_value(0);
        if (const auto* whole = std::get_if<std::int64_t>(&id)) trade_rows.insert(*whole);
        return {};
    }));
    std::int64_t count = 0;
    QM_TRY(db.query("SELECT kind,reference,removed FROM showcase_cards", {}, [&](const Row& row) -> Status {
        if (!backup::is_shown_card(row.get_value(2))) return {};
        const SqlValue kind = row.get_value(0), reference = row.get_value(1);
        const auto* kind_text = std::get_if<std::string>(&kind);
        if (kind_text && backup::is_trade_card(*kind_text)) {
            const auto* reference_text = std::get_if<std::string>(&reference);
            const auto trade_row = backup::card_trade_row(reference_text ? *reference_text : std::string());
            if (!trade_row || !trade_rows.contains(*trade_row)) return {};
        }
        ++count;
        return {};
    }));
    return count;
}

}  // namespace

Result<Json> backup_summary(Database& db) {
    Json summary = Json::object();
    for (const auto& count : SUMMARY_COUNTS) {
        QM_TRY_ASSIGN(n, query_count(db, count.sql));
        summary[count.key] = n;
    }
    QM_TRY_ASSIGN(cards, count_showcase_cards(db));
    summary["showcaseCards"] = cards;
    return summary;
}

Result<std::vector<std::string>> list_screenshot_files(Database& db) {
    std::vector<std::string> names;
    QM_TRY(db.query("SELECT file_name FROM trade_screenshots UNION SELECT thumb_name FROM trade_screenshots", {},
                    [&](const Row& row) -> Status {
                        names.push_back(row.get_text(0));
                        return {};
                    }));
    return names;
}

Result<Json> export_backup(Database& db, const fs::path& data_dir, const fs::path& target, const Json& device) {
    // The archive has no name in the folder until it is complete and on disk.
    QM_TRY_ASSIGN(archive, PendingDownload::create(target.parent_path()));
    const int out_fd = ::dup(archive.fd());
    if (out_fd < 0) return fail(errno_error());
    FILE* out = ::fdopen(out_fd, "w+b");
    if (!out) {
        ::close(out_fd);
        return fail(errno_error());
    }
    std::setvbuf(out, nullptr, _IOFBF, PIECE);

    // The copy is made in the app's own temporary folder (emptied at start-up, so a crash leaves no copy
    // for long), in a file this call creates alone (0600, never an existing name).
    const fs::path temporary = data_dir / TEMPORARY_FOLDER;
    std::error_code ec;
    fs::create_directories(temporary, ec);
    fs::path copy = temporary / ("quillmark-backup-" + new_uuid() + ".sqlite3");
    bool copied = false;
    auto made = [&]() -> Result<Json> {
        if (ec) return fail(backup::io_error(ec));
        int copy_fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (copy_fd < 0) return fail(errno_error());
        ::close(copy_fd);
        copied = true;
        QM_TRY_ASSIGN(stmt, db.prepare_uncached("VACUUM INTO ?1"));
        QM_TRY(stmt.bind_text(1, copy.string()));
        QM_TRY_ASSIGN(row, stmt.step());
        if (row) return fail(CoreError::database("Execute returned results - did you mean to call query?"));
        backup::crash_point("export-copy-made");
        QM_TRY_ASSIGN(summary, backup_summary(db));
        QM_TRY_ASSIGN(manifest, manifest_text(db, summary, device));
        FILE* owned = std::exchange(out, nullptr);  // the archive closes it
        QM_TRY(write_archive(db, owned, copy, screenshots_dir(data_dir), manifest));
        backup::crash_point("export-archive-written");
        QM_TRY_ASSIGN(published, archive.publish(target));
        if (!published) return fail(CoreError::io(std::error_code(EEXIST, std::generic_category()).message()));
        Json reply = Json::object();
        reply["success"] = true;
        reply["path"] = target.string();
        reply["summary"] = summary;
        return reply;
    }();
    if (out) std::fclose(out);
    if (copied) {
        std::error_code ignored;
        fs::remove(copy, ignored);
    }
    return made;
}

}  // namespace quillmark
