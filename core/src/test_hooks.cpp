// The shipped build's test settings: none. Alone in its file, so that the test build's own definition
// replaces it at link time.
#include "quillmark/test_hooks.h"

namespace quillmark::test_hooks {

std::optional<std::string_view> setting(const char*) { return std::nullopt; }

}  // namespace quillmark::test_hooks
