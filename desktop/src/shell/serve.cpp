// The loopback transport: the page and the commands over HTTP on 127.0.0.1, for page tests and for
// machines without a display. Every request must carry the launch's token and name this server as Host.
#include <cstdio>
#include <iostream>
#include <set>

#include <libsoup/soup.h>
#include <sodium.h>

#include "glue.h"
#include "page_files.h"
#include "shell/bridge.h"
#include "shell/shell.h"
#include "startup.h"

namespace quillmark::desktop::shell {

namespace {

constexpr const char* TOKEN_COOKIE = "quillmark_token";

// 128 random bits from the system's cryptographic source, as hexadecimal.
std::string random_token() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

struct Server {
    SoupServer* soup = nullptr;
    GMainLoop* loop = nullptr;
    App* app = nullptr;
    std::string token;
    int port = 0;
    std::string start_error;  // after a failed start: its text; the page root is then the migration-error page
    std::set<SoupServerMessage*> event_streams;
};

class ServePlatform : public DesktopPlatform {
public:
    explicit ServePlatform(Server& server) : server_(server) {}
    std::expected<void, std::string> show_migration_error_page(std::string_view reason) override {
        server_.start_error = std::string(reason);
        return {};
    }
    void emit(std::string_view event, const Json& payload) override {
        const std::string data = dump_json(Json{{"event", std::string(event)}, {"payload", payload}});
        on_main_thread([this, data] {
            const std::string chunk = "data: " + data + "\n\n";
            for (SoupServerMessage* msg : server_.event_streams) {
                soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY, chunk.data(),
                                         chunk.size());
                soup_server_message_unpause(msg);
            }
        });
    }
    void quit() override {
        on_main_thread([this] { g_main_loop_quit(server_.loop); });
    }
    // No window, so no dialog: the same as a cancelled one.
    std::optional<std::filesystem::path> pick_file(const std::string&, const std::string&,
                                                   const std::vector<std::string>&) override {
        return std::nullopt;
    }

private:
    Server& server_;
};

// Compares in time independent of where the texts differ.
bool same_token(const std::string& given, const std::string& token) {
    if (given.size() != token.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < token.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

std::string header(SoupMessageHeaders* headers, const char* name) {
    const char* value = soup_message_headers_get_one(headers, name);
    return value ? value : "";
}

void respond(SoupServerMessage* msg, int status, std::string_view content_type, std::string_view body) {
    soup_server_message_set_status(msg, status, nullptr);
    soup_server_message_set_response(msg, std::string(content_type).c_str(), SOUP_MEMORY_COPY, body.data(),
                                     body.size());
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

void serve_events(Server& server, SoupServerMessage* msg) {
    soup_server_message_set_status(msg, 200, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_headers_replace(headers, "Content-Type", "text/event-stream");
    soup_message_headers_replace(headers, "Cache-Control", "no-cache");
    static constexpr std::string_view HELLO = ": connected\n\n";
    soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_STATIC, HELLO.data(),
                             HELLO.size());
    server.event_streams.insert(msg);
    g_signal_connect(msg, "finished", G_CALLBACK(+[](SoupServerMessage* finished, gpointer data) {
                         static_cast<Server*>(data)->event_streams.erase(finished);
                     }),
                     &server);
}

void serve_page_file(Server& server, SoupServerMessage* msg, std::string path, const std::string& host,
                     bool set_cookie) {
    if (path == "/") path = server.start_error.empty() ? "/index.html" : "/migration-error.html";
    auto bytes = read_page_file(path);
    if (!bytes) return respond(msg, 404, "text/plain; charset=utf-8", "Not found");
    if (path == "/migration-error.html" && !server.start_error.empty()) bytes = with_start_error(std::move(*bytes), server.start_error);
    const auto type = content_type_for(path);
    if (path.ends_with(".html")) {
        // The bridge runs before any page script, as it does in the window.
        const std::string inject = "<script>" + bridge_script(server.token) + "</script>";
        const auto head = bytes->find("<head>");
        bytes->insert(head == std::string::npos ? 0 : head + 6, inject);
    }
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(headers, "Content-Security-Policy",
                                 content_security_policy("http://" + host).c_str());
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    if (set_cookie) {
        const std::string cookie = std::string(TOKEN_COOKIE) + "=" + server.token + "; Path=/; HttpOnly; SameSite=Strict";
        soup_message_headers_append(headers, "Set-Cookie", cookie.c_str());
    }
    respond(msg, 200, type, *bytes);
}

void serve_command(Server& server, SoupServerMessage* msg, const std::string& path) {
    gchar* unescaped = g_uri_unescape_string(path.c_str() + 5, nullptr);
    std::string name = unescaped ? unescaped : path.substr(5);
    g_free(unescaped);
    SoupMessageBody* request_body = soup_server_message_get_request_body(msg);
    GBytes* flat = soup_message_body_flatten(request_body);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(flat, &size));
    std::string body(data ? data : "", size);
    g_bytes_unref(flat);
    const std::string content_type = header(soup_server_message_get_request_headers(msg), "Content-Type");

    g_object_ref(msg);
    soup_server_message_pause(msg);
    dispatch_command(*server.app, std::move(name), std::move(body), content_type, [msg](CommandAnswer answer) {
        respond(msg, answer.status, answer.content_type, answer.body);
        soup_server_message_unpause(msg);
        g_object_unref(msg);
    });
}

void handle_request(SoupServer*, SoupServerMessage* msg, const char* raw_path, GHashTable* query, gpointer data) {
    Server& server = *static_cast<Server*>(data);
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    const std::string path = raw_path ? raw_path : "/";
    const std::string method = soup_server_message_get_method(msg);

    // A page on another name for this machine (DNS rebinding) is refused before anything else.
    const std::string host = header(headers, "Host");
    const std::string port = std::to_string(server.port);
    if (host != "127.0.0.1:" + port && host != "localhost:" + port) {
        return respond(msg, 403, "text/plain; charset=utf-8", "Forbidden");
    }

    const bool header_ok = same_token(header(headers, "X-Quillmark-Token"), server.token);
    const bool query_ok = same_token(query_token(query), server.token);
    const bool cookie_ok = same_token(cookie_token(headers), server.token);

    if (path.starts_with("/ipc/")) {
        if (method != "POST") return respond(msg, 405, "text/plain; charset=utf-8", "Method not allowed");
        if (!header_ok) return respond(msg, 403, "text/plain; charset=utf-8", "Forbidden");
        return serve_command(server, msg, path);
    }
    if (method != "GET" && method != "HEAD") return respond(msg, 405, "text/plain; charset=utf-8", "Method not allowed");
    if (!header_ok && !query_ok && !cookie_ok) return respond(msg, 403, "text/plain; charset=utf-8", "Forbidden");
    if (path == "/events") return serve_events(server, msg);
    serve_page_file(server, msg, path, host, query_ok && !cookie_ok);
}

}  // namespace

int run_serve(int port) {
    if (sodium_init() < 0) {
        std::cerr << "Unable to start Quillmark: no random source" << std::endl;
        return 1;
    }
    Server server;
    server.token = random_token();
    ServePlatform platform(server);
    App app(platform);
    server.app = &app;
    server.loop = g_main_loop_new(nullptr, FALSE);

    if (auto setup = setup_app(app); !setup) {
        std::cerr << "Failed to setup app: error encountered during setup hook: " << setup.error() << std::endl;
        return 1;
    }

    server.soup = soup_server_new("server-header", "Quillmark", nullptr);
    soup_server_add_handler(server.soup, nullptr, handle_request, &server, nullptr);
    GError* error = nullptr;
    // Loopback only: the address is 127.0.0.1 and no other interface is ever bound.
    GSocketAddress* address = g_inet_socket_address_new_from_string("127.0.0.1", static_cast<guint>(port));
    if (!soup_server_listen(server.soup, address, static_cast<SoupServerListenOptions>(0), &error)) {
        std::cerr << "Unable to start Quillmark: " << (error ? error->message : "cannot listen") << std::endl;
        g_clear_error(&error);
        g_object_unref(address);
        return 1;
    }
    g_object_unref(address);
    GSList* uris = soup_server_get_uris(server.soup);
    server.port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : port;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

    std::printf("http://127.0.0.1:%d/?token=%s\n", server.port, server.token.c_str());
    std::fflush(stdout);
    g_main_loop_run(server.loop);

    soup_server_disconnect(server.soup);
    g_object_unref(server.soup);
    g_main_loop_unref(server.loop);
    return 0;
}

}  // namespace quillmark::desktop::shell
