// Staging a chosen backup file: the file's own rules, unpacking beside the live data, the checks on
// its database, the upgrade, the counts and the merge preview.
#include <fcntl.h>
#include <sqlite3.h>
#include <sodium.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include "backup/files.h"
#include "quillmark/backup.h"
#include "quillmark/screenshots.h"
#include "quillmark/storage.h"
#include "quillmark/text.h"

namespace quillmark {

namespace fs = std::filesystem;
using backup::errno_error;

namespace {

// Turns the bytes of a chosen backup into a staged database and screenshots folder beside the live
// data, ready to be merged or swapped in. stage_backup first clears the previous staging, then
// stage_files picks the ZIP or JSON reader, which validates the manifest before it writes
// anything. The unpacked database is checked read-only, then upgraded and counted, and a merge
// preview is run against the live connection. Only when that succeeds does the workspace get its
// staged_restore; a failure after the first clearing removes the staged files again.
constexpr std::uint64_t MAX_FILE_BYTES = 4294967296ull;
// The limits count unpacked bytes: 1 MiB for the manifest, 15 MiB for one screenshot, 4 GiB for
// the database. The readers enforce them on the bytes actually produced, whatever size an entry's
// header states.
constexpr std::uint64_t MAX_MANIFEST_BYTES = 1048576;
constexpr std::uint64_t MAX_DATABASE_BYTES = 4294967296ull;
constexpr std::uint64_t MAX_SHOT_BYTES = 15728640;
constexpr std::uint64_t MAX_ENTRIES = 1000000;
constexpr std::uint64_t FREE_SPACE_MARGIN = 256ull * 1024 * 1024;
constexpr std::size_t PIECE = 8192;
constexpr std::string_view SHOTS_PREFIX = "screenshots/";
constexpr const char* NEWER_VERSION = "This backup was made by a newer version of Quillmark. Please update Quillmark first.";

// Three refusals are kept apart: a file of the wrong kind, a broken container or entry, and a
// container that reads well around a database that fails its integrity check.
CoreError not_a_backup_error() { return CoreError::validation("This file is not a Quillmark backup"); }
CoreError backup_damaged_error() { return CoreError::validation("The backup file is damaged"); }
CoreError database_damaged_error() { return CoreError::validation("The database in this backup is damaged"); }

// A JSON integer written without fraction or exponent, inside the signed 64-bit range.
std::optional<std::int64_t> strict_integer(const Json* value) {
    if (!value) return std::nullopt;
    // The unsigned case has to come first, because is_number_integer is also true for unsigned
    // values, and a number such as 9223372036854775808 would then be converted to a negative one
    // instead of being refused.
    if (value->is_number_unsigned()) {
        auto u = value->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    return std::nullopt;
}

// The returned pointer points into the object, so it is good only while that object lives and is
// not changed; null means the key is absent.
const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Returns a copy, so the value can outlive the manifest it came from. A missing key and an
// explicit null give the same result.
Json member_or_null(const Json& object, const char* key) {
    const Json* found = member(object, key);
    return found ? *found : Json(nullptr);
}

// The declared bytes must fit the free space of the data folder with room to spare; nothing in the
// file's headers is trusted beyond that (every read is also capped).
Status check_free_space(const fs::path& folder, std::uint64_t declared) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return fail(errno_error());
    std::uint64_t free_bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    // The first test keeps the unsigned subtraction from wrapping round. With 300 MiB free, 44 MiB
    // declared leaves exactly 256 MiB and passes, while 45 MiB is refused.
    if (declared > free_bytes || free_bytes - declared < FREE_SPACE_MARGIN) {
        return validation_error("There is not enough free disk space to restore this backup");
    }
    return {};
}

// Writes bytes to a new plain file (truncating what staging wrote before; links are not followed).
Status write_staged_file(const fs::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(errno_error());
    std::size_t done = 0;
    // write may take fewer bytes than offered, so the loop goes on from where it stopped; a call
    // interrupted by a signal is simply repeated.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The error is captured before close, which may overwrite errno.
            auto e = errno_error();
            ::close(fd);
            return fail(e);
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts as part of the
    // write.
    if (::close(fd) != 0) return fail(errno_error());
    return {};
}

// ---- the ZIP form ----

class Archive {
public:
    // The archive reads straight from the caller's buffer without copying it (the 0 leaves
    // ownership with the caller), so the bytes must outlive the returned Archive.
    static Result<Archive> open(std::string_view bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (!source) {
            zip_error_fini(&error);
            return fail(not_a_backup_error());
        }
        zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        zip_error_fini(&error);
        if (!archive) {
            // A successful open hands the source over to the archive; after a failed one it still
            // belongs to this function and must be freed here.
            zip_source_free(source);
            // A file that begins with an entry but has no readable directory was cut short.
            constexpr std::string_view LOCAL_HEADER{"PK\x03\x04", 4};
            return fail(bytes.starts_with(LOCAL_HEADER) ? backup_damaged_error() : not_a_backup_error());
        }
        return Archive(archive);
    }
    // Emptying the moved-from object leaves one owner, so the handle is discarded once.
    Archive(Archive&& other) noexcept : za_(std::exchange(other.za_, nullptr)) {}
    ~Archive() {
        if (za_) zip_discard(za_);
    }
    zip_t* get() const { return za_; }

private:
    explicit Archive(zip_t* za) : za_(za) {}
    zip_t* za_;
};

// Owns an open entry and closes it on every way out of the reading function. Copying is deleted
// because two readers would close the same handle twice.
class EntryReader {
public:
    explicit EntryReader(zip_file_t* file) : file_(file) {}
    EntryReader(const EntryReader&) = delete;
    ~EntryReader() {
        if (file_) zip_fclose(file_);
    }
    // Reads the next piece; 0 at the end. A data error (checksum, broken deflate) is a file error.
    Result<std::size_t> read(char* buffer, std::size_t size) {
        // libzip compares the checksum when the end of the entry is reached, so a caller must read
        // until 0 before it can rely on the content.
        zip_int64_t n = zip_fread(file_, buffer, size);
        if (n < 0) return fail(CoreError::io(zip_error_strerror(zip_file_get_error(file_))));
        return static_cast<std::size_t>(n);
    }

private:
    zip_file_t* file_;
};

// Opens an entry by position; an encrypted entry or one compressed with anything but deflate is damaged.
Result<zip_file_t*> open_entry(zip_t* za, zip_uint64_t index) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, 0, &st) != 0) return fail(backup_damaged_error());
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) return fail(backup_damaged_error());
    if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) {
        return fail(backup_damaged_error());
    }
    zip_file_t* file = zip_fopen_index(za, index, 0);
    if (!file) return fail(backup_damaged_error());
    return file;
}

