// The Dashboard's layout actions on a journal of 50,000 generated trades: makes the database in a temporary data
// folder, then runs bench/page_dashboard_layout.mjs (Chromium over `quillmark --serve`), which prints the page's
// own time of each layout step, the long tasks of a drag and the heap after many drags.
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/trade_generator.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace quillmark;

namespace {

constexpr int TRADES = 50'000;

}  // namespace

int main(int, char** argv) {
    std::string pattern = (fs::temp_directory_path() / "qm-bench-page-dashboard-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
    const fs::path data = root / "data" / "com.quillmark.desktop";
    fs::create_directories(data);
    {
        Database db = bench::generate_trade_database(data / "quillmark.sqlite3", TRADES);
        (void)db.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);");
    }
    // The build folder holds the application, and the compiler ran there, so a relative source path
    // of this file is relative to it.
    const fs::path build = fs::canonical(fs::path(argv[0])).parent_path().parent_path();
    const fs::path source = fs::path(__FILE__).is_absolute() ? fs::path(__FILE__) : build / __FILE__;
    const fs::path script = source.parent_path() / "page_dashboard_layout.mjs";
    const fs::path binary = build / "quillmark";
    std::string node = "node", script_arg = script.string(), root_arg = root.string();
    ::setenv("QUILLMARK_BIN", binary.string().c_str(), 1);
    char* args[] = {node.data(), script_arg.data(), root_arg.data(), nullptr};
    pid_t pid = 0;
    int status = 1;
    if (::posix_spawnp(&pid, "node", nullptr, nullptr, args, environ) == 0) ::waitpid(pid, &status, 0);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
