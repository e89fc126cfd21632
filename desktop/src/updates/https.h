#pragma once
// One HTTPS exchange over libcurl with verified peers, for the updater and the service client.
// Only https addresses are contacted; redirects, time limits and a body cap are per exchange.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::desktop::updates {

struct HttpsRequest {
    std::string url;
    std::string ca_file;  // empty: the system roots
    std::optional<std::string> post_body;     // set: a POST with this body, else a GET
    std::vector<std::string> headers;         // "Name: value"; "Name:" removes one libcurl would add
    long max_redirects = 0;                   // 0: a redirect reply is read like any other
    std::chrono::milliseconds total_time{0};  // the whole exchange; 0: no limit
    std::chrono::milliseconds connect_time{0};
    long low_speed_bytes = 0;  // slower than this many bytes a second for low_speed_time ends it
    std::chrono::seconds low_speed_time{0};
    std::uint64_t max_body = 0;  // a longer body (or a larger Content-Length) ends it
    // Asked once, before the body is read: false leaves the body unread.
    std::function<bool(long status)> read_body_of = [](long) { return true; };
    // Called with each received chunk's length and the Content-Length when the reply has one.
    std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)> on_chunk;
};

struct HttpsReply {
    long status = 0;
    std::string body;  // empty when read_body_of said no
    bool body_read = true;
};

struct HttpsFailure {
    enum Kind { NotHttps, Unreachable, TooLarge } kind;
    std::string text;  // libcurl's description, or ours
};

// Runs the exchange. Every transport failure, the body cap and a non-https address (refused before
// anything is sent) are failures; any status is a reply.
std::expected<HttpsReply, HttpsFailure> https_exchange(const HttpsRequest& request);

// True when the text parses as an absolute URL whose scheme is https.
bool is_https_url(std::string_view url);

}  // namespace quillmark::desktop::updates
