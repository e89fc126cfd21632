// Feedback through the service client, against a loopback HTTPS server with a throwaway CA.
#include <gtest/gtest.h>

#include <cstdlib>

#include "desktop_support.h"
#include "feedback/machine_id.h"
#include "feedback/service_client.h"
#include "quillmark/migration_backup.h"
#include "update_fixtures.h"

using namespace quillmark;
using namespace quillmark::desktop;
using namespace quillmark::desktop::feedback;
using quillmark::desktop::testing::RecordingPlatform;
using quillmark::desktop::testing::TempFolder;
using quillmark::desktop::testing::call;
using quillmark::loopback::LoopbackHttps;
using quillmark::loopback::write_bytes;

namespace fs = std::filesystem;

namespace {

// The folder is declared first because the server is built on a path inside it and must be
// destroyed before it.
struct Loopback {
    TempFolder folder;
    LoopbackHttps server{folder.path() / "server"};
};

// Built on the first call and then shared, so routes and recorded requests pile up across tests. A
// test that expects no traffic must compare request counts before and after, not expect zero.
Loopback& loopback() {
    static Loopback shared;  // one server for the whole program, stopped at its end
    return shared;
}

// Flattens a result into one line, so that a table can compare it as text. An absent message
// prints as "(no message)" and an empty one as nothing after the slash, which keeps the two cases
// apart.
std::string outcome(const std::expected<Json, ServiceError>& result) {
    if (result) return "value " + result->dump();
    if (result.error().kind == ServiceError::Unreachable) return "unreachable";
    return "rejected " + result.error().code + " / " + result.error().message.value_or("(no message)");
}

// The code is taken as Json rather than a string so that a case can send a wrong type, such as the
// number 7. Without a message the member is left out, not set to null.
Json error_body(Json code, std::optional<std::string> message = std::nullopt) {
    Json error{{"code", std::move(code)}};
    if (message) error["message"] = *message;
    return Json{{"error", error}};
}

TEST(ServiceClient, every_reply_folds_into_a_value_a_refusal_or_unreachable) {
    auto& server = loopback().server;
    ASSERT_TRUE(server.running());
    // With its two quotes this text makes a body of 65,534 + 2 = 65,536 bytes, the largest size
    // expected to be accepted. One more letter gives 65,537 and must be refused.
    const std::string longest(65534, 'a');
    const struct {
        const char* name;
        Json reply;
        // Null means the reply is the longest text; the loop builds that expected value.
        const char* outcome;
    } cases[] = {
        {"200 with an empty object", {{"status", 200}, {"body", "{}"}}, "value {}"},
        {"201 with a text", {{"status", 201}, {"body", " \"ok\" \n"}}, "value \"ok\""},
        {"204 with no body", {{"status", 204}, {"body", ""}}, "unreachable"},
        {"200 that is not JSON", {{"status", 200}, {"body", "<html>"}}, "unreachable"},
        {"200 with text after the value", {{"status", 200}, {"body", "{} {}"}}, "unreachable"},
        {"400 with code and message", {{"status", 400}, {"body", error_body("bad_email", "Check the address").dump()}},
         "rejected bad_email / Check the address"},
        {"400 with a number code", {{"status", 400}, {"body", error_body(7, "x").dump()}}, "unreachable"},
        {"400 with an empty code", {{"status", 400}, {"body", error_body("", "x").dump()}}, "unreachable"},
        {"400 with a code of 65 bytes", {{"status", 400}, {"body", error_body(std::string(65, 'c')).dump()}}, "unreachable"},
        {"400 with a code of 64 bytes", {{"status", 400}, {"body", error_body(std::string(64, 'c')).dump()}},
         "rejected cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc / (no message)"},
        {"400 whose error is a text", {{"status", 400}, {"body", R"({"error":"bad"})"}}, "unreachable"},
        {"422 without a message", {{"status", 422}, {"body", error_body("too_long").dump()}}, "rejected too_long / (no message)"},
        {"422 with an empty message", {{"status", 422}, {"body", error_body("x", "").dump()}}, "rejected x / "},
        {"422 with a number message", {{"status", 422}, {"body", R"({"error":{"code":"x","message":5}})"}},
         "rejected x / (no message)"},
        {"500 with an error object", {{"status", 500}, {"body", error_body("down", "Down").dump()}}, "unreachable"},
        {"503 with an error object", {{"status", 503}, {"body", error_body("down", "Down").dump()}}, "unreachable"},
        {"429 with an error object", {{"status", 429}, {"body", error_body("slow", "Slow").dump()}}, "unreachable"},
        {"301 with an error object is not followed",
         {{"status", 301}, {"headers", {{"Location", "/never"}}}, {"body", error_body("moved", "Moved").dump()}},
         "rejected moved / Moved"},
        {"302 without an error object", {{"status", 302}, {"headers", {{"Location", "/never"}}}, {"body", "{}"}}, "unreachable"},
        {"a body of 65,536 bytes", {{"status", 200}, {"body", "\"" + longest + "\""}}, nullptr},
        {"a body of 65,537 bytes", {{"status", 200}, {"body", "\"" + longest + "a\""}}, "unreachable"},
        {"a body of unknown length past the limit", {{"status", 200}, {"omit_length", true}, {"body", "\"" + longest + "a\""}},
         "unreachable"},
        {"an answer after the time limit", {{"status", 200}, {"delay", 3}, {"body", "{}"}}, "unreachable"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets a path of its own, so no reply can be mistaken for that of an earlier
        // case.
        const std::string path = "/service/" + std::to_string(n++);
        server.route(path, c.reply);
        // The limit of one second is what the delayed case must run past; it also bounds how long
        // any other case may take.
        const ServiceClient client{server.url(""), server.ca_file(), std::chrono::seconds(1)};
        const auto result = post_service_json(client, path, Json{{"a", 1}});
        const std::string expected = c.outcome ? c.outcome : "value \"" + longest + "\"";
        EXPECT_EQ(outcome(result), expected) << c.name;
    }
    // Both redirect cases name /never as their Location, so a client that followed one would have
    // left that path in the server's record.
    for (const auto& request : server.requests()) EXPECT_NE(request["path"], "/never");
}

TEST(ServiceClient, addresses_other_than_https_send_nothing) {
    auto& server = loopback().server;
    const size_t before = server.requests().size();
    const std::string http_base = "http://127.0.0.1:" + std::to_string(server.port());
    // Three unusable bases: plain http to the server's own port, no base at all, and an https
    // scheme without a host. The unchanged request count shows that none was answered by the
    // server as a normal request.
    for (const std::string& base : {http_base, std::string(""), std::string("https://")}) {
        EXPECT_EQ(outcome(post_service_json({base, server.ca_file()}, "/v1/feedback", Json::object())), "unreachable") << base;
    }
    EXPECT_EQ(server.requests().size(), before);
}

TEST(ServiceClient, a_server_our_roots_do_not_trust_is_unreachable) {
    auto& server = loopback().server;
    server.route("/trust", {{"body", "{}"}});
    TempFolder other;
    // A root file with no certificates leaves nothing to verify the server against. The route
    // above has a proper answer, so the failure comes from trust and not from the reply.
    write_bytes(other.path() / "empty.pem", "");
    EXPECT_EQ(outcome(post_service_json({server.url(""), (other.path() / "empty.pem").string()}, "/trust", Json::object())),
              "unreachable");
}

// An app whose machine hash is chosen by the test; nullopt makes a computer that could not be
// identified. The app refers to the platform, so the platform is declared before it and outlives
// it.
struct FeedbackApp {
    TempFolder folder;
    RecordingPlatform platform;
    App app{platform};
    std::shared_ptr<AppState> state;
    explicit FeedbackApp(std::optional<std::string> machine) {
        platform.data = folder.path() / "data";
        fs::create_directories(*platform.data);
        auto conn = open_and_migrate_database(*platform.data / "quillmark.sqlite3");
        state = std::make_shared<AppState>(*platform.data, std::move(*conn));
        // Set before the state is registered, so the app is never handed a state that still lacks
        // the chosen hash.
        state->set_machine_hash(std::move(machine));
        app.register_state(state);
    }
};

TEST(SendFeedback, posts_the_trimmed_message_and_answers_by_the_services_reply) {
    auto& server = loopback().server;
    // The command takes no address as an argument, so the environment points it at the loopback
    // server and its throwaway CA. These variables belong to the whole process, hence the cleanup
    // at the end.
    setenv("QUILLMARK_SERVICE_BASE", server.url("").c_str(), 1);
    setenv("QUILLMARK_CA_FILE", server.ca_file().c_str(), 1);
    const std::string machine(64, 'e');
    FeedbackApp open(machine);
    const std::string arguments = R"({"email":" \u00a0trader@example.com\n","message":"\u3000 Charts lag.\r\n\t"})";

    server.route("/v1/feedback", {{"status", 200}, {"body", R"({"id":"f1"})"}});
    auto sent = call(open.app, "send_feedback", arguments);
    ASSERT_TRUE(sent.answer);
    // Success answers null; the id in the service's reply is not passed on.
    EXPECT_EQ(sent.answer->text, "null");
    const Json request = server.requests().back();
    EXPECT_EQ(request["method"], "POST");
    // Compared as exact text, so member order, spacing, app version and system name all count. A
    // new app version, or a run on another system, needs this line changed.
    EXPECT_EQ(request["body"], R"({"machine_hash":")" + machine +
                                   R"(","email":"trader@example.com","message":"Charts lag.","app_version":"0.9.8","system":"linux x86_64"})");
    // A list of permitted headers: any further one, such as a user agent, fails the test, so
    // nothing beyond the body describes the sender.
    for (const auto& header : request["headers"]) {
        const std::string name = header[0];
        EXPECT_TRUE(name == "Host" || name == "Content-Type" || name == "Content-Length") << name;
        if (name == "Content-Type") {
            EXPECT_EQ(header[1], "application/json");
        }
    }

