// read_trades, trade_summary and delete_trades of 1,000 trades over a database of 50,000, and the
// whole list of 50,000 as its reply text beside `sqlite3 -json` printing the same table. The changes
// of one trade (edit, review) run on journals of 100 and 50,000 trades; a bulk edit and a delete of
// 500 trades on the journal of 50,000, and a range of 1,000 sent once and 50,000 times. The duplicate
// groups of the whole journal, read on their own and from held trades.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "quillmark/data_version.h"
#include "quillmark/held_trades.h"
#include "quillmark/trade_deletion.h"
#include "quillmark/trade_text.h"
#include "quillmark/storage.h"
#include "quillmark/trades.h"
#include "support/scratch.h"
#include "support/trade_generator.h"

using namespace quillmark;

extern char** environ;

namespace {

constexpr int STORED = 50000;
constexpr int SMALL = 100;
constexpr int BATCH = 500;

std::filesystem::path generate(int stored) {
    const std::filesystem::path folder = bench::scratch_folder("qm-bench-trades");
    std::filesystem::path path = folder / "quillmark.sqlite3";
    bench::generate_trade_database(path, stored);
    return path;
}

// The journal of `stored` trades: STORED or SMALL.
const std::filesystem::path& generated_file(int stored = STORED) {
    static const std::filesystem::path large = generate(STORED);
    static const std::filesystem::path small = generate(SMALL);
    return stored == SMALL ? small : large;
}

// Every hundredth row: 500 of the 50,000, spread over the whole table.
std::vector<std::int64_t> spread_rows() {
    std::vector<std::int64_t> rows;
    for (int i = 0; i < BATCH; ++i) rows.push_back(2 + i * (STORED / BATCH));
    return rows;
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

// The Trades tab's duplicate groups of the whole journal: read on their own (0), and after a change
// of one trade with the trades held, as the dashboard's refresh just read them (1).
void BM_duplicate_trades(benchmark::State& state) {
    auto db = open_database(generated_file().string());
    const bool held_first = state.range(0) == 1;
    HeldTrades held;
    int turn = 0;
    for (auto _ : state) {
        if (held_first) {
            state.PauseTiming();
            Json data = {{"notes", "Reviewed " + std::to_string(++turn)}};
            if (!edit_trade(*db, STORED / 2, data) || !read_every_trade(*db, &held)) state.SkipWithError("no change");
            state.ResumeTiming();
        }
        auto groups = duplicate_trades(*db, std::nullopt, held_first ? &held : nullptr);
        if (!groups) state.SkipWithError(groups.error().display().c_str());
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(BM_duplicate_trades)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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

// The page's deletion of 1,000 trades as one range, sent 50,000 times over (as many ranges as the
// journal holds trades): the repeats merge away, so it costs what one range costs.
void BM_delete_repeated_range(benchmark::State& state) {
    auto dir = generated_file().parent_path();
    const auto repeats = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(dir / "copy.sqlite3-wal");
        std::filesystem::remove(dir / "copy.sqlite3-shm");
        Database db = open_copy(dir / "copy.sqlite3");
        auto read_at = read_data_version(db);
        if (!read_at) std::abort();
        TradeDeletion deletion{{}, std::vector<RowRange>(repeats, RowRange{2, 1001}), *read_at};
        state.ResumeTiming();
        auto deleted = delete_trades(db, dir, deletion);
        if (!deleted || (*deleted)["deleted"] != 1000) state.SkipWithError("wrong delete");
    }
}
BENCHMARK(BM_delete_repeated_range)->Arg(1)->Arg(STORED)->Unit(benchmark::kMillisecond)->Iterations(5);

// One trade's exit price and notes changed; the argument is the number of trades in the journal.
void BM_edit_trade(benchmark::State& state) {
    const int stored = static_cast<int>(state.range(0));
    auto db = open_database(generated_file(stored).string());
    int turn = 0;
    for (auto _ : state) {
        Json data = {{"exit", 4000.25 + (++turn % 2)}, {"notes", "Exit moved"}};
        auto edited = edit_trade(*db, stored / 2, data);
        if (!edited) state.SkipWithError(edited.error().display().c_str());
    }
}
BENCHMARK(BM_edit_trade)->Arg(SMALL)->Arg(STORED)->Unit(benchmark::kMillisecond);

void BM_review_trade(benchmark::State& state) {
    const int stored = static_cast<int>(state.range(0));
    auto db = open_database(generated_file(stored).string());
    int turn = 0;
    for (auto _ : state) {
        Json data = {{"symbol", ++turn % 2 ? "ES" : "MES"}, {"side", "Long"}};
        auto reviewed = review_trade(*db, stored / 2 + 1, data);
        if (!reviewed) state.SkipWithError(reviewed.error().display().c_str());
    }
}
BENCHMARK(BM_review_trade)->Arg(SMALL)->Arg(STORED)->Unit(benchmark::kMillisecond);

void BM_bulk_edit_trades(benchmark::State& state) {
    auto db = open_database(generated_file().string());
    auto rows = spread_rows();
    int turn = 0;
    for (auto _ : state) {
        Json data = {{"setup", ++turn % 2 ? "Breakout" : "Pullback"}};
        auto edited = bulk_edit_trades(*db, rows, data);
        if (!edited || (*edited)["updated"] != BATCH) state.SkipWithError("wrong bulk edit");
    }
}
BENCHMARK(BM_bulk_edit_trades)->Unit(benchmark::kMillisecond);

// Each delete is followed, untimed, by putting the 500 rows and their fill ids back as they were.
void BM_delete_500_trades(benchmark::State& state) {
    auto dir = generated_file().parent_path();
    auto db = open_database(generated_file().string());
    auto rows = spread_rows();
    // Trade i (row i + 2) was built from fills F{2i} and F{2i+1}.
    std::string kept = "CREATE TEMP TABLE kept AS SELECT * FROM trades WHERE row_index % 100 = 2;"
                       "CREATE TEMP TABLE kept_ids AS SELECT * FROM import_fill_ids WHERE fill_id IN "
                       "(SELECT 'F' || (2 * (row_index - 2)) FROM kept UNION SELECT 'F' || (2 * row_index - 3) FROM kept);";
    if (!db->execute_batch(kept)) std::abort();
    for (auto _ : state) {
        auto deleted = delete_trades(*db, dir, rows);
        if (!deleted || (*deleted)["deleted"] != BATCH) state.SkipWithError("wrong delete");
        state.PauseTiming();
        if (!db->execute_batch("BEGIN;INSERT INTO trades SELECT * FROM kept;"
                               "INSERT OR IGNORE INTO import_fill_ids SELECT * FROM kept_ids;COMMIT;"))
            std::abort();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_delete_500_trades)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
