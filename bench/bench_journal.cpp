// The journal dialog's calls over 50,000 trades of two accounts with rules: the session of a 20-trade
// day, the live preview, saving a trade's journal and merging a tag carried by 5,000, 500 or 50 trades,
// beside one load of every trade of the same database; the session and the preview also as they run
// after a save, from the trades held for reading. Saving a journal, the quiz summary of a day and the
// insight pick also run on a journal of 100 trades, to show which costs grow with the journal.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "quillmark/settings.h"
#include "quillmark/dashboard.h"
#include "quillmark/held_trades.h"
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
const char* const SESSION_DAY = "2024-06-03";
const char* const SOURCE_TAG = "c-0000000b0001";

constexpr int SMALL = 100;

struct Generated {
    std::filesystem::path path;
    std::int64_t day_row = 0;  // the first trade of the 20-trade day
};

Generated generate(int stored) {
    const std::filesystem::path folder = bench::scratch_folder("qm-bench-journal");
    Generated made{folder / "quillmark.sqlite3"};
    Database db = bench::generate_trade_database(made.path, stored - DAY_TRADES);
    bench::add_account_rules(db, {"acc-0", "acc-1"});
    made.day_row = bench::add_trading_day(db, "acc-0", SESSION_DAY, DAY_TRADES);
    // One load before any timing, so the first benchmark does not pay for a cold file and heap.
    if (!load_trades(db, load_settings(db).value())) std::abort();
    return made;
}

// The journal of `stored` trades: STORED or SMALL.
const Generated& generated(int stored = STORED) {
    static const Generated large = generate(STORED);
    static const Generated small = generate(SMALL);
    return stored == SMALL ? small : large;
}

Database open_generated(int stored = STORED) {
    auto db = open_database(generated(stored).path.string());
    if (!db) std::abort();
    return std::move(*db);
}

// The row indices of the 20-trade day.
std::vector<std::int64_t> day_rows(int stored) {
    std::vector<std::int64_t> rows;
    for (int i = 0; i < DAY_TRADES; ++i) rows.push_back(generated(stored).day_row + i);
    return rows;
}

// Puts the source tag back, carried by every `spacing`-th trade beside a built-in mistake.
void stage_merge(Database& db, int spacing) {
    const std::string spacing_text = std::to_string(spacing);
    auto ok = db.execute_batch(
        "BEGIN;"
        "INSERT OR REPLACE INTO journal_tags VALUES ('c-0000000b0001','Bench',0,'2024-01-01');"
        "INSERT OR IGNORE INTO journal_tags VALUES ('c-0000000b0002','Target',0,'2024-01-01');"
        "UPDATE trades SET mistakes='[\"oversized\"]' WHERE row_index % " + spacing_text + " <> 0;"
        "UPDATE trades SET mistakes='[\"c-0000000b0001\",\"oversized\",\"c-0000000b0002\"]' WHERE row_index % " +
        spacing_text + " = 0;"
        "COMMIT;");
    if (!ok) std::abort();
}

void BM_load_trades(benchmark::State& state) {
    Database db = open_generated();
    for (auto _ : state) {
        auto trades = load_trades(db, load_settings(db).value());
        if (!trades || trades->size() != STORED) state.SkipWithError("wrong trades");
        benchmark::DoNotOptimize(trades);
    }
}
BENCHMARK(BM_load_trades)->Unit(benchmark::kMillisecond);

// With the argument 1, the calls run as the application runs them after a save: the journal of one trade
// written, the trades held for reading brought up to date (as the dashboard's refresh does, untimed),
// and the call answered from them. With 0, each call reads the journal itself.
struct HeldAfterSave {
    bool on = false;
    HeldTrades held;
    int turn = 0;
    HeldTrades* before_call(benchmark::State& state, Database& db) {
        if (!on) return nullptr;
        state.PauseTiming();
        Json data = {{"notes", "Reviewed " + std::to_string(++turn)}};
        if (!save_trade_journal(db, generated().day_row, data) || !held.read(db)) state.SkipWithError("no save");
        state.ResumeTiming();
        return &held;
    }
};

