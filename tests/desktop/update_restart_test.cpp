// The whole road of an update in the real program: a copy of it in a temporary folder checks a
// loopback server, downloads the signed package with progress events, installs it over itself and
// restarts into it.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <future>
#include <set>
#include <thread>

#include "desktop_support.h"
#include "update_fixtures.h"

using namespace quillmark;
using quillmark::desktop::testing::TempFolder;
using quillmark::loopback::LoopbackHttps;
using quillmark::loopback::SigningKey;
using quillmark::loopback::read_bytes;
using quillmark::loopback::read_line;
using quillmark::loopback::spawn;
using quillmark::loopback::write_bytes;

namespace fs = std::filesystem;

namespace {

// The write callback libcurl calls for each piece of a body. It must return the number of bytes it
// was given, as any other count makes libcurl abort the transfer.
size_t append_to(char* data, size_t size, size_t count, void* text) {
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

// A plain HTTP exchange with the program's loopback transport.
struct Transport {
    std::string origin;  // http://127.0.0.1:<port>
    std::string token;

    static Transport from_address(const std::string& line) {
        const size_t slash = line.find('/', 7);
        const size_t token = line.find("token=");
        return {line.substr(0, slash), token == std::string::npos ? "" : line.substr(token + 6)};
    }

    // The reply's status and body; status 0 when the connection ended without a reply.
    std::pair<long, std::string> post(const std::string& command, long seconds = 30) const {
        CURL* curl = curl_easy_init();
        std::string body;
        const std::string header = "X-Quillmark-Token: " + token;
        curl_slist* headers = curl_slist_append(nullptr, header.c_str());
        const std::string url = origin + "/ipc/" + command;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // Setting the fields makes the request a POST. libcurl keeps the pointer without copying
        // the text, which a literal allows.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "{}");
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, seconds);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_to);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        long status = 0;
        // Any failed transfer leaves status at 0, a timeout as well as a dropped connection. The
        // header list may be freed only after this call, which still uses it.
        if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        return {status, body};
    }

    // Reads the event stream until the program closes it. `opened` is set once the stream's first bytes
    // came, the program having taken the stream by then (or once the stream ended without any).
    std::string events_until_closed(std::promise<void>& opened) const {
        struct Stream {
            std::string text;
            std::promise<void>* opened;
            // Called for every piece of the stream, but a promise may be set only once and throws
            // the second time, so the pointer is cleared after the first call.
            void open() {
                if (opened) opened->set_value();
                opened = nullptr;
            }
        } stream{{}, &opened};
        CURL* curl = curl_easy_init();
        const std::string url = origin + "/events?token=" + token;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
        // The plus turns the lambda into a plain function pointer, which a variadic call such as
        // curl_easy_setopt needs.
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* to) {
            auto* stream = static_cast<Stream*>(to);
            stream->open();
            stream->text.append(data, size * count);
            return size * count;
        });
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &stream);
        // The result is not checked: the stream ends when the program is replaced, which may well
        // look like a broken transfer.
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        // Without this a stream that ended before its first byte would leave the test waiting on
        // the future for good.
        stream.open();
        return stream.text;
    }
};

// Picks the payloads out of the stream's "data: " lines, skipping the six characters of the
// prefix. A last line with no newline is taken to the end of the text, and the next search,
// starting at npos, finds nothing and ends the loop.
std::vector<Json> progress_events(const std::string& stream) {
    std::vector<Json> events;
    size_t at = 0;
    while ((at = stream.find("data: ", at)) != std::string::npos) {
        const size_t end = stream.find('\n', at);
        const Json event = Json::parse(stream.substr(at + 6, end - at - 6));
        if (event["event"] == "update-progress") events.push_back(event["payload"]);
        at = end;
    }
    return events;
}

