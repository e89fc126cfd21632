/*
 * Sends one JSON body to the configured service and sorts what comes back into a value, a refusal
 * or the default Unreachable error. Building a client only gathers the address and certificate
 * file; the network is first used by the post. A reply has to pass the transport, status and JSON
 * checks before its error object is read, and a refusal needs a well-formed code.
 */
#include "feedback/service_client.h"

#include <memory>

#include <curl/curl.h>

#include "updates/https.h"
#include "updates/settings.h"

namespace quillmark::desktop::feedback {

namespace {

bool parses_as_url(const std::string& address) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    // The flag lets through schemes that libcurl doesn't support, so this judges the form of the
    // address and not its scheme.
    return parsed && curl_url_set(parsed.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
}

bool no_usable_answer(long status) { return status == 429 || (status >= 500 && status <= 599); }

}  // namespace

std::expected<ServiceClient, std::string> build_service_client() {
    // The handle is never used for a transfer: it only shows that libcurl can make one, and is
    // freed on return.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> probe(curl_easy_init(), curl_easy_cleanup);
    if (!probe) return std::unexpected(std::string("The HTTPS client could not be set up"));
    const auto settings = updates::configured_service_settings();
    return ServiceClient{settings.service_base, settings.ca_file};
}

std::expected<Json, ServiceError> post_service_json(const ServiceClient& client, std::string_view path, const Json& body) {
    const ServiceError unreachable{};
    const std::string address = client.base + std::string(path);
    if (!parses_as_url(address)) return std::unexpected(unreachable);

    updates::HttpsRequest request;
    request.url = address;
    request.ca_file = client.ca_file;
    request.post_body = dump_json(body);
    // Only the content type: libcurl's own Accept and Expect headers are switched off.
    request.headers = {"Content-Type: application/json", "Accept:", "Expect:"};
    request.max_redirects = 0;
    request.total_time = client.time_limit;
    request.max_body = MAX_SERVICE_REPLY_BYTES;
    // A 429 or 5xx body is not asked for; the same test after the exchange turns those statuses
    // into Unreachable.
    request.read_body_of = [](long status) { return !no_usable_answer(status); };
    auto reply = updates::https_exchange(request);
    if (!reply || !reply->body_read || no_usable_answer(reply->status)) return std::unexpected(unreachable);

    Json value;
    try {
        value = Json::parse(reply->body);
    } catch (const std::exception&) {
        return std::unexpected(unreachable);
    }
    // Parsing came first, so a 2xx with an empty body is already Unreachable, while a bare `null`
    // is a success.
    if (reply->status >= 200 && reply->status <= 299) return value;

    if (!value.is_object()) return std::unexpected(unreachable);
    auto error = value.find("error");
    if (error == value.end() || !error->is_object()) return std::unexpected(unreachable);
    auto code = error->find("code");
    if (code == error->end() || !code->is_string()) return std::unexpected(unreachable);
    const auto& code_text = code->get_ref<const std::string&>();
    if (code_text.empty() || code_text.size() > 64) return std::unexpected(unreachable);
    ServiceError rejected{ServiceError::Rejected, code_text, std::nullopt};
    // The text is optional: a missing or non-string `message` still gives Rejected, just without
    // text.
    if (auto message = error->find("message"); message != error->end() && message->is_string()) {
        rejected.message = message->get<std::string>();
    }
    return std::unexpected(std::move(rejected));
}

}  // namespace quillmark::desktop::feedback
