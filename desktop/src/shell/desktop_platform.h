#pragma once
// The platform services of a Linux desktop that both transports share: known folders, the opener
// and the file manager.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform.h"

namespace quillmark::desktop::shell {

// Known folders and the opener from GLib and GIO; the transports add the rest.
class DesktopPlatform : public Platform {
public:
    std::optional<std::filesystem::path> data_folder() override;
    std::optional<std::filesystem::path> downloads_folder() override;
    std::expected<void, std::string> open_in_shell(const std::string& target) override;
    std::expected<void, std::string> show_file_in_folder(const std::filesystem::path& file) override;
};

}  // namespace quillmark::desktop::shell
