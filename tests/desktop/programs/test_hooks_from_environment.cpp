// The test build's settings, read from its environment: QUILLMARK_CRASH_AT and QUILLMARK_NO_MEMORY_AT.
#include <cstdlib>

#include "quillmark/test_hooks.h"

namespace quillmark::test_hooks {

std::optional<std::string_view> setting(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string_view(value);
}

}  // namespace quillmark::test_hooks
