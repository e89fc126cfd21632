#pragma once
// The running application: the platform, the registered state and the worker pool of task commands.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "app_state.h"
#include "body_budget.h"
#include "platform.h"
#include "shared_calls.h"
#include "updates/pending.h"

namespace quillmark::desktop {

class App {
public:
    // Four workers: the long task commands (an import, an export) leave room for the commands on the
    // state, which run on the workers too.
    explicit App(Platform& platform, unsigned workers = 4);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    Platform& platform() { return platform_; }

    // The application state, or null in migration-error mode. Registered once: before commands flow,
    // or later by the retry of an open that another program's lock held up.
    std::shared_ptr<AppState> state() const { return state_.load(); }
    void register_state(std::shared_ptr<AppState> state) { state_.store(std::move(state)); }

    // Retries `try_open` every few seconds on a thread of its own until it answers true (it registers
    // the state itself). Meanwhile commands that need the state answer `waiting`. `try_open` is told
    // whether a command asked for the try: then someone waits on it, and it should not wait long itself.
    void await_state(std::string waiting, std::move_only_function<bool(bool asked)> try_open);
    // What commands that need the state answer while the open is retried; none otherwise.
    std::optional<std::string> awaited_state();
    // Retries the open at once, when it is being retried.
    void retry_state_now();
    // The same, then waits up to `patience` for that try to end: the state, when it is registered then.
    std::shared_ptr<AppState> open_state_now(std::chrono::milliseconds patience);
    // While awaiting, answers `waiting` from now on, and stops retrying when `retrying` is false.
    void set_awaited_state(std::string waiting, bool retrying);

    // The update found by the last check.
    updates::Pending& pending() { return pending_; }

    // Calls that overlap an identical one share its computation.
    SharedCalls& shared_calls() { return shared_calls_; }

    // Runs work on a worker thread; task commands and reading commands answer from there.
    void run_task(std::move_only_function<void()> work);

    // Runs a command's work on a worker thread, in the order commands came: work that writes starts once
    // everything before it has finished, work that reads once every earlier write has (reads go on side
    // by side). The main loop goes on accepting requests and sending replies meanwhile; the state's lock
    // keeps the work itself one at a time.
    void run_in_order(std::move_only_function<void()> work, bool writes);
    // How many writes have been handed over so far.
    std::uint64_t writes_issued();

    // Runs `work` on a worker at once while it holds the place in the command order that it takes now:
    // the first run_in_order it calls on that thread takes this place (and its work runs right there once
    // its turn comes) instead of a new one. A place not taken is given back when `work` returns; until
    // then it holds back later commands as a write would. For a command whose large body is read off
    // the main loop before its handler runs.
    void run_holding_place(std::move_only_function<void()> work);

    // The memory large request bodies hold at once.
    BodyBudget& body_budget() { return body_budget_; }

private:
    Platform& platform_;
    std::atomic<std::shared_ptr<AppState>> state_;
    // The retry of an open held up by another program.
    std::mutex opener_mutex_;
    std::condition_variable opener_wake_;
    std::optional<std::string> awaited_;
    bool retry_now_ = false;
    // Tries of the open begun and ended so far; a command's try is the first begun after it asked.
    std::uint64_t tries_begun_ = 0;
    std::uint64_t tries_ended_ = 0;
    std::condition_variable try_ended_;
    bool retrying_ = false;
    bool stop_opener_ = false;
    std::thread opener_;
    updates::Pending pending_;
    SharedCalls shared_calls_;
    std::mutex queue_mutex_;
    std::condition_variable queue_ready_;
    std::deque<std::move_only_function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    // The commands handed over in order and not yet finished, by their number, and the writes among them.
    std::uint64_t commands_issued_ = 0;
    std::uint64_t writes_issued_ = 0;
    std::set<std::uint64_t> unfinished_;
    std::set<std::uint64_t> unfinished_writes_;
    std::condition_variable command_done_;
    BodyBudget body_budget_;

    // Waits for the turn of command `number`, then runs `work` and counts the command finished.
    void run_in_turn(std::uint64_t number, bool writes, std::move_only_function<void()>& work);
    void finish_command(std::uint64_t number);
};

}  // namespace quillmark::desktop
