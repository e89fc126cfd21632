#include "memory_reserve.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>

#include <fcntl.h>
#include <time.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quillmark::desktop {

namespace {

// Allocations below this are the bookkeeping of freeing and unwinding (and of any small value); a
// larger one is the work's own, and its refusal ends the work. Clean-up may take more: freeing a large
// JSON value lists all its members first.
constexpr std::size_t SMALL_ALLOCATION = std::size_t(1) << 20;
constexpr std::size_t PART_BYTES = std::size_t(8) << 20;

// Each part is a mapping of its own, never memory from the allocator's pools: given back, its address
// space is free for whichever thread asks next, not only for the pool it came from.
std::array<std::atomic<void*>, 4> reserve{};
std::mutex releasing;

thread_local int cleaning_up = 0;

// Parts the work itself may not have: they are kept for the threads that unwind at the same moment.
constexpr std::size_t KEPT_FOR_CLEANUP = 2;
// With the reserve spent, clean-up waits this many milliseconds at most for memory that other threads
// unwinding at the same moment give back.
constexpr int CLEANUP_WAITS = 2000;

// Gives one part back to the system; false when no more than `keep` are left.
bool release_part(std::size_t keep) {
    std::lock_guard lock(releasing);
    std::size_t held = 0;
    for (auto& part : reserve) held += part.load() != nullptr;
    if (held <= keep) return false;
    for (auto& part : reserve) {
        if (void* given = part.exchange(nullptr)) {
            munmap(given, PART_BYTES);
            return true;
        }
    }
    return false;
}

}  // namespace

CleanupScope::CleanupScope() noexcept { ++cleaning_up; }
CleanupScope::~CleanupScope() { --cleaning_up; }

// Whether the refused allocation of `bytes` is tried again (after `refusals` refusals), on room a
// released part left. Unwinding and clean-up may have every part, for allocations as large as a part;
// once none is left they wait a moment for the memory other threads unwinding give back, as an
// allocation that fails inside a destructor ends the process.
bool room_for(std::size_t bytes, int refusals) {
    const bool cleaning = std::uncaught_exceptions() > 0 || cleaning_up > 0;
    if (bytes >= (cleaning ? PART_BYTES : SMALL_ALLOCATION)) return false;
    if (release_part(cleaning ? 0 : KEPT_FOR_CLEANUP)) return true;
    if (!cleaning || refusals > CLEANUP_WAITS) return false;
    const timespec pause{0, 1000 * 1000};
    nanosleep(&pause, nullptr);
    return true;
}

bool arm_memory_reserve() noexcept {
    bool whole = true;
    for (auto& part : reserve) {
        if (part.load(std::memory_order_relaxed)) continue;
        // Address space only: the pages are never touched, so the reserve costs no memory in use.
        void* fresh = mmap(nullptr, PART_BYTES, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (fresh == MAP_FAILED) {
            whole = false;
            continue;
        }
        void* expected = nullptr;
        if (!part.compare_exchange_strong(expected, fresh)) munmap(fresh, PART_BYTES);
    }
    return whole;
}

std::optional<std::size_t> address_space_left() noexcept {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    // The size in pages is the first figure of statm; read without allocating, as memory may be short.
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char text[64];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return std::nullopt;
    std::size_t pages = 0;
    ssize_t digits = 0;
    for (; digits < got && text[digits] >= '0' && text[digits] <= '9'; ++digits)
        pages = pages * 10 + static_cast<std::size_t>(text[digits] - '0');
    if (digits == 0) return std::nullopt;
    const std::size_t size = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return limit.rlim_cur > size ? static_cast<std::size_t>(limit.rlim_cur - size) : 0;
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
    for (int refusals = 1;; ++refusals) {
        if (void* given = std::malloc(bytes)) return given;
        if (!quillmark::desktop::room_for(bytes, refusals)) throw std::bad_alloc();
    }
}
#endif
