#pragma once
#include <filesystem>
#include <functional>

#include "quillmark/db.h"

// The page benchmarks' common driver: a journal of generated trades in a temporary data folder, then a
// node script of bench/ run against this build's `quillmark --serve` on it.
namespace quillmark::bench {

// Makes `trades` generated trades in a fresh data folder (named after `folder_prefix`), runs
// `node bench/<script> <folder>` and answers its exit status; the folder is removed afterwards.
// `argv0` locates the build folder; QUILLMARK_BIN, when already set, is kept (a before figure).
// `prepare`, when given, changes the generated database before the script runs.
int run_page_script(const char* argv0, const char* script, const char* folder_prefix, int trades,
                    const std::function<void(Database&)>& prepare = {});

// The same with a journal that `make` writes, given the database path and the screenshots folder.
int run_page_script_on(const char* argv0, const char* script, const char* folder_prefix,
                       const std::function<Database(const std::filesystem::path&, const std::filesystem::path&)>& make);

}  // namespace quillmark::bench