    // A refusal with a message shows the service's own words, one without falls back to a general
    // sentence, and a 503 reads as a connection problem.
    const struct {
        Json reply;
        const char* answer;
    } outcomes[] = {
        {{{"status", 400}, {"body", error_body("bad", "That address bounced.").dump()}}, "That address bounced."},
        {{{"status", 400}, {"body", error_body("bad").dump()}}, "The message couldn't be sent."},
        {{{"status", 503}, {"body", "{}"}},
         "Couldn't reach Quillmark. Check your internet connection, or email support@quillmark.app."},
    };
    for (const auto& o : outcomes) {
        server.route("/v1/feedback", o.reply);
        // An empty message is still posted: the first case can only get its text from the
        // service's reply.
        auto answered = call(open.app, "send_feedback", R"({"email":"a@b.co","message":""})");
        ASSERT_TRUE(answered.answer) << o.answer;
        EXPECT_EQ(answered.answer->text, o.answer);
    }

    FeedbackApp unidentified(std::nullopt);
    // The count must stay the same, which shows that the command refuses before it contacts the
    // service.
    const size_t before = server.requests().size();
    auto refused = call(unidentified.app, "send_feedback", R"({"email":"a@b.co","message":"hi"})");
    ASSERT_TRUE(refused.answer);
    EXPECT_EQ(refused.answer->text, "This computer could not be identified. Email support@quillmark.app instead.");
    EXPECT_EQ(server.requests().size(), before);
    unsetenv("QUILLMARK_SERVICE_BASE");
    unsetenv("QUILLMARK_CA_FILE");
}

