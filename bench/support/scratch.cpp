/*
 * Creates uniquely named temporary folders and remembers them in a shared list, which a handler
 * run at normal program exit uses to delete them.
 */
#include "support/scratch.h"

#include <stdlib.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace quillmark::bench {
namespace {

std::vector<std::filesystem::path>& made_folders() {
    static std::vector<std::filesystem::path> folders;
    return folders;
}

void remove_made_folders() {
    for (const auto& folder : made_folders()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

}  // namespace

std::filesystem::path scratch_folder(const char* prefix) {
    static std::mutex guard;
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) std::abort();
    const std::lock_guard lock(guard);
    // The call to made_folders() constructs the list before the handler is registered; exit work
    // runs in reverse order, so the handler still finds the list alive.
    if (made_folders().empty()) std::atexit(remove_made_folders);
    made_folders().emplace_back(pattern);
    return pattern;
}

}  // namespace quillmark::bench
