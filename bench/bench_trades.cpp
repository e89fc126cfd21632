// read_trades, trade_summary and delete_trades of 1,000 trades over a database of 50,000, and the
// whole list of 50,000 as its reply text beside `sqlite3 -json` printing the same table.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "quillmark/trade_text.h"
#include "quillmark/storage.h"
#include "quillmark/trades.h"
#include "support/scratch.h"
#include "support/trade_generator.h"

using namespace quillmark;

extern char** environ;

namespace {

constexpr int STORED = 50000;

const std::filesystem::path& generated_file() {
    static const std::filesystem::path file = [] {
        const std::filesystem::path folder = bench::scratch_folder("qm-bench-trades");
        std::filesystem::path path = folder / "quillmark.sqlite3";
        bench::generate_trade_database(path, STORED);
        return path;
    }();
    return file;
}

Database open_copy(const std::filesystem::path& copy) {
    std::filesystem::copy_file(generated_file(), copy, std::filesystem::copy_options::overwrite_existing);
    auto db = open_database(copy.string());
    if (!db) std::abort();
    return std::move(*db);
}

// Row indices of one account's trades: 1,000 of the 50,000.
std::vector<std::int64_t> one_account_rows() {
    std::vector<std::int64_t> rows;
    for (int i = 0; i < STORED; i += bench::GENERATED_ACCOUNTS) rows.push_back(i + 2);
    return rows;
}

void BM_read_trades(benchmark::State& state) {
    auto db = open_database(generated_file().string());
    for (auto _ : state) {
        auto rows = read_trades(*db, std::string("acc-0"));
        if (!rows || rows->size() != 1000) state.SkipWithError("wrong rows");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_read_trades)->Unit(benchmark::kMillisecond);

// The reply of read_trades for every account, as the text the page receives.
void BM_read_trades_reply_all(benchmark::State& state) {
    auto db = open_database(generated_file().string());
    for (auto _ : state) {
        auto rows = read_trades(*db, std::nullopt);
        if (!rows || rows->size() != STORED) state.SkipWithError("wrong rows");
        std::string text = dump_json(*rows);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_read_trades_reply_all)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same reply written as text, as the command sends it.
void BM_read_trades_text_all(benchmark::State& state) {
    auto db = open_database(generated_file().string());
    for (auto _ : state) {
        auto text = read_trades_text(*db, std::nullopt);
        if (!text || text->size() < STORED) state.SkipWithError("wrong rows");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_read_trades_text_all)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference: sqlite3 -json <db> "SELECT * FROM trades", its output written to /dev/null.
void BM_sqlite3_json_reference(benchmark::State& state) {
    std::string db_arg = generated_file().string(), sql = "SELECT * FROM trades";
    char* argv[] = {const_cast<char*>("sqlite3"), const_cast<char*>("-json"), db_arg.data(), sql.data(), nullptr};
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        const int started = posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (started != 0) {
            state.SkipWithError("sqlite3 could not be started");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_sqlite3_json_reference)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_trade_summary(benchmark::State& state) {
    auto db = open_database(generated_file().string());
    auto rows = one_account_rows();
    for (auto _ : state) {
        auto summary = trade_summary(*db, rows);
        if (!summary || (*summary)["trades"] != 1000) state.SkipWithError("wrong summary");
        benchmark::DoNotOptimize(summary);
    }
}
BENCHMARK(BM_trade_summary)->Unit(benchmark::kMillisecond);

void BM_delete_trades(benchmark::State& state) {
    auto dir = generated_file().parent_path();
    auto rows = one_account_rows();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(dir / "copy.sqlite3-wal");
        std::filesystem::remove(dir / "copy.sqlite3-shm");
        Database db = open_copy(dir / "copy.sqlite3");
        state.ResumeTiming();
        auto deleted = delete_trades(db, dir, rows);
        if (!deleted || (*deleted)["deleted"] != 1000) state.SkipWithError("wrong delete");
    }
}
BENCHMARK(BM_delete_trades)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