// Copies an entry into a new file, reading at most cap + 1 bytes: an entry longer than its cap is
// refused rather than cut short.
Status copy_entry(zip_t* za, zip_uint64_t index, const fs::path& target, std::uint64_t cap) {
    QM_TRY_ASSIGN(file, open_entry(za, index));
    EntryReader reader(file);
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(errno_error());
    std::array<char, PIECE> piece;
    std::uint64_t total = 0;
    // The loop sits in a lambda so that its early returns still pass through the close below. A
    // partly written target is left behind on failure; stage_backup removes it by discarding the
    // staging.
    auto copied = [&]() -> Status {
        for (;;) {
            // total is at most cap here, so at least one byte is requested; a request for 0 would
            // look like the end of the entry. For a screenshot, once 15728640 bytes are read the
            // next request is for 1 byte: getting it means the entry is too long, getting 0 means
            // it fits exactly.
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), cap + 1 - total));
            QM_TRY_ASSIGN(n, reader.read(piece.data(), want));
            if (n == 0) return {};
            total += n;
            if (total > cap) return fail(backup_damaged_error());
            std::size_t done = 0;
            while (done < n) {
                ssize_t w = ::write(fd, piece.data() + done, n - done);
                if (w < 0) {
                    if (errno == EINTR) continue;
                    return fail(errno_error());
                }
                done += static_cast<std::size_t>(w);
            }
        }
    }();
    // close runs whatever the copy gave, but its error is reported only if the copy succeeded, so
    // the first failure is the one returned.
    if (::close(fd) != 0 && copied) return fail(errno_error());
    return copied;
}

