#pragma once
// Address space kept back for the main loop. GLib ends the process when one of its own allocations
// fails, and the main loop allocates for every connection it takes; under a limit on the address space
// (`prlimit --as`) the commands at work could leave it none. Once what the process may still map runs
// low, the block is given back for the main loop to finish what it has begun, and new requests are
// refused in words until enough is free again. Without such a limit nothing is watched.
#include <cstddef>

namespace quillmark::desktop::shell::serve {

class MainLoopReserve {
public:
    static constexpr std::size_t BYTES = std::size_t(16) << 20;
    // New requests are refused while less than this is left beside the block.
    static constexpr std::size_t LOW = std::size_t(4) << 20;

    MainLoopReserve() { take(); }
    ~MainLoopReserve() { give_back(); }
    MainLoopReserve(const MainLoopReserve&) = delete;
    MainLoopReserve& operator=(const MainLoopReserve&) = delete;

    // Whether memory is short now: checked as requests come and at every tick.
    bool short_of_memory() noexcept;

private:
    // Address space only: the pages are never touched, so the block costs no memory in use.
    bool take() noexcept;
    void give_back() noexcept;

    void* block_ = nullptr;
    bool short_ = false;
};

}  // namespace quillmark::desktop::shell::serve
