#pragma once
// Memory set aside for the moment the system refuses more. Undoing work that ran out of memory
// allocates too (freeing a large JSON value builds a list of its members), and an allocation that
// fails inside a destructor ends the process. A large allocation the system refuses throws
// std::bad_alloc as usual and leaves the reserve alone; a small one is served from the reserve, so the
// work unwinds and its values are freed. The last part of the reserve is kept for unwinding: a small
// allocation refused outside it then throws.
namespace quillmark::desktop {

// Sets the reserve aside (again, after some of it was used). Quietly leaves what it cannot have for a
// later call while memory is short.
void arm_memory_reserve() noexcept;

}  // namespace quillmark::desktop
