// The account rule reports over 50,000 trades in 3 accounts with 6 rules each: every account in one
// reply beside one account alone. The trades are loaded once either way, so the two stay close.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "quillmark/settings.h"
#include "quillmark/rules.h"
#include "quillmark/storage.h"
#include "quillmark/trades.h"
#include "support/scratch.h"
#include "support/trade_generator.h"

using namespace quillmark;

namespace {

constexpr int STORED = 50000;
constexpr int ACCOUNTS = 3;

// Sets only the four fields the benchmarks vary; the others keep the defaults of Rule. A rule that
// is a plain limit leaves mode and windows empty.
Rule rule(std::string kind, double limit, std::string mode = "", std::vector<TimeWindow> windows = {}) {
    Rule r;
    r.kind = std::move(kind);
    r.limit = limit;
    r.mode = std::move(mode);
    r.windows = std::move(windows);
    return r;
}

// The generated trades moved into three accounts, each with a balance and six rules.
const std::filesystem::path& generated_file() {
    // Made once per process and shared by all the benchmarks below, which only read it. Any failed
    // step aborts, because a half-filled journal would still give timings, only wrong ones.
    static const std::filesystem::path file = [] {
        const std::filesystem::path folder = bench::scratch_folder("qm-bench-rules");
        std::filesystem::path path = folder / "quillmark.sqlite3";
        Database db = bench::generate_trade_database(path, STORED);
        // Deals the trades out by remainder: row_index 7 gives 7 % 3 = 1 and goes to acc-1. The
        // parentheses are needed, as || binds tighter than % in SQLite and would otherwise join
        // the text before the remainder is taken.
        if (!db.execute("UPDATE trades SET account_id='acc-' || (row_index % ?1)", {ACCOUNTS})) std::abort();
        // BM_read_account_rules expects exactly six rules in its report, so its check must change
        // along with this list. The tradingHours rule has two windows, leaving 12:00 to 13:00
        // outside both.
        const Rule rules[] = {rule("dailyLossLimit", 1500), rule("maxDrawdown", 4000, "trailing"),
                              rule("maxLossPerTrade", 900), rule("maxTradesPerDay", 15), rule("lossStreak", 5),
                              rule("tradingHours", 1, "", {{"08:00", "12:00"}, {"13:00", "16:30"}})};
        // The ids run from acc-0 to acc-2 and must match those the UPDATE wrote, or the trades
        // would belong to accounts without rules. The display names count from 1, so acc-0 is
        // "Account 1".
        for (int i = 0; i < ACCOUNTS; ++i) {
            const std::string id = fmt::format("acc-{}", i);
            if (!db.execute("INSERT INTO accounts(account_id,name,created) VALUES (?1,?2,'2024-01-01T00:00:00+00:00')",
                            {id, fmt::format("Account {}", i + 1)}) ||
                !db.execute("INSERT INTO account_balances VALUES (?1,50000,'2024-01-01T00:00:00+00:00')", {id})) {
                std::abort();
            }
            for (const Rule& r : rules) {
                // Each account gets its own stored copy of the same rules, so the accounts differ
                // only in their trades.
                if (!save_account_rule(db, id, r.kind, r, true, local_now())) std::abort();
            }
        }
        return path;
    }();
    return file;
}

// Expects one report per account; fewer would make the reply look cheaper than it is.
void BM_read_all_account_rule_status(benchmark::State& state) {
    auto db = open_database(generated_file().string());
    for (auto _ : state) {
        auto reports = read_all_account_rule_status(*db);
        if (!reports || reports->size() != ACCOUNTS) state.SkipWithError("wrong reports");
        benchmark::DoNotOptimize(reports);
    }
}
BENCHMARK(BM_read_all_account_rule_status)->Unit(benchmark::kMillisecond);

// Asks for acc-0 only, yet its time still includes loading the trades. The gap to the benchmark
// above is therefore roughly the cost of evaluating the other two accounts.
void BM_read_account_rules(benchmark::State& state) {
    auto db = open_database(generated_file().string());
    for (auto _ : state) {
        auto report = account_rule_status_now(*db, "acc-0");
        if (!report || (*report)["rules"].size() != 6) state.SkipWithError("wrong report");
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(BM_read_account_rules)->Unit(benchmark::kMillisecond);

// The evaluation alone, over trades and inputs loaded beforehand, as the dashboard and journal call it.
void BM_evaluate_account_rules(benchmark::State& state) {
    auto db = open_database(generated_file().string());
    auto trades = load_trades(*db, load_settings(*db).value());
    if (!trades) return state.SkipWithError("load failed");
    // Needs the loaded trades as input, so it comes after them. Both stay outside the loop and out
    // of the timing.
    auto inputs = load_all_account_rules(*db, *trades);
    if (!inputs) return state.SkipWithError("load failed");
    // Fixed before the loop, so every iteration and the count below judge the rules at the same
    // moment.
    const NaiveDateTime now = local_now();
    for (auto _ : state) {
        Json report = evaluate_account_rules("acc-0", *trades, inputs->at("acc-0"), now);
        benchmark::DoNotOptimize(report);
    }
    // How many breaks the account's history holds, by kind: the evaluation's cost grows with them.
    const Json report = evaluate_account_rules("acc-0", *trades, inputs->at("acc-0"), now);
    for (const auto& violation : report["violations"]) {
        // A counter starts at zero when its kind is first met, so a kind without breaks shows no
        // column at all.
        state.counters[violation["kind"].get<std::string>()] += 1;
    }
}
BENCHMARK(BM_evaluate_account_rules)->Unit(benchmark::kMillisecond);

// The baseline for the two status benchmarks: what they take beyond this is mostly rule evaluation
// and building the reply.
void BM_load_trades(benchmark::State& state) {
    auto db = open_database(generated_file().string());
    for (auto _ : state) {
        auto trades = load_trades(*db, load_settings(*db).value());
        benchmark::DoNotOptimize(trades);
    }
}
BENCHMARK(BM_load_trades)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
