#include "shell/serve/page_access.h"

#include "page_files.h"
#include "quillmark/text.h"
#include "shell/bridge.h"
#include "shell/serve/messages.h"
#include "shell/serve/server.h"

namespace quillmark::desktop::shell::serve {

namespace {

constexpr const char* TOKEN_COOKIE = "quillmark_token";

}  // namespace


bool same_token(const std::string& given, const std::string& token) {
    if (given.size() != token.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < token.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

std::string cookie_token(SoupMessageHeaders* headers) {
    const std::string cookies = header(headers, "Cookie");
    const std::string key = std::string(TOKEN_COOKIE) + "=";
    size_t at = 0;
    while ((at = cookies.find(key, at)) != std::string::npos) {
        if (at == 0 || cookies[at - 1] == ' ' || cookies[at - 1] == ';') {
            const size_t start = at + key.size();
            return cookies.substr(start, cookies.find(';', start) - start);
        }
        at += key.size();
    }
    return {};
}

std::string query_token(GHashTable* query) {
    if (!query) return {};
    const char* value = static_cast<const char*>(g_hash_table_lookup(query, "token"));
    return value ? value : "";
}

void serve_page_file(Server& server, SoupServerMessage* msg, std::string path, const std::string& host,
                     bool set_cookie) {
    if (path == "/") path = server.start_error.empty() ? "/index.html" : "/migration-error.html";
    auto bytes = read_page_file(path);
    if (!bytes) return respond(msg, 404, TEXT, "Not found");
    if (path == "/migration-error.html" && !server.start_error.empty()) bytes = with_start_error(std::move(*bytes), server.start_error);
    const auto type = content_type_for(path);
    // The bridge runs before any page script, as it does in the window. It travels inside the
    // document, which only this origin can read, so its token never reaches another site's page (a
    // script file could be included, and read, by any page). A fresh nonce lets this one inline
    // script run and nothing else inline.
    std::string nonce;
    if (path.ends_with(".html")) {
        nonce = random_hex(16);
        const std::string inject = "<script nonce=\"" + nonce + "\">" + bridge_script(server.token) + "</script>";
        const auto head = bytes->find("<head>");
        bytes->insert(head == std::string::npos ? 0 : head + 6, inject);
    }
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(headers, "Content-Security-Policy",
                                 content_security_policy("http://" + host, nonce).c_str());
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    if (set_cookie) {
        const std::string cookie = std::string(TOKEN_COOKIE) + "=" + server.token + "; Path=/; HttpOnly; SameSite=Strict";
        soup_message_headers_append(headers, "Set-Cookie", cookie.c_str());
    }
    respond(msg, 200, type, *bytes);
}

}  // namespace quillmark::desktop::shell::serve
