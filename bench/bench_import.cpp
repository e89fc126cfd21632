// Import of a generic-mapping fills file of 500,000 rows: preview, then commit, in process and through
// the loopback transport, beside the sqlite3 command-line tool importing the same file into a table,
// as the reference; and commits of stored previews that another program wrote.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <unistd.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>

#include <fmt/format.h>

#include "quillmark/import.h"
#include "quillmark/json_writing.h"
#include "quillmark/storage.h"

extern char** environ;

namespace {

using namespace quillmark;

// QM_BENCH_ROWS overrides the row count, for profiling on a smaller file.
int bench_rows() {
    const char* rows = std::getenv("QM_BENCH_ROWS");
    return rows && std::atoi(rows) > 0 ? std::atoi(rows) : 500'000;
}

// Round trips on six futures roots over three accounts: each position opens with one or two buys
// or sells and closes with the rest, so every fill ends in a trade.
std::string generate_fills_csv(int rows) {
    static constexpr const char* SYMBOLS[] = {"NQ", "ES", "CL", "GC", "RTY", "YM"};
    static constexpr double PRICES[] = {17000, 4700, 75, 2000, 2000, 37000};
    std::string csv = "Time,Symbol,Side,Qty,Price,Fill ID,Commission,Account\n";
    csv.reserve(static_cast<std::size_t>(rows) * 66);
    int day = 0, second = 0;
    for (int i = 0; i < rows;) {
        const int s = (i / 4) % 6;
        const bool long_trade = (i / 24) % 2 == 0;
        const char* account = (i / 4) % 3 == 0 ? "ACC-1" : (i / 4) % 3 == 1 ? "ACC-2" : "ACC-3";
        const int legs[4] = {1, 1, 1, 1};
        for (int leg = 0; leg < 4 && i < rows; ++leg, ++i) {
            const bool opening = leg < 2;
            const bool buy = opening == long_trade;
            second += 7;
            if (second >= 6 * 3600) {
                second = 0;
                ++day;
            }
            const int hh = 9 + second / 3600, mm = (second / 60) % 60, ss = second % 60;
            const double price = PRICES[s] + ((i * 37) % 400) * 0.25;
            csv += fmt::format("2024-{:02}-{:02} {:02}:{:02}:{:02},{},{},{},{},{},{},{}\n", 1 + (day / 28) % 12,
                               1 + day % 28, hh, mm, ss, SYMBOLS[s], buy ? "Buy" : "Sell", legs[leg], price, i + 1,
                               2.5, account);
        }
    }
    return csv;
}

struct Workspace {
    std::filesystem::path dir;
    Workspace() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmark-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
    }
    ~Workspace() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

const std::string& fills_csv() {
    static const std::string csv = generate_fills_csv(bench_rows());
    return csv;
}

// CPU seconds (user and system) used so far by this process, or by its waited-for children.
double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The reference: sqlite3 <db> ".mode csv" ".import <file> t", started without a shell.
double run_sqlite3_import(const std::filesystem::path& db, const std::filesystem::path& csv) {
    std::string db_arg = db.string(), mode = ".mode csv", import = ".import " + csv.string() + " t";
    char* argv[] = {const_cast<char*>("sqlite3"), db_arg.data(), mode.data(), import.data(), nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sqlite3", nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// How long the page takes to read the preview reply: JSON.parse of the text in node, the engine
// family the page runs in; -1 when node cannot be run. Not part of the timed span.
double page_parse_seconds(const std::filesystem::path& dir, const std::string& reply) {
    const auto file = dir / "preview.json";
    std::ofstream(file, std::ios::binary) << reply;
    const std::string command = "node -e 'const t=require(\"fs\").readFileSync(process.argv[1],\"utf8\");"
                                "const s=process.hrtime.bigint();JSON.parse(t);"
                                "console.log(Number(process.hrtime.bigint()-s)/1e9)' " +
                                file.string();
    FILE* out = popen(command.c_str(), "r");
    if (!out) return -1;
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    pclose(out);
    std::filesystem::remove(file);
    return read ? std::atof(line) : -1;
}

void BM_sqlite3_reference_import(benchmark::State& state) {
    for (auto _ : state) {
        Workspace ws;
        const auto csv_path = ws.dir / "fills.csv";
        std::ofstream(csv_path, std::ios::binary) << fills_csv();
        const double cpu_before = cpu_seconds(RUSAGE_CHILDREN);
        double seconds = run_sqlite3_import(ws.dir / "ref.sqlite3", csv_path);
        if (seconds < 0) state.SkipWithError("sqlite3 could not be started");
        state.SetIterationTime(seconds);
        state.counters["cpu_s"] = cpu_seconds(RUSAGE_CHILDREN) - cpu_before;
    }
    state.counters["bytes"] = static_cast<double>(fills_csv().size());
}

void BM_preview_then_commit(benchmark::State& state) {
    for (auto _ : state) {
        Workspace ws;
        auto db = open_database((ws.dir / "quillmark.sqlite3").string());
        if (!db) {
            state.SkipWithError(db.error().display().c_str());
            return;
        }
        auto start = std::chrono::steady_clock::now();
        auto preview = import_preview(*db, fills_csv(), std::nullopt, {});
        if (!preview) {
            state.SkipWithError(preview.error().display().c_str());
            return;
        }
        const std::string id = (*preview)["previewId"].get<std::string>();
        const auto trades = (*preview)["rowCount"].get<std::int64_t>();
        preview->clear();
        auto preview_done = std::chrono::steady_clock::now();
        auto result = import_commit(*db, id, {});
        if (!result) {
            state.SkipWithError(result.error().display().c_str());
            return;
        }
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.counters["trades"] = static_cast<double>(trades);
        state.counters["preview_s"] = std::chrono::duration<double>(preview_done - start).count();
        state.counters["commit_s"] = std::chrono::duration<double>(end - preview_done).count();
        state.counters["peak_rss_MiB"] = static_cast<double>(peak_rss_mib());
    }
}

// The same, with the reply written as text (what the command layer sends) instead of a document.
void BM_preview_text_then_commit(benchmark::State& state) {
    for (auto _ : state) {
        Workspace ws;
        auto db = open_database((ws.dir / "quillmark.sqlite3").string());
        if (!db) {
            state.SkipWithError(db.error().display().c_str());
            return;
        }
        const double cpu_start = cpu_seconds(RUSAGE_SELF);
        auto start = std::chrono::steady_clock::now();
        auto preview = import_preview_text(*db, fills_csv(), std::nullopt, {});
        if (!preview) {
            state.SkipWithError(preview.error().display().c_str());
            return;
        }
        auto preview_done = std::chrono::steady_clock::now();
        const double preview_cpu = cpu_seconds(RUSAGE_SELF) - cpu_start;
        constexpr std::string_view ID_KEY = "\"previewId\":\"";
        const auto at = preview->find(ID_KEY) + ID_KEY.size();
        const std::string id = preview->substr(at, preview->find('"', at) - at);
        const double reply_mib = static_cast<double>(preview->size()) / (1024.0 * 1024.0);
        const double page_parse = page_parse_seconds(ws.dir, *preview);
        std::string().swap(*preview);
        // The page's reading of the reply is timed apart, by its own counter.
        auto commit_start = std::chrono::steady_clock::now();
        const double commit_cpu_start = cpu_seconds(RUSAGE_SELF);
        auto result = import_commit(*db, id, {});
        if (!result) {
            state.SkipWithError(result.error().display().c_str());
            return;
        }
        auto end = std::chrono::steady_clock::now();
        const double commit_s = std::chrono::duration<double>(end - commit_start).count();
        state.SetIterationTime(std::chrono::duration<double>(preview_done - start).count() + commit_s);
        state.counters["trades"] = static_cast<double>((*result)["count"].get<std::int64_t>());
        state.counters["reply_MiB"] = reply_mib;
        state.counters["page_parse_s"] = page_parse;
        state.counters["preview_s"] = std::chrono::duration<double>(preview_done - start).count();
        state.counters["commit_s"] = commit_s;
        state.counters["cpu_s"] = preview_cpu + cpu_seconds(RUSAGE_SELF) - commit_cpu_start;
        state.counters["peak_rss_MiB"] = static_cast<double>(peak_rss_mib());
    }
}

// A program run without a shell, waited for; false when it could not run or failed.
bool run_program(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A figure of /proc/<pid>/status in MiB: "VmHWM" is the peak resident size.
double process_status_mib(pid_t pid, std::string_view name) {
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':')
            return std::stod(line.substr(name.size() + 1)) / 1024.0;
    return 0.0;
}

// A file of whole trades, one per row, on three futures roots.
std::string generate_trades_csv(int rows) {
    static constexpr const char* SYMBOLS[] = {"NQ", "ES", "CL"};
    std::string csv = "Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Net P&L,Setup\n";
    csv.reserve(static_cast<std::size_t>(rows) * 96);
    for (int i = 0; i < rows; ++i) {
        const int day = i / 40, minute = (i % 40) * 9;
        const std::string date = fmt::format("2023-{:02}-{:02}", 1 + (day / 28) % 12, 1 + day % 28);
        const double entry = 4000 + (i * 37) % 900 * 0.25;
        csv += fmt::format("{} {:02}:{:02},{} {:02}:{:02},{},{},{},{},{},{},{}\n", date, 9 + minute / 60, minute % 60,
                           date, 9 + (minute + 5) / 60, (minute + 5) % 60, SYMBOLS[i % 3], i % 2 ? "Long" : "Short",
                           1 + i % 4, entry, entry + (i % 17) * 0.25 - 2, (i % 17) * 12.5 - 100,
                           i % 5 ? "Breakout" : "Pullback");
    }
    return csv;
}

// The commit of a stored preview of 100,000 whole trades (QM_BENCH_TRADES overrides the count), read
// back from its row as after a restart: the commit's own peak above what was resident before it,
// beside the size of the stored preview it reads.
void BM_commit_stored_trades(benchmark::State& state) {
    const char* chosen = std::getenv("QM_BENCH_TRADES");
    const int rows = chosen && std::atoi(chosen) > 0 ? std::atoi(chosen) : 100'000;
    for (auto _ : state) {
        Workspace ws;
        const auto path = (ws.dir / "quillmark.sqlite3").string();
        std::string id;
        {
            auto db = open_database(path);
            if (!db) {
                state.SkipWithError(db.error().display().c_str());
                return;
            }
            auto preview = import_preview_text(*db, generate_trades_csv(rows), std::nullopt, {});
            if (!preview) {
                state.SkipWithError(preview.error().display().c_str());
                return;
            }
            constexpr std::string_view ID_KEY = "\"previewId\":\"";
            const auto at = preview->find(ID_KEY) + ID_KEY.size();
            id = preview->substr(at, preview->find('"', at) - at);
        }
        auto db = open_database(path);
        if (!db) {
            state.SkipWithError(db.error().display().c_str());
            return;
        }
        const double payload_mib =
            static_cast<double>(db->query_int("SELECT length(CAST(payload AS BLOB)) FROM import_previews").value().value_or(0)) /
            (1024.0 * 1024.0);
        // The preview's memory goes back first, so the commit cannot hide its own in it; the peak
        // starts again from here.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const double resident = process_status_mib(getpid(), "VmRSS");
        auto start = std::chrono::steady_clock::now();
        auto result = import_commit(*db, id, {});
        auto end = std::chrono::steady_clock::now();
        if (!result) {
            state.SkipWithError(result.error().display().c_str());
            return;
        }
        const double peak_above = process_status_mib(getpid(), "VmHWM") - resident;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.counters["trades"] = static_cast<double>((*result)["count"].get<std::int64_t>());
        state.counters["payload_MiB"] = payload_mib;
        state.counters["commit_peak_above_MiB"] = peak_above;
        state.counters["peak_per_payload"] = payload_mib > 0 ? peak_above / payload_mib : 0.0;
    }
}

// Stored previews that another program wrote, committed as after a restart: a trade row of 100,000
// keys the record does not read, an extra member of 24 MB of empty objects, and a text of 24 MB of
// braces after the trades. Each costs time and memory in proportion to its text: the commit's time and
// its peak above what was resident before it, beside the payload's size.
void BM_commit_hostile_stored_preview(benchmark::State& state) {
    const auto payload_of = [](std::int64_t kind) {
        std::string payload = R"({"trades":[{"date":"2024-01-02 09:30","symbol":"ES","side":"Long","qty":1.0,"entry":4700.0,"exit":4710.0)";
        constexpr std::size_t SIZE = 24 * 1024 * 1024;
        if (kind == 0)
            for (int i = 0; i < 100'000; ++i) payload += fmt::format(R"(,"unread{}":{{}})", i);
        payload += "}]";
        if (kind == 1) {
            payload += R"(,"extra":[{})";
            while (payload.size() < SIZE) payload += ",{}";
            payload += ']';
        } else if (kind == 2) {
            payload += R"(,"extra":")" + std::string(SIZE, '{') + '"';
        }
        return payload + R"(,"mapping":{},"headers":[]})";
    };
    static constexpr const char* LABELS[] = {"100,000 unread keys", "24 MB of empty objects", "24 MB of braces"};
    for (auto _ : state) {
        Workspace ws;
        auto db = open_database((ws.dir / "quillmark.sqlite3").string());
        if (!db) {
            state.SkipWithError(db.error().display().c_str());
            return;
        }
        const std::string payload = payload_of(state.range(0));
        if (!db->execute("INSERT INTO import_previews VALUES ('hostile',?1,'2030-01-01T00:00:00+00:00')", {payload})) {
            state.SkipWithError("the payload was not stored");
            return;
        }
        const double payload_mib = static_cast<double>(payload.size()) / (1024.0 * 1024.0);
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const double resident = process_status_mib(getpid(), "VmRSS");
        auto start = std::chrono::steady_clock::now();
        auto result = import_commit(*db, "hostile", {});
        auto end = std::chrono::steady_clock::now();
        if (!result) {
            state.SkipWithError(result.error().display().c_str());
            return;
        }
        const double peak_above = process_status_mib(getpid(), "VmHWM") - resident;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.SetLabel(LABELS[state.range(0)]);
        state.counters["payload_MiB"] = payload_mib;
        state.counters["commit_peak_above_MiB"] = peak_above;
        state.counters["peak_per_payload"] = payload_mib > 0 ? peak_above / payload_mib : 0.0;
    }
}

// `quillmark --serve` on a data folder of its own: the application beside this benchmark's folder,
// or QUILLMARK_BIN. Its address is the first line it writes.
struct Server {
    pid_t pid = 0;
    std::string address, token;

    explicit Server(const std::filesystem::path& dir) {
        std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "quillmark";
        if (const char* chosen = std::getenv("QUILLMARK_BIN")) binary = chosen;
        const std::string out = (dir / "serve.out").string();
        const std::string data = "XDG_DATA_HOME=" + (dir / "data").string();
        const std::string config = "XDG_CONFIG_HOME=" + (dir / "config").string();
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e)
            if (!std::string_view(*e).starts_with("XDG_DATA_HOME=") && !std::string_view(*e).starts_with("XDG_CONFIG_HOME="))
                env_text.emplace_back(*e);
        env_text.push_back(data);
        env_text.push_back(config);
        std::vector<char*> env;
        for (std::string& e : env_text) env.push_back(e.data());
        env.push_back(nullptr);
        std::string binary_text = binary.string(), serve = "--serve";
        char* argv[] = {binary_text.data(), serve.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv, env.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (!started) {
            pid = 0;
            return;
        }
        for (int waited = 0; waited < 600 && address.empty(); ++waited) {
            std::ifstream file(out);
            std::string line;
            if (std::getline(file, line) && line.find("?token=") != std::string::npos && !file.eof()) {
                address = line.substr(0, line.find("/?token="));
                token = line.substr(line.find("?token=") + 7);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    }
    ~Server() {
        if (!pid) return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    // Posts the body file to a command, the reply going to a file, as an outside client does.
    bool post(const std::string& command, const std::filesystem::path& body, const std::filesystem::path& reply) const {
        return run_program({"curl", "-sf", "-X", "POST", "-H", "X-Quillmark-Token: " + token, "--data-binary",
                            "@" + body.string(), "-o", reply.string(), address + "/ipc/" + command});
    }
};

// The same import through the loopback transport: an outside client (curl) posts `import_preview`
// with the file's text, then `import_commit`. Writing the arguments is the client's own work and is
// not timed. The peak is the server's.
void BM_transported_preview_then_commit(benchmark::State& state) {
    for (auto _ : state) {
        Workspace ws;
        Server server(ws.dir);
        if (server.address.empty()) {
            state.SkipWithError("quillmark --serve did not start");
            return;
        }
        const auto preview_args = ws.dir / "preview.json", commit_args = ws.dir / "commit.json";
        const auto preview_reply = ws.dir / "preview-reply.json", commit_reply = ws.dir / "commit-reply.json";
        {
            std::string body = "{\"csvText\":";
            append_json_quoted(body, fills_csv());
            body += "}";
            std::ofstream(preview_args, std::ios::binary) << body;
        }
        auto start = std::chrono::steady_clock::now();
        if (!server.post("import_preview", preview_args, preview_reply)) {
            state.SkipWithError("import_preview failed");
            return;
        }
        auto preview_done = std::chrono::steady_clock::now();
        state.counters["server_peak_after_preview_MiB"] = process_status_mib(server.pid, "VmHWM");
        std::string id;
        {
            std::ifstream reply(preview_reply, std::ios::binary);
            std::string head(4096, '\0');
            reply.read(head.data(), head.size());
            constexpr std::string_view ID_KEY = "\"previewId\":\"";
            const auto at = head.find(ID_KEY);
            if (at != std::string::npos) id = head.substr(at + ID_KEY.size(), head.find('"', at + ID_KEY.size()) - at - ID_KEY.size());
        }
        if (id.empty()) {
            state.SkipWithError("no previewId at the start of the preview reply");
            return;
        }
        std::ofstream(commit_args, std::ios::binary) << "{\"previewId\":\"" << id << "\",\"skipDuplicates\":true}";
        auto commit_start = std::chrono::steady_clock::now();
        if (!server.post("import_commit", commit_args, commit_reply)) {
            state.SkipWithError("import_commit failed");
            return;
        }
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - commit_start + preview_done - start).count());
        state.counters["reply_MiB"] = static_cast<double>(std::filesystem::file_size(preview_reply)) / (1024.0 * 1024.0);
        state.counters["preview_s"] = std::chrono::duration<double>(preview_done - start).count();
        state.counters["commit_s"] = std::chrono::duration<double>(end - commit_start).count();
        state.counters["server_peak_rss_MiB"] = process_status_mib(server.pid, "VmHWM");
    }
}

BENCHMARK(BM_sqlite3_reference_import)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_preview_text_then_commit)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_preview_then_commit)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_commit_stored_trades)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_commit_hostile_stored_preview)->DenseRange(0, 2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_transported_preview_then_commit)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
