// The journal dialog's calls over 50,000 trades of two accounts with rules: the session of a 20-trade
// day, the live preview, saving a trade's journal and merging a tag carried by 5,000 trades, beside one
// load of every trade of the same database.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "quillmark/journal.h"
#include "quillmark/journal_session.h"
#include "quillmark/journal_tags.h"
#include "quillmark/storage.h"
#include "quillmark/trades.h"
#include "support/scratch.h"
#include "support/trade_generator.h"

using namespace quillmark;

namespace {

constexpr int STORED = 50000;
constexpr int DAY_TRADES = 20;
constexpr int MERGED_TRADES = 5000;
const char* const SESSION_DAY = "2024-06-03";
const char* const SOURCE_TAG = "c-0000000b0001";

struct Generated {
    std::filesystem::path path;
    std::int64_t day_row = 0;  // the first trade of the 20-trade day
};

const Generated& generated() {
    static const Generated data = [] {
        const std::filesystem::path folder = bench::scratch_folder("qm-bench-journal");
        Generated made{folder / "quillmark.sqlite3"};
        Database db = bench::generate_trade_database(made.path, STORED - DAY_TRADES);
        bench::add_account_rules(db, {"acc-0", "acc-1"});
        made.day_row = bench::add_trading_day(db, "acc-0", SESSION_DAY, DAY_TRADES);
        // One load before any timing, so the first benchmark does not pay for a cold file and heap.
        if (!load_trades(db)) std::abort();
        return made;
    }();
    return data;
}

Database open_generated() {
    auto db = open_database(generated().path.string());
    if (!db) std::abort();
    return std::move(*db);
}

// Puts the source tag back, carried by every tenth trade beside a built-in mistake.
void stage_merge(Database& db) {
    auto ok = db.execute_batch(
        "BEGIN;"
        "INSERT OR REPLACE INTO journal_tags VALUES ('c-0000000b0001','Bench',0,'2024-01-01');"
        "INSERT OR IGNORE INTO journal_tags VALUES ('c-0000000b0002','Target',0,'2024-01-01');"
        "UPDATE trades SET mistakes='[\"oversized\"]' WHERE row_index % 10 <> 0;"
        "UPDATE trades SET mistakes='[\"c-0000000b0001\",\"oversized\",\"c-0000000b0002\"]' WHERE row_index % 10 = 0;"
        "COMMIT;");
    if (!ok) std::abort();
}

void BM_load_trades(benchmark::State& state) {
    Database db = open_generated();
    for (auto _ : state) {
        auto trades = load_trades(db);
        if (!trades || trades->size() != STORED) state.SkipWithError("wrong trades");
        benchmark::DoNotOptimize(trades);
    }
}
BENCHMARK(BM_load_trades)->Unit(benchmark::kMillisecond);

void BM_journal_session(benchmark::State& state) {
    Database db = open_generated();
    NaiveDateTime now = local_now();
    for (auto _ : state) {
        auto session = journal_session(db, "acc-0", SESSION_DAY, true, now);
        if (!session || (*session)["count"] != DAY_TRADES) state.SkipWithError("wrong session");
        benchmark::DoNotOptimize(session);
    }
}
BENCHMARK(BM_journal_session)->Unit(benchmark::kMillisecond);

void BM_journal_preview(benchmark::State& state) {
    Database db = open_generated();
    JournalAnswers answers{"Breakout", "yes", "calm", {"moved-stop"}, true};
    std::int64_t row = generated().day_row + DAY_TRADES - 1;
    for (auto _ : state) {
        auto preview = journal_preview(db, "all", row, answers);
        if (!preview || (*preview)["similar"].is_null()) state.SkipWithError("no similar trades");
        benchmark::DoNotOptimize(preview);
    }
}
BENCHMARK(BM_journal_preview)->Unit(benchmark::kMillisecond);

void BM_save_trade_journal(benchmark::State& state) {
    Database db = open_generated();
    Json data = Json::parse(R"({"notes":"Waited for the retest","planFollowed":"partly","mistakes":["chased-entry"],
                                "mindset":"hesitant","setup":"Breakout","confluences":["VWAP"]})");
    for (auto _ : state) {
        auto saved = save_trade_journal(db, generated().day_row, data);
        if (!saved) state.SkipWithError(saved.error().display().c_str());
    }
}
BENCHMARK(BM_save_trade_journal)->Unit(benchmark::kMillisecond);

void BM_merge_journal_tags(benchmark::State& state) {
    Database db = open_generated();
    for (auto _ : state) {
        state.PauseTiming();
        stage_merge(db);
        state.ResumeTiming();
        auto merged = merge_journal_tags(db, SOURCE_TAG, "c-0000000b0002", std::nullopt);
        if (!merged || (*merged)["trades"] != MERGED_TRADES) state.SkipWithError("wrong merge");
    }
}
BENCHMARK(BM_merge_journal_tags)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
