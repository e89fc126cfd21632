// The whole dashboard reply over 50,000 trades in five accounts, written as JSON text, against the
// least that any reply carrying every trade as a row can cost: `sqlite3 -json` writing every stored
// trade. Also shown: sqlite3 summing the trades by day, and the reply in its two parts: the summary,
// every row, and after a journal save the summary and the rows that changed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quillmark/dashboard.h"
#include "quillmark/dashboard_delivery.h"
#include "quillmark/data_version.h"
#include "quillmark/held_trades.h"
#include "quillmark/json.h"
#include "support/trade_generator.h"

using namespace quillmark;

namespace {

constexpr int STORED = 50000;
constexpr int RUNS = 5;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A figure of /proc/self/status in bytes: "VmRSS" (resident now) or "VmHWM" (the peak).
double status_bytes(std::string_view name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':')
            return std::stod(line.substr(name.size() + 1)) * 1024.0;
    return 0.0;
}

// Sets the peak resident size back to the resident size now, so that the next peak is one call's.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double time_shell(const std::string& command) {
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "[bench] failed: %s\n", command.c_str());
    return seconds_since(start);
}

}  // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-bench-dashboard-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const std::filesystem::path folder = pattern, file = folder / "quillmark.sqlite3";
    {
        Database db = bench::generate_trade_database(file, STORED);
        bench::shape_for_the_dashboard(db);
    }
    auto db = Database::open(file.string());
    if (!db) return 1;

    std::vector<double> reply_times, json_times, day_times, peaks_above;
    std::vector<double> summary_times, rows_times, saved_summary_times, saved_rows_times;
    std::size_t summary_bytes = 0, rows_bytes = 0, saved_rows_bytes = 0;
    DashboardRowsMemory memory;
    const NaiveDateTime now = local_now();
    // Times one part; its text's size goes to `bytes`.
    auto part = [&](DashboardPart which, std::optional<std::int64_t> since, std::vector<double>& times,
                    std::size_t& bytes) {
        auto start = std::chrono::steady_clock::now();
        auto text = dashboard_part_text(*db, std::nullopt, std::nullopt, which, since, memory, now);
        if (!text) {
            fmt::print(stderr, "[bench] {}\n", text.error().display());
            std::exit(1);
        }
        times.push_back(seconds_since(start));
        bytes = text->size();
    };
    std::size_t reply_bytes = 0;
    for (int run = 0; run < RUNS; ++run) {
        // The command's reply, written as text; the memory it takes is the peak above the resident
        // size before the call.
        reset_peak();
        const double resident = status_bytes("VmRSS");
        auto start = std::chrono::steady_clock::now();
        auto text = dashboard_command_text(*db, std::nullopt, std::nullopt);
        if (!text) {
            fmt::print(stderr, "[bench] {}\n", text.error().display());
            return 1;
        }
        reply_times.push_back(seconds_since(start));
        peaks_above.push_back(status_bytes("VmHWM") - resident);
        reply_bytes = text->size();
        text->clear();
        text->shrink_to_fit();
        json_times.push_back(time_shell(fmt::format("sqlite3 -json '{}' 'SELECT * FROM trades' > /dev/null", file.string())));
        day_times.push_back(time_shell(fmt::format(
            "sqlite3 '{}' 'SELECT substr(date_time,1,10) d, sum(net_pnl), count(*), sum(net_pnl>0) FROM trades "
            "GROUP BY d' > /dev/null",
            file.string())));

        part(DashboardPart::Summary, std::nullopt, summary_times, summary_bytes);
        part(DashboardPart::Rows, std::nullopt, rows_times, rows_bytes);
        const std::int64_t held = read_data_version(*db).value_or(0);
        if (!db->execute("UPDATE trades SET notes = ?1 WHERE row_index = 7", {fmt::format("saved {}", run)})) return 1;
        std::size_t ignored_bytes = 0;
        part(DashboardPart::Summary, held, saved_summary_times, ignored_bytes);
        part(DashboardPart::Rows, held, saved_rows_times, saved_rows_bytes);
    }
    // The same reply with the trades already held, as the app holds them after its first read: the peak
    // is then the reply's own memory.
    HeldTrades held_trades;
    std::vector<double> warm_peaks_above;
    for (int run = 0; run <= RUNS; ++run) {
        reset_peak();
        const double resident = status_bytes("VmRSS");
        auto text = dashboard_command_text(*db, std::nullopt, std::nullopt, &held_trades);
        if (!text) return 1;
        if (run > 0) warm_peaks_above.push_back(status_bytes("VmHWM") - resident);
    }
    const double reply = median(reply_times), reference = median(json_times), peak = median(peaks_above);
    fmt::print("dashboard {{}} over {} trades, written as text: {:.3f} s, reply {:.1f} MB\n", STORED, reply,
               reply_bytes / 1e6);
    fmt::print("sqlite3 -json of every trade: {:.3f} s; ratio {:.2f} (target at most 3)\n", reference, reply / reference);
    fmt::print("sqlite3 day sums: {:.3f} s\n", median(day_times));
    fmt::print("peak memory above the resident size before the call: {:.0f} MB, {:.2f} times the reply (target at most 1.5)\n",
               peak / 1e6, peak / double(reply_bytes));
    fmt::print("the same with the trades already held, as the app holds them after its first read: {:.0f} MB, {:.2f} "
               "times the reply\n",
               median(warm_peaks_above) / 1e6, median(warm_peaks_above) / double(reply_bytes));
    fmt::print("summary part: {:.3f} s, {:.1f} MB; every row: {:.3f} s, {:.1f} MB\n", median(summary_times),
               summary_bytes / 1e6, median(rows_times), rows_bytes / 1e6);
    fmt::print("after a journal save: summary {:.3f} s, the rows that changed {:.3f} s ({:.2f} MB); both {:.2f} times "
               "sqlite3 -json\n",
               median(saved_summary_times), median(saved_rows_times), saved_rows_bytes / 1e6,
               (median(saved_summary_times) + median(saved_rows_times)) / reference);
    // QUILLMARK_BENCH_KEEP=<folder>: the database is kept there, to time the same reply through `--serve`.
    std::error_code ignored;
    if (const char* keep = std::getenv("QUILLMARK_BENCH_KEEP"))
        std::filesystem::copy_file(file, std::filesystem::path(keep) / "quillmark.sqlite3",
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
