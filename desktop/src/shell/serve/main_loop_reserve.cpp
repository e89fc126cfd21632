#include "shell/serve/main_loop_reserve.h"

#include <sys/mman.h>

#include "memory_reserve.h"

namespace quillmark::desktop::shell::serve {

bool MainLoopReserve::short_of_memory() noexcept {
    const auto left = address_space_left();
    if (!left) {
        short_ = false;
        if (!block_) take();
        return false;
    }
    if (!short_) {
        if (*left >= LOW) return false;
        give_back();
        short_ = true;
        return true;
    }
    // Back to normal once the block can be taken again with twice the low mark left beside it.
    if (*left >= BYTES + 2 * LOW && take()) short_ = false;
    return short_;
}

bool MainLoopReserve::take() noexcept {
    if (block_) return true;
    void* block = mmap(nullptr, BYTES, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) return false;
    block_ = block;
    return true;
}

void MainLoopReserve::give_back() noexcept {
    if (!block_) return;
    munmap(block_, BYTES);
    block_ = nullptr;
}

}  // namespace quillmark::desktop::shell::serve
