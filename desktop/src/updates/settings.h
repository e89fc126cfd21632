#pragma once
// Where updates and feedback go: built into the program, with environment overrides so the real
// binary can be pointed at a loopback server.
#include <string>
#include <string_view>

namespace quillmark::desktop::updates {

// The operating system and processor names this build fills into the update endpoint.
inline constexpr std::string_view UPDATE_TARGET = "linux";
inline constexpr std::string_view UPDATE_ARCH = "x86_64";

struct ServiceSettings {
    std::string update_endpoint;  // "https://<host>/v1/{{target}}-{{arch}}.json"; empty: no update server
    std::string service_base;     // "https://<host>", no trailing slash; empty: no service
    std::string ca_file;          // a PEM bundle trusted instead of the system roots; empty: the system roots
};

// The built-in addresses, each replaced by QUILLMARK_UPDATE_ENDPOINT, QUILLMARK_SERVICE_BASE or
// QUILLMARK_CA_FILE when that variable is set.
ServiceSettings configured_service_settings();

// The built-in update key: one line of 152 base64 characters, or empty in builds without a key.
// Defined in its own file so a test-only program can supply another.
std::string_view built_in_update_key();

}  // namespace quillmark::desktop::updates
