#pragma once
// The application commands' own rules, apart from the request plumbing.
#include <string>

#include "app_state.h"
#include "platform.h"

namespace quillmark::desktop {

// Two folder paths name the same folder, component by component ("." and repeated "/" ignored).
bool same_folder(const std::string& a, const std::string& b);
// Shows `path` selected in the file manager when it is a file directly in the Downloads folder.
Reply show_file_in_downloads(Platform& platform, const std::string& path);
// Opens the data folder in the file manager.
Reply open_data_folder(Platform& platform);

}  // namespace quillmark::desktop
