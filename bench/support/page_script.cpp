/*
 * Prepares a temporary data folder with a filled database, runs a node script on it and passes on
 * the script's exit status. The simpler entry point only wraps trade generation in a callback for
 * the general one, which does the folder, process and cleanup work.
 */
#include "support/page_script.h"

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "support/trade_generator.h"

extern char** environ;

namespace quillmark::bench {

namespace fs = std::filesystem;

int run_page_script(const char* argv0, const char* script_name, const char* folder_prefix, int trades,
                    const std::function<void(Database&)>& prepare) {
    return run_page_script_on(argv0, script_name, folder_prefix, [&](const fs::path& path, const fs::path&) {
        Database db = generate_trade_database(path, trades);
        if (prepare) prepare(db);
        return db;
    });
}

int run_page_script_on(const char* argv0, const char* script_name, const char* folder_prefix,
                       const std::function<Database(const fs::path&, const fs::path&)>& make) {
    // mkdtemp replaces the six X characters in this buffer, so the string holds the real folder
    // name afterwards.
    std::string pattern = (fs::temp_directory_path() / (std::string(folder_prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
    const fs::path data = root / "data" / "com.quillmark.desktop";
    fs::create_directories(data);
    fs::create_directories(data / "screenshots");
    {
        // The checkpoint moves the write-ahead log into the main file, and the block destroys the
        // connection before the script starts.
        Database db = make(data / "quillmark.sqlite3", data / "screenshots");
        (void)db.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);");
    }
    // The build folder holds the application, and the compiler ran there, so a relative source path
    // of this file is relative to it.
    const fs::path build = fs::canonical(fs::path(argv0)).parent_path().parent_path();
    const fs::path source = fs::path(__FILE__).is_absolute() ? fs::path(__FILE__) : build / __FILE__;
    // Two steps up from bench/support/page_script.cpp lead to bench, where the scripts lie.
    const fs::path script = source.parent_path().parent_path() / script_name;
    const fs::path binary = build / "quillmark";
    std::string node = "node", script_arg = script.string(), root_arg = root.string();
    ::setenv("QUILLMARK_BIN", binary.string().c_str(), 0);
    char* args[] = {node.data(), script_arg.data(), root_arg.data(), nullptr};
    pid_t pid = 0;
    int status = 1;
    // If the spawn fails, status keeps its initial 1, which does not read as a normal exit, so the
    // function returns 1. A script ended by a signal gives 1 as well.
    if (::posix_spawnp(&pid, "node", nullptr, nullptr, args, environ) == 0) ::waitpid(pid, &status, 0);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace quillmark::bench
