#pragma once
// The loopback server's state, shared by its parts: each part owns its own fields and changes them
// only through its own functions.
#include <libsoup/soup.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "app.h"
#include "shell/serve/connections.h"
#include "shell/serve/heavy.h"
#include "shell/serve/main_loop_reserve.h"

namespace quillmark::desktop::shell::serve {

struct Server {
    SoupServer* soup = nullptr;
    GMainLoop* loop = nullptr;
    App* app = nullptr;
    std::string token;
    int port = 0;
    std::string start_error;  // after a failed start: its text; the page root is then the migration-error page
    std::map<std::uint64_t, SoupServerMessage*> event_streams;  // oldest first
    std::uint64_t streams_opened = 0;
    gint64 waited = 0;     // the waiting clock, microseconds
    gint64 last_tick = 0;  // monotonic time of the last check
    int heavy_commands = 0;
    bool stopping = false;  // the main loop has ended: nothing new is started
    std::deque<WaitingCommand> waiting_heavy;
    GSocket* listener = nullptr;
    guint accept_source = 0;
    std::size_t max_connections = MAX_CONNECTIONS;
    std::map<std::string, Connection> connections;  // by the client's address and port
    std::uint64_t connections_made = 0;
    MainLoopReserve reserve;
    // The refusals of connections that are not taken, as they go out, made at start: such a connection
    // is still answered, with nothing allocated on the way.
    std::string no_memory_answer;
    std::string too_many_connections_answer;
};

}  // namespace quillmark::desktop::shell::serve
