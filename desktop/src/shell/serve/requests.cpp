#include "shell/serve/requests.h"

#include <malloc.h>

#include <memory>
#include <new>

#include "memory_reserve.h"
#include "quillmark/test_hooks.h"
#include "router.h"
#include "shell/bridge.h"
#include "shell/reply_encoding.h"
#include "shell/serve/bodies.h"
#include "shell/serve/events.h"
#include "shell/serve/messages.h"
#include "shell/serve/page_access.h"
#include "shell/serve/refusals.h"
#include "shell/serve/server.h"

namespace quillmark::desktop::shell::serve {

namespace {

void run_command(Server& server, SoupServerMessage* msg, std::string name, std::string body, std::string content_type,
                 std::optional<BodyBudget::Ticket> admitted) {
    enter_phase(server, msg, Phase::Working);
    Server* at = &server;
    const bool deflate = accepts_deflate(header(soup_server_message_get_request_headers(msg), ACCEPT_HEADER));
    auto answered = std::make_shared<bool>(false);
    auto answer_with = [at, msg, answered](CommandAnswer answer) {
        *answered = true;
        respond_taking(msg, answer.status, answer.content_type, std::move(answer.body));
        if (!answer.encoding.empty()) {
            soup_message_headers_replace(soup_server_message_get_response_headers(msg), ENCODING_HEADER,
                                         std::string(answer.encoding).c_str());
        }
        enter_phase(*at, msg, Phase::Answering);
        soup_server_message_unpause(msg);
        g_object_unref(msg);
    };
    // A heavy command is not built for a client that has gone while it waited its turn.
    std::shared_ptr<std::atomic<bool>> gone = caller_gone_flag(server, msg);
    // Reading a large body's JSON takes memory the system may not have: the request is refused, and
    // nothing leaves this call as an exception into the server's loop.
    try {
        dispatch_command(*server.app, std::move(name), std::move(body), content_type, deflate, answer_with,
                         std::move(admitted), std::move(gone));
    } catch (const std::bad_alloc&) {
        if (!*answered) answer_with({503, TEXT, std::string(NO_MEMORY)});
    }
}

void serve_command(Server& server, SoupServerMessage* msg, const std::string& path) {
    std::string name = command_name(path);
    std::string body;
    std::optional<BodyBudget::Ticket> admitted;
    if (auto* gathered = gathered_body(msg)) {
        if (gathered->too_large) return respond(msg, 413, TEXT, gathered->refusal);
        if (gathered->out_of_memory) return respond(msg, 503, TEXT, NO_MEMORY);
        body = std::move(gathered->bytes);
        admitted = std::move(gathered->ticket);
    }
    // A heavy command's body, read once it had a place, takes its share now.
    if (!admitted && body.size() >= BodyBudget::LARGE && body_limit(name)) {
        admitted = admit_body(server, body.size());
        if (!admitted) return respond(msg, 503, TEXT, TOO_MANY_LARGE_REQUESTS);
    }
    std::string content_type = header(soup_server_message_get_request_headers(msg), "Content-Type");
    if (body.size() >= LARGE_BODY) {
        g_signal_connect(msg, "finished", G_CALLBACK(+[](SoupServerMessage*, gpointer) { malloc_trim(0); }), nullptr);
    }
    g_object_ref(msg);
    soup_server_message_pause(msg);
    run_command(server, msg, std::move(name), std::move(body), std::move(content_type), std::move(admitted));
}

// Memory running out while a request's headers are judged, brought about on purpose when the test
// build's QUILLMARK_NO_MEMORY_AT names this point: the tests see how that refusal reaches its client.
void no_memory_point(std::string_view name) {
    if (test_hooks::chosen("QUILLMARK_NO_MEMORY_AT", name)) throw std::bad_alloc();
}

// Judges a request by its headers alone, before any of its body is read. A request that passes has its
// body gathered.
void check_request_headers(SoupServer*, SoupServerMessage* msg, const char* raw_path, GHashTable* query, gpointer data) {
    Server& server = *static_cast<Server*>(data);
    Connection* connection = connection_of(server, msg);
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    const std::string path = raw_path ? raw_path : "/";
    const std::string method = soup_server_message_get_method(msg);
    auto refuse = [&](int status, std::string_view text, goffset body_to_drop = 0) {
        refuse_at_headers(server, msg, status, text, body_to_drop);
    };

    // Given twice, either could be the one that counts: neither is taken.
    if (header_count(headers, "Host") > 1 || header_count(headers, "X-Quillmark-Token") > 1) {
        return refuse(400, "Bad request");
    }
    // A page on another name for this machine (DNS rebinding) is refused before anything else.
    const std::string host = header(headers, "Host");
    const std::string port = std::to_string(server.port);
    if (host != "127.0.0.1:" + port && host != "localhost:" + port) return refuse(403, "Forbidden");

    const bool header_ok = same_token(header(headers, "X-Quillmark-Token"), server.token);
    const bool command = path.starts_with("/ipc/");
    if (command) {
        if (method != "POST") return refuse(405, "Method not allowed");
        if (!header_ok) return refuse(403, "Forbidden");
    } else {
        if (method != "GET" && method != "HEAD") return refuse(405, "Method not allowed");
        if (!header_ok && !same_token(query_token(query), server.token) &&
            !same_token(cookie_token(headers), server.token)) {
            return refuse(403, "Forbidden");
        }
    }

    // A command's body past its limit is refused unread, in the command's own words; an unknown
    // command's, with the answer it would get anyway. A page file takes no body: one past the smallest
    // limit is refused too.
    const std::string name = command ? command_name(path) : std::string();
    const auto command_limit = body_limit(name);
    const goffset limit = static_cast<goffset>(command_limit ? command_limit->bytes : UNKNOWN_COMMAND_BODY);
    const SoupEncoding encoding = soup_message_headers_get_encoding(headers);
    const bool sized = encoding == SOUP_ENCODING_CONTENT_LENGTH;
    const goffset length = sized ? soup_message_headers_get_content_length(headers) : 0;
    // While memory is short nothing new is begun: the main loop keeps what is left for the requests
    // already at work. The body is read and dropped after the answer, so that the client still sending
    // it gets the answer rather than a reset; one sent in chunks, of a length nobody knows, is given
    // the deadline of the largest body the command takes.
    if (server.reserve.short_of_memory()) return refuse(503, NO_MEMORY, body_still_to_come(headers, limit));
    const std::string_view refusal = command_limit ? command_limit->refusal : "Request body too large";
    if (length > limit)
        return command && !command_limit ? refuse(404, command_not_found(name), length) : refuse(413, refusal, length);
    // A large body takes its share of the memory bodies may hold at once before any of it is read; past
    // the bound it is refused. A heavy command's body is read only once it has a place, and takes its
    // share then.
    std::optional<BodyBudget::Ticket> ticket;
    if (command && command_limit && !heavy_command(name) && length >= static_cast<goffset>(BodyBudget::LARGE)) {
        ticket = admit_body(server, static_cast<std::uint64_t>(length));
        if (!ticket) return refuse(503, TOO_MANY_LARGE_REQUESTS, length);
    }
    // A body of unknown length is given the deadline of the largest one.
    const goffset expected = sized ? length : limit;
    if (connection) expect_body(server, *connection, expected);
    no_memory_point("request-headers");
    if (command) gather_body(server, msg, length, limit, refusal)->ticket = std::move(ticket);
    if (command && heavy_command(name)) queue_heavy(server, msg, expected);
    if (path != "/events")
        soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Keep-Alive", KEEP_ALIVE_ANNOUNCED);
    // Each byte the client takes of the answer counts as progress.
    g_signal_connect(msg, "wrote-body-data", G_CALLBACK(+[](SoupServerMessage* msg, guint size, gpointer data) {
                         count_written(*static_cast<Server*>(data), msg, size);
                     }),
                     &server);
}

void handle_request(SoupServer*, SoupServerMessage* msg, const char* raw_path, GHashTable* query, gpointer data) {
    Server& server = *static_cast<Server*>(data);
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    const std::string path = raw_path ? raw_path : "/";
    // A request refused for its size has been answered, and its body read and dropped: the connection ends.
    if (refused(msg)) {
        if (Connection* connection = connection_of(server, msg)) close_connection(*connection);
        return;
    }
    // Host, method and token were checked with the headers.
    if (path.starts_with("/ipc/")) return serve_command(server, msg, path);
    if (path == "/events") return serve_events(server, msg);
    const bool query_ok = same_token(query_token(query), server.token);
    const bool cookie_ok = same_token(cookie_token(headers), server.token);
    enter_phase(server, msg, Phase::Answering);
    serve_page_file(server, msg, path, header(headers, "Host"), query_ok && !cookie_ok);
}

// Memory running out in the main loop's own work on a request refuses that request in words, never
// ends the process: no exception may cross into the server's C code. Refused at its headers, the body
// still on its way is read and dropped after the answer, as for any refusal there: closing over it would
// reset the connection and lose the answer with it. After the body, the connection ends at once.
template <SoupServerCallback handler>
void guarded(SoupServer* soup, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer data) {
    try {
        handler(soup, msg, path, query, data);
    } catch (const std::bad_alloc&) {
        Server& server = *static_cast<Server*>(data);
        // Memory this short gives the main loop its reserve, for the refusal to go out.
        server.reserve.short_of_memory();
        CleanupScope cleaning;
        Connection* connection = nullptr;
        try {
            soup_server_message_set_status(msg, 503, nullptr);
            connection = connection_of(server, msg);
            if constexpr (handler == check_request_headers) {
                SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
                refuse_at_headers(server, msg, 503, NO_MEMORY, body_still_to_come(headers, largest_body(path ? path : "/")));
            } else if (connection) {
                answer_and_close(*connection, 503, NO_MEMORY);
            }
        } catch (const std::bad_alloc&) {
            // Not even the refusal could be made: the connection ends without it.
            if (connection) close_connection(*connection);
        }
    }
}

}  // namespace

void handle_requests(Server& server) {
    soup_server_add_early_handler(server.soup, nullptr, guarded<check_request_headers>, &server, nullptr);
    soup_server_add_handler(server.soup, nullptr, guarded<handle_request>, &server, nullptr);
    // Each answered request starts the wait for the next one's headers.
    auto next_request = +[](SoupServer*, SoupServerMessage* msg, gpointer data) {
        Server& server = *static_cast<Server*>(data);
        if (Connection* connection = connection_of(server, msg)) await_headers(server, *connection, IDLE_SECONDS);
    };
    g_signal_connect(server.soup, "request-finished", G_CALLBACK(next_request), &server);
    g_signal_connect(server.soup, "request-aborted", G_CALLBACK(next_request), &server);
}

}  // namespace quillmark::desktop::shell::serve
