// The goal reads over about three years of trades and recaps with ten goals, their versions and ticks on
// most days, beside one load of every trade of the same database.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "quillmark/settings.h"
#include "quillmark/goals.h"
#include "quillmark/storage.h"
#include "quillmark/trades.h"
#include "support/recap_generator.h"
#include "support/scratch.h"

using namespace quillmark;

namespace {

// The generator is asked for this many trades and BM_load_trades expects exactly this many back,
// so setup must not add trades of its own.
constexpr int STORED = 50000;
constexpr int DAILY_RECAPS = 1000;
const char* const TODAY = "2024-12-20";

// The goal reads are told it is 10:00 on TODAY, the day passed to add_bench_goals, so their
// figures do not drift with the real clock.
NaiveDateTime now() { return NaiveDateTime{*parse_date(TODAY)} + std::chrono::hours{10}; }

// The static is filled on the first call only, so the benchmarks share one file. Each opens it
// ahead of its timing loop, which keeps the generation out of the measured time.
const std::filesystem::path& generated() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path folder = bench::scratch_folder("qm-bench-goals");
        std::filesystem::path made = folder / "quillmark.sqlite3";
        Database db = bench::generate_recap_database(made, STORED, DAILY_RECAPS);
        bench::add_bench_goals(db, TODAY);
        // One load before any timing, so the first benchmark does not pay for a cold file and heap.
        if (!load_trades(db, load_settings(db).value())) std::abort();
        return made;
    }();
    return path;
}

Database open_generated() {
    auto db = open_database(generated().string());
    if (!db) std::abort();
    return std::move(*db);
}

void BM_load_trades(benchmark::State& state) {
    Database db = open_generated();
    for (auto _ : state) {
        // The settings are read again in every iteration, so their cost is part of the load's
        // time.
        auto trades = load_trades(db, load_settings(db).value());
        if (!trades || trades->size() != STORED) state.SkipWithError("wrong trades");
        benchmark::DoNotOptimize(trades);
    }
}
BENCHMARK(BM_load_trades)->Unit(benchmark::kMillisecond);

void status(benchmark::State& state, GoalsStatusKeys keys) {
    Database db = open_generated();
    for (auto _ : state) {
        auto reply = read_goals_status(db, keys, now());
        // A null commitment score counts as a failure, so a reply without a score is not reported
        // as a valid timing.
        if (!reply || (*reply)["commitment"]["score"].is_null()) state.SkipWithError("wrong status");
        benchmark::DoNotOptimize(reply);
    }
}

void BM_read_goals_status(benchmark::State& state) { status(state, {}); }
BENCHMARK(BM_read_goals_status)->Unit(benchmark::kMillisecond);

void BM_read_goals_status_past_week(benchmark::State& state) {
    // ISO week 2023-W24 runs from 12 to 18 June, inside the month asked for and about eighteen
    // months before TODAY; the first key stays unset.
    status(state, {std::nullopt, std::string("2023-W24"), std::string("2023-06")});
}
BENCHMARK(BM_read_goals_status_past_week)->Unit(benchmark::kMillisecond);

void BM_read_goals_calendar(benchmark::State& state) {
    Database db = open_generated();
    for (auto _ : state) {
        auto reply = read_goals_calendar(db, std::nullopt, now());
        if (!reply || (*reply)["applicableDays"] == 0) state.SkipWithError("wrong calendar");
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_read_goals_calendar)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
