// Import of a generic-mapping fills file of 500,000 rows: preview, then commit, beside the sqlite3
// command-line tool importing the same file into a table, as the reference.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "quillmark/import.h"
#include "quillmark/storage.h"

extern char** environ;

namespace {

using namespace quillmark;

// QM_BENCH_ROWS overrides the row count, for profiling on a smaller file.
int bench_rows() {
    const char* rows = std::getenv("QM_BENCH_ROWS");
    return rows && std::atoi(rows) > 0 ? std::atoi(rows) : 500'000;
}

// Round trips on six futures roots over three accounts: each position opens with one or two buys
// or sells and closes with the rest, so every fill ends in a trade.
std::string generate_fills_csv(int rows) {
    static constexpr const char* SYMBOLS[] = {"NQ", "ES", "CL", "GC", "RTY", "YM"};
    static constexpr double PRICES[] = {17000, 4700, 75, 2000, 2000, 37000};
    std::string csv = "Time,Symbol,Side,Qty,Price,Fill ID,Commission,Account\n";
    csv.reserve(static_cast<std::size_t>(rows) * 66);
    int day = 0, second = 0;
    for (int i = 0; i < rows;) {
        const int s = (i / 4) % 6;
        const bool long_trade = (i / 24) % 2 == 0;
        const char* account = (i / 4) % 3 == 0 ? "ACC-1" : (i / 4) % 3 == 1 ? "ACC-2" : "ACC-3";
        const int legs[4] = {1, 1, 1, 1};
        for (int leg = 0; leg < 4 && i < rows; ++leg, ++i) {
            const bool opening = leg < 2;
            const bool buy = opening == long_trade;
            second += 7;
            if (second >= 6 * 3600) {
                second = 0;
                ++day;
            }
            const int hh = 9 + second / 3600, mm = (second / 60) % 60, ss = second % 60;
            const double price = PRICES[s] + ((i * 37) % 400) * 0.25;
            csv += fmt::format("2024-{:02}-{:02} {:02}:{:02}:{:02},{},{},{},{},{},{},{}\n", 1 + (day / 28) % 12,
                               1 + day % 28, hh, mm, ss, SYMBOLS[s], buy ? "Buy" : "Sell", legs[leg], price, i + 1,
                               2.5, account);
        }
    }
    return csv;
}

struct Workspace {
    std::filesystem::path dir;
    Workspace() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmark-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
    }
    ~Workspace() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

const std::string& fills_csv() {
    static const std::string csv = generate_fills_csv(bench_rows());
    return csv;
}

// CPU seconds (user and system) used so far by this process, or by its waited-for children.
double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The reference: sqlite3 <db> ".mode csv" ".import <file> t", started without a shell.
double run_sqlite3_import(const std::filesystem::path& db, const std::filesystem::path& csv) {
    std::string db_arg = db.string(), mode = ".mode csv", import = ".import " + csv.string() + " t";
    char* argv[] = {const_cast<char*>("sqlite3"), db_arg.data(), mode.data(), import.data(), nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sqlite3", nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// How long the page takes to read the preview reply: JSON.parse of the text in node, the engine
// family the page runs in; -1 when node cannot be run. Not part of the timed span.
double page_parse_seconds(const std::filesystem::path& dir, const std::string& reply) {
    const auto file = dir / "preview.json";
    std::ofstream(file, std::ios::binary) << reply;
    const std::string command = "node -e 'const t=require(\"fs\").readFileSync(process.argv[1],\"utf8\");"
                                "const s=process.hrtime.bigint();JSON.parse(t);"
                                "console.log(Number(process.hrtime.bigint()-s)/1e9)' " +
                                file.string();
    FILE* out = popen(command.c_str(), "r");
    if (!out) return -1;
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    pclose(out);
    std::filesystem::remove(file);
    return read ? std::atof(line) : -1;
}

void BM_sqlite3_reference_import(benchmark::State& state) {
    for (auto _ : state) {
        Workspace ws;
        const auto csv_path = ws.dir / "fills.csv";
        std::ofstream(csv_path, std::ios::binary) << fills_csv();
        const double cpu_before = cpu_seconds(RUSAGE_CHILDREN);
        double seconds = run_sqlite3_import(ws.dir / "ref.sqlite3", csv_path);
        if (seconds < 0) state.SkipWithError("sqlite3 could not be started");
        state.SetIterationTime(seconds);
        state.counters["cpu_s"] = cpu_seconds(RUSAGE_CHILDREN) - cpu_before;
    }
    state.counters["bytes"] = static_cast<double>(fills_csv().size());
}

void BM_preview_then_commit(benchmark::State& state) {
    for (auto _ : state) {
        Workspace ws;
        auto db = open_database((ws.dir / "quillmark.sqlite3").string());
        if (!db) {
            state.SkipWithError(db.error().display().c_str());
            return;
        }
        auto start = std::chrono::steady_clock::now();
        auto preview = import_preview(*db, fills_csv(), std::nullopt, {});
        if (!preview) {
            state.SkipWithError(preview.error().display().c_str());
            return;
        }
        const std::string id = (*preview)["previewId"].get<std::string>();
        const auto trades = (*preview)["rowCount"].get<std::int64_t>();
        preview->clear();
        auto preview_done = std::chrono::steady_clock::now();
        auto result = import_commit(*db, id, {});
        if (!result) {
            state.SkipWithError(result.error().display().c_str());
            return;
        }
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.counters["trades"] = static_cast<double>(trades);
        state.counters["preview_s"] = std::chrono::duration<double>(preview_done - start).count();
        state.counters["commit_s"] = std::chrono::duration<double>(end - preview_done).count();
        state.counters["peak_rss_MiB"] = static_cast<double>(peak_rss_mib());
    }
}

// The same, with the reply written as text (what the command layer sends) instead of a document.
void BM_preview_text_then_commit(benchmark::State& state) {
    for (auto _ : state) {
        Workspace ws;
        auto db = open_database((ws.dir / "quillmark.sqlite3").string());
        if (!db) {
            state.SkipWithError(db.error().display().c_str());
            return;
        }
        const double cpu_start = cpu_seconds(RUSAGE_SELF);
        auto start = std::chrono::steady_clock::now();
        auto preview = import_preview_text(*db, fills_csv(), std::nullopt, {});
        if (!preview) {
            state.SkipWithError(preview.error().display().c_str());
            return;
        }
        auto preview_done = std::chrono::steady_clock::now();
        const double preview_cpu = cpu_seconds(RUSAGE_SELF) - cpu_start;
        constexpr std::string_view ID_KEY = "\"previewId\":\"";
        const auto at = preview->find(ID_KEY) + ID_KEY.size();
        const std::string id = preview->substr(at, preview->find('"', at) - at);
        const double reply_mib = static_cast<double>(preview->size()) / (1024.0 * 1024.0);
        const double page_parse = page_parse_seconds(ws.dir, *preview);
        std::string().swap(*preview);
        // The page's reading of the reply is timed apart, by its own counter.
        auto commit_start = std::chrono::steady_clock::now();
        const double commit_cpu_start = cpu_seconds(RUSAGE_SELF);
        auto result = import_commit(*db, id, {});
        if (!result) {
            state.SkipWithError(result.error().display().c_str());
            return;
        }
        auto end = std::chrono::steady_clock::now();
        const double commit_s = std::chrono::duration<double>(end - commit_start).count();
        state.SetIterationTime(std::chrono::duration<double>(preview_done - start).count() + commit_s);
        state.counters["trades"] = static_cast<double>((*result)["count"].get<std::int64_t>());
        state.counters["reply_MiB"] = reply_mib;
        state.counters["page_parse_s"] = page_parse;
        state.counters["preview_s"] = std::chrono::duration<double>(preview_done - start).count();
        state.counters["commit_s"] = commit_s;
        state.counters["cpu_s"] = preview_cpu + cpu_seconds(RUSAGE_SELF) - commit_cpu_start;
        state.counters["peak_rss_MiB"] = static_cast<double>(peak_rss_mib());
    }
}

BENCHMARK(BM_sqlite3_reference_import)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_preview_text_then_commit)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_preview_then_commit)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
