#pragma once
// Files saved for the user in the Downloads folder, and the trade CSV exports.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/db.h"
#include "quillmark/error.h"
#include "quillmark/json.h"
#include "quillmark/trade.h"

namespace quillmark {

inline constexpr std::size_t MAX_EXPORT_BYTES = 100 * 1024 * 1024;

// The checked stem of a proposed name ("trades.csv" -> "trades"), or the file-name sentence.
Result<std::string> export_file_stem(std::string_view proposed, std::string_view extension);
// A free path "<stem>.<ext>", "<stem> (2).<ext>", ... in the Downloads folder (empty: not found).
Result<std::filesystem::path> downloads_target_path(const std::filesystem::path& downloads, std::string_view proposed,
                                                    std::string_view extension);
// A file being written for the Downloads folder. It has no name there (or, where the file system cannot
// make unnamed files, a hidden temporary one) until `publish` syncs it and gives it its final name in one
// step, so an interrupted write never leaves a part file under a name the user sees. An unpublished file
// is removed when this goes.
class PendingDownload {
public:
    // Hidden names of the fallback start with this; start-up removes any a crash left.
    static constexpr std::string_view PARTIAL_PREFIX = ".quillmark-partial-";

    static Result<PendingDownload> create(const std::filesystem::path& folder);
    PendingDownload(PendingDownload&& other) noexcept;
    PendingDownload& operator=(PendingDownload&&) = delete;
    ~PendingDownload();

    int fd() const { return fd_; }
    // Syncs the file, closes it and links it under `target`: true. A name already taken is never
    // replaced: false, and the file stays pending.
    Result<bool> publish(const std::filesystem::path& target);

private:
    PendingDownload(std::filesystem::path folder, int fd, std::filesystem::path temporary)
        : folder_(std::move(folder)), fd_(fd), temporary_(std::move(temporary)) {}
    std::filesystem::path folder_;
    int fd_ = -1;
    std::filesystem::path temporary_;  // empty for an unnamed file
};
// Removes the hidden part files an interrupted write left in the folder.
void remove_partial_downloads(const std::filesystem::path& folder);

// Creates a new file under a free name (never replacing one) and writes all of `contents`; a failed
// write leaves no file behind. Answers the path written.
Result<std::string> write_export_file(const std::filesystem::path& downloads, std::string_view proposed,
                                      std::string_view extension, std::string_view contents);

// A text cell that a spreadsheet would read as a formula gets a leading apostrophe.
std::string escape_csv_cell(std::string_view text);
// The export's CSV text (byte-order mark, header, one record per trade).
std::string trades_csv(const std::vector<Trade>& trades);

// ---- commands ----

// export_trades(fileName, contents): {"success": true, "path"}
Result<Json> export_trades(const std::filesystem::path& downloads, std::string_view file_name, std::string_view contents);
// The CSV text of every stored trade and its count; built under the lock, written after it.
struct TradeExport {
    std::string csv;
    std::int64_t count = 0;
};
Result<TradeExport> build_trades_export(Database& db);
// Writes a built export: {"success": true, "count", "path"}
Result<Json> save_trades_export(const std::filesystem::path& downloads, std::string_view file_name, const TradeExport& built);
// export_trades_csv(fileName) in one call, for callers that need not release the lock in between.
Result<Json> export_trades_csv(Database& db, const std::filesystem::path& downloads, std::string_view file_name);

}  // namespace quillmark
