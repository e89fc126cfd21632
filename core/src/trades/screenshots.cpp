/*
 * Keeps trade screenshots as two files, the image and its preview, plus one database row that
 * names them. Adding decodes and checks everything, writes both files and then inserts the row;
 * deleting removes the row first and the files after. Reads go from the row to a checked file name
 * and then to the file, which is returned as a data URL. Since disk and database cannot change in
 * one step, failed inserts undo their files, and remove_stray_screenshot_files clears whatever no
 * row names.
 */
#include <cstring>
#include <set>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "quillmark/backup.h"
#include "quillmark/control_characters.h"
#include "quillmark/screenshots.h"
#include "quillmark/text.h"

namespace quillmark {

namespace {

// Both pointers refer to string literals, so copies stay valid for the whole run. The extension
// goes into file names, the mime into the row and the data URL.
struct ImageType {
    const char* mime;
    const char* extension;
};

// PNG, JPEG or WebP by the first bytes of the content.
std::optional<ImageType> image_type(const Bytes& bytes) {
    // The length test comes before memcmp so that short content is never read past its end.
    auto starts = [&](std::size_t at, std::string_view magic) {
        return bytes.size() >= at + magic.size() && std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
    };
    if (bytes.size() >= 8 && starts(0, "\x89PNG\r\n\x1a\n")) return ImageType{"image/png", "png"};
    if (bytes.size() >= 3 && starts(0, "\xFF\xD8\xFF")) return ImageType{"image/jpeg", "jpg"};
    // RIFF also wraps other formats, so the tag at byte 8 is needed too. Bytes 4 to 7 hold a size
    // that varies and are skipped.
    if (bytes.size() >= 12 && starts(0, "RIFF") && starts(8, "WEBP")) return ImageType{"image/webp", "webp"};
    return std::nullopt;
}

// screenshot_row_to_json reads these by position, so a change of order here needs the same change
// there. query_trade_screenshots splits the list on bare commas, so it must stay free of spaces
// and of expressions containing commas.
constexpr const char* SCREENSHOT_COLUMNS = "id,row_index,mime,bytes,width,height,caption,created,position";

// Expects a row selected with SCREENSHOT_COLUMNS. Width and height stay null when unknown instead
// of turning into 0, and "bytes" is the stored size of the full image, not its content.
Json screenshot_row_to_json(const Row& row) {
    Json shot = Json::object();
    shot["id"] = row.get_text(0);
    shot["rowIndex"] = row.get_int(1);
    shot["mime"] = row.get_text(2);
    shot["bytes"] = row.get_int(3);
    shot["width"] = row.is_null(4) ? Json(nullptr) : Json(row.get_int(4));
    shot["height"] = row.is_null(5) ? Json(nullptr) : Json(row.get_int(5));
    shot["caption"] = row.get_text(6);
    shot["created"] = row.get_text(7);
    shot["position"] = row.get_int(8);
    return shot;
}

// Writes through "<name without last extension>.partial" and renames, so a final name never
// holds a half-written file.
Status write_file_safely(const std::filesystem::path& dir, const std::string& name, const Bytes& bytes) {
    std::filesystem::path final_path = dir / name;
    // Only the last extension is dropped, so "a.png" uses "a.partial" and "a.thumb.png" uses
    // "a.thumb.partial", and the two files of one screenshot never share a temporary name.
    std::filesystem::path partial = dir / (std::filesystem::path(name).stem().string() + ".partial");
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Flushing pushes buffered bytes out now, so a full disk shows in the stream state tested
        // next and not only when the stream closes.
        if (out) out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return fail(CoreError::io(fmt::format("could not write {}", partial.string())));
        }
    }
    // The block above has ended, so the stream is closed before its file is renamed.
    std::error_code ec;
    std::filesystem::rename(partial, final_path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return fail(CoreError::io(ec.message()));
    }
    return {};
}

// For cleanup where an earlier result matters more: a missing file or a failed removal is not
// reported.
void remove_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

std::filesystem::path screenshots_dir(const std::filesystem::path& data_dir) { return data_dir / "screenshots"; }

