/*
 * Turns requests and connections away by writing a complete HTTP answer straight to the socket. A
 * refusal at the headers either closes the connection at once or, when a body of acceptable size
 * is still coming, marks the message and lets libsoup read that body to its end; the request
 * handler then finds the mark and closes. Connections never taken get a prepared answer on the
 * bare socket instead.
 */
#include "shell/serve/refusals.h"

#include <sys/socket.h>

#include <algorithm>

#include <fmt/format.h>

#include "router.h"
#include "shell/serve/connections.h"
#include "shell/serve/messages.h"
#include "shell/serve/server.h"

namespace quillmark::desktop::shell::serve {

namespace {

// The largest body read and dropped after a refusal for its size; a larger one ends the connection at
// once.
constexpr goffset MAX_DROPPED_BODY = 256LL * 1024 * 1024;

}  // namespace

void mark_refused(SoupServerMessage* msg) { g_object_set_data(G_OBJECT(msg), "quillmark-refused", GINT_TO_POINTER(1)); }

bool refused(SoupServerMessage* msg) { return g_object_get_data(G_OBJECT(msg), "quillmark-refused") != nullptr; }

std::string refusal_answer(int status, std::string_view text) {
    // The length counts bytes: 403 with "Forbidden" states 9.
    return fmt::format("HTTP/1.1 {} {}\r\nConnection: close\r\nContent-Type: {}\r\nContent-Length: {}\r\n\r\n{}",
                       status, soup_status_get_phrase(status), TEXT, text.size(), text);
}

void send_refusal(Connection& connection, int status, std::string_view text) {
    const std::string answer = refusal_answer(status, text);
    g_socket_send(connection.socket, answer.data(), answer.size(), nullptr, nullptr);
}

void answer_and_close(Connection& connection, int status, std::string_view text) {
    send_refusal(connection, status, text);
    close_connection(connection);
}

void answer_then_drop_body(Server& server, SoupServerMessage* msg, Connection& connection, int status,
                           std::string_view text, goffset length) {
    send_refusal(connection, status, text);
    // Only the sending side is shut, after the answer is out: the client sees the answer end while
    // its body can still be read.
    g_socket_shutdown(connection.socket, FALSE, TRUE, nullptr);
    mark_refused(msg);
    expect_body(server, connection, length);
    // Each chunk dropped still counts as received.
    g_signal_connect(msg, "got-chunk", G_CALLBACK(+[](SoupServerMessage* msg, GBytes* chunk, gpointer data) {
                         count_received(*static_cast<Server*>(data), msg, g_bytes_get_size(chunk));
                     }),
                     &server);
}

void refuse_at_headers(Server& server, SoupServerMessage* msg, int status, std::string_view text,
                       goffset body_to_drop) {
    // Without this libsoup would gather the dropped body in memory.
    soup_message_body_set_accumulate(soup_server_message_get_request_body(msg), FALSE);
    respond(msg, status, TEXT, text);
    Connection* connection = connection_of(server, msg);
    if (!connection) return;
    // A 10 MiB body is read and dropped; none at all, or one of 300 MiB, closes at once.
    if (body_to_drop > 0 && body_to_drop <= MAX_DROPPED_BODY)
        return answer_then_drop_body(server, msg, *connection, status, text, body_to_drop);
    answer_and_close(*connection, status, text);
}

goffset body_still_to_come(SoupMessageHeaders* headers, goffset limit) {
    switch (soup_message_headers_get_encoding(headers)) {
        case SOUP_ENCODING_CONTENT_LENGTH: return soup_message_headers_get_content_length(headers);
        // Capped so that a larger command limit still leads to dropping the body, not to closing
        // over it.
        case SOUP_ENCODING_CHUNKED: return std::min(limit, MAX_DROPPED_BODY);
        default: return 0;
    }
}

goffset largest_body(std::string_view path) {
    const auto command_limit = path.starts_with("/ipc/") ? body_limit(command_name(path)) : std::nullopt;
    return static_cast<goffset>(command_limit ? command_limit->bytes : UNKNOWN_COMMAND_BODY);
}

void refuse_untaken(GSocket* client, const std::string& answer) {
    const int fd = g_socket_get_fd(client);
    char dropped[4096];
    // At most 16 reads of 4096 bytes, 64 KiB, are taken without waiting, since closing over unread
    // bytes would reset the connection.
    for (int reads = 0; reads < 16 && recv(fd, dropped, sizeof dropped, MSG_DONTWAIT) > 0; ++reads) {
    }
    // A client already gone must not raise SIGPIPE, which would end the process.
    if (!answer.empty()) send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
}

}  // namespace quillmark::desktop::shell::serve