Result<Json> read_manifest(zip_t* za) {
    zip_int64_t index = zip_name_locate(za, "backup.json", 0);
    if (index < 0) return fail(not_a_backup_error());
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(index), 0, &st) != 0) return fail(not_a_backup_error());
    QM_TRY_ASSIGN(file, open_entry(za, static_cast<zip_uint64_t>(index)));
    EntryReader reader(file);
    std::string text;
    std::array<char, PIECE> piece;
    for (;;) {
        QM_TRY_ASSIGN(n, reader.read(piece.data(), piece.size()));
        if (n == 0) break;
        text.append(piece.data(), n);
        // Checked after each piece, so text never grows more than one piece (8192 bytes) past the
        // limit, however far the entry would inflate.
        if (text.size() > MAX_MANIFEST_BYTES) return fail(not_a_backup_error());
    }
    if (!is_valid_utf8(text)) return fail(CoreError::io("stream did not contain valid UTF-8"));
    auto manifest = parse_json(text);
    if (!manifest) return fail(not_a_backup_error());
    return std::move(*manifest);
}

// The manifest and the presence of the database entry are settled before anything is written.
// Screenshots come last, and one bad entry fails the whole backup instead of being skipped.
Result<Json> read_backup_archive(std::string_view bytes, const fs::path& staged_db, const fs::path& staged_shots) {
    QM_TRY_ASSIGN(archive, Archive::open(bytes));
    zip_t* za = archive.get();
    zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0) return fail(not_a_backup_error());
    if (static_cast<std::uint64_t>(count) > MAX_ENTRIES) return fail(backup_damaged_error());

    QM_TRY_ASSIGN(manifest, read_manifest(za));
    QM_TRY(validate_backup_manifest(manifest));

    zip_int64_t db_index = zip_name_locate(za, "quillmark.sqlite3", 0);
    if (db_index < 0) return fail(not_a_backup_error());

    // What the entries say they hold, each counted up to its cap, must fit on the disk.
    std::uint64_t declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0) return fail(backup_damaged_error());
        std::string_view name = st.name ? st.name : "";
        // An entry without a recorded size counts as 0, and one claiming 1 TiB under the
        // screenshots prefix counts as 15 MiB, since copy_entry would not write more. With at most
        // 1000000 entries the sum stays far below the 64-bit limit.
        std::uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        if (i == db_index) declared += std::min(size, MAX_DATABASE_BYTES);
        else if (name.starts_with(SHOTS_PREFIX)) declared += std::min(size, MAX_SHOT_BYTES);
    }
    QM_TRY(check_free_space(staged_db.parent_path(), declared));

    QM_TRY(copy_entry(za, static_cast<zip_uint64_t>(db_index), staged_db, MAX_DATABASE_BYTES));

    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        // Opens even the entries that are not copied, so an encrypted one or one with another
        // compression method anywhere in the archive refuses the backup.
        QM_TRY_ASSIGN(file, open_entry(za, index));
        zip_fclose(file);
        const char* raw_name = zip_get_name(za, index, 0);
        std::string_view name = raw_name ? raw_name : "";
        // Passes over unrelated entries and the bare "screenshots/" folder entry, which has no
        // file name after the prefix.
        if (!name.starts_with(SHOTS_PREFIX) || name.size() == SHOTS_PREFIX.size()) continue;
        // The name is checked before it becomes part of a path, and the path is built from the
        // checked result. If two entries give the same name, the later one overwrites the earlier,
        // because copy_entry truncates its target.
        QM_TRY_ASSIGN(checked, check_screenshot_file_name(name.substr(SHOTS_PREFIX.size())));
        QM_TRY(copy_entry(za, index, staged_shots / checked, MAX_SHOT_BYTES));
    }
    return manifest;
}

// ---- the JSON form ----

