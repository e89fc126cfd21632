#pragma once
// Trade screenshots: an image file and a preview file in the `screenshots` folder of the data
// folder, tied to a trade by a row of `trade_screenshots`.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "quillmark/db.h"
#include "quillmark/error.h"
#include "quillmark/json.h"

namespace quillmark {

inline constexpr std::size_t MAX_SCREENSHOT_BYTES = 15 * 1024 * 1024;
inline constexpr std::size_t MAX_PREVIEW_BYTES = 600 * 1024;
inline constexpr std::int64_t MAX_SCREENSHOTS_PER_TRADE = 12;
inline constexpr std::size_t MAX_CAPTION_CHARS = 200;

struct NewScreenshot {
    std::int64_t row_index = 0;
    Bytes image;
    Bytes preview;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::string caption;
};

// The data folder joined with `screenshots`.
std::filesystem::path screenshots_dir(const std::filesystem::path& data_dir);
// The name unchanged, or "Invalid screenshot file" unless it is plain letters, digits, "-" and ".".
Result<std::string> check_screenshot_file_name(std::string_view name);
// The trimmed caption, or "Captions can be up to 200 characters".
Result<std::string> caption_length_ok(std::string_view caption);

// Checks, writes both files and inserts the row; answers the TradeScreenshot object.
Result<Json> store_trade_screenshot(Database& db, const std::filesystem::path& dir, const NewScreenshot& shot);
Result<std::int64_t> count_trade_screenshots(Database& db, std::int64_t row_index);
// Screenshots of one account, or of all for none or "all", by trade, position and creation time.
Result<Json> query_trade_screenshots(Database& db, const std::optional<std::string>& account_id);
Result<Json> select_trade_screenshot(Database& db, std::string_view id);
// The checked path of the image (or preview) file and the stored mime.
Result<std::pair<std::filesystem::path, std::string>> locate_screenshot_file(Database& db, const std::filesystem::path& dir,
                                                                             std::string_view id, bool preview);
// The file as "data:{mime};base64,..." with the type of the content actually read.
Result<std::string> read_screenshot_data_url(Database& db, const std::filesystem::path& dir, std::string_view id, bool preview);
Result<Json> update_trade_screenshot(Database& db, std::string_view id, std::string_view caption);
// Removes what an interrupted write or delete left in the screenshots folder of `data_dir`: files no
// screenshot row names, and half-written ".partial" files. Folders are left alone. Run at start, before
// any command can add a file.
Status remove_stray_screenshot_files(Database& db, const std::filesystem::path& data_dir);

// ---- commands ----

// add_trade_screenshot(rowIndex, image, thumb, width?, height?, caption?)
Result<Json> add_trade_screenshot(Database& db, const std::filesystem::path& data_dir, std::int64_t row_index,
                                  std::string_view image, std::string_view thumb, std::optional<std::uint32_t> width,
                                  std::optional<std::uint32_t> height, const std::optional<std::string>& caption);
// list_trade_screenshots(accountId?)
Result<Json> list_trade_screenshots(Database& db, const std::optional<std::string>& account_id);
// read_trade_screenshot(id, thumb): a JSON string holding the data URL
Result<Json> read_trade_screenshot(Database& db, const std::filesystem::path& data_dir, std::string_view id, bool thumb);
// delete_trade_screenshot(id): {"success": true}
Result<Json> delete_trade_screenshot(Database& db, const std::filesystem::path& data_dir, std::string_view id);

}  // namespace quillmark
