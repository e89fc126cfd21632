// The showcase and experience-point commands over five years: 50,000 trades, recaps of every period,
// goals with checks, screenshots and showcase cards, beside one load of every trade of the same database.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>

#include "quillmark/settings.h"
#include "quillmark/showcase_progress.h"
#include "quillmark/storage.h"
#include "quillmark/trades.h"
#include "support/scratch.h"
#include "support/showcase_generator.h"

using namespace quillmark;
namespace fs = std::filesystem;

namespace {

constexpr int STORED = 50000;

// One scratch folder holds the generated, settled and first-run databases and the screenshots, so
// the copies between them stay within one directory.
const fs::path& folder() {
    static const fs::path path = bench::scratch_folder("qm-bench-showcase");
    return path;
}

Database open_at(const fs::path& path) {
    auto db = open_database(path.string());
    if (!db) std::abort();
    return std::move(*db);
}

// The workspace as generated: nothing derived is stored yet.
const fs::path& generated() {
    static const fs::path path = [] {
        fs::path made = folder() / "generated.sqlite3";
        bench::generate_showcase_database(made, folder() / "screenshots", STORED);
        return made;
    }();
    return path;
}

// The same after one refresh: every unlock, automatic card and award is stored.
const fs::path& settled() {
    static const fs::path path = [] {
        fs::path made = folder() / "settled.sqlite3";
        // Calling generated() here makes the source on demand, so the order in which benchmarks
        // run or are filtered does not matter. The copy throws if it fails.
        fs::copy_file(generated(), made, fs::copy_options::overwrite_existing);
        Database db = open_at(made);
        // BM_sync_xp_settled relies on this call having stored everything: it treats any fresh
        // entry as an error.
        if (!sync_xp(db, {}, showcase_clock_now())) std::abort();
        if (!load_trades(db, load_settings(db).value())) std::abort();  // warm the file and heap before any timing
        return made;
    }();
    return path;
}

// Linux gives ru_maxrss in KiB, so 512,000 becomes 500 MiB. It is the peak of the whole process so
// far and cannot fall, so a later benchmark reports at least what an earlier one reached, the
// generation included. Run one benchmark alone to compare its memory.
void report_peak_memory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_load_trades(benchmark::State& state) {
    Database db = open_at(settled());
    for (auto _ : state) {
        auto trades = load_trades(db, load_settings(db).value());
        if (!trades || trades->size() != STORED) state.SkipWithError("wrong trades");
        benchmark::DoNotOptimize(trades);
    }
    report_peak_memory(state);
}
BENCHMARK(BM_load_trades)->Unit(benchmark::kMillisecond);

// The clock is read in each iteration as part of the timed call; its share is negligible beside
// the payload.
void BM_read_showcase(benchmark::State& state) {
    Database db = open_at(settled());
    for (auto _ : state) {
        auto payload = read_showcase(db, showcase_clock_now());
        if (!payload || !payload->contains("xp")) state.SkipWithError("wrong payload");
        benchmark::DoNotOptimize(payload);
    }
    report_peak_memory(state);
}
BENCHMARK(BM_read_showcase)->Unit(benchmark::kMillisecond);

void BM_read_achievements(benchmark::State& state) {
    Database db = open_at(settled());
    for (auto _ : state) {
        auto reply = read_achievements(db, showcase_clock_now());
        // The activity must list 364 days, with or without trades on them, so a shorter list means
        // the reply was not built in full.
        if (!reply || (*reply)["activity"]["days"].size() != 364) state.SkipWithError("wrong reply");
        benchmark::DoNotOptimize(reply);
    }
    report_peak_memory(state);
}
BENCHMARK(BM_read_achievements)->Unit(benchmark::kMillisecond);

// The first call on a workspace stores every award, unlock and automatic card.
void BM_sync_xp_first(benchmark::State& state) {
    const fs::path work = folder() / "first.sqlite3";
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(generated(), work, fs::copy_options::overwrite_existing);
        {
            // The inner scope closes the connection before the next iteration overwrites the file
            // beneath it.
            Database db = open_at(work);
            state.ResumeTiming();
            auto reply = sync_xp(db, {}, showcase_clock_now());
            if (!reply || (*reply)["fresh"].empty()) state.SkipWithError("nothing stored");
            benchmark::DoNotOptimize(reply);
            // Paused before the scope ends, so closing the database is not counted. The timer
            // resumes after the brace because the loop expects it to be running when an iteration
            // ends.
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    report_peak_memory(state);
}
// The count is fixed because the library would otherwise choose it from timed work alone, and the
// untimed copies could make the run very long.
BENCHMARK(BM_sync_xp_first)->Unit(benchmark::kMillisecond)->Iterations(3);

// The counterpart of the first sync: the same call when all is already stored, so an empty fresh
// list is the correct answer here.
void BM_sync_xp_settled(benchmark::State& state) {
    Database db = open_at(settled());
    for (auto _ : state) {
        auto reply = sync_xp(db, {}, showcase_clock_now());
        if (!reply || !(*reply)["fresh"].empty()) state.SkipWithError("stored again");
        benchmark::DoNotOptimize(reply);
    }
    report_peak_memory(state);
}
BENCHMARK(BM_sync_xp_settled)->Unit(benchmark::kMillisecond);

void BM_update_showcase_card_pin(benchmark::State& state) {
    Database db = open_at(settled());
    // Ordering by id picks the same card on every run. The result has two layers to check: the
    // query may fail, or it may find no card.
    auto id = db.query_text("SELECT id FROM showcase_cards WHERE removed=0 ORDER BY id LIMIT 1");
    if (!id || !*id) std::abort();
    bool pinned = false;
    for (auto _ : state) {
        // Flips on each pass (true, false, true), so consecutive updates ask for a real change
        // instead of repeating the stored value. These writes go to the settled file the other
        // benchmarks share.
        pinned = !pinned;
        auto payload = update_showcase_card(db, **id, CardChanges{pinned, std::nullopt, std::nullopt}, showcase_clock_now());
        if (!payload) state.SkipWithError("not updated");
        benchmark::DoNotOptimize(payload);
    }
    report_peak_memory(state);
}
BENCHMARK(BM_update_showcase_card_pin)->Unit(benchmark::kMillisecond);

// Reads one fixed month, so runs on different days measure the same card.
void BM_read_recap_card_monthly(benchmark::State& state) {
    Database db = open_at(settled());
    for (auto _ : state) {
        auto card = read_recap_card(db, "monthly", "2024-06", local_now());
        if (!card || !card->contains("results")) state.SkipWithError("wrong card");
        benchmark::DoNotOptimize(card);
    }
    report_peak_memory(state);
}
BENCHMARK(BM_read_recap_card_monthly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