// Standard base64 with canonical padding and trailing bits; none for anything else.
std::optional<std::string> decode_base64(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    // Four characters hold at most three bytes; the extra 3 covers a length that is not a multiple
    // of four. Eight characters get room for 9 bytes, of which at most 6 are used, and resize then
    // cuts the string to the decoded length.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, sodium reports success even when it stops at a foreign character, so
    // the comparison with the end of the text is what refuses trailing characters.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

// Here the whole document is the manifest, with the database and screenshots as base64 members of
// the same object.
Result<Json> read_json_backup(std::string_view bytes, const fs::path& staged_db, const fs::path& staged_shots) {
    auto parsed = parse_json(bytes);
    if (!parsed) return fail(not_a_backup_error());
    Json backup = std::move(*parsed);
    QM_TRY(validate_backup_manifest(backup));
    const Json* database = member(backup, "database");
    auto db_bytes = database ? decode_base64(*database) : std::nullopt;
    if (!db_bytes) return fail(not_a_backup_error());
    if (db_bytes->size() > MAX_DATABASE_BYTES) return fail(backup_damaged_error());
    QM_TRY(check_free_space(staged_db.parent_path(), db_bytes->size()));
    QM_TRY(write_staged_file(staged_db, *db_bytes));
    // Frees the decoded database, which may be gigabytes, before the screenshots are decoded.
    db_bytes.reset();

    const Json* shots = member(backup, "screenshots");
    // Screenshots are optional in this form: without an object there, the staged folder stays
    // empty and the backup is still accepted.
    if (!shots || !shots->is_object()) return backup;
    for (const auto& [name, value] : shots->items()) {
        auto decoded = decode_base64(value);
        if (!decoded) return fail(not_a_backup_error());
        QM_TRY_ASSIGN(checked, check_screenshot_file_name(name));
        if (decoded->size() > MAX_SHOT_BYTES) return fail(backup_damaged_error());
        QM_TRY(write_staged_file(staged_shots / checked, *decoded));
    }
    return backup;
}

// ---- the database inside ----

Status check_staged_database(const fs::path& path) {
    {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return fail(errno_error());
        char header[16];
        ssize_t n = ::read(fd, header, sizeof header);
        ::close(fd);
        // The literal has 15 visible characters plus the zero byte, 16 in all. The length test
        // also covers a shorter file and a failed read, which gives -1.
        if (n != 16 || std::memcmp(header, "SQLite format 3\0", 16) != 0) return fail(not_a_backup_error());
    }
    QM_TRY_ASSIGN(db, backup::open_untrusted(path, Database::READ_ONLY_FLAGS));
    auto integrity = db.query_value("PRAGMA integrity_check");
    // A sound database answers with the single text "ok"; a failed query, no row, a value that is
    // not text or a description of a problem all count as damage.
    if (!integrity || !*integrity || !std::holds_alternative<std::string>(**integrity) ||
        std::get<std::string>(**integrity) != "ok") {
        return fail(database_damaged_error());
    }
    QM_TRY_ASSIGN(version, read_user_version(db));
    // Tested before the table checks, so a database from a later schema gets the advice to update
    // rather than "not a backup".
    if (version > SCHEMA_VERSION) return validation_error(NEWER_VERSION);
    QM_TRY_ASSIGN(trades_tables, query_count(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='trades'"));
    QM_TRY_ASSIGN(code_objects, query_count(db, "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger','view')"));
    // Triggers run their own SQL on writes and a view runs its query when read, so a file holding
    // either is refused before the upgrade and merge touch it. Version 0 is what SQLite reports
    // for a database whose user_version was never set.
    if (version < 1 || trades_tables != 1 || code_objects != 0) return fail(not_a_backup_error());
    return db.close();
}

// Upgrades the staged database and counts it; the connection is closed (and its log folded in) after.
Result<Json> upgrade_and_count(const fs::path& path) {
    QM_TRY_ASSIGN(opened, backup::open_untrusted(path, Database::DEFAULT_OPEN_FLAGS));
    QM_TRY_ASSIGN(db, init_database(std::move(opened)));
    // Counted after the upgrade, so the summary describes the data in the current schema.
    QM_TRY_ASSIGN(summary, backup_summary(db));
    // Folds the log into the main file. A later replace renames the main file alone and refuses a
    // staged database whose log still holds data.
    QM_TRY(db.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);"));
    QM_TRY(db.close());
    return summary;
}

Result<StagedRestore> stage_files(Workspace& ws, std::string_view file) {
    StagedRestore staged{ws.data_dir / STAGED_DATABASE, ws.data_dir / STAGED_SCREENSHOTS, nullptr, nullptr, nullptr};
    if (file.size() > MAX_FILE_BYTES) return validation_error("The backup file is too large");
    std::error_code ec;
    // Created even if the backup has no screenshots, because a replace renames this folder into
    // the live place and needs it to exist.
    fs::create_directories(staged.screenshots_path, ec);
    if (ec) return fail(backup::io_error(ec));
    // A ZIP file starts with "PK", which no JSON text can, so two bytes are enough to choose the
    // reader.
    auto read = file.size() >= 2 && file.starts_with("PK")
                    ? read_backup_archive(file, staged.database_path, staged.screenshots_path)
                    : read_json_backup(file, staged.database_path, staged.screenshots_path);
    if (!read) return fail(read.error());
    Json manifest = std::move(*read);
    backup::crash_point("stage-unpacked");
    QM_TRY(check_staged_database(staged.database_path));
    QM_TRY_ASSIGN(summary, upgrade_and_count(staged.database_path));
    staged.exported = member_or_null(manifest, "exported");
    staged.summary = std::move(summary);
    staged.device = member_or_null(manifest, "device");
    return staged;
}

}  // namespace

// The format name is tested first, so unrelated JSON is called "not a backup" and only a real
// manifest can lead to the advice to update. Both readers here use just the success or failure,
// not the returned schema version.
Result<std::int64_t> validate_backup_manifest(const Json& manifest) {
    if (!manifest.is_object()) return fail(not_a_backup_error());
    const Json* format = member(manifest, "format");
    if (!format || !format->is_string() || format->get_ref<const std::string&>() != "quillmark-backup") {
        return fail(not_a_backup_error());
    }
    auto format_version = strict_integer(member(manifest, "formatVersion"));
    // A missing version, or one written as 2.0, is treated like a version above 2.
    if (!format_version || *format_version > 2) return validation_error(NEWER_VERSION);
    auto schema_version = strict_integer(member(manifest, "schemaVersion"));
    // Schema 23 passes and 24 is refused. This is only the manifest's claim; check_staged_database
    // tests the version stored in the database itself.
    if (!schema_version || *schema_version >= 24) return validation_error(NEWER_VERSION);
    return *schema_version;
}

Status discard_staged_restore(Workspace& ws) {
    // Dropped before the files go, so that even if a removal fails, apply_staged_backup cannot
    // pick up a half-removed staging and asks for the file again.
    ws.staged_restore.reset();
    QM_TRY(backup::remove_database_files(ws.data_dir / STAGED_DATABASE));
    return backup::remove_tree(ws.data_dir / STAGED_SCREENSHOTS);
}

Result<Json> discard_backup(Workspace& ws) {
    QM_TRY(discard_staged_restore(ws));
    return Json{{"success", true}};
}

Result<Json> stage_backup(Workspace& ws, std::string_view file) {
    // Runs before the new file is looked at, so a refused choice also leaves the earlier one
    // unstaged.
    QM_TRY(discard_staged_restore(ws));
    auto staged = stage_files(ws, file);
    // The last argument, true, asks for the preview; the real import in merge_in passes false. A
    // staging error is carried into merge, so both kinds of failure share the clean-up below.
    Result<Json> merge = staged ? merge_staged_database(ws.conn, *staged, screenshots_dir(ws.data_dir), ImportMode::Keep, true)
                                : Result<Json>(fail(staged.error()));
    if (!merge) {
        (void)discard_staged_restore(ws);
        return fail(merge.error());
    }
    Json reply = Json::object();
    reply["exported"] = staged->exported;
    reply["summary"] = staged->summary;
    reply["merge"] = std::move(*merge);
    // Must follow the copies into the reply, since it moves the fields out of staged. The record
    // then waits in the workspace until apply_staged_backup takes it or a discard drops it.
    ws.staged_restore = std::make_shared<StagedRestore>(std::move(*staged));
    return reply;
}

}  // namespace quillmark
