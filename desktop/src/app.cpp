#include "app.h"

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
                work();
            }
        });
    }
}

App::~App() {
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

}  // namespace quillmark::desktop
