#pragma once
// Large buffers written once per call (a reply's text, the loaded trades): where the system allows
// it they are backed by huge pages, so that filling them takes a few hundred page faults instead of
// tens of thousands.
#include <cstddef>

namespace quillmark {

// Below this a buffer is left as it is.
inline constexpr std::size_t LARGE_BUFFER_BYTES = std::size_t(8) << 20;

// Asks for huge pages over the whole 2 MB pages inside [data, data + bytes); a hint only, ignored
// where the system does not take it.
void advise_large_buffer(void* data, std::size_t bytes);

}  // namespace quillmark
