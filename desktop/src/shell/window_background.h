#pragma once
// The window's background before the page draws: the theme's page colour, which the page hands over
// whenever the theme changes and the shell keeps in the data folder for the next start.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark::desktop::shell {

// The dark default theme's page colour: what a first start shows.
inline constexpr std::string_view DEFAULT_WINDOW_BACKGROUND = "#030507";

// A colour as the page gives it, "#rrggbb" in any letter case, in lower case; none for anything else.
std::optional<std::string> window_background_colour(std::string_view text);
// The colour kept in the data folder, or the default when there is none or it is not a colour.
std::string load_window_background(const std::filesystem::path& data_dir);
// Keeps a colour (already checked) for the next start; the file is replaced whole.
std::expected<void, std::string> save_window_background(const std::filesystem::path& data_dir,
                                                        std::string_view colour);

}  // namespace quillmark::desktop::shell
