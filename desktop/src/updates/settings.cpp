/*
 * Gathers the service addresses and the certificate file, taking each from the environment when
 * present and otherwise from a value fixed at build time.
 */
#include "updates/settings.h"

#include <cstdlib>

#ifndef QUILLMARK_BUILT_IN_UPDATE_ENDPOINT
#define QUILLMARK_BUILT_IN_UPDATE_ENDPOINT ""
#endif
#ifndef QUILLMARK_BUILT_IN_SERVICE_BASE
#define QUILLMARK_BUILT_IN_SERVICE_BASE ""
#endif

namespace quillmark::desktop::updates {

namespace {

std::string from_environment(const char* name, const char* built_in) {
    const char* value = std::getenv(name);
    // A variable set to empty text still counts as set and replaces the built-in value.
    return value ? value : built_in;
}

}  // namespace

ServiceSettings configured_service_settings() {
    return {
        from_environment("QUILLMARK_UPDATE_ENDPOINT", QUILLMARK_BUILT_IN_UPDATE_ENDPOINT),
        from_environment("QUILLMARK_SERVICE_BASE", QUILLMARK_BUILT_IN_SERVICE_BASE),
        from_environment("QUILLMARK_CA_FILE", ""),
    };
}

}  // namespace quillmark::desktop::updates