// Accepts only ASCII letters, digits, hyphens and dots, with no two dots in a row. Slashes,
// backslashes and colons all fail, so a name that passes cannot lead out of the folder it is
// joined to.
Result<std::string> check_screenshot_file_name(std::string_view name) {
    auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    };
    bool ok = !name.empty() && name.find("..") == std::string_view::npos;
    for (char c : name) ok = ok && allowed(c);
    if (!ok) return validation_error("Invalid screenshot file");
    return std::string(name);
}

// Returns the trimmed caption, which is the text callers must store. Length is measured after
// trimming, so surrounding blanks do not count towards the limit, and an empty caption passes.
Result<std::string> caption_length_ok(std::string_view caption) {
    std::string trimmed = trim_unicode(caption);
    if (char_count(trimmed) > MAX_CAPTION_CHARS)
        return validation_error(fmt::format("Captions can be up to {} characters", MAX_CAPTION_CHARS));
    if (holds_control_beyond_line_breaks(trimmed)) return validation_error("Captions cannot hold control characters");
    return trimmed;
}

Result<std::int64_t> count_trade_screenshots(Database& db, std::int64_t row_index) {
    QM_TRY_ASSIGN(count, db.query_int("SELECT COUNT(*) FROM trade_screenshots WHERE row_index=?1", {row_index}));
    return count.value_or(0);
}

// All checks, including the trade lookup and the count, run before the disk is touched, so a
// rejected screenshot leaves no files. The files are written before the insert so that a new row
// never names a file that was not written.
Result<Json> store_trade_screenshot(Database& db, const std::filesystem::path& dir, const NewScreenshot& shot) {
    if (shot.image.size() > MAX_SCREENSHOT_BYTES) return validation_error("Screenshots can be up to 15 MB");
    if (shot.preview.size() > MAX_PREVIEW_BYTES) return validation_error("The preview image is too large");
    auto image = image_type(shot.image);
    if (!image) return validation_error("Use a PNG, JPEG or WebP image");
    auto preview = image_type(shot.preview);
    if (!preview) return validation_error("The preview image must be PNG, JPEG or WebP");
    QM_TRY_ASSIGN(caption, caption_length_ok(shot.caption));
    QM_TRY_ASSIGN(trade, db.query_int("SELECT row_index FROM trades WHERE row_index=?1", {shot.row_index}));
    if (!trade) return validation_error("Trade no longer exists");
    // The count serves both as the limit check and as the zero-based position of the new
    // screenshot: with two stored, the next gets position 2.
    QM_TRY_ASSIGN(position, count_trade_screenshots(db, shot.row_index));
    if (position >= MAX_SCREENSHOTS_PER_TRADE)
        return validation_error(fmt::format("A trade can have up to {} screenshots", MAX_SCREENSHOTS_PER_TRADE));

    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail(CoreError::io(ec.message()));
    std::string id = new_uuid();
    std::string file_name = fmt::format("{}.{}", id, image->extension);
    // The shared id ties the pair together, and the ".thumb" part keeps the names apart when both
    // images have the same extension.
    std::string thumb_name = fmt::format("{}.thumb.{}", id, preview->extension);
    QM_TRY(write_file_safely(dir, file_name, shot.image));
    // The image is already in place at this point, so a failed preview has to take it away again.
    if (auto written = write_file_safely(dir, thumb_name, shot.preview); !written) {
        remove_quietly(dir / file_name);
        return fail(written.error());
    }
    // The insert names no columns, so the values must follow the table's own column order, which
    // differs from SCREENSHOT_COLUMNS.
    auto inserted = db.execute("INSERT INTO trade_screenshots VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)",
                               {id, shot.row_index, file_name, thumb_name, image->mime,
                                static_cast<std::int64_t>(shot.image.size()),
                                shot.width ? SqlParam(static_cast<std::int64_t>(*shot.width)) : SqlParam(nullptr),
                                shot.height ? SqlParam(static_cast<std::int64_t>(*shot.height)) : SqlParam(nullptr),
                                caption, utc_now_rfc3339(), position});
    if (!inserted) {
        remove_quietly(dir / file_name);
        remove_quietly(dir / thumb_name);
        return fail(inserted.error());
    }
    // Reading the row back gives the caller the same JSON shape as a listing.
    return select_trade_screenshot(db, id);
}

