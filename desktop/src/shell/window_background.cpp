/*
 * Checks, reads and replaces a one-line colour file; what is read back passes the same check as
 * the page's input, so a damaged file yields the default colour.
 */
#include "shell/window_background.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quillmark::desktop::shell {

namespace {

constexpr const char* FILE_NAME = "window-background";

}  // namespace

std::optional<std::string> window_background_colour(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    std::string colour = "#";
    for (const char c : text.substr(1)) {
        // The cast matters: a negative char, as in non-ASCII text, would be undefined behaviour
        // here.
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        colour += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return colour;
}

std::string load_window_background(const std::filesystem::path& data_dir) {
    std::ifstream in(data_dir / FILE_NAME, std::ios::binary);
    std::string text(16, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A short read sets the fail bit yet counts its bytes: a saved "#030507" gives 8 with its
    // newline, a missing file 0, which ends as the default.
    text.resize(static_cast<std::size_t>(in.gcount()));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return window_background_colour(text).value_or(std::string(DEFAULT_WINDOW_BACKGROUND));
}

std::expected<void, std::string> save_window_background(const std::filesystem::path& data_dir,
                                                        std::string_view colour) {
    const auto target = data_dir / FILE_NAME;
    const auto temporary = data_dir / (std::string(FILE_NAME) + ".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << colour << '\n';
        // Flushing shows a failed write, such as a full disk, before the rename, so the earlier
        // colour file stays in place.
        if (!out.flush()) return std::unexpected("The window background could not be saved");
    }
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    if (ec) return std::unexpected("The window background could not be saved: " + ec.message());
    return {};
}

}  // namespace quillmark::desktop::shell
