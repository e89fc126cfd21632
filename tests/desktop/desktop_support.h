#pragma once
// What the desktop tests share: a platform on temporary folders that records what it was asked to
// open, and a way to call a command and wait for its answer.
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app.h"
#include "command.h"
#include "platform.h"
#include "quillmark/migration_backup.h"
#include "router.h"
#include "temp_folder.h"

namespace quillmark::desktop::testing {

namespace fs = std::filesystem;

using quillmark::testing::TempFolder;

// The operating system's side, on temporary folders: nothing is launched, every request is recorded.
class RecordingPlatform : public Platform {
public:
    std::optional<fs::path> data;
    std::optional<fs::path> downloads;
    std::vector<std::string> opened;
    std::vector<fs::path> shown;
    int migration_pages = 0;
    std::string migration_error;  // the text the last migration-error page was given
    int quits = 0;
    std::optional<fs::path> picked;  // what the open-file dialog answers; none: cancelled
    std::vector<std::string> pick_requests;  // each dialog's title, filter name and patterns, joined by "|"

    std::optional<fs::path> data_folder() override { return data; }
    std::optional<fs::path> downloads_folder() override { return downloads; }
    std::expected<void, std::string> open_in_shell(const std::string& target) override {
        opened.push_back(target);
        return {};
    }
    std::expected<void, std::string> show_file_in_folder(const fs::path& file) override {
        shown.push_back(file);
        return {};
    }
    std::expected<void, std::string> show_migration_error_page(std::string_view error) override {
        ++migration_pages;
        migration_error = std::string(error);
        return {};
    }
    std::optional<fs::path> pick_file(const std::string& title, const std::string& filter_name,
                                      const std::vector<std::string>& patterns) override {
        std::string request = title + "|" + filter_name;
        for (const auto& pattern : patterns) request += "|" + pattern;
        pick_requests.push_back(request);
        return picked;
    }
    void emit(std::string_view, const Json&) override {}
    void quit() override { ++quits; }
};

// One settled call: ok with JSON text (or raw bytes), or the failure text.
struct Answer {
    bool ok = false;
    std::string text;
    bool bytes = false;
};

struct Call {
    bool routed = false;
    std::optional<Answer> answer;  // none when the router released the request unanswered
};

// Sends one command through the router and waits for its answer (task commands answer later).
inline Call call_body(App& app, std::string name, CommandBody body, std::vector<RepeatedMember> repeats = {}) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    Responder responder([promise](Settled how, std::string text) {
        promise->set_value({how != REFUSED, std::move(text), how == BYTES_ANSWER});
    });
    Call result;
    result.routed = route_command(CommandRequest{std::move(name), std::move(body), &app, std::move(responder), std::move(repeats)});
    if (!result.routed) return result;
    if (future.wait_for(std::chrono::seconds(10)) == std::future_status::ready) result.answer = future.get();
    return result;
}

// Hands one command to the router and answers at once: the future settles with its answer.
inline std::future<Answer> start_call(App& app, std::string name, std::string_view json_body) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    Responder responder([promise](Settled how, std::string text) {
        promise->set_value({how != REFUSED, std::move(text), how == BYTES_ANSWER});
    });
    auto reading = read_json(json_body, RepeatedMembers::Note);
    if (!reading) throw std::runtime_error("test body is not JSON: " + reading.error().display());
    route_command(CommandRequest{std::move(name), CommandBody(std::move(reading->value)), &app, std::move(responder),
                                 std::move(reading->repeats)});
    return future;
}

// Holds the state's lock on a thread of its own until released (or destroyed), as a long write does.
class HeldLock {
public:
    explicit HeldLock(AppState& state)
        : thread_([this, &state] {
              state.with_lock([&](AppState::Guarded&) -> Reply {
                  held_.set_value();
                  release_.get_future().wait();
                  return Json();
              });
          }) {
        held_.get_future().wait();
    }
    ~HeldLock() { release(); }
    void release() {
        if (!thread_.joinable()) return;
        release_.set_value();
        thread_.join();
    }

private:
    std::promise<void> held_;
    std::promise<void> release_;
    std::thread thread_;
};

inline Call call(App& app, std::string name, std::string_view json_body) {
    auto reading = read_json(json_body, RepeatedMembers::Note);
    if (!reading) throw std::runtime_error("test body is not JSON: " + reading.error().display());
    return call_body(app, std::move(name), CommandBody(std::move(reading->value)), std::move(reading->repeats));
}

// An app on a freshly migrated database in a temporary data folder, with an empty Downloads folder.
struct OpenApp {
    TempFolder folder;
    RecordingPlatform platform;
    App app{platform};
    OpenApp() {
        platform.data = folder.path() / "data";
        platform.downloads = folder.path() / "Downloads";
        fs::create_directories(*platform.data);
        fs::create_directories(*platform.downloads);
        auto conn = open_and_migrate_database(*platform.data / "quillmark.sqlite3");
        EXPECT_TRUE(conn.has_value()) << (conn ? "" : conn.error().display());
        app.register_state(std::make_shared<AppState>(*platform.data, std::move(*conn)));
    }
    // The answer of one command; a command the router released unanswered fails the test.
    Answer send(const char* command, std::string_view body) {
        auto result = call(app, command, body);
        EXPECT_TRUE(result.answer) << command;
        return result.answer.value_or(Answer{});
    }
};

}  // namespace quillmark::desktop::testing
