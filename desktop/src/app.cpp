#include "app.h"

#include "memory_reserve.h"

namespace quillmark::desktop {

App::App(Platform& platform, unsigned workers) : platform_(platform) {
    for (unsigned i = 0; i < workers; ++i) {
        workers_.emplace_back([this] {
            for (;;) {
                std::move_only_function<void()> work;
                {
                    std::unique_lock lock(queue_mutex_);
                    queue_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                    if (queue_.empty()) return;
                    work = std::move(queue_.front());
                    queue_.pop_front();
                }
                // A call whose work throws (memory running out outside the state's lock) is answered by
                // its responder as it goes; the worker lives on for the next one. What the work held is
                // let go here as clean-up: freeing a large value allocates.
                try {
                    work();
                } catch (...) {
                }
                CleanupScope cleaning;
                work = nullptr;
            }
        });
    }
}

App::~App() {
    {
        std::lock_guard lock(opener_mutex_);
        stop_opener_ = true;
    }
    opener_wake_.notify_all();
    try_ended_.notify_all();
    if (opener_.joinable()) opener_.join();
    {
        std::lock_guard lock(queue_mutex_);
        stopping_ = true;
    }
    queue_ready_.notify_all();
    for (auto& worker : workers_) worker.join();
}

void App::run_task(std::move_only_function<void()> work) {
    {
        std::lock_guard lock(queue_mutex_);
        queue_.push_back(std::move(work));
    }
    queue_ready_.notify_one();
}

namespace {
// The place in the command order that work run by run_holding_place holds on this thread, until a
// run_in_order takes it.
struct HeldPlace {
    App* app = nullptr;
    std::uint64_t number = 0;
};
thread_local HeldPlace held_place;
}  // namespace

void App::run_in_order(std::move_only_function<void()> work, bool writes) {
    if (held_place.app == this) {
        // The place was taken when the command arrived, and this worker is already its own: the work
        // waits here for the commands before it. A read gives up the hold a write has on later reads.
        const std::uint64_t number = std::exchange(held_place, {}).number;
        if (!writes) {
            {
                std::lock_guard lock(queue_mutex_);
                unfinished_writes_.erase(number);
            }
            command_done_.notify_all();
        }
        return run_in_turn(number, writes, work);
    }
    // The number is taken and the work queued under one lock, so queue order is arrival order: work
    // waits only for work queued before it, which a worker has already taken, never for a free worker.
    std::lock_guard lock(queue_mutex_);
    const std::uint64_t number = ++commands_issued_;
    unfinished_.insert(number);
    if (writes) {
        ++writes_issued_;
        unfinished_writes_.insert(number);
    }
    queue_.push_back([this, number, writes, work = std::move(work)]() mutable { run_in_turn(number, writes, work); });
    queue_ready_.notify_one();
}

void App::run_holding_place(std::move_only_function<void()> work) {
    // Numbered and queued under one lock, as run_in_order does: the work is ahead of every command that
    // comes after it, so none of them can hold the workers it needs.
    std::lock_guard lock(queue_mutex_);
    const std::uint64_t number = ++commands_issued_;
    unfinished_.insert(number);
    ++writes_issued_;
    unfinished_writes_.insert(number);
    queue_.push_back([this, number, work = std::move(work)]() mutable {
        held_place = {this, number};
        struct GiveBack {
            App* app;
            std::uint64_t number;
            ~GiveBack() {
                if (held_place.app == app) {
                    held_place = {};
                    app->finish_command(number);
                }
            }
        } give_back{this, number};
        work();
    });
    queue_ready_.notify_one();
}

void App::run_in_turn(std::uint64_t number, bool writes, std::move_only_function<void()>& work) {
    {
        std::unique_lock lock(queue_mutex_);
        command_done_.wait(lock, [&] {
            const auto& before = writes ? unfinished_ : unfinished_writes_;
            return before.empty() || *before.begin() >= number;
        });
    }
    // Counted finished however the work ends, or every later command would wait for ever.
    struct Finish {
        App* app;
        std::uint64_t number;
        ~Finish() { app->finish_command(number); }
    } finish{this, number};
    work();
}

void App::finish_command(std::uint64_t number) {
    {
        std::lock_guard lock(queue_mutex_);
        unfinished_.erase(number);
        unfinished_writes_.erase(number);
    }
    command_done_.notify_all();
}

void App::await_state(std::string waiting, std::move_only_function<bool(bool asked)> try_open) {
    {
        std::lock_guard lock(opener_mutex_);
        awaited_ = std::move(waiting);
        retrying_ = true;
    }
    opener_ = std::thread([this, try_open = std::move(try_open)]() mutable {
        // Often enough that the app carries on soon after the other program lets go; each try
        // waits for the lock only briefly.
        constexpr auto RETRY_EVERY = std::chrono::seconds(3);
        std::unique_lock lock(opener_mutex_);
        bool asked = false;
        while (!stop_opener_) {
            ++tries_begun_;
            lock.unlock();
            const bool opened = try_open(asked);
            lock.lock();
            ++tries_ended_;
            if (opened) awaited_.reset();
            try_ended_.notify_all();
            if (opened || !retrying_) return;
            opener_wake_.wait_for(lock, RETRY_EVERY, [this] { return stop_opener_ || retry_now_; });
            asked = std::exchange(retry_now_, false);
        }
    });
}

std::optional<std::string> App::awaited_state() {
    std::lock_guard lock(opener_mutex_);
    return awaited_;
}

void App::retry_state_now() {
    {
        std::lock_guard lock(opener_mutex_);
        if (!retrying_) return;
        retry_now_ = true;
    }
    opener_wake_.notify_all();
}

std::shared_ptr<AppState> App::open_state_now(std::chrono::milliseconds patience) {
    {
        std::unique_lock lock(opener_mutex_);
        if (retrying_ && awaited_) {
            // The try begun after this one ends after every try begun before it.
            const std::uint64_t begun = tries_begun_;
            retry_now_ = true;
            opener_wake_.notify_all();
            try_ended_.wait_for(lock, patience,
                               [&] { return stop_opener_ || tries_ended_ > begun || !retrying_ || !awaited_; });
        }
    }
    return state();
}

void App::set_awaited_state(std::string waiting, bool retrying) {
    std::lock_guard lock(opener_mutex_);
    awaited_ = std::move(waiting);
    retrying_ = retrying;
}

std::uint64_t App::writes_issued() {
    std::lock_guard lock(queue_mutex_);
    return writes_issued_;
}

}  // namespace quillmark::desktop