TEST(UpdateRestart, the_program_installs_a_signed_update_over_itself_and_restarts_into_it) {
    TempFolder folder;
    LoopbackHttps server(folder.path() / "server");
    ASSERT_TRUE(server.running());
    const SigningKey key;

    const fs::path built = fs::read_symlink("/proc/self/exe").parent_path() / "quillmark_test_keyed";
    ASSERT_TRUE(fs::exists(built)) << built;
    const fs::path program = folder.path() / "bin" / "quillmark";
    fs::create_directories(program.parent_path());
    // The update overwrites the file it runs from, so the test starts a copy and leaves the built
    // program alone.
    fs::copy_file(built, program);
    const std::string original = read_bytes(program);
    // Bytes after the end of a program do not change how it runs, so this is a new, runnable program.
    const std::string package = original + "\nrelease 1.0.0\n";
    server.route_bytes("/releases/quillmark-1.0.0", package);
    // This path is what the endpoint template below becomes once its target is linux and its arch
    // x86_64. The signature is made over the package together with its version.
    server.route("/v1/linux-x86_64.json", {{"body", Json{{"version", "1.0.0"},
                                                          {"url", server.url("/releases/quillmark-1.0.0")},
                                                          {"signature", key.manifest_signature(package, "1.0.0")}}
                                                         .dump()}});

    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) variables.emplace_back(*e);
    variables.push_back("XDG_DATA_HOME=" + (folder.path() / "data").string());
    variables.push_back("XDG_CONFIG_HOME=" + (folder.path() / "config").string());
    variables.push_back("QUILLMARK_UPDATE_ENDPOINT=" + server.url("/v1/{{target}}-{{arch}}.json"));
    variables.push_back("QUILLMARK_CA_FILE=" + server.ca_file());
    variables.push_back("QUILLMARK_TEST_UPDATE_KEY=" + key.one_line());
    // These pointers reach into the strings of variables, so they are taken only after the last
    // push_back, which could move the strings. The closing null marks the end of the list.
    std::vector<char*> env;
    for (auto& v : variables) env.push_back(v.data());
    env.push_back(nullptr);

    int out = -1;
    const pid_t pid = spawn({program.string(), "--serve"}, &out, env.data());
    ASSERT_GT(pid, 0);
    const Transport first = Transport::from_address(read_line(out));
    ASSERT_FALSE(first.token.empty());

    std::string stream;
    std::promise<void> opened;
    std::future<void> open = opened.get_future();
    // The thread writes stream, so the test reads it only after the join.
    std::thread listener([&] { stream = first.events_until_closed(opened); });
    open.wait();  // the stream is open before the download starts
    EXPECT_EQ(first.post("check_update"), (std::pair<long, std::string>{200, R"({"version":"1.0.0","notes":null})"}));
    // A successful installation never answers: the process becomes the new program.
    EXPECT_EQ(first.post("install_update", 120).first, 0);

    // The restarted program prints its own address to the same pipe, so the next line read is the
    // new one.
    const Transport second = Transport::from_address(read_line(out));
    ASSERT_FALSE(second.token.empty()) << "the new program did not start";
    EXPECT_NE(second.token, first.token);
    // Still 0.9.8, not 1.0.0: the package is the same program with bytes added, and the release
    // number stands only in the manifest and those bytes.
    EXPECT_EQ(second.post("app_version"), (std::pair<long, std::string>{200, "\"0.9.8\""}));
    listener.join();

    EXPECT_EQ(read_bytes(program), package);
    EXPECT_EQ(read_bytes(program.string() + ".previous"), original);
    // The folder may hold just the new program and the one it replaced, so a leftover download
    // would fail here.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(program.parent_path())) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"quillmark", "quillmark.previous"}));

    const auto events = progress_events(stream);
    ASSERT_GT(events.size(), 1u);
    // Starting from 0, each event must report more bytes than the one before, and the last must
    // reach the package's full size.
    std::uint64_t last = 0;
    for (const auto& event : events) {
        EXPECT_EQ(event.dump().find("{\"downloaded\":"), 0u) << event.dump();
        EXPECT_EQ(event["total"], package.size());
        EXPECT_GT(event["downloaded"].get<std::uint64_t>(), last);
        last = event["downloaded"].get<std::uint64_t>();
    }
    EXPECT_EQ(last, package.size());

    // The restart kept the process id, so this stops the new program. It is waited for before the
    // server and the temporary folder go at the end of the test.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(out);
}

}  // namespace
