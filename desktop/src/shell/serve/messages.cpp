/*
 * Reads request headers into owned strings and sets a message's status, content type and body. The
 * two ways to answer differ in who owns the body: one has libsoup copy it, the other moves it to
 * the heap and lets libsoup free it.
 */
#include "shell/serve/messages.h"

namespace quillmark::desktop::shell::serve {

std::string header(SoupMessageHeaders* headers, const char* name) {
    const char* value = soup_message_headers_get_one(headers, name);
    return value ? value : "";
}

int header_count(SoupMessageHeaders* headers, const char* name) {
    struct Count {
        const char* name;
        int count;
    } count{name, 0};
    // The callback is a C function pointer and can capture nothing, so the name and the running
    // count travel through `data`.
    soup_message_headers_foreach(
        headers,
        [](const char* given, const char*, gpointer data) {
            auto* count = static_cast<Count*>(data);
            if (g_ascii_strcasecmp(given, count->name) == 0) ++count->count;
        },
        &count);
    return count.count;
}

void respond(SoupServerMessage* msg, int status, std::string_view content_type, std::string_view body) {
    soup_server_message_set_status(msg, status, nullptr);
    // The view need not end in a null byte, hence the temporary string for the type.
    soup_server_message_set_response(msg, std::string(content_type).c_str(), SOUP_MEMORY_COPY, body.data(),
                                     body.size());
}

// An empty body (a cancelled pick's raw reply) is sent as it is: libsoup refuses to append nothing.
void respond_taking(SoupServerMessage* msg, int status, const std::string& content_type, std::string body) {
    soup_server_message_set_status(msg, status, nullptr);
    soup_message_headers_set_content_type(soup_server_message_get_response_headers(msg), content_type.c_str(), nullptr);
    SoupMessageBody* response = soup_server_message_get_response_body(msg);
    // Appending adds to what is there, so an earlier answer's body is dropped first.
    soup_message_body_truncate(response);
    if (body.empty()) return;
    auto* owned = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
    soup_message_body_append_bytes(response, bytes);
    // The response holds its own reference; the string is deleted with the last one.
    g_bytes_unref(bytes);
}

}  // namespace quillmark::desktop::shell::serve
