// The real application killed with SIGKILL in the middle of every import mode and of a reset: after
// the next start the workspace holds the old data or the new, complete with its screenshot files.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "backup_fixture.h"

namespace quillmark::testing {
namespace {

// The test build, which takes its crash point from QUILLMARK_CRASH_AT, and the shipped build, which
// takes none.
fs::path app_binary() { return fs::read_symlink("/proc/self/exe").parent_path() / "quillmark_test_hooks"; }
// Found beside the running test executable, so the working directory does not matter.
fs::path shipped_binary() { return fs::read_symlink("/proc/self/exe").parent_path() / "quillmark"; }

// What a test needs to talk to a started application and to end it. A pid of -1 means there is no
// process to clean up.
struct Running {
    pid_t pid = -1;
    int port = 0;
    std::string token;
};

// Starts `--serve` on the folder and reads its address line; -1 pid when it did not start.
Running start_app(const fs::path& root, const std::string& crash_at, const fs::path& binary = app_binary()) {
    // Carries the child's standard output. The parent closes its own writing end after the fork;
    // otherwise reading would not see the end of the stream when the child dies early.
    int out[2];
    if (::pipe(out) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        // Error output is dropped, and the variables below point home, data, settings, cache and
        // temporary files into the case's own folder.
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
        // The variable is removed when no point is asked for, so a value inherited from the test's
        // environment cannot stop a restart.
        if (!crash_at.empty()) ::setenv("QUILLMARK_CRASH_AT", crash_at.c_str(), 1);
        else ::unsetenv("QUILLMARK_CRASH_AT");
        ::execl(binary.c_str(), "quillmark", "--serve", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    Running app{pid, 0, {}};
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    // A pipe may hand over the line in pieces, so reading goes on until the newline. Each wait is
    // limited to 60 seconds, and a read of 0 bytes means that the child has closed its output.
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 60000) > 0) {
        char buf[256];
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    auto port_at = line.find("127.0.0.1:"), token_at = line.find("token=");
    if (port_at == std::string::npos || token_at == std::string::npos) return {-1, 0, {}};
    app.port = std::stoi(line.substr(port_at + 10));
    app.token = line.substr(token_at + 6, line.find_first_of("\r\n&", token_at) - token_at - 6);
    return app;
}

int connect_to(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends without waiting for the answer, so that the caller can kill the application while it
// works. "Connection: close" lets read_reply treat the end of the stream as the end of the answer.
void send_request(int fd, const Running& app, const std::string& command, const std::string& body, bool raw) {
    std::string request = "POST /ipc/" + command + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(app.port) +
                          "\r\nX-Quillmark-Token: " + app.token + "\r\nContent-Type: " +
                          (raw ? "application/octet-stream" : "application/json") +
                          "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    for (std::size_t done = 0; done < request.size();) {
        // A send may take only part of the request, hence the loop. The application may be dead
        // already, and without MSG_NOSIGNAL writing to its closed connection would end the test
        // process with SIGPIPE.
        ssize_t n = ::send(fd, request.data() + done, request.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// The whole answer, or "" when the connection closed without one (the process was killed).
std::string read_reply(int fd) {
    // Takes over the descriptor and closes it, so callers must not use it again. A closed and a
    // reset connection both end the loop.
    std::string reply;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return reply;
}

// Returns "" both when no connection could be made and when none of an answer came back; callers
// look for "200 OK" and so treat the two alike.
std::string call(const Running& app, const std::string& command, const std::string& body, bool raw = false) {
    int fd = connect_to(app.port);
    if (fd < 0) return "";
    send_request(fd, app, command, body, raw);
    return read_reply(fd);
}

// Kills an application a failed check left running.
struct Reaper {
    // A reference, so a test that has ended its process disarms the cleanup by setting its own pid
    // to -1.
    pid_t& pid;
    ~Reaper() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

// Waits for the process to end and releases its pid. Any other ending, such as a normal exit or an
// abort, counts as a failure, since it would mean that the crash point was not what ended it.
bool killed_by_sigkill(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Asks for an orderly end and waits for it, so the folder is inspected with no application still
// writing to it.
void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

std::set<std::string> trade_ids(const fs::path& db_path) {
    std::set<std::string> ids;
    auto db = Database::open(db_path.string(), Database::READ_ONLY_FLAGS);
    // A marker that matches no journal. An empty set would be mistaken for a finished reset.
    if (!db) return {"<cannot open>"};
    (void)db->query("SELECT trade_id FROM trades", {}, [&](const Row& r) -> Status {
        ids.insert(r.get_text(0));
        return {};
    });
    return ids;
}

// One journal with trades and screenshots; `prefix` tells the two journals apart.
void fill_journal(DataFolder& data, const std::string& prefix) {
    // Twenty trades, the first three with a picture and a preview, the same shape as fill_folder
    // gives the old journal.
    for (int i = 0; i < 20; ++i) {
        auto row = data.add_trade(prefix + std::to_string(i), "acc", 100 + i);
        if (i < 3) data.add_screenshot(row, prefix + "s" + std::to_string(i), prefix + std::to_string(i) + ".png",
                                       prefix + std::to_string(i) + "-t.png");
    }
}

// Makes the backup to import once and keeps its bytes in memory, so all cases of a test can share
// it. The two sets hold the ids that fill_folder and fill_journal write, and the prefixes keep
// them from overlapping.
struct Journals {
    TempFolder backup_dir;
    std::string backup_file;
    std::set<std::string> old_ids, new_ids;
    Journals() {
        DataFolder from;
        fill_journal(from, "new-");
        auto reply = export_backup(from.ws.conn, from.dir(), backup_dir / "b.zip", nullptr);
        // Thrown because GoogleTest's ASSERT macros return from the function and cannot be used in
        // a constructor.
        if (!reply) throw std::runtime_error(reply.error().display());
        backup_file = read_file(backup_dir / "b.zip");
        for (int i = 0; i < 20; ++i) {
            old_ids.insert("old-" + std::to_string(i));
            new_ids.insert("new-" + std::to_string(i));
        }
    }
};

// Writes the old journal straight into the application's folder. It has to run before the
// application starts, and the screenshots folder must exist by then.
void fill_folder(const fs::path& dir) {
    auto db = open_database((dir / LIVE_DATABASE).string());
    ASSERT_TRUE(db);
    for (int i = 0; i < 20; ++i) {
        Trade t;
        t.date = t.entry_time = "2024-03-04 09:30:00";
        t.symbol = "ES";
        t.entry = 200 + i;
        t.trade_id = "old-" + std::to_string(i);
        ASSERT_TRUE(insert_trade(*db, t));
        if (i < 3) {
            std::string name = "old-" + std::to_string(i);
            write_file(dir / "screenshots" / (name + ".png"), "image");
            write_file(dir / "screenshots" / (name + "-t.png"), "preview");
            // last_insert_rowid() still names the trade inserted just above. Another insert in
            // between would tie the screenshot to the wrong row.
            ASSERT_TRUE(db->execute("INSERT INTO trade_screenshots (id,row_index,file_name,thumb_name,mime,bytes,created) "
                                    "VALUES (?1,?2,?3,?4,'image/png',1,'')",
                                    {name, db->last_insert_rowid(), name + ".png", name + "-t.png"}));
        }
    }
}

// What must hold after the restart: a sound database holding the old data or the new, every
// screenshot row with both files, and a finished reset's copy holding all the old trades.
void check_after_restart(const fs::path& dir, const std::string& operation, const Journals& j) {
    const fs::path live = dir / LIVE_DATABASE;
    ASSERT_TRUE(fs::exists(live));
    auto db = Database::open(live.string(), Database::READ_ONLY_FLAGS);
    ASSERT_TRUE(db);
    EXPECT_EQ(**db->query_text("PRAGMA integrity_check"), "ok");
    auto ids = trade_ids(live);
    std::set<std::string> both = j.old_ids;
    both.insert(j.new_ids.begin(), j.new_ids.end());
    // The old data is acceptable for every operation, since the kill may come before anything was
    // committed. Otherwise a merge must show all 40 trades, a replacement just the 20 new ones,
    // and a reset none, with the old 20 in its copy. Any mixture, such as 25 trades, fails.
    bool old_or_new = ids == j.old_ids;
    if (operation == "keep" || operation == "overwrite") old_or_new = old_or_new || ids == both;
    if (operation == "replace") old_or_new = old_or_new || ids == j.new_ids;
    if (operation == "reset" && ids.empty()) {
        old_or_new = true;
        EXPECT_EQ(trade_ids(dir / BEFORE_RESET_DATABASE), j.old_ids) << "a finished reset keeps every trade";
    }
    EXPECT_TRUE(old_or_new) << ids.size() << " trades";
    (void)db->query("SELECT file_name,thumb_name FROM trade_screenshots", {}, [&](const Row& r) -> Status {
        EXPECT_TRUE(fs::exists(dir / "screenshots" / r.get_text(0))) << r.get_text(0);
        EXPECT_TRUE(fs::exists(dir / "screenshots" / r.get_text(1))) << r.get_text(1);
        return {};
    });
    // Neither the staged database nor the record of a swap may outlast the restart, which has to
    // complete or undo what was interrupted.
    EXPECT_FALSE(fs::exists(dir / STAGED_DATABASE));
    EXPECT_FALSE(fs::exists(dir / "quillmark.swap.json"));
}

// Runs one operation on a fresh folder, killed at the named point or after `delay` from its request.
void run_case(const Journals& j, const std::string& operation, const std::string& crash_at,
              std::optional<std::chrono::microseconds> delay) {
    TempFolder root;
    fs::path dir = root / "data" / "com.quillmark.desktop";
    fs::create_directories(dir / "screenshots");
    fill_folder(dir);
    Running app = start_app(root.path(), crash_at);
    Reaper reap_first{app.pid};
    ASSERT_GT(app.pid, 0) << "the application did not start";
    // An import works on a backup staged beforehand; a reset needs none. Staging is answered
    // before the clock starts, so the delay covers only the operation itself.
    if (operation != "reset") {
        std::string staged = call(app, "stage_backup", j.backup_file, true);
        ASSERT_NE(staged.find("200 OK"), std::string::npos) << staged;
    }
    int fd = connect_to(app.port);
    ASSERT_GE(fd, 0);
    send_request(fd, app, operation == "reset" ? "reset_workspace" : "apply_backup",
                 operation == "reset" ? "{}" : R"({"mode":")" + operation + R"("})", false);
    // With a delay the kill may come before, during or after the work, so no reply is checked.
    // With a named point the application ends itself, and reading blocks until it does.
    if (delay) {
        std::this_thread::sleep_for(*delay);
        ::kill(app.pid, SIGKILL);
        ::close(fd);
        ::waitpid(app.pid, nullptr, 0);
    } else {
        std::string reply = read_reply(fd);
        // Any answer means that the operation ran to its end without meeting the named point, for
        // example after a point was renamed.
        EXPECT_EQ(reply, "") << "the point was never reached";
        EXPECT_TRUE(killed_by_sigkill(app.pid));
    }
    // The process has been waited for, so its pid may be given to another one; -1 keeps the
    // cleanup from killing that.
    app.pid = -1;
    // Recovery happens in this start, without a crash point. start_app returns once the address
    // line is out, and the application is stopped again before the folder is checked.
    Running again = start_app(root.path(), "");
    Reaper reap_second{again.pid};
    ASSERT_GT(again.pid, 0) << "the application did not start again";
    stop(again.pid);
    again.pid = -1;
    check_after_restart(dir, operation, j);
}

TEST(BackupCrash, every_step_of_an_import_or_reset_can_be_killed) {
    if (!fs::exists(app_binary())) GTEST_SKIP() << "the application is not built";
    Journals j;
    struct Case {
        const char* operation;
        const char* point;
    } cases[] = {
        {"keep", "merge-before-commit"},          {"keep", "merge-after-commit"},
        {"overwrite", "overwrite-copy-written"},  {"overwrite", "merge-before-commit"},
        {"overwrite", "merge-after-commit"},      {"replace", "replace-intent"},
        {"replace", "replace-old-copy-removed"},  {"replace", "replace-database-aside"},
        {"replace", "replace-screenshots-aside"}, {"replace", "replace-database-in"},
        {"replace", "replace-screenshots-in"},    {"replace", "replace-done"},
        {"reset", "reset-intent"},                {"reset", "reset-old-copy-removed"},
        {"reset", "reset-database-aside"},        {"reset", "reset-screenshots-aside"},
        {"reset", "reset-fresh-open"},            {"reset", "reset-done"},
    };
    for (const auto& c : cases) {
        // The checks fail inside shared helpers, so the trace is what tells which row was running.
        SCOPED_TRACE(std::string(c.operation) + " killed at " + c.point);
        run_case(j, c.operation, c.point, std::nullopt);
    }
}

TEST(BackupCrash, a_kill_at_a_random_moment_loses_nothing) {
    if (!fs::exists(app_binary())) GTEST_SKIP() << "the application is not built";
    Journals j;
    // A fixed seed repeats the same delays on every run with the same library, though where each
    // kill lands still depends on the machine's speed.
    std::mt19937 random(27);
    for (const char* operation : {"keep", "overwrite", "replace", "reset"}) {
        for (int round = 0; round < 2; ++round) {
            auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random));
            SCOPED_TRACE(std::string(operation) + " killed after " + std::to_string(delay.count()) + " us");
            run_case(j, operation, "", delay);
        }
    }
}

// An export killed at a named point or after `delay`: Downloads then holds nothing new or one complete
// backup that stages, and no copy of the journal is left in the system's or the app's temporary folder
// once the app has started again.
void run_export_case(const std::string& crash_at, std::optional<std::chrono::microseconds> delay) {
    TempFolder root;
    fs::path dir = root / "data" / "com.quillmark.desktop";
    fs::create_directories(dir / "screenshots");
    fs::create_directories(root / "Downloads");
    // Has to exist, because start_app names it as the temporary folder and its contents are listed
    // below.
    fs::create_directories(root / "tmp");
    fill_folder(dir);
    Running app = start_app(root.path(), crash_at);
    Reaper reap_first{app.pid};
    ASSERT_GT(app.pid, 0) << "the application did not start";
    int fd = connect_to(app.port);
    ASSERT_GE(fd, 0);
    send_request(fd, app, "export_backup", R"({"fileName":"b","device":{}})", false);
    bool finished = false;
    if (delay) {
        std::this_thread::sleep_for(*delay);
        ::kill(app.pid, SIGKILL);
        // An answer sent before the kill still waits in the socket. The timeout of 0 asks for it
        // without waiting, and just a "200 OK" counts as a finished export.
        pollfd answered{fd, POLLIN, 0};
        finished = ::poll(&answered, 1, 0) > 0 && read_reply(fd).find("200 OK") != std::string::npos;
        if (!finished) ::close(fd);
        ::waitpid(app.pid, nullptr, 0);
    } else {
        EXPECT_EQ(read_reply(fd), "") << "the point was never reached";
        EXPECT_TRUE(killed_by_sigkill(app.pid));
    }
    app.pid = -1;

    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(root / "Downloads")) written.push_back(entry.path());
    if (finished) EXPECT_EQ(written.size(), 1u) << "an answered export left its file";
    // Holds for unfinished exports as well: a part file beside the backup would make two entries,
    // and one alone would fail the name check below.
    ASSERT_LE(written.size(), 1u);
    // Checked before the restart, so that no clean-up at start-up can hide a leftover copy.
    EXPECT_TRUE(fs::is_empty(root / "tmp")) << "a copy of the journal in the system's temporary folder";

    Running again = start_app(root.path(), "");
    Reaper reap_second{again.pid};
    ASSERT_GT(again.pid, 0) << "the application did not start again";
    // Checked after the restart, since the interrupted export may leave a copy here until then. A
    // missing folder is as good as an empty one.
    EXPECT_TRUE(!fs::exists(dir / TEMPORARY_FOLDER) || fs::is_empty(dir / TEMPORARY_FOLDER))
        << "start-up removes the copy an interrupted export left";
    if (!written.empty()) {
        EXPECT_EQ(written[0].filename(), "b.zip");
        // Staging the file in the restarted application shows that the archive is complete and
        // readable, even when the export was killed before it answered. The count of 20 matches
        // what fill_folder wrote.
        std::string staged = call(again, "stage_backup", read_file(written[0]), true);
        EXPECT_NE(staged.find("200 OK"), std::string::npos) << staged.substr(0, 300);
        EXPECT_NE(staged.find("\"trades\":20"), std::string::npos) << staged.substr(0, 300);
    }
    stop(again.pid);
    again.pid = -1;
}

TEST(BackupCrash, an_export_killed_at_any_moment_leaves_no_part_file_and_no_copy) {
    if (!fs::exists(app_binary())) GTEST_SKIP() << "the application is not built";
    for (const char* point : {"export-copy-made", "export-archive-written"}) {
        SCOPED_TRACE(std::string("export killed at ") + point);
        run_export_case(point, std::nullopt);
    }
    // Twenty kills spread over 0 to 40 ms, beside the two named points, to cover moments that have
    // no name.
    std::mt19937 random(36);
    for (int round = 0; round < 20; ++round) {
        auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random));
        SCOPED_TRACE("export killed after " + std::to_string(delay.count()) + " us");
        run_export_case("", delay);
    }
}

// The shipped build honours no test trigger: named in its environment, neither a crash point nor the
// end of memory at a request's headers is brought about, and the export is made and answered.
TEST(BackupCrash, the_shipped_build_brings_about_no_test_failure) {
    if (!fs::exists(shipped_binary())) GTEST_SKIP() << "the application is not built";
    TempFolder root;
    fs::path dir = root / "data" / "com.quillmark.desktop";
    fs::create_directories(dir / "screenshots");
    fs::create_directories(root / "Downloads");
    fill_folder(dir);
    ::setenv("QUILLMARK_NO_MEMORY_AT", "request-headers", 1);
    // The child gets a copy of the environment at the fork, so the variable can be removed right
    // afterwards without changing what the application sees, and later tests do not inherit it.
    Running app = start_app(root.path(), "export-copy-made", shipped_binary());
    ::unsetenv("QUILLMARK_NO_MEMORY_AT");
    Reaper reap{app.pid};
    ASSERT_GT(app.pid, 0) << "the application did not start";
    // The same crash point kills the test build during an export, so a complete answer here shows
    // that the variable has no effect.
    const std::string reply = call(app, "export_backup", R"({"fileName":"b","device":{}})");
    EXPECT_NE(reply.find("200 OK"), std::string::npos) << reply.substr(0, 300);
    EXPECT_TRUE(fs::exists(root / "Downloads" / "b.zip"));
    stop(app.pid);
    app.pid = -1;
}

}  // namespace
}  // namespace quillmark::testing
