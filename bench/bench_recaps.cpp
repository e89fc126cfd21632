// The recap reads over about three years: 50,000 trades, 1,000 daily recaps and the weekly and monthly
// recaps, beside one load of every trade of the same database.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "quillmark/settings.h"
#include "quillmark/recap_view.h"
#include "quillmark/recaps.h"
#include "quillmark/storage.h"
#include "quillmark/trades.h"
#include "support/recap_generator.h"
#include "support/scratch.h"

using namespace quillmark;

namespace {

constexpr int STORED = 50000;
constexpr int DAILY_RECAPS = 1000;

// Builds the database on the first call and hands out the same path after that, so every benchmark
// of the run reads identical data. The first caller pays for the generation while it opens its
// database, before its timed loop starts.
const std::filesystem::path& generated() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path folder = bench::scratch_folder("qm-bench-recaps");
        std::filesystem::path made = folder / "quillmark.sqlite3";
        // This connection closes when the lambda returns, so the benchmarks start with only their
        // own connection on the file.
        Database db = bench::generate_recap_database(made, STORED, DAILY_RECAPS);
        // One load before any timing, so the first benchmark does not pay for a cold file and heap.
        if (!load_trades(db, load_settings(db).value())) std::abort();
        return made;
    }();
    return path;
}

// Aborts rather than skips, since no benchmark here has anything to time without the database.
Database open_generated() {
    auto db = open_database(generated().string());
    if (!db) std::abort();
    return std::move(*db);
}

void BM_load_trades(benchmark::State& state) {
    Database db = open_generated();
    for (auto _ : state) {
        // The settings are read and the previous result is freed inside the loop, so both count
        // towards the measured load.
        auto trades = load_trades(db, load_settings(db).value());
        if (!trades || trades->size() != STORED) state.SkipWithError("wrong trades");
        benchmark::DoNotOptimize(trades);
    }
}
BENCHMARK(BM_load_trades)->Unit(benchmark::kMillisecond);

// Requires a full page of 30 rows, so the search text has to match at least 30 recaps or the run
// is marked as failed.
void list_page(benchmark::State& state, std::optional<std::string> search) {
    Database db = open_generated();
    for (auto _ : state) {
        auto page = list_recaps(db, {std::nullopt, search, 0, 30});
        if (!page || (*page)["rows"].size() != 30) state.SkipWithError("wrong page");
        benchmark::DoNotOptimize(page);
    }
}

void BM_list_recaps_30(benchmark::State& state) { list_page(state, std::nullopt); }
BENCHMARK(BM_list_recaps_30)->Unit(benchmark::kMillisecond);

void BM_list_recaps_search(benchmark::State& state) { list_page(state, std::string("RETEST")); }
BENCHMARK(BM_list_recaps_search)->Unit(benchmark::kMillisecond);

// The three callers' keys nest: 14 June 2023 is the Wednesday of ISO week 2023-W24 (12 to 18
// June), which lies within 2023-06. The timings thus show how the cost grows with the period.
void read_view(benchmark::State& state, const char* period, const char* key) {
    Database db = open_generated();
    // Taken once, so each iteration asks for the view as of the same moment.
    NaiveDateTime now = local_now();
    for (auto _ : state) {
        auto view = read_recap(db, period, key, now);
        // A period without trades would give a misleadingly quick reading, so it counts as an
        // error.
        if (!view || (*view)["story"]["trades"] == 0) state.SkipWithError("wrong view");
        benchmark::DoNotOptimize(view);
    }
}

void BM_read_recap_weekly(benchmark::State& state) { read_view(state, "weekly", "2023-W24"); }
BENCHMARK(BM_read_recap_weekly)->Unit(benchmark::kMillisecond);

void BM_read_recap_monthly(benchmark::State& state) { read_view(state, "monthly", "2023-06"); }
BENCHMARK(BM_read_recap_monthly)->Unit(benchmark::kMillisecond);

void BM_read_recap_daily(benchmark::State& state) { read_view(state, "daily", "2023-06-14"); }
BENCHMARK(BM_read_recap_daily)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