// No account, or "all", binds NULL and so switches the filter off. The join leaves out screenshots
// whose trade is gone.
Result<Json> query_trade_screenshots(Database& db, const std::optional<std::string>& account_id) {
    // Built once, on first use. Each column gets the "s." prefix because row_index exists in both
    // joined tables: "id,row_index" becomes "s.id,s.row_index".
    static const std::string sql = [] {
        std::string columns;
        std::string_view all = SCREENSHOT_COLUMNS;
        while (!all.empty()) {
            auto comma = all.find(',');
            if (!columns.empty()) columns += ',';
            columns += "s.";
            columns += all.substr(0, comma);
            // After the last column find returns npos; emptying the view then ends the loop, where
            // npos + 1 would wrap to 0 and start over.
            all = comma == std::string_view::npos ? std::string_view() : all.substr(comma + 1);
        }
        return "SELECT " + columns +
               " FROM trade_screenshots s JOIN trades t ON t.row_index=s.row_index WHERE ?1 IS NULL OR "
               "COALESCE(t.account_id,'')=?1 ORDER BY s.row_index,s.position,s.created";
    }();
    SqlParam account = !account_id || *account_id == "all" ? SqlParam(nullptr) : SqlParam(*account_id);
    Json list = Json::array();
    QM_TRY(db.query(sql, {account}, [&](const Row& row) -> Status {
        list.push_back(screenshot_row_to_json(row));
        return {};
    }));
    return list;
}

Result<Json> select_trade_screenshot(Database& db, std::string_view id) {
    static const std::string sql = std::string("SELECT ") + SCREENSHOT_COLUMNS + " FROM trade_screenshots WHERE id=?1";
    std::optional<Json> found;
    QM_TRY(db.query(sql, {id}, [&](const Row& row) -> Status {
        if (!found) found = screenshot_row_to_json(row);
        return {};
    }));
    if (!found) return validation_error("Screenshot not found");
    return *found;
}

// Returns the path together with the mime stored for the full image, whichever file was asked for.
// It does not test whether the file exists; that is left to the reader.
Result<std::pair<std::filesystem::path, std::string>> locate_screenshot_file(Database& db, const std::filesystem::path& dir,
                                                                             std::string_view id, bool preview) {
    std::optional<std::pair<std::string, std::string>> found;
    QM_TRY(db.query("SELECT file_name,thumb_name,mime FROM trade_screenshots WHERE id=?1", {id},
                    [&](const Row& row) -> Status {
                        if (!found) found.emplace(row.get_text(preview ? 1 : 0), row.get_text(2));
                        return {};
                    }));
    if (!found) return validation_error("Screenshot not found");
    // The name comes from the database, so it is checked again before it becomes part of a path.
    QM_TRY_ASSIGN(name, check_screenshot_file_name(found->first));
    return std::pair{dir / name, found->second};
}

Result<std::string> read_screenshot_data_url(Database& db, const std::filesystem::path& dir, std::string_view id,
                                             bool preview) {
    QM_TRY_ASSIGN(located, locate_screenshot_file(db, dir, id, preview));
    std::ifstream in(located.first, std::ios::binary);
    if (!in.is_open()) return validation_error("The screenshot file is missing from the Quillmark data folder");
    Bytes content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return validation_error("The screenshot file is missing from the Quillmark data folder");
    // The type is taken from the content just read, not from the row, so a preview in another
    // format than its image still gets the right mime. Content that matches no known format is
    // reported as damaged.
    auto type = image_type(content);
    if (!type) return validation_error("The screenshot file is damaged");
    return fmt::format("data:{};base64,{}", type->mime, base64_encode(content));
}

