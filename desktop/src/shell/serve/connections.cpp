#include "shell/serve/connections.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <new>
#include <vector>

#include "quillmark/test_hooks.h"
#include "shell/serve/refusals.h"
#include "shell/serve/server.h"
#include "shell/serve/socket_checks.h"

namespace quillmark::desktop::shell::serve {

namespace {

std::size_t open_connections(const Server& server) {
    std::size_t open = 0;
    for (const auto& [key, connection] : server.connections) open += !connection.closing;
    return open;
}

// Closes the connection that has waited longest without sending a request.
bool close_oldest_idle(Server& server) {
    Connection* oldest = nullptr;
    for (auto& [key, connection] : server.connections) {
        if (connection.closing || connection.phase != Phase::AwaitingHeaders || connection.unsent > 0) continue;
        if (!oldest || connection.due < oldest->due) oldest = &connection;
    }
    if (!oldest) return false;
    close_connection(*oldest);
    return true;
}

// A body is slow once it has taken a second or more and arrives below the rate its deadline allows.
bool slow_body(const Server& server, const Connection& connection) {
    const gint64 taken = server.waited - connection.started;
    return connection.phase == Phase::ReadingBody && !connection.unread && taken >= G_USEC_PER_SEC &&
           connection.received < BODY_BYTES_PER_SECOND * taken / G_USEC_PER_SEC;
}

// Closes the slow body that began first.
bool close_oldest_slow_body(Server& server) {
    Connection* oldest = nullptr;
    for (auto& [key, connection] : server.connections) {
        if (connection.closing || !slow_body(server, connection)) continue;
        if (!oldest || connection.started < oldest->started) oldest = &connection;
    }
    if (!oldest) return false;
    close_connection(*oldest);
    return true;
}

// Frees a connection's place for a new one: the one that has waited longest without sending a request,
// else the slow body that began first, else every heavy command whose client has gone while it waited.
bool free_a_place(Server& server) {
    return close_oldest_idle(server) || close_oldest_slow_body(server) || drop_gone_waiters(server) > 0;
}

void adopt_connection(Server& server, GSocket* client) {
    if (open_connections(server) >= server.max_connections && !free_a_place(server)) {
        refuse_untaken(client, server.too_many_connections_answer);
        g_socket_close(client, nullptr);
        g_object_unref(client);
        return;
    }
    // Each answer goes out as soon as it is written: with the system's coalescing of small writes, a
    // short answer waited for the client's delayed acknowledgement of its headers, about 40 ms a command.
    g_socket_set_option(client, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
    // The record goes when libsoup lets the connection go.
    struct Forget {
        Server* server;
        std::string key;
        std::uint64_t serial;
    };
    // What may run out of memory comes first, before anything is handed over: a failure leaves the
    // client to the caller, which closes it.
    GSocketAddress* remote = g_socket_get_remote_address(client, nullptr);
    std::unique_ptr<Forget> forget;
    Connection* connection = nullptr;
    try {
        const std::string key = remote ? address_key(remote) : std::string();
        if (!key.empty()) {
            forget = std::make_unique<Forget>(Forget{&server, key, 0});
            connection = &server.connections[key];
        }
    } catch (const std::bad_alloc&) {
        if (remote) g_object_unref(remote);
        throw;
    }
    // Recorded first: libsoup may read a request that has already arrived before it returns.
    if (connection) {
        *connection = Connection{.socket = client, .serial = ++server.connections_made};
        await_headers(server, *connection, HEADER_SECONDS);
        forget->serial = connection->serial;
    }
    GSocketAddress* local = g_socket_get_local_address(client, nullptr);
    GSocketConnection* stream = g_socket_connection_factory_create_connection(client);
    GError* error = nullptr;
    if (connection && soup_server_accept_iostream(server.soup, G_IO_STREAM(stream), local, remote, &error)) {
        g_object_weak_ref(G_OBJECT(stream),
                          [](gpointer data, GObject*) {
                              auto* forget = static_cast<Forget*>(data);
                              auto found = forget->server->connections.find(forget->key);
                              if (found != forget->server->connections.end() && found->second.serial == forget->serial) {
                                  if (found->second.caller_gone) found->second.caller_gone->store(true);
                                  forget->server->connections.erase(found);
                              }
                              delete forget;
                          },
                          forget.release());
    } else {
        g_clear_error(&error);
        if (connection) server.connections.erase(forget->key);
        g_socket_close(client, nullptr);
    }
    g_object_unref(stream);
    g_object_unref(client);
    if (local) g_object_unref(local);
    if (remote) g_object_unref(remote);
}

// Takes every waiting connection. A failure (the process out of file descriptors, for one) frees a
// connection's place and pauses accepting briefly; accepting always resumes.
gboolean accept_connections(GSocket* listener, GIOCondition, gpointer data) {
    Server& server = *static_cast<Server*>(data);
    // Memory running short gives the main loop its reserve before it takes the connections.
    server.reserve.short_of_memory();
    for (;;) {
        GError* error = nullptr;
        GSocket* client = g_socket_accept(listener, nullptr, &error);
        if (client) {
            try {
                adopt_connection(server, client);
            } catch (const std::bad_alloc&) {
                // No memory to keep watch over it: the connection is not taken, but it is answered.
                refuse_untaken(client, server.no_memory_answer);
                g_socket_close(client, nullptr);
                g_object_unref(client);
            }
            continue;
        }
        const bool drained = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
        g_clear_error(&error);
        if (drained) return G_SOURCE_CONTINUE;
        free_a_place(server);
        server.accept_source = g_timeout_add(100, [](gpointer data) -> gboolean {
            watch_listener(*static_cast<Server*>(data));
            return G_SOURCE_REMOVE;
        }, &server);
        return G_SOURCE_REMOVE;
    }
}

// The stall after which a connection is closed: the test build's own figure, when it is given one.
gint64 stall_seconds() {
    const auto chosen = test_hooks::setting("QUILLMARK_TEST_STALL_SECONDS");
    gint64 seconds = 0;
    if (!chosen || std::from_chars(chosen->data(), chosen->data() + chosen->size(), seconds).ec != std::errc() ||
        seconds <= 0)
        return STALL_SECONDS;
    return seconds;
}

// A reply holding a place among the heavy commands while others wait for one must be taken at the least
// rate, as a body holding a share must arrive: a client taking a byte now and then cannot keep everyone
// else waiting. The rate is measured from when the answer began or the others began to wait, whichever
// came later; what the client has taken is what has left the send queue.
bool slow_reply(const Server& server, Connection& connection, bool others_wait) {
    const goffset taken = connection.written - connection.unsent;
    if (!others_wait) {
        connection.rate_since = server.waited;
        connection.taken_since = taken;
        return false;
    }
    const gint64 measured = server.waited - connection.rate_since;
    return measured >= REPLY_GRACE_SECONDS * G_USEC_PER_SEC &&
           taken - connection.taken_since < LEAST_BYTES_PER_SECOND * measured / G_USEC_PER_SEC;
}

// Advances the waiting clock and closes the connections past a deadline or below a least rate. A gap far
// longer than the interval means the main thread was busy, and counts as one short step.
gboolean close_overdue(gpointer data) {
    Server& server = *static_cast<Server*>(data);
    const gint64 now = g_get_monotonic_time();
    const gint64 step = std::clamp<gint64>(now - server.last_tick, 0, MAX_TICK_STEP);
    server.waited += step;
    server.last_tick = now;
    server.reserve.short_of_memory();
    // Heavy commands whose clients have gone while they waited are dropped first: the places' holders
    // owe a least rate only to the commands still waiting.
    drop_gone_waiters(server);
    const bool others_wait = !server.waiting_heavy.empty();
    static const gint64 stall = stall_seconds() * G_USEC_PER_SEC;
    std::vector<SoupServerMessage*> given_up;
    for (auto& [key, connection] : server.connections) {
        if (connection.closing) continue;
        // An answer still leaving the send queue is progress: the client is taking it.
        const int unsent = connection.phase == Phase::Streaming ? 0 : unsent_bytes(connection.socket);
        if (unsent > 0 && unsent != connection.unsent) connection.progress = server.waited;
        connection.unsent = unsent;
        bool overdue = false;
        switch (connection.phase) {
            case Phase::AwaitingHeaders:
                // The wait for the next request starts once the last answer has left, however long the
                // client takes to read it; a client that stops reading is closed as a stalled one.
                if (unsent > 0) {
                    connection.due = server.waited + IDLE_SECONDS * G_USEC_PER_SEC;
                    overdue = server.waited - connection.progress >= stall;
                    break;
                }
                // A request already waiting in the receive queue has arrived; the server is the one
                // behind, and closing now would drop it.
                if (unread_bytes(connection.socket)) connection.due += step;
                overdue = server.waited >= connection.due;
                break;
            case Phase::ReadingBody:
                // A body waiting in the receive queue is still flowing; the server is the slow side (many
                // bodies at once on a loaded machine), and that time is not charged to the client.
                connection.unread = unread_bytes(connection.socket);
                if (connection.unread) {
                    connection.due += step;
                    connection.started += step;
                    connection.progress = server.waited;
                }
                overdue = server.waited >= connection.due || server.waited - connection.progress >= stall;
                break;
            case Phase::Waiting: break;
            case Phase::Working:
                if (connection.heavy && client_gone(connection.socket)) {
                    if (connection.caller_gone) connection.caller_gone->store(true);
                    given_up.push_back(connection.heavy);
                }
                break;
            case Phase::Answering:
                overdue = server.waited - connection.progress >= stall ||
                          (connection.heavy && slow_reply(server, connection, others_wait));
                break;
            case Phase::Streaming: break;
        }
        if (!overdue) continue;
        close_connection(connection);
        if (connection.heavy) given_up.push_back(connection.heavy);
    }
    // Heavy commands whose clients have gone or were too slow give their places back, once the
    // connections have all been looked at: the next commands start on them.
    for (SoupServerMessage* msg : given_up) give_heavy_place_back(server, msg);
    return G_SOURCE_CONTINUE;
}

}  // namespace

std::string address_key(GSocketAddress* address) {
    if (!G_IS_INET_SOCKET_ADDRESS(address)) return {};
    auto* inet = G_INET_SOCKET_ADDRESS(address);
    gchar* host = g_inet_address_to_string(g_inet_socket_address_get_address(inet));
    std::string key = std::string(host ? host : "") + ":" + std::to_string(g_inet_socket_address_get_port(inet));
    g_free(host);
    return key;
}

Connection* connection_of(Server& server, SoupServerMessage* msg) {
    auto found = server.connections.find(address_key(soup_server_message_get_remote_address(msg)));
    return found == server.connections.end() ? nullptr : &found->second;
}

void close_connection(Connection& connection) {
    if (connection.closing) return;
    connection.closing = true;
    g_socket_shutdown(connection.socket, TRUE, TRUE, nullptr);
}

void await_headers(Server& server, Connection& connection, gint64 seconds) {
    connection.phase = Phase::AwaitingHeaders;
    connection.due = server.waited + seconds * G_USEC_PER_SEC;
}

void enter_phase(Server& server, SoupServerMessage* msg, Phase phase) {
    Connection* connection = connection_of(server, msg);
    if (!connection) return;
    connection->phase = phase;
    connection->progress = server.waited;
    if (phase != Phase::Answering) return;
    connection->written = connection->taken_since = 0;
    connection->rate_since = server.waited;
}

std::shared_ptr<std::atomic<bool>> caller_gone_flag(Server& server, SoupServerMessage* msg) {
    Connection* connection = connection_of(server, msg);
    if (!connection || connection->heavy != msg) return nullptr;
    connection->caller_gone = std::make_shared<std::atomic<bool>>(false);
    return connection->caller_gone;
}

void count_received(Server& server, SoupServerMessage* msg, std::size_t bytes) {
    if (Connection* connection = connection_of(server, msg)) {
        connection->progress = server.waited;
        connection->received += static_cast<goffset>(bytes);
    }
}

void count_written(Server& server, SoupServerMessage* msg, std::size_t bytes) {
    if (Connection* connection = connection_of(server, msg)) {
        connection->progress = server.waited;
        connection->written += static_cast<goffset>(bytes);
    }
}

void expect_body(Server& server, Connection& connection, goffset length) {
    connection.phase = Phase::ReadingBody;
    connection.started = connection.progress = server.waited;
    connection.received = 0;
    connection.due = server.waited + (BODY_SECONDS + length / BODY_BYTES_PER_SECOND) * G_USEC_PER_SEC;
}

void watch_listener(Server& server) {
    GSource* source = g_socket_create_source(server.listener, G_IO_IN, nullptr);
    g_source_set_callback(source, G_SOURCE_FUNC(accept_connections), &server, nullptr);
    server.accept_source = g_source_attach(source, nullptr);
    g_source_unref(source);
}

void sweep_deadlines(Server& server) {
    server.last_tick = g_get_monotonic_time();
    g_timeout_add(TICK_MS, close_overdue, &server);
}

}  // namespace quillmark::desktop::shell::serve
