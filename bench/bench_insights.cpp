// The judgements of a generated workspace of 50,000 trades: the insight cards over its statistics
// object, the cost of mistakes (half the trades tagged), the strategy page of twenty strategies with
// checklists, and one confluence view, each the median of five runs, beside one `load_trades` of the
// same trades.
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

#include "quillmark/settings.h"
#include "quillmark/analysis.h"
#include "quillmark/dates.h"
#include "quillmark/insights.h"
#include "quillmark/journal.h"
#include "quillmark/journal_tags.h"
#include "quillmark/metrics.h"
#include "quillmark/mistakes.h"
#include "quillmark/strategies.h"
#include "quillmark/strategy_page.h"
#include "quillmark/trades.h"
#include "support/scratch.h"
#include "support/timing.h"
#include "support/insights_generator.h"

using namespace quillmark;

namespace {

constexpr int TRADES = 50000;
constexpr int RUNS = 5;

}  // namespace

int main() {
    const std::filesystem::path folder = bench::scratch_folder("qm-bench-insights");
    Database db = bench::generate_insights_database(folder / "quillmark.sqlite3", TRADES);

    std::vector<Trade> trades;
    // The code below reads trades after the timing, so the helper must not call the emptying
    // lambda after the last run. The settings are read inside the timed work and count towards the
    // load.
    double load = bench::median_seconds(RUNS, [&] { trades = bench::need(load_trades(db, load_settings(db).value())); }, [&] { trades = {}; });
    const std::vector<Strategy> strategies = bench::need(load_strategies(db));
    const std::vector<JournalDay> journal = bench::need(load_journal(db));
    const MistakeTagLabels labels = bench::need(mistake_labels(db));
    const NaiveDate today = local_today();

    // The dashboard's view of every trade: dated, resolved, in trading-day, entry-time and row order.
    TradeRefs refs;
    // refs, and later pairs, point into trades, which must not be resized or reassigned from here
    // on.
    for (const Trade& t : trades) refs.push_back(&t);
    // Times are compared as text, with the date standing in for an empty entry time. Equal texts
    // fall back to the row index, so row 7 comes before row 9 of the same day and time.
    std::stable_sort(refs.begin(), refs.end(), [](const Trade* a, const Trade* b) {
        if (a->day != b->day) return a->day < b->day;
        const std::string& x = a->entry_time.empty() ? a->date : a->entry_time;
        const std::string& y = b->entry_time.empty() ? b->date : b->entry_time;
        return x != y ? x < y : a->row_index < b->row_index;
    });
    TradePnls pairs, previous;
    for (const Trade* t : refs)
        if (parse_date(trade_day_key(*t)))
            if (auto pnl = resolve_trade_pnl(*t).pnl) pairs.push_back({t, *pnl});
    // pairs keeps the order of refs, so its first half holds the earlier trades, which
    // mistake_cost receives as the previous ones. The division rounds down: 7 pairs give 3.
    previous.assign(pairs.begin(), pairs.begin() + std::ptrdiff_t(pairs.size() / 2));
    // Built once outside the timing, so compute_insights is measured without the cost of the
    // statistics it reads.
    const Json statistics = dashboard_statistics(refs, journal, strategies, today);
    const std::vector<SessionWindow> windows = default_session_windows();
    std::size_t tagged = 0, tagged_losses = 0;
    for (const auto& [trade, pnl] : pairs)
        if (!trade->mistakes.empty()) {
            ++tagged;
            // The comparison adds 1 for a loss and 0 otherwise; a tagged trade at exactly zero is
            // not a loss.
            tagged_losses += pnl < 0;
        }

    struct Measure {
        const char* name;
        std::function<Json()> work;
        double seconds = 0;
        std::size_t bytes = 0;
    };
    std::vector<Measure> measures{
        {"compute_insights", [&] { return compute_insights(statistics); }},
        {"mistake_cost", [&] { return mistake_cost(pairs, &previous, labels); }},
        {"tag_summary", [&] { return tag_summary(pairs, strategies, labels, windows); }},
        {"build_strategy_page",
         [&] {
             // The generated data must hold at least one strategy, and the first one needs two or
             // more confluences, because both are taken by position.
             const Strategy& first = strategies.front();
             return build_strategy_page(pairs, strategies, labels, windows, first.name,
                                        {first.confluences[0], first.confluences[1]});
         }},
    };
    for (Measure& m : measures) {
        Json result;
        m.seconds = bench::median_seconds(RUNS, [&] { result = m.work(); }, [&] { result = Json(); });
        // The last run's result is still needed here, and turning it into text stays outside the
        // timed work.
        m.bytes = dump_json(result).size();
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    fmt::print("insights of {} trades ({} resolved, {} tagged, {} of them losing; {} strategies), median of {} runs\n",
               TRADES, pairs.size(), tagged, tagged_losses, strategies.size(), RUNS);
    fmt::print("  load_trades             {:8.3f} s\n", load);
    for (const Measure& m : measures)
        fmt::print("  {:<22}  {:8.3f} s  ({:5.1f} % of the load)  JSON {:8.1f} kB\n", m.name, m.seconds,
                   100.0 * m.seconds / load, m.bytes / 1e3);
    // ru_maxrss is the peak of the whole process, generation included, in KiB on Linux: 262144
    // prints as 256.0.
    fmt::print("  peak memory             {:8.1f} MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