Result<Json> update_trade_screenshot(Database& db, std::string_view id, std::string_view caption) {
    QM_TRY_ASSIGN(trimmed, caption_length_ok(caption));
    QM_TRY_ASSIGN(changed, db.execute("UPDATE trade_screenshots SET caption=?2 WHERE id=?1", {id, trimmed}));
    // No changed row means the id is unknown; without this test the error would come only from the
    // select below.
    if (changed == 0) return validation_error("Screenshot not found");
    return select_trade_screenshot(db, id);
}

// Takes the data folder and both images as data URLs, while store_trade_screenshot takes the
// screenshot folder and raw bytes. Both images are decoded before anything is stored, and a
// missing caption becomes an empty one.
Result<Json> add_trade_screenshot(Database& db, const std::filesystem::path& data_dir, std::int64_t row_index,
                                  std::string_view image, std::string_view thumb, std::optional<std::uint32_t> width,
                                  std::optional<std::uint32_t> height, const std::optional<std::string>& caption) {
    NewScreenshot shot;
    shot.row_index = row_index;
    QM_TRY_ASSIGN(image_bytes, decode_image_data_url(image));
    QM_TRY_ASSIGN(preview_bytes, decode_image_data_url(thumb));
    shot.image = std::move(image_bytes);
    shot.preview = std::move(preview_bytes);
    shot.width = width;
    shot.height = height;
    shot.caption = caption.value_or("");
    return store_trade_screenshot(db, screenshots_dir(data_dir), shot);
}

Result<Json> list_trade_screenshots(Database& db, const std::optional<std::string>& account_id) {
    return query_trade_screenshots(db, account_id);
}

Result<Json> read_trade_screenshot(Database& db, const std::filesystem::path& data_dir, std::string_view id, bool thumb) {
    QM_TRY_ASSIGN(url, read_screenshot_data_url(db, screenshots_dir(data_dir), id, thumb));
    return Json(std::move(url));
}

Result<Json> delete_trade_screenshot(Database& db, const std::filesystem::path& data_dir, std::string_view id) {
    std::filesystem::path dir = screenshots_dir(data_dir);
    // Both paths must be looked up before the delete, because the row is the only place that holds
    // the file names.
    QM_TRY_ASSIGN(image, locate_screenshot_file(db, dir, id, false));
    QM_TRY_ASSIGN(preview, locate_screenshot_file(db, dir, id, true));
    // If this fails, the files are still there for the row that remains. Once it succeeds, a file
    // that cannot be removed does not fail the call; the stray sweep can take it later.
    QM_TRY(db.execute("DELETE FROM trade_screenshots WHERE id=?1", {id}));
    remove_quietly(image.first);
    remove_quietly(preview.first);
    Json reply = Json::object();
    reply["success"] = true;
    return reply;
}

// Deletes files that no row names. A screenshot whose files are written but whose row is not yet
// inserted looks stray here, so this must not overlap with store_trade_screenshot.
Status remove_stray_screenshot_files(Database& db, const std::filesystem::path& data_dir) {
    QM_TRY_ASSIGN(listed, list_screenshot_files(db));
    const std::set<std::string> named(listed.begin(), listed.end());
    std::error_code ec;
    std::vector<std::filesystem::path> stray;
    for (const auto& entry : std::filesystem::directory_iterator(screenshots_dir(data_dir), ec)) {
        std::error_code kind_ec;
        // The status is that of the entry itself, not of a link's target, so a link to a directory
        // is handled like a file and only the link is removed.
        if (entry.symlink_status(kind_ec).type() == std::filesystem::file_type::directory) continue;
        const std::string name = entry.path().filename().string();
        // Partial files go even if a row should name one. Paths are only collected here, since
        // removing entries during the walk could affect what the iterator still returns.
        if (name.ends_with(".partial") || !named.contains(name)) stray.push_back(entry.path());
    }
    // A missing folder just means no screenshot was ever stored, so it counts as success.
    if (ec && ec != std::errc::no_such_file_or_directory) return fail(CoreError::io(ec.message()));
    for (const auto& path : stray) {
        // A file that has vanished since the walk sets no error. A real failure stops the sweep,
        // leaving the remaining files for another run.
        std::filesystem::remove(path, ec);
        if (ec) return fail(CoreError::io(ec.message()));
    }
    return {};
}

}  // namespace quillmark
