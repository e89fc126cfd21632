#pragma once
// The update found by the last check, kept between `check_update` and `install_update`.
#include <exception>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "updates/updater.h"

namespace quillmark::desktop::updates {

inline constexpr const char* UPDATER_BUSY = "The updater is busy";

class Pending {
public:
    // Runs `work` on the slot under its lock. A lock left broken answers "The updater is busy"
    // without running it; work that ends abnormally breaks the lock for good.
    template <class Work>
    auto with_lock(Work&& work) -> std::expected<std::invoke_result_t<Work, std::optional<Update>&>, std::string> {
        using Value = std::invoke_result_t<Work, std::optional<Update>&>;
        std::lock_guard guard(mutex_);
        if (broken_) return std::unexpected(std::string(UPDATER_BUSY));
        try {
            if constexpr (std::is_void_v<Value>) {
                work(slot_);
                return {};
            } else {
                return work(slot_);
            }
        } catch (...) {
            broken_ = true;
            return std::unexpected(std::string(UPDATER_BUSY));
        }
    }

private:
    std::mutex mutex_;
    bool broken_ = false;
    std::optional<Update> slot_;
};

}  // namespace quillmark::desktop::updates
