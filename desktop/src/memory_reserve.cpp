#include "memory_reserve.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>

namespace quillmark::desktop {

namespace {

// Allocations below this are the bookkeeping of freeing and unwinding (and of any small value); a
// larger one is the work's own, and its refusal ends the work.
constexpr std::size_t SMALL_ALLOCATION = std::size_t(1) << 20;
constexpr std::size_t PART_BYTES = std::size_t(8) << 20;

std::array<std::atomic<void*>, 4> reserve{};

// Gives one part back to the system; false when none is left (or, with `keep_last`, only one).
bool release_part(bool keep_last) {
    std::size_t held = 0;
    for (auto& part : reserve) held += part.load() != nullptr;
    if (held == 0 || (keep_last && held == 1)) return false;
    for (auto& part : reserve) {
        if (void* given = part.exchange(nullptr)) {
            std::free(given);
            return true;
        }
    }
    return false;
}

}  // namespace

// Whether the refused allocation of `bytes` is tried again, on room a released part left.
bool room_for(std::size_t bytes) {
    if (bytes >= SMALL_ALLOCATION) return false;
    return release_part(std::uncaught_exceptions() == 0);
}

void arm_memory_reserve() noexcept {
    for (auto& part : reserve) {
        if (part.load(std::memory_order_relaxed)) continue;
        // Address space only: the pages are never touched, so the reserve costs no memory in use.
        void* fresh = std::malloc(PART_BYTES);
        if (!fresh) return;
        void* expected = nullptr;
        if (!part.compare_exchange_strong(expected, fresh)) std::free(fresh);
    }
}

}  // namespace quillmark::desktop

// An address sanitizer brings its own allocator, which this must not replace.
#if defined(__SANITIZE_ADDRESS__)
#define QUILLMARK_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLMARK_OWN_ALLOCATOR 1
#endif
#endif

#ifndef QUILLMARK_OWN_ALLOCATOR
// Every allocation of the process goes through here; see memory_reserve.h.
void* operator new(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    for (;;) {
        if (void* given = std::malloc(bytes)) return given;
        if (!quillmark::desktop::room_for(bytes)) throw std::bad_alloc();
    }
}
#endif
