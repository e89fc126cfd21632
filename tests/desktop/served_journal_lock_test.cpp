// The real program over its loopback transport while another program holds the journal file's write
// lock, as the sqlite3 shell does after `BEGIN IMMEDIATE`: commands that wait behind the lock are each
// answered, and what the other program committed shows once the lock is gone.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <map>
#include <thread>

#include "outside_lock.h"
#include "quillmark/db.h"
#include "temp_folder.h"
#include "update_fixtures.h"

namespace quillmark {
namespace {

using loopback::read_line;
using loopback::spawn;
using testing::OutsideLock;
using testing::TempFolder;
namespace fs = std::filesystem;

std::size_t append_to(char* data, std::size_t size, std::size_t count, void* text) {
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

struct Reply {
    long status = 0;  // 0: the connection ended without a reply
    std::string body;
};

// `quillmark --serve` on a temporary data folder, stopped with the test.
class ServedApp {
public:
    ServedApp() {
        std::vector<std::string> variables;
        for (char** e = environ; *e; ++e) variables.emplace_back(*e);
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"})
            variables.push_back(std::string(name) + "=" + (folder_.path() / name).string());
        variables.push_back("QUILLMARK_TRACE=1");
        std::vector<char*> env;
        for (auto& v : variables) env.push_back(v.data());
        env.push_back(nullptr);
        const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "quillmark";
        pid_ = spawn({program.string(), "--serve"}, &out_, env.data(), &err_);
        const std::string line = read_line(out_);
        origin_ = line.substr(0, line.find('/', 7));
        if (auto at = line.find("token="); at != std::string::npos) token_ = line.substr(at + 6);
    }
    ~ServedApp() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }
    bool started() const { return !token_.empty(); }
    fs::path journal_file() const { return folder_.path() / "XDG_DATA_HOME" / "com.quillmark.desktop" / "quillmark.sqlite3"; }

    // One command on a connection of its own.
    Reply post(const std::string& command, const std::string& body = "{}") const {
        Reply reply;
        CURL* curl = curl_easy_init();
        const std::string url = origin_ + "/ipc/" + command;
        const std::string header = "X-Quillmark-Token: " + token_;
        curl_slist* headers = curl_slist_append(nullptr, header.c_str());
        headers = curl_slist_append(headers, "Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_to);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
        if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        return reply;
    }
    Json json(const std::string& command, const std::string& body = "{}") const {
        const Reply reply = post(command, body);
        EXPECT_EQ(reply.status, 200) << command << ": " << reply.body;
        return reply.status == 200 ? Json::parse(reply.body) : Json();
    }

    // Waits until the app has taken the `count`th call of `command` (counted from its start), as its
    // trace says: the call then has its place in the command order. False when the trace ends first.
    bool taken(const std::string& command, int count) {
        static constexpr std::string_view HEAD = "[command] ", TAIL = " taken";
        while (taken_[command] < count) {
            const std::string line = read_line(err_);
            if (line.empty() && !alive()) return false;
            if (line.starts_with(HEAD) && line.ends_with(TAIL))
                ++taken_[line.substr(HEAD.size(), line.size() - HEAD.size() - TAIL.size())];
        }
        return true;
    }

private:
    bool alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

    TempFolder folder_;
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::map<std::string, int> taken_;
    std::string origin_, token_;
};

std::string manual_trade(const char* day, double net_pnl) {
    return R"({"trade":{"date":")" + std::string(day) + R"(","symbol":"ES","side":"Long","netPnl":)" +
           std::to_string(net_pnl) + "}}";
}
std::string journal_of(std::int64_t row_index) {
    return R"({"rowIndex":)" + std::to_string(row_index) + R"(,"data":{"planFollowed":"yes","mindset":"calm"}})";
}

// Behind a write that waits for the lock, on separate connections, each sent once the one before it has
// its place in the command order: two syncs, a journal entry that earns experience, two more syncs. Each
// sync is answered, those after the entry with the experience it earned.
TEST(ServedJournalLock, overlapping_syncs_behind_a_waiting_write_are_each_answered_after_the_writes_before_them) {
    ServedApp app;
    ASSERT_TRUE(app.started());
    const std::int64_t first = app.json("add_manual_trade", manual_trade("2026-03-02", 120)).value("rowIndex", -1);
    const std::int64_t second = app.json("add_manual_trade", manual_trade("2026-03-03", -40)).value("rowIndex", -1);
    app.json("save_trade_journal", journal_of(first));
    const std::pair<const char*, std::string> calls[] = {
        {"sync_xp", "{}"}, {"sync_xp", "{}"}, {"save_trade_journal", journal_of(second)}, {"sync_xp", "{}"}, {"sync_xp", "{}"},
    };
    std::vector<Reply> replies(std::size(calls));
    {
        // The first sync has awards to store, so it waits for the lock; the calls after it queue behind it.
        OutsideLock lock(app.journal_file(), "");
        std::vector<std::thread> clients;
        std::map<std::string, int> sent = {{"sync_xp", 0}, {"save_trade_journal", 1}};
        for (std::size_t i = 0; i < std::size(calls); ++i) {
            clients.emplace_back([&, i] { replies[i] = app.post(calls[i].first, calls[i].second); });
            EXPECT_TRUE(app.taken(calls[i].first, ++sent[calls[i].first])) << i;
        }
        lock.release();
        for (auto& client : clients) client.join();
    }
    std::vector<std::int64_t> xp;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        EXPECT_EQ(replies[i].status, 200) << i << ": " << replies[i].body;
        if (i == 2) continue;
        xp.push_back(replies[i].status == 200 ? Json::parse(replies[i].body)["xp"].value("total", std::int64_t{-1}) : -1);
    }
    EXPECT_EQ(xp[1], xp[0]);
    EXPECT_GT(xp[2], xp[0]) << "the journal entry saved before the third sync earns experience";
    EXPECT_EQ(xp[3], xp[2]);
}

// A trade changed outside just before the lock: a read and a write meanwhile name the other program, and
// the first read after the lock shows the change.
TEST(ServedJournalLock, commands_during_the_lock_name_it_and_the_change_before_it_shows_after_it) {
    ServedApp app;
    ASSERT_TRUE(app.started());
    app.json("add_manual_trade", manual_trade("2026-03-02", 120));
    ASSERT_EQ(app.json("read_trades").at(0).value("netPnl", 0.0), 120.0);  // the trades are now held
    OutsideLock lock(app.journal_file(), "UPDATE trades SET net_pnl = 75");
    for (const auto& [command, body] : {std::pair{"read_trades", "{}"},
                                        std::pair{"save_user_setting", R"({"key":"theme","value":"dark"})"}}) {
        const Reply reply = app.post(command, body);
        EXPECT_EQ(reply.status, 400) << command;
        EXPECT_EQ(reply.body, JOURNAL_FILE_IN_USE) << command;
    }
    lock.release();
    EXPECT_EQ(app.json("read_trades").at(0).value("netPnl", 0.0), 75.0);
}

}  // namespace
}  // namespace quillmark