TEST(SendFeedback, without_a_service_address_the_service_is_unreachable) {
    // Cleared here as well, so the test does not depend on which tests ran earlier. The missing
    // address gives the user the same sentence as a 503.
    unsetenv("QUILLMARK_SERVICE_BASE");
    FeedbackApp open(std::string(64, 'e'));
    auto answered = call(open.app, "send_feedback", R"({"email":"a@b.co","message":"hi"})");
    ASSERT_TRUE(answered.answer);
    EXPECT_EQ(answered.answer->text, "Couldn't reach Quillmark. Check your internet connection, or email support@quillmark.app.");
}

TEST(MachineHash, is_a_keyed_hash_of_the_machine_id_and_never_the_id) {
    TempFolder folder;
    const std::string id = "4f1c9a0e2b7d4c6e8a1b3c5d7e9f0a1b";
    // The file is written with a line end after the id, as a system's machine-id file has.
    write_bytes(folder.path() / "machine-id", id + "\n");
    write_bytes(folder.path() / "other-id", "00000000000000000000000000000000\n");
    write_bytes(folder.path() / "empty", "\n");
    const auto hash = machine_hash(folder.path() / "machine-id");
    ASSERT_TRUE(hash);
    EXPECT_EQ(hash->size(), 64u);
    // Finding nothing outside this set means that all 64 characters are lower-case hex digits.
    EXPECT_EQ(hash->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(hash->find(id), std::string::npos);
    // Reading the same file again must give the same hash, so nothing random may go into it; a
    // different id must give a different one.
    EXPECT_EQ(machine_hash(folder.path() / "machine-id"), hash);
    EXPECT_NE(machine_hash(folder.path() / "other-id"), hash);
    // A file holding only a line end counts as having no id, just like a missing file: both give
    // no hash rather than the hash of an empty text, which many computers would share.
    EXPECT_FALSE(machine_hash(folder.path() / "empty"));
    EXPECT_FALSE(machine_hash(folder.path() / "missing"));
}

}  // namespace