void BM_journal_session(benchmark::State& state) {
    Database db = open_generated();
    NaiveDateTime now = local_now();
    HeldAfterSave held{state.range(0) == 1};
    for (auto _ : state) {
        auto session = journal_session(db, "acc-0", SESSION_DAY, true, now, held.before_call(state, db));
        if (!session || (*session)["count"] != DAY_TRADES) state.SkipWithError("wrong session");
        benchmark::DoNotOptimize(session);
    }
}
BENCHMARK(BM_journal_session)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_journal_preview(benchmark::State& state) {
    Database db = open_generated();
    JournalAnswers answers{"Breakout", "yes", "calm", {"moved-stop"}, true};
    std::int64_t row = generated().day_row + DAY_TRADES - 1;
    HeldAfterSave held{state.range(0) == 1};
    for (auto _ : state) {
        auto preview = journal_preview(db, "all", row, answers, held.before_call(state, db));
        if (!preview || (*preview)["similar"].is_null()) state.SkipWithError("no similar trades");
        benchmark::DoNotOptimize(preview);
    }
}
BENCHMARK(BM_journal_preview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One trade's journal card; the argument is the number of trades in the journal. The notes change on
// every save, so each one writes (a save of the values already stored writes nothing).
void BM_save_trade_journal(benchmark::State& state) {
    const int stored = static_cast<int>(state.range(0));
    Database db = open_generated(stored);
    Json data = Json::parse(R"({"notes":"Waited for the retest","planFollowed":"partly","mistakes":["chased-entry"],
                                "mindset":"hesitant","setup":"Breakout","confluences":["VWAP"]})");
    int turn = 0;
    for (auto _ : state) {
        data["notes"] = ++turn % 2 ? "Waited for the retest" : "Entered before the retest";
        auto saved = save_trade_journal(db, generated(stored).day_row, data);
        if (!saved) state.SkipWithError(saved.error().display().c_str());
    }
}
BENCHMARK(BM_save_trade_journal)->Arg(SMALL)->Arg(STORED)->Unit(benchmark::kMillisecond);

// The quiz summary of the 20 trades of one day.
void BM_quiz_summary(benchmark::State& state) {
    const int stored = static_cast<int>(state.range(0));
    Database db = open_generated(stored);
    auto rows = day_rows(stored);
    for (auto _ : state) {
        auto summary = quiz_summary(db, rows);
        if (!summary || (*summary)["unresolved"] != 0) state.SkipWithError("wrong summary");
        benchmark::DoNotOptimize(summary);
    }
}
BENCHMARK(BM_quiz_summary)->Arg(SMALL)->Arg(STORED)->Unit(benchmark::kMillisecond);

// One insight card of every account, all time.
void BM_pick_insight(benchmark::State& state) {
    const int stored = static_cast<int>(state.range(0));
    Database db = open_generated(stored);
    NaiveDateTime now = local_now();
    for (auto _ : state) {
        auto card = pick_insight(db, std::nullopt, std::nullopt, std::nullopt, now, 0.5);
        if (!card || card->is_null()) state.SkipWithError("no insight");
        benchmark::DoNotOptimize(card);
    }
}
BENCHMARK(BM_pick_insight)->Arg(SMALL)->Arg(STORED)->Unit(benchmark::kMillisecond);

// The argument is the number of trades that carry the merged tag.
void BM_merge_journal_tags(benchmark::State& state) {
    const int carrying = static_cast<int>(state.range(0));
    Database db = open_generated();
    for (auto _ : state) {
        state.PauseTiming();
        stage_merge(db, STORED / carrying);
        state.ResumeTiming();
        auto merged = merge_journal_tags(db, SOURCE_TAG, "c-0000000b0002", std::nullopt);
        if (!merged || (*merged)["trades"] != carrying) state.SkipWithError("wrong merge");
    }
}
BENCHMARK(BM_merge_journal_tags)->Arg(5000)->Arg(500)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
