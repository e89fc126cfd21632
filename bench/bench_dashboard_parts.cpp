// The native work the page waits on over a 50,000-trade journal, with the trades held across reads as
// the application holds them: the dashboard's summary part, its whole rows part, the refresh after one
// journal save (the summary and the rows changed since), both parts as the page asks them (the rows
// worked out on a second thread beside the summary), and the three reads the page sends at start
// (showcase, goal status, goal calendar). Each beside `sqlite3 -json` of the trades table in the same run.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "quillmark/dashboard_delivery.h"
#include "quillmark/data_version.h"
#include "quillmark/goals.h"
#include "quillmark/held_trades.h"
#include "quillmark/journal.h"
#include "quillmark/showcase_progress.h"
#include "quillmark/storage.h"
#include "support/timing.h"
#include "support/trade_generator.h"

using namespace quillmark;
using quillmark::bench::median_seconds;
using quillmark::bench::need;

namespace {

constexpr int STORED = 50000;
constexpr int RUNS = 5;

double time_shell(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) fmt::print(stderr, "[bench] failed: {}\n", command);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-bench-parts-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const std::filesystem::path folder = pattern, file = folder / "quillmark.sqlite3";
    {
        Database db = bench::generate_trade_database(file, STORED);
        bench::shape_for_the_dashboard(db);
    }
    // As the application opens it: every write advances the data version.
    Database db = need(open_database(file.string()));
    HeldTrades held;
    DashboardRowsMemory memory;
    const NaiveDateTime now = local_now();

    auto part = [&](DashboardPart which, std::optional<std::int64_t> since) {
        need(dashboard_part_text(db, std::nullopt, std::nullopt, which, since, memory, now, std::nullopt, &held));
    };
    // Warm: the trades held, the rows of the current version sent once.
    part(DashboardPart::Summary, std::nullopt);
    part(DashboardPart::Rows, std::nullopt);

    const double reference = median_seconds(RUNS, [&] {
        time_shell(fmt::format("sqlite3 -json '{}' 'SELECT * FROM trades' > /dev/null", file.string()));
    });
    const double summary = median_seconds(RUNS, [&] { part(DashboardPart::Summary, std::nullopt); });
    const double rows = median_seconds(RUNS, [&] { part(DashboardPart::Rows, std::nullopt); });

    // A save's refresh: the page holds the rows of the version before the save.
    int saves = 0;
    std::int64_t before = 0;
    double save = 0, saved_summary = 0, saved_rows = 0;
    auto save_one = [&] {
        before = need(read_data_version(db));
        // The rows of `before` are known, as the page that saved holds them.
        part(DashboardPart::Rows, std::nullopt);
        const auto start = std::chrono::steady_clock::now();
        need(save_trade_journal(db, 7, Json{{"notes", fmt::format("saved {}", ++saves)}}));
        save += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    saved_summary = median_seconds(RUNS, [&] { part(DashboardPart::Summary, before); }, save_one);
    saved_rows = median_seconds(RUNS, [&] { part(DashboardPart::Rows, before); }, [&] {
        save_one();
        part(DashboardPart::Summary, before);
    });

    // As the page asks them: the summary part, then the rows part the summary started on a second thread.
    DashboardRowsAhead ahead;
    auto both = [&](std::optional<std::int64_t> since) {
        need(dashboard_part_text(db, std::nullopt, std::nullopt, DashboardPart::Summary, since, memory, now, std::nullopt,
                                 &held, &ahead));
        need(dashboard_part_text(db, std::nullopt, std::nullopt, DashboardPart::Rows, since, memory, now, std::nullopt,
                                 &held, &ahead));
    };
    const double load_both = median_seconds(RUNS, [&] { both(std::nullopt); });
    const double saved_both = median_seconds(RUNS, [&] { both(before); }, save_one);

    const ShowcaseClock clock = showcase_clock_now();
    need(read_showcase(db, clock, &held));  // the first stores what the journal earned
    const double showcase = median_seconds(RUNS, [&] { need(read_showcase(db, clock, &held)); });
    const double status = median_seconds(RUNS, [&] { need(read_goals_status(db, {}, now, &held)); });
    const double calendar = median_seconds(RUNS, [&] { need(read_goals_calendar(db, std::nullopt, now)); });

    fmt::print("sqlite3 -json of the {} trades: {:.3f} s\n", STORED, reference);
    struct Line {
        const char* what;
        double seconds, target;
    };
    const Line lines[] = {{"dashboard summary part", summary, 0.25},
                          {"dashboard rows part, every row", rows, 0.6},
                          {"after one journal save: summary part", saved_summary, 0.25},
                          {"after one journal save: rows part since", saved_rows, 0.15},
                          {"both parts, rows beside the summary", load_both, 0.6},
                          {"after one journal save: both parts so", saved_both, 0.3},
                          {"read_showcase", showcase, 0.15},
                          {"read_goals_status", status, 0.15},
                          {"read_goals_calendar", calendar, 0.15}};
    for (const auto& [what, seconds, target] : lines)
        fmt::print("{:<42} {:.3f} s; ratio {:.2f} (target {:.2f} s)\n", what, seconds, seconds / reference, target);
    fmt::print("(save_trade_journal itself: {:.3f} s each)\n", save / saves);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
