#pragma once
// The client of the maker's service: a JSON POST to one path, every reply folded into a value, a
// refusal with the service's code and message, or no usable answer.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/json.h"

namespace quillmark::desktop::feedback {

inline constexpr std::uint64_t MAX_SERVICE_REPLY_BYTES = 65536;

// Built for one request and dropped after it: nothing is shared between requests.
struct ServiceClient {
    std::string base;     // "https://<host>", no path, no trailing slash
    std::string ca_file;  // empty: the system roots
    std::chrono::milliseconds time_limit{20000};  // from connecting to the last byte of the reply
};

struct ServiceError {
    enum Kind { Rejected, Unreachable } kind = Unreachable;
    std::string code;                    // Rejected: the service's error code
    std::optional<std::string> message;  // Rejected: its text, when it gave one
};

// A client on the configured service address, or the HTTPS library's error text.
std::expected<ServiceClient, std::string> build_service_client();

// Posts `body` to the service address followed by `path`. Redirects are not followed, only https is
// spoken, and a reply longer than 64 KiB, a 429, a 5xx or a body that is not one JSON value is Unreachable.
std::expected<Json, ServiceError> post_service_json(const ServiceClient& client, std::string_view path, const Json& body);

}  // namespace quillmark::desktop::feedback
