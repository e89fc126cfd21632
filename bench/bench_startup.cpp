// Start-up: time from exec to the first page command answered and to the first drawn page in the real
// window (empty database), beside a bare WebKitGTK window that loads an empty page and makes one round
// trip. All run on one Xvfb server started here, so the X server's own start is not counted.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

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

// Reads the child's output until `marker` appears; false after 30 s or when the output ends.
bool wait_for(Child& child, const std::string& marker) {
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (seen.find(marker) == std::string::npos) {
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

void measure(benchmark::State& state, const std::vector<std::string>& args, const std::vector<std::string>& env,
             const std::string& marker) {
    if (display().name.empty()) return state.SkipWithError("Xvfb could not be started");
    std::vector<std::string> full_env = env;
    full_env.push_back("DISPLAY=" + display().name);
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        Child child = start(args, full_env);
        const bool answered = child.pid > 0 && wait_for(child, marker);
        const auto elapsed = std::chrono::steady_clock::now() - begin;
        stop(child);
        if (!answered) return state.SkipWithError("no answer within 30 s");
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
}

// The window on a fresh home (empty database, no stored preferences) until `marker` is traced.
void measure_window(benchmark::State& state, const std::string& marker) {
    const fs::path home = fs::temp_directory_path() / "quillmark-bench-startup";
    std::error_code ec;
    fs::remove_all(home, ec);
    fs::create_directories(home);
    measure(state, {(build_dir() / "quillmark").string()},
            {"QUILLMARK_TRACE=1", "HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
             "XDG_CACHE_HOME=" + (home / "cache").string(), "XDG_CONFIG_HOME=" + (home / "config").string()},
            marker);
    fs::remove_all(home, ec);
}

void BM_window_first_command(benchmark::State& state) { measure_window(state, "[page] app_version answered"); }

// Exec to the page's first drawn frame: the boot traces it once the first reply is drawn (or, when the
// first request fails, once its message is shown instead).
void BM_window_first_render(benchmark::State& state) { measure_window(state, "[page] first render"); }

void BM_bare_webview_round_trip(benchmark::State& state) {
    measure(state, {(build_dir() / "bench" / "webview_floor").string()}, {}, "answered");
}

}  // namespace

BENCHMARK(BM_bare_webview_round_trip)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_window_first_command)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_window_first_render)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
