/*
 * Asks the kernel to back the whole 2 MiB pages inside a large buffer with huge pages, rounding
 * the start up and the end down so no neighbouring memory is advised.
 */
#include "quillmark/large_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace quillmark {

void advise_large_buffer(void* data, std::size_t bytes) {
    if (bytes < LARGE_BUFFER_BYTES) return;
    constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t last = (start + bytes) & ~(HUGE_PAGE - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace quillmark
