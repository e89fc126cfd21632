// Oversized command arguments: an object of 100,000 members read from JSON text, and
// save_account_costs with 100,000 contract roots from its JSON arguments to the stored settings.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "quillmark/account_costs.h"
#include "quillmark/accounts.h"
#include "quillmark/json.h"
#include "quillmark/migration_backup.h"

using namespace quillmark;

namespace {

// Times a very wide JSON object twice: parsed alone, then parsed, decoded and saved to a database
// in a temporary folder. Both benchmarks generate the object before their timed loop, so building
// the text is not counted. Every checked step aborts on failure, so a broken run cannot pass for a
// fast one.
constexpr int MEMBERS = 100000;

// A distinct root of four to five capital letters for each number.
std::string letters_root(int n) {
    // The number is written in base 26, lowest digit first, after a fixed Q: 0 gives QAAAA and 27
    // gives QBBAA. Four digits keep 456,976 numbers apart; a larger MEMBERS would repeat keys.
    std::string root = "Q";
    for (int i = 0; i < 4; ++i, n /= 26) root.push_back(static_cast<char>('A' + n % 26));
    return root;
}

std::string wide_object_text() {
    std::string text = "{";
    for (int i = 0; i < MEMBERS; ++i) text += (i ? ",\"" : "\"") + letters_root(i) + "\":" + std::to_string(i % 50) + ".5";
    return text + "}";
}

void parse_object_of_100000_members(benchmark::State& state) {
    const std::string text = wide_object_text();
    for (auto _ : state) {
        auto value = parse_json(text);
        // The count matters as much as success: an object that lost members would be less work.
        if (!value || value->size() != MEMBERS) std::abort();
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(parse_object_of_100000_members)->Unit(benchmark::kMillisecond);

void save_account_costs_with_100000_roots(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-bench-costs-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    const std::filesystem::path folder = pattern;
    auto db = open_and_migrate_database(folder / "quillmark.sqlite3");
    if (!db) std::abort();
    auto account = create_account(*db, "Main", std::nullopt);
    if (!account) std::abort();
    const std::string account_id = (*account)["accountId"].get<std::string>();
    const std::string body = R"({"accountId":")" + account_id + R"(","costs":{"commissionPerRoot":)" +
                             wide_object_text() + "}}";
    // Every pass saves the same costs to the one account made above, so account creation and
    // migration stay out of the figure.
    for (auto _ : state) {
        auto args = parse_json(body);
        if (!args) std::abort();
        auto costs = decode_account_costs((*args)["costs"]);
        if (!costs) std::abort();
        auto reply = save_account_costs(*db, account_id, *costs);
        if (!reply) std::abort();
        benchmark::DoNotOptimize(reply);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(save_account_costs_with_100000_roots)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
