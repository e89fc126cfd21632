// read_trades, trade_summary and delete_trades of 1,000 trades over a database of 50,000.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "quillmark/storage.h"
#include "quillmark/trades.h"
#include "support/trade_generator.h"

using namespace quillmark;

namespace {

constexpr int STORED = 50000;

const std::filesystem::path& generated_file() {
    static const std::filesystem::path file = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-bench-trades-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        static const std::filesystem::path folder = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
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
