#pragma once
// Memory set aside for the moment the system refuses more. Undoing work that ran out of memory
// allocates too (freeing a large JSON value builds a list of its members), and an allocation that
// fails inside a destructor ends the process. A large allocation the system refuses throws
// std::bad_alloc as usual and leaves the reserve alone; a small one is served from the reserve, so the
// work unwinds and its values are freed. The last parts of the reserve are kept for unwinding and
// clean-up, which several threads may need at once: a small allocation refused outside them then
// throws. With the whole reserve spent, clean-up waits briefly for the memory the others give back.
#include <cstddef>
#include <optional>

namespace quillmark::desktop {

// Sets the reserve aside (again, after some of it was used). Leaves what it cannot have for a later
// call while memory is short, and answers whether the reserve is whole: work that begins without it
// might find nothing left to unwind with.
bool arm_memory_reserve() noexcept;

// Marks the clean-up after a failure on this thread (a rollback, values let go, the answer in words):
// while it lasts, a refused allocation may have the reserve's last part, as unwinding may.
class CleanupScope {
public:
    CleanupScope() noexcept;
    ~CleanupScope();
    CleanupScope(const CleanupScope&) = delete;
    CleanupScope& operator=(const CleanupScope&) = delete;
};

// The address space the process may still map under its soft limit on it (`prlimit --as`); none when
// there is no such limit, or when the process's size cannot be read.
std::optional<std::size_t> address_space_left() noexcept;

}  // namespace quillmark::desktop
