#include "shell/serve/bodies.h"

#include <malloc.h>
#include <sys/socket.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "quillmark/large_memory.h"
#include "shell/serve/connections.h"
#include "shell/serve/refusals.h"
#include "shell/serve/server.h"

namespace quillmark::desktop::shell::serve {

namespace {

// The most a body's buffer takes before its bytes arrive.
constexpr std::size_t FIRST_BODY_RESERVE = 4 * 1024 * 1024;
// A body sent in chunks takes its share of the budget in whole steps of this, as its bytes arrive.
constexpr std::uint64_t SHARE_STEP = BodyBudget::LARGE;

// A body holding a share must also keep the rate that brings it whole within its own deadline: one
// that cannot will fail anyway, and would hold its share (the whole bound, for a backup file let in
// alone past it) until then.
bool trickling(const Server& server, const Connection& connection) {
    const gint64 taken = server.waited - connection.started;
    if (connection.phase != Phase::ReadingBody || connection.unread || taken < LEAST_RATE_GRACE_SECONDS * G_USEC_PER_SEC)
        return false;
    if (connection.received < LEAST_BYTES_PER_SECOND * taken / G_USEC_PER_SEC) return true;
    const GatheredBody* body = connection.body;
    if (!body || !body->ticket || body->declared <= 0) return false;
    // Behind when, at the rate it has kept, the whole body would arrive after its deadline.
    const gint64 allowed = connection.due - connection.started;
    return static_cast<double>(connection.received) * static_cast<double>(allowed) <
           static_cast<double>(body->declared) * static_cast<double>(taken);
}

// Makes room for `more` bytes: at least double, at most what the body can still become. False when
// the memory could not be had.
bool make_room(GatheredBody& body, std::size_t more) {
    const std::size_t needed = body.bytes.size() + more;
    if (needed <= body.bytes.capacity()) return true;
    const auto ceiling = static_cast<std::size_t>(body.declared > 0 ? body.declared : body.limit);
    const std::size_t wanted = std::max(needed, std::min(std::max(body.bytes.capacity() * 2, FIRST_BODY_RESERVE), ceiling));
    try {
        body.bytes.reserve(wanted);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    advise_large_buffer(body.bytes.data(), body.bytes.capacity());
    return true;
}

// Refuses a body while it arrives: the answer goes at once, the bytes held so far and the body's share
// of the budget are given back, and the rest of the body is read and dropped before the connection
// ends (closing with a body still arriving would reset the connection and lose the answer with it).
void refuse_while_reading(Server& server, GatheredBody& body, int status, std::string_view text) {
    body.ticket.reset();
    std::string().swap(body.bytes);
    mark_refused(body.msg);
    Connection* connection = connection_of(server, body.msg);
    if (!connection) return;
    connection->body = nullptr;
    send_refusal(*connection, status, text);
    g_socket_shutdown(connection->socket, FALSE, TRUE, nullptr);
    // What is left of a body refused this way may be huge: it gets the deadline of a small one.
    connection->due = std::min(connection->due, server.waited + BODY_SECONDS * G_USEC_PER_SEC);
}

// Refuses every large body that holds a share of the budget yet trickles in, so that its share goes to
// requests that need it: one client trickling a huge body cannot keep every other large request out. A
// body that keeps the rate keeps its share. `asking` is the body that needs the room, never refused
// here: it is refused, if at all, by the caller once it knows the room cannot be had. True when any
// share was given back.
bool refuse_slow_holders(Server& server, const GatheredBody* asking = nullptr) {
    bool given_back = false;
    for (auto& [key, connection] : server.connections) {
        if (connection.closing || !connection.body || connection.body == asking || !connection.body->ticket ||
            !trickling(server, connection))
            continue;
        refuse_while_reading(server, *connection.body, 503, TOO_MANY_LARGE_REQUESTS);
        given_back = true;
    }
    return given_back;
}

// The same for a body whose share grows as it arrives (a body without one takes its first share here).
bool grow_share(Server& server, GatheredBody& body, std::uint64_t bytes) {
    BodyBudget& budget = server.app->body_budget();
    if (!body.ticket) body.ticket.emplace();
    return budget.grow(*body.ticket, bytes) || (refuse_slow_holders(server, &body) && budget.grow(*body.ticket, bytes));
}

}  // namespace

GatheredBody::~GatheredBody() {
    auto found = server->connections.find(connection);
    if (found != server->connections.end() && found->second.serial == serial && found->second.body == this)
        found->second.body = nullptr;
}

GatheredBody* gathered_body(SoupServerMessage* msg) {
    return static_cast<GatheredBody*>(g_object_get_data(G_OBJECT(msg), "quillmark-body"));
}

std::optional<BodyBudget::Ticket> admit_body(Server& server, std::uint64_t bytes) {
    auto ticket = server.app->body_budget().admit(bytes);
    if (!ticket && refuse_slow_holders(server)) ticket = server.app->body_budget().admit(bytes);
    return ticket;
}

GatheredBody* gather_body(Server& server, SoupServerMessage* msg, goffset length, goffset limit,
                          std::string_view refusal) {
    auto* body = new GatheredBody{
        .server = &server, .msg = msg, .declared = length, .limit = limit, .refusal = std::string(refusal)};
    if (Connection* connection = connection_of(server, msg)) {
        body->connection = address_key(soup_server_message_get_remote_address(msg));
        body->serial = connection->serial;
        connection->body = body;
    }
    g_object_set_data_full(G_OBJECT(msg), "quillmark-body", body,
                           [](gpointer data) { delete static_cast<GatheredBody*>(data); });
    soup_message_body_set_accumulate(soup_server_message_get_request_body(msg), FALSE);
    g_signal_connect(msg, "got-chunk", G_CALLBACK(+[](SoupServerMessage* msg, GBytes* chunk, gpointer data) {
                         gsize size = 0;
                         const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
                         Server& server = *static_cast<Server*>(data);
                         count_received(server, msg, size);
                         auto* body = gathered_body(msg);
                         if (!body || !bytes || body->too_large || body->out_of_memory) return;
                         if (refused(msg)) return;
                         const std::size_t arrived = body->bytes.size() + size;
                         if (static_cast<goffset>(arrived) > body->limit) {
                             body->too_large = true;
                             body->ticket.reset();
                             std::string().swap(body->bytes);
                             return;
                         }
                         // A body of unknown length holds a share of the budget for the bytes it has
                         // sent; past the bound it is refused at once.
                         if (body->declared == 0 && arrived >= BodyBudget::LARGE) {
                             const std::uint64_t share = (arrived + SHARE_STEP - 1) / SHARE_STEP * SHARE_STEP;
                             if (!grow_share(server, *body, share))
                                 return refuse_while_reading(server, *body, 503, TOO_MANY_LARGE_REQUESTS);
                         }
                         if (!make_room(*body, size)) {
                             body->out_of_memory = true;
                             body->ticket.reset();
                             std::string().swap(body->bytes);
                             malloc_trim(0);
                             return;
                         }
                         body->bytes.append(bytes, size);
                     }),
                     &server);
    return body;
}

}  // namespace quillmark::desktop::shell::serve
