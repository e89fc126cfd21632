// Start-up: time from exec to the first page command answered and to the first drawn page in the real
// window (empty database), beside a bare WebKitGTK window that loads an empty page and makes one round
// trip. On a journal of 50,000 generated trades (`--journal_trades=N` for another size): exec to the
// first drawn page, to every row held and drawn (from exec and from the first drawn frame), and the
// page's first dashboard reply as the page sees it (native reply, transfer and parse), beside the
// native `dashboard` reply alone and `sqlite3 -json` of the trades table. The windows run on one Xvfb server started here, so the X
// server's own start is not counted.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "quillmark/dashboard.h"
#include "support/trade_generator.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path build_dir() { return fs::canonical("/proc/self/exe").parent_path().parent_path(); }

struct Child {
    pid_t pid = -1;
    int out = -1;
};

// Starts argv with stdout and stderr on one pipe, in its own process group.
Child start(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    for (const auto& e : extra_env) env_text.push_back(e);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    Child child;
    if (posix_spawnp(&child.pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(fds[1]);
    child.out = fds[0];
    return child;
}

void stop(Child& child) {
    if (child.pid > 0) {
        kill(-child.pid, SIGTERM);
        waitpid(child.pid, nullptr, 0);
    }
    if (child.out >= 0) close(child.out);
}

// Reads the child's output until `done` says what was read is enough; false after `limit` or when the
// output ends. `seen` holds what was read.
bool read_until(Child& child, const std::function<bool(const std::string&)>& done, std::string& seen,
                std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done(seen)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd pfd{child.out, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(child.out, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// Reads the child's output until `marker` appears, and the rest of its line.
bool wait_for(Child& child, const std::string& marker, std::string& seen, std::chrono::seconds limit) {
    return read_until(child, [&](const std::string& text) {
        const auto at = text.find(marker);
        return at != std::string::npos && text.find('\n', at) != std::string::npos;
    }, seen, limit);
}

// One X server for the whole run.
struct Display {
    Child server;
    std::string name;
    Display() {
        int fds[2];
        if (pipe(fds) != 0) return;
        server = start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, {});
        close(fds[1]);
        char buffer[32] = {};
        pollfd pfd{fds[0], POLLIN, 0};
        if (poll(&pfd, 1, 10000) > 0 && read(fds[0], buffer, sizeof buffer - 1) > 0) name = ":" + std::string(buffer, std::strcspn(buffer, "\n"));
        close(fds[0]);
    }
    ~Display() { stop(server); }
};

Display& display() {
    static Display d;
    return d;
}

// Times each start from exec until `marker` is printed. With `reported`, the iteration's time is read
// from the output instead: the number of milliseconds that follows that text. With `from`, the time is
// counted from when that text is printed instead of from exec.
void measure(benchmark::State& state, const std::vector<std::string>& args, const std::vector<std::string>& env,
             const std::string& marker, const std::string& reported = {},
             std::chrono::seconds limit = std::chrono::seconds(30), const std::string& from = {}) {
    if (display().name.empty()) return state.SkipWithError("Xvfb could not be started");
    std::vector<std::string> full_env = env;
    full_env.push_back("DISPLAY=" + display().name);
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        Child child = start(args, full_env);
        std::string seen;
        bool answered = child.pid > 0 && (from.empty() || wait_for(child, from, seen, limit));
        if (!from.empty()) begin = std::chrono::steady_clock::now();
        answered = answered && wait_for(child, marker, seen, limit);
        const auto elapsed = std::chrono::steady_clock::now() - begin;
        stop(child);
        if (!answered) {
            // What the window last wrote says why: a start refused, a crash, or a page that stopped.
            std::fprintf(stderr, "%s\n", seen.substr(seen.size() > 2000 ? seen.size() - 2000 : 0).c_str());
            return state.SkipWithError("no answer in time");
        }
        double seconds = std::chrono::duration<double>(elapsed).count();
        if (!reported.empty()) {
            const auto at = seen.find(reported);
            if (at == std::string::npos) return state.SkipWithError("the page reported no time");
            seconds = std::strtod(seen.c_str() + at + reported.size(), nullptr) / 1000.0;
        }
        state.SetIterationTime(seconds);
    }
}

fs::path fresh_home(const std::string& name) {
    const fs::path home = fs::temp_directory_path() / name;
    std::error_code ec;
    fs::remove_all(home, ec);
    fs::create_directories(home / "data" / "com.quillmark.desktop");
    return home;
}

std::vector<std::string> home_env(const fs::path& home) {
    return {"QUILLMARK_TRACE=1", "HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
            "XDG_CACHE_HOME=" + (home / "cache").string(), "XDG_CONFIG_HOME=" + (home / "config").string()};
}

// The window on a fresh home (empty database, no stored preferences) until `marker` is traced.
void measure_window(benchmark::State& state, const std::string& marker) {
    const fs::path home = fresh_home("quillmark-bench-startup");
    measure(state, {(build_dir() / "quillmark").string()}, home_env(home), marker);
    std::error_code ec;
    fs::remove_all(home, ec);
}

void BM_window_first_command(benchmark::State& state) { measure_window(state, "[page] dashboard answered"); }

// Exec to the page's first drawn frame: the boot traces it once the first reply is drawn (or, when the
// first request fails, once its message is shown instead).
void BM_window_first_render(benchmark::State& state) { measure_window(state, "[page] first render"); }

void BM_bare_webview_round_trip(benchmark::State& state) {
    measure(state, {(build_dir() / "bench" / "webview_floor").string()}, {}, "answered");
}

// The journal's size; `--journal_trades=N` sets another (a small journal to set beside the large one).
int journal_trades = 50'000;
// The journal's reply is over 100 MB: a start may take a minute on a loaded machine.
constexpr std::chrono::seconds JOURNAL_LIMIT(240);

// One home with a journal of generated trades, made once for the run and kept across starts (the
// web view's stored preferences too, as on a user's machine after the first start).
const fs::path& journal_home() {
    static const fs::path home = [] {
        fs::path made = fresh_home("quillmark-bench-startup-journal");
        quillmark::Database db = quillmark::bench::generate_trade_database(
            made / "data" / "com.quillmark.desktop" / "quillmark.sqlite3", journal_trades);
        (void)db.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);");
        return made;
    }();
    return home;
}

void BM_journal_window_first_render(benchmark::State& state) {
    measure(state, {(build_dir() / "quillmark").string()}, home_env(journal_home()), "[page] first render", {},
            JOURNAL_LIMIT);
}

// Exec to every row of the journal held and drawn again, through the window's own scheme.
void BM_journal_window_rows_drawn(benchmark::State& state) {
    measure(state, {(build_dir() / "quillmark").string()}, home_env(journal_home()), "[page] rows drawn", {},
            JOURNAL_LIMIT);
}

// From the first drawn dashboard to every row held and drawn: what the rows' own road costs.
void BM_journal_window_rows_after_first_render(benchmark::State& state) {
    measure(state, {(build_dir() / "quillmark").string()}, home_env(journal_home()), "[page] rows drawn", {},
            JOURNAL_LIMIT, "[page] first render");
}

// The longest the page went without running a timer while the rows came (the page traces it): its
// longest task then.
void BM_journal_window_longest_pause(benchmark::State& state) {
    measure(state, {(build_dir() / "quillmark").string()}, home_env(journal_home()), "[page] rows drawn",
            "longest pause while they came ", JOURNAL_LIMIT);
}

// The reference the journal's times are set against: `sqlite3 -json` writing every stored trade.
void BM_journal_sqlite_json(benchmark::State& state) {
    const fs::path file = journal_home() / "data" / "com.quillmark.desktop" / "quillmark.sqlite3";
    const std::string command = "sqlite3 -json '" + file.string() + "' 'SELECT * FROM trades' > /dev/null";
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return state.SkipWithError("sqlite3 failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
}

// The page's first dashboard request, from the call to the parsed reply, as the bridge traces it.
void BM_journal_dashboard_in_page(benchmark::State& state) {
    measure(state, {(build_dir() / "quillmark").string()}, home_env(journal_home()), "[page] first render",
            "[page] dashboard answered in ", JOURNAL_LIMIT);
}

// The native `dashboard` reply for all accounts, written as text: what the page's request waits on.
void BM_journal_dashboard_native(benchmark::State& state) {
    auto db = quillmark::Database::open((journal_home() / "data" / "com.quillmark.desktop" / "quillmark.sqlite3").string());
    if (!db) return state.SkipWithError("the journal could not be opened");
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        auto reply = quillmark::dashboard_command_text(*db, std::string("all"), std::nullopt);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        if (!reply) return state.SkipWithError(reply.error().display().c_str());
        state.counters["reply_MB"] = static_cast<double>(reply->size()) / 1e6;
    }
}

}  // namespace

BENCHMARK(BM_bare_webview_round_trip)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_window_first_command)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_window_first_render)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_journal_dashboard_native)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_journal_dashboard_in_page)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_journal_window_first_render)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_journal_window_rows_drawn)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_journal_window_rows_after_first_render)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_journal_window_longest_pause)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_journal_sqlite_json)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
    constexpr std::string_view SIZE_FLAG = "--journal_trades=";
    for (int i = 1; i < argc; ++i) {
        if (!std::string_view(argv[i]).starts_with(SIZE_FLAG)) continue;
        journal_trades = std::atoi(argv[i] + SIZE_FLAG.size());
        if (journal_trades <= 0) return 2;
        std::copy(argv + i + 1, argv + argc + 1, argv + i);
        --argc;
        break;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(fs::temp_directory_path() / "quillmark-bench-startup-journal", ec);
    return 0;
}
