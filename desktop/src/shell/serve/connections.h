#pragma once
// Each client connection as the server keeps watch over it: where it is in its current request, the
// deadline of that phase, and the one sweep that closes the connections past theirs. The server takes
// its connections itself, so that every one is watched from its first byte.
#include <libsoup/soup.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace quillmark::desktop::shell::serve {

struct Server;
struct GatheredBody;

// The server's deadlines run on a clock that advances only while the server is free to read and write:
// a command that keeps the main thread busy for a minute charges no connection for that minute.
// A new connection must deliver its first request's headers this long after it opens.
constexpr gint64 HEADER_SECONDS = 5;
// A kept-alive connection waits this long after its last answer for the next request. Answers tell
// clients to stop reusing a connection after KEEP_ALIVE_ANNOUNCED, well before the server closes it,
// so a client never sends a request on a connection the server is closing at that moment.
constexpr gint64 IDLE_SECONDS = 10;
constexpr const char* KEEP_ALIVE_ANNOUNCED = "timeout=5";
// A connection waiting this long for the next bytes of a body, or for the client to take an answer,
// is closed. The test build takes another figure from QUILLMARK_TEST_STALL_SECONDS, so that a test
// can show what frees a connection before its stall would.
constexpr gint64 STALL_SECONDS = 30;
// A whole body must arrive within this, plus one second for each BODY_BYTES_PER_SECOND it declares: a
// client trickling a byte now and then cannot hold a connection for ever.
constexpr gint64 BODY_SECONDS = 30;
constexpr gint64 BODY_BYTES_PER_SECOND = 1024 * 1024;
// A large body holding a share of the memory bodies may hold at once, and a reply holding a place
// among the heavy commands while others wait for one, must keep at least this rate once they have had
// this long, or give their share or place up: far below what any client on this machine manages, even
// with many at once on a busy machine, and far above a client taking a byte now and then.
constexpr gint64 LEAST_BYTES_PER_SECOND = 64 * 1024;
constexpr gint64 LEAST_RATE_GRACE_SECONDS = 2;
// A reply is measured over a longer time: its client may be busy with the replies that came before it.
constexpr gint64 REPLY_GRACE_SECONDS = 10;
// How often the deadlines are checked, and the most the clock advances between two checks.
constexpr guint TICK_MS = 250;
constexpr gint64 MAX_TICK_STEP = 2 * TICK_MS * 1000;
// Open connections at most; a browser needs a handful. The file limit may lower it.
constexpr std::size_t MAX_CONNECTIONS = 256;

// Where a connection is in its current request; each phase has its own deadline or least rate, all
// checked by the one sweep.
enum class Phase {
    AwaitingHeaders,  // until `due`
    ReadingBody,      // until `due`, and never STALL_SECONDS without a byte; holding a share of the body
                      // budget, at least the least rate while another large request needs room
    Waiting,          // a heavy command waits for a place, its body unread: until its client goes
    Working,          // the command runs: until its client goes, for a heavy command
    Answering,        // never STALL_SECONDS without the client taking a byte; holding a heavy place, at
                      // least the least rate while other heavy commands wait
    Streaming,        // an event stream: ends when its client goes or a newer stream needs the place
};

// One client connection as the server keeps watch over it. Times are on the server's waiting clock.
struct Connection {
    GSocket* socket = nullptr;  // owned by the connection object libsoup holds
    Phase phase = Phase::AwaitingHeaders;
    gint64 due = 0;
    gint64 started = 0;   // when the body began to arrive
    gint64 progress = 0;  // when the last bytes were read or written
    goffset received = 0;
    goffset written = 0;  // bytes of the current answer handed to the system
    // The reply's rate is measured from this time, when the client had taken this much of it.
    gint64 rate_since = 0;
    goffset taken_since = 0;
    int unsent = 0;  // bytes of answers still in the system's send queue at the last check
    bool unread = false;  // bytes of the request waited in the receive queue at the last check
    bool closing = false;
    std::uint64_t serial = 0;  // tells a connection from a later one on the same client port
    SoupServerMessage* heavy = nullptr;  // its request while that holds a place among the heavy commands
    // Set once the client has gone while its heavy command waits its turn on a worker: it is not done.
    std::shared_ptr<std::atomic<bool>> caller_gone;
    GatheredBody* body = nullptr;  // the command body gathered for its current request, while it lives
};

// A connection's key in the server's table: the client's address and port.
std::string address_key(GSocketAddress* address);
// The connection a request came on, while the server still keeps it.
Connection* connection_of(Server& server, SoupServerMessage* msg);
// Ends the connection at once; libsoup sees the end of its stream and lets the connection go.
void close_connection(Connection& connection);

// The connection waits for its next request's headers, for `seconds`.
void await_headers(Server& server, Connection& connection, gint64 seconds);
// The request's connection enters `phase`, as of now.
void enter_phase(Server& server, SoupServerMessage* msg, Phase phase);
// The connection's body has begun: it must arrive within its deadline.
void expect_body(Server& server, Connection& connection, goffset length);
// For a request holding a place among the heavy commands: a flag set once its client has gone, so that
// its command is not done for no one; none for any other request.
std::shared_ptr<std::atomic<bool>> caller_gone_flag(Server& server, SoupServerMessage* msg);
// Bytes of the request's body read, and of its answer handed to the system: the connection's progress.
void count_received(Server& server, SoupServerMessage* msg, std::size_t bytes);
void count_written(Server& server, SoupServerMessage* msg, std::size_t bytes);

// Starts taking connections on the server's listener.
void watch_listener(Server& server);
// Starts the sweep of the deadlines.
void sweep_deadlines(Server& server);

}  // namespace quillmark::desktop::shell::serve
