#include "shell/serve/heavy.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "shell/serve/connections.h"
#include "shell/serve/messages.h"
#include "shell/serve/refusals.h"
#include "shell/serve/server.h"
#include "shell/serve/socket_checks.h"

namespace quillmark::desktop::shell::serve {

namespace {

constexpr std::array<std::string_view, 6> HEAVY_COMMANDS{"dashboard",        "read_trades",     "read_journal",
                                                         "import_read_file", "import_preview", "read_trade_screenshot"};

void take_heavy_place(Server& server, SoupServerMessage* msg);

// Whether the waiting command's client has gone, or its connection is ending.
bool waiter_gone(Connection* connection) {
    return !connection || connection->closing || client_gone(connection->socket);
}

// A waiting command taken off the queue whose client has gone: its body is not read and nothing is
// built for it.
void drop_waiter(Connection* connection, WaitingCommand waiter) {
    mark_refused(waiter.msg);
    respond(waiter.msg, 503, TEXT, "Service unavailable");
    if (connection) close_connection(*connection);
    soup_server_message_unpause(waiter.msg);
    g_object_unref(waiter.msg);
}

void start_next_heavy(Server& server) {
    while (!server.stopping && server.heavy_commands < MAX_HEAVY_COMMANDS && !server.waiting_heavy.empty()) {
        WaitingCommand next = server.waiting_heavy.front();
        server.waiting_heavy.pop_front();
        Connection* connection = connection_of(server, next.msg);
        if (waiter_gone(connection)) {
            drop_waiter(connection, next);
            continue;
        }
        if (server.reserve.short_of_memory()) {
            // Nothing is built while memory is short: the command is refused, its body read and dropped.
            mark_refused(next.msg);
            respond(next.msg, 503, TEXT, NO_MEMORY);
            answer_then_drop_body(server, next.msg, *connection, 503, NO_MEMORY, next.length);
        } else {
            take_heavy_place(server, next.msg);
            expect_body(server, *connection, next.length);
        }
        soup_server_message_unpause(next.msg);
        g_object_unref(next.msg);
    }
}

void take_heavy_place(Server& server, SoupServerMessage* msg) {
    ++server.heavy_commands;
    g_object_set_data(G_OBJECT(msg), "quillmark-heavy", GINT_TO_POINTER(1));
    if (Connection* connection = connection_of(server, msg)) connection->heavy = msg;
    g_signal_connect(msg, "finished", G_CALLBACK(+[](SoupServerMessage* msg, gpointer data) {
                         give_heavy_place_back(*static_cast<Server*>(data), msg);
                     }),
                     &server);
}

}  // namespace

bool heavy_command(std::string_view name) {
    return std::find(HEAVY_COMMANDS.begin(), HEAVY_COMMANDS.end(), name) != HEAVY_COMMANDS.end();
}

// A heavy command holds its place from its headers until its reply has been sent or its connection
// has closed: its body is read only once it has a place, so bodies waiting their turn are never held.
// A client that hung up on a reply frees its place even if the reply never comes, so the heavy commands
// never stay closed to everyone else; one that only closed its sending side still reads, and keeps its
// place until its reply has gone, so slow readers never hold more replies than there are places.
void give_heavy_place_back(Server& server, SoupServerMessage* msg) {
    if (!g_object_steal_data(G_OBJECT(msg), "quillmark-heavy")) return;
    if (Connection* connection = connection_of(server, msg); connection && connection->heavy == msg)
        connection->heavy = nullptr;
    --server.heavy_commands;
    start_next_heavy(server);
    // The last of a burst has gone: what its replies took is handed back to the system, from every
    // thread's pool, rather than kept for a burst that may not come.
    if (server.heavy_commands == 0) malloc_trim(0);
}

void queue_heavy(Server& server, SoupServerMessage* msg, goffset length) {
    if (server.heavy_commands < MAX_HEAVY_COMMANDS) return take_heavy_place(server, msg);
    g_object_ref(msg);
    soup_server_message_pause(msg);
    enter_phase(server, msg, Phase::Waiting);
    server.waiting_heavy.push_back({msg, length});
}

std::size_t drop_gone_waiters(Server& server) {
    std::vector<std::pair<Connection*, WaitingCommand>> gone;
    std::erase_if(server.waiting_heavy, [&](const WaitingCommand& waiter) {
        Connection* connection = connection_of(server, waiter.msg);
        if (!waiter_gone(connection)) return false;
        gone.emplace_back(connection, waiter);
        return true;
    });
    for (const auto& [connection, waiter] : gone) drop_waiter(connection, waiter);
    return gone.size();
}

}  // namespace quillmark::desktop::shell::serve
