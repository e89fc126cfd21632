#pragma once
// The running application: the platform, the registered state and the worker pool of task commands.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app_state.h"
#include "platform.h"
#include "updates/pending.h"

namespace quillmark::desktop {

class App {
public:
    // Four workers: the long task commands (an import, an export) leave room for the reading commands,
    // which run on the workers too.
    explicit App(Platform& platform, unsigned workers = 4);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    Platform& platform() { return platform_; }

    // The application state, or null in migration-error mode. Registered once, before commands flow.
    std::shared_ptr<AppState> state() const { return state_; }
    void register_state(std::shared_ptr<AppState> state) { state_ = std::move(state); }

    // The update found by the last check.
    updates::Pending& pending() { return pending_; }

    // Runs work on a worker thread; task commands and reading commands answer from there.
    void run_task(std::move_only_function<void()> work);

private:
    Platform& platform_;
    std::shared_ptr<AppState> state_;
    updates::Pending pending_;
    std::mutex queue_mutex_;
    std::condition_variable queue_ready_;
    std::deque<std::move_only_function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace quillmark::desktop
