// The test build's settings, read from its environment: QUILLMARK_CRASH_AT, QUILLMARK_NO_MEMORY_AT,
// QUILLMARK_TEST_STALL_SECONDS and QUILLMARK_TEST_CLOCK_DAYS.
#include <cstdlib>

#include "quillmark/test_hooks.h"

namespace quillmark::test_hooks {

std::optional<std::string_view> setting(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string_view(value);
}

}  // namespace quillmark::test_hooks
