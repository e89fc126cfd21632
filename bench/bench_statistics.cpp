// The statistics of a generated workspace of 50,000 trades: the loaders, the dashboard statistics,
// the analysis blocks, the rule-breaking trades, both scores and their trends, and the JSON text of
// it all, each the median of five runs, beside `sqlite3 -json` reading every trade as JSON.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quillmark/account_rules.h"
#include "quillmark/analysis.h"
#include "quillmark/dates.h"
#include "quillmark/journal.h"
#include "quillmark/metrics.h"
#include "quillmark/settings.h"
#include "quillmark/storage.h"
#include "quillmark/strategies.h"
#include "quillmark/trades.h"
#include "support/scratch.h"
#include "support/timing.h"
#include "support/statistics_generator.h"

using namespace quillmark;

namespace {

// Generates a trade database in a scratch folder, loads it into memory and times each stage of the
// statistics on those same objects. Stages build on one another: the loaded trades give the sorted
// references, the rule breaks feed the discipline score and the trends, and the results are
// finally moved into one JSON object that is written as text. The summed medians are then set
// against the sqlite3 command reading the same file.
constexpr int TRADES = 50000;
constexpr int RUNS = 5;

}  // namespace

int main() {
    const std::filesystem::path folder = bench::scratch_folder("qm-bench-stats");
    std::filesystem::path file = folder / "quillmark.sqlite3";
    Database db = bench::generate_statistics_database(file, TRADES);

    std::vector<Trade> trades;
    std::vector<Strategy> strategies;
    std::vector<JournalDay> journal;
    Json settings;
    AllAccountRules rule_inputs;
    // Empties the large lists as the reset step of the load measurement. Everything below uses the
    // lists from the last load, so the reset must not run after it.
    auto drop_inputs = [&] {
        trades = {};
        strategies = {};
        journal = {};
    };
    double load = bench::median_seconds(RUNS, [&] {
        trades = bench::need(load_trades(db, load_settings(db).value()));
        strategies = bench::need(load_strategies(db));
        journal = bench::need(load_journal(db));
        settings = bench::need(load_settings(db));
        // Has to come after load_trades, since the account rules are loaded for the trades just
        // read.
        rule_inputs = bench::need(load_all_account_rules(db, trades));
    }, drop_inputs);
    TradeRefs refs;
    // These point into trades, so from here on that vector must not be reloaded, resized or
    // reordered.
    for (const Trade& t : trades) refs.push_back(&t);
    // Stable, so trades of one day keep their loaded order: a, b, c on days 2, 1, 2 become b, a,
    // c.
    std::stable_sort(refs.begin(), refs.end(), [](const Trade* a, const Trade* b) { return a->day < b->day; });
    NaiveDate today = current_trading_date(settings);

    Json statistics, blocks, process, trading, trends;
    RuleBreaks breaks;
    double stats_time = bench::median_seconds(
        RUNS, [&] { statistics = dashboard_statistics(refs, journal, strategies, today); },
        [&] { statistics = Json(); });
    double analysis_time = bench::median_seconds(RUNS, [&] {
        TradePnls pairs;
        // Keeps only trades with a readable day and a known profit or loss. Building the pairs
        // inside the timed function counts their cost in this stage.
        for (const Trade* t : refs)
            if (parse_date(trade_day_key(*t)))
                if (auto pnl = resolve_trade_pnl(*t).pnl) pairs.push_back({t, *pnl});
        std::optional<Json> stored;
        if (settings.contains("sessionWindows")) stored = settings["sessionWindows"];
        blocks = Json::object();
        blocks["timeSession"] = time_session_breakdown(pairs, load_session_windows(stored));
        blocks["streaks"] = win_loss_streaks(pairs);
        blocks["habitStreaks"] = habit_streaks(pairs);
        blocks["symbols"] = symbol_breakdown(pairs);
        blocks["direction"] = direction_breakdown(pairs);
    });
    double breaks_time = bench::median_seconds(
        RUNS, [&] { breaks = rule_breaking_trades(trades, rule_inputs, settings, local_now()); });
    double scores_time = bench::median_seconds(RUNS, [&] {
        process = discipline_score(refs, strategies, breaks);
        TradePnls pairs;
        // Unlike the analysis blocks, the scores also take trades whose day cannot be parsed, as
        // long as the profit or loss is known.
        for (const Trade* t : refs)
            if (auto pnl = resolve_trade_pnl(*t).pnl) pairs.push_back({t, *pnl});
        std::optional<double> discipline;
        // A score that is not a number leaves discipline empty, so trading_score is told there is
        // none instead of receiving 0.
        if (process["score"].is_number()) discipline = process["score"].get<double>();
        trading = trading_score(pairs, discipline);
    });
    double trends_time = bench::median_seconds(RUNS, [&] { trends = score_trends(refs, today, strategies, breaks); });
    Json all = std::move(statistics);
    // A block with the same key as a dashboard statistic replaces it. The moves leave the sources
    // unusable, so this has to follow all stages that read them.
    for (auto& [key, value] : blocks.items()) all[key] = std::move(value);
    all["process"] = std::move(process);
    all["tradingScore"] = std::move(trading);
    all["scoreTrends"] = std::move(trends);
    std::string text;
    double json_time = bench::median_seconds(RUNS, [&] { text = dump_json(all); }, [&] { text = std::string(); });
    // Leaves out generating the database, sorting the references and merging the JSON, none of
    // which is timed.
    double total = load + stats_time + analysis_time + breaks_time + scores_time + trends_time + json_time;

    std::string sqlite = fmt::format("sqlite3 -json '{}' 'SELECT * FROM trades' > /dev/null", file.string());
    double reference = bench::median_seconds(RUNS, [&] {
        // A failed command ends the benchmark, so no ratio is printed from a reference that did
        // not run.
        if (std::system(sqlite.c_str()) != 0) std::exit(1);
    });
    std::string grouped = fmt::format(
        "sqlite3 -json '{}' \"SELECT substr(entry_time,1,10) AS day, count(*), sum(net_pnl) FROM trades GROUP BY day\" "
        "> /dev/null",
        file.string());
    // Grouping by day inside SQLite is printed for comparison only and does not enter the ratio.
    double aggregate = bench::median_seconds(RUNS, [&] {
        if (std::system(grouped.c_str()) != 0) std::exit(1);
    });

    rusage usage{};
    // Covers this process alone, without the sqlite3 children, but over its whole life, generating
    // the database included. Linux reports kilobytes, so 204,800 prints as 200.0.
    getrusage(RUSAGE_SELF, &usage);
    fmt::print("statistics of {} trades (median of {} runs)\n", TRADES, RUNS);
    fmt::print("  loaders                 {:8.3f} s\n", load);
    fmt::print("  dashboard_statistics    {:8.3f} s\n", stats_time);
    fmt::print("  analysis blocks         {:8.3f} s\n", analysis_time);
    fmt::print("  rule_breaking_trades    {:8.3f} s\n", breaks_time);
    fmt::print("  discipline + trading    {:8.3f} s\n", scores_time);
    fmt::print("  score_trends            {:8.3f} s\n", trends_time);
    fmt::print("  one JSON text ({:.1f} MB) {:8.3f} s\n", text.size() / 1e6, json_time);
    fmt::print("  total                   {:8.3f} s\n", total);
    // A ratio above 1 means the stages together took longer than sqlite3: 0.9 s against 0.3 s
    // prints 3.00.
    fmt::print("  sqlite3 -json reference {:8.3f} s  (ratio {:.2f})\n", reference, total / reference);
    fmt::print("  sqlite3 GROUP BY day    {:8.3f} s\n", aggregate);
    fmt::print("  peak memory             {:8.1f} MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
