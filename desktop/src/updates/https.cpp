/*
 * Performs one blocking HTTPS request and turns libcurl's outcome into a reply or a failure kind.
 * https_exchange refuses a non-https address first, configures a fresh handle, and lets on_body
 * collect the response through a Transfer on its own stack. The callback can abort for an unwanted
 * body or for the size cap; it records which in the Transfer, because libcurl reports both as the
 * same write error.
 */
#include "updates/https.h"

#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace quillmark::desktop::updates {

namespace {

// https_exchange reaches this through is_https_url, so the global set-up is done before any easy
// handle is created, even when several threads make their first call together.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    const HttpsRequest* request = nullptr;
    CURL* curl = nullptr;
    HttpsReply reply;
    // Set by the first on_body call; still false after the transfer means the status has not been
    // read yet.
    bool started = false;
    bool over_cap = false;
    std::optional<std::uint64_t> total;
};

// Receives the body straight into the reply: one buffer, sized once from Content-Length.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (!transfer.started) {
        transfer.started = true;
        curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &transfer.reply.status);
        if (!transfer.request->read_body_of(transfer.reply.status)) {
            transfer.reply.body_read = false;
            // Makes curl_easy_perform return CURLE_WRITE_ERROR, which https_exchange turns back
            // into a normal reply because body_read is false.
            return CURL_WRITEFUNC_ERROR;
        }
        // Stays -1 when the reply has no Content-Length, and total then stays empty.
        curl_off_t declared = -1;
        curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
        if (declared >= 0) transfer.total = static_cast<std::uint64_t>(declared);
        // Reserves only within the cap, so a huge declared length cannot force a huge allocation.
        if (transfer.total && *transfer.total <= transfer.request->max_body) transfer.reply.body.reserve(*transfer.total);
    }
    // Counts bytes really received, as the length may be undeclared: with max_body 10 and 8 held,
    // a chunk of 2 fits and a chunk of 3 stops the transfer.
    if (transfer.reply.body.size() + length > transfer.request->max_body) {
        transfer.over_cap = true;
        return CURL_WRITEFUNC_ERROR;
    }
    transfer.reply.body.append(data, length);
    if (transfer.request->on_chunk) transfer.request->on_chunk(length, transfer.total);
    return length;
}

}  // namespace

bool is_https_url(std::string_view url) {
    init_curl_once();
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    // The flag lets schemes unknown to libcurl parse too, so the comparison below is what decides.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return false;
    }
    char* scheme = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
    const bool https = std::string_view(scheme) == "https";
    // Freed only after the comparison, which reads this string through a view.
    curl_free(scheme);
    return https;
}

std::expected<HttpsReply, HttpsFailure> https_exchange(const HttpsRequest& request) {
    if (!is_https_url(request.url)) return std::unexpected(HttpsFailure{HttpsFailure::NotHttps, "the address is not https"});
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return std::unexpected(HttpsFailure{HttpsFailure::Unreachable, "the HTTPS client could not be set up"});
    Transfer transfer{&request, curl.get()};
    char error_text[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.ca_file.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file.c_str());
        // Clears the default certificate directory, so that only the given file is trusted.
        curl_easy_setopt(c, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    }
    // With 0, following is off and a 302 comes back as a reply; following with a limit of 0 would
    // make it an error.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.max_redirects > 0 ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, request.max_redirects);
    if (request.total_time.count() > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_time.count()));
    if (request.connect_time.count() > 0) {
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_time.count()));
    }
    if (request.low_speed_bytes > 0) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, request.low_speed_bytes);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.low_speed_time.count()));
    }
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    if (request.post_body) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post_body->size()));
        // libcurl keeps this pointer without copying, so the request must stay unchanged until the
        // transfer ends. The explicit size lets the body hold zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.post_body->data());
    }
    curl_slist* headers = nullptr;
    for (const auto& header : request.headers) headers = curl_slist_append(headers, header.c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers, curl_slist_free_all);
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

    const CURLcode code = curl_easy_perform(c);
    // Tested before the general error branch, which would report the cap as Unreachable.
    if (transfer.over_cap || code == CURLE_FILESIZE_EXCEEDED) {
        return std::unexpected(HttpsFailure{HttpsFailure::TooLarge, "the reply is too large"});
    }
    if (code == CURLE_WRITE_ERROR && !transfer.reply.body_read) return std::move(transfer.reply);
    if (code != CURLE_OK) {
        std::string text = error_text[0] ? error_text : curl_easy_strerror(code);
        return std::unexpected(HttpsFailure{HttpsFailure::Unreachable, std::move(text)});
    }
    // A reply without a body, such as a 204, can finish without on_body running, so the status is
    // read and read_body_of asked here.
    if (!transfer.started) {
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.reply.status);
        if (!request.read_body_of(transfer.reply.status)) transfer.reply.body_read = false;
    }
    return std::move(transfer.reply);
}

}  // namespace quillmark::desktop::updates
