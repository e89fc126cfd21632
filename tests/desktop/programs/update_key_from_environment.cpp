// The update key of the test-only program: read from QUILLMARK_TEST_UPDATE_KEY, so tests can sign
// packages with a key pair of their own.
#include <cstdlib>

#include "updates/settings.h"

namespace quillmark::desktop::updates {

std::string_view built_in_update_key() {
    const char* key = std::getenv("QUILLMARK_TEST_UPDATE_KEY");
    return key ? key : "";
}

}  // namespace quillmark::desktop::updates
