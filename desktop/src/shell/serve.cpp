// The loopback transport: the page and the commands over HTTP on 127.0.0.1, for page tests and for
// machines without a display. Every request must carry the launch's token and name this server as Host.
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/sockios.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include <libsoup/soup.h>
#include <sodium.h>

#include "handler_helpers.h"
#include "memory_reserve.h"
#include "page_files.h"
#include "quillmark/large_memory.h"
#include "quillmark/migration_backup.h"
#include "router.h"
#include "shell/bridge.h"
#include "shell/instance.h"
#include "shell/reply_encoding.h"
#include "shell/shell.h"
#include "startup.h"

namespace quillmark::desktop::shell {

namespace {

constexpr const char* TOKEN_COOKIE = "quillmark_token";
constexpr const char* TEXT = "text/plain; charset=utf-8";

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
// is closed.
constexpr gint64 STALL_SECONDS = 30;
// A whole body must arrive within this, plus one second for each BODY_BYTES_PER_SECOND it declares: a
// client trickling a byte now and then cannot hold a connection for ever.
constexpr gint64 BODY_SECONDS = 30;
constexpr gint64 BODY_BYTES_PER_SECOND = 1024 * 1024;
// How often the deadlines are checked, and the most the clock advances between two checks.
constexpr guint TICK_MS = 250;
constexpr gint64 MAX_TICK_STEP = 2 * TICK_MS * 1000;
// Open connections at most; a browser needs a handful. The file limit may lower it.
constexpr std::size_t MAX_CONNECTIONS = 256;
// Event streams at most, well below the connection cap; the oldest gives way to a new one.
constexpr std::size_t MAX_EVENT_STREAMS = 64;
// A comment line sent this often on every event stream: a client that has gone shows up as a failed write.
constexpr guint KEEP_ALIVE_SECONDS = 15;
// Commands whose replies grow with the journal, and how many of them may be built or sent at once: a
// burst of them is answered one after another rather than built all together and held in memory.
constexpr std::array<std::string_view, 6> HEAVY_COMMANDS{"dashboard",        "read_trades",     "read_journal",
                                                         "import_read_file", "import_preview", "read_trade_screenshot"};
constexpr int MAX_HEAVY_COMMANDS = 2;
// Descriptors kept free for the database, the page files and the rest of the process.
constexpr rlim_t RESERVED_FILES = 32;
// The largest body read and dropped after a refusal for its size; a larger one ends the connection at
// once.
constexpr goffset MAX_DROPPED_BODY = 256LL * 1024 * 1024;
// After a request this large, memory the allocator kept is handed back to the system.
constexpr std::size_t LARGE_BODY = 1024 * 1024;
// The most a body's buffer takes before its bytes arrive.
constexpr std::size_t FIRST_BODY_RESERVE = 4 * 1024 * 1024;
constexpr std::string_view NO_MEMORY = NO_MEMORY_FOR_REQUEST;
// The answer to a connection turned away because the connections are at their cap.
constexpr std::string_view TOO_MANY_CONNECTIONS = "Too many connections at once; try again";

// 128 random bits from the system's cryptographic source, as hexadecimal.
std::string random_token() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

// Where a connection is in its current request; each phase has its own deadline.
enum class Phase {
    AwaitingHeaders,  // until `due`
    ReadingBody,      // until `due`, and never STALL_SECONDS without a byte
    Working,          // the command runs: no deadline
    Answering,        // never STALL_SECONDS without the client taking a byte
    Streaming,        // an event stream: ends when its client goes or a newer stream needs the place
};

struct GatheredBody;

// One client connection as the server keeps watch over it. Times are on the server's waiting clock.
struct Connection {
    GSocket* socket = nullptr;  // owned by the connection object libsoup holds
    Phase phase = Phase::AwaitingHeaders;
    gint64 due = 0;
    gint64 started = 0;   // when the body began to arrive
    gint64 progress = 0;  // when the last bytes were read or written
    goffset received = 0;
    int unsent = 0;  // bytes of answers still in the system's send queue at the last check
    bool unread = false;  // bytes of the request waited in the receive queue at the last check
    bool closing = false;
    std::uint64_t serial = 0;  // tells a connection from a later one on the same client port
    SoupServerMessage* heavy = nullptr;  // its request while that holds a place among the heavy commands
    // Set once the client has gone while its heavy command waits its turn on a worker: it is not done.
    std::shared_ptr<std::atomic<bool>> caller_gone;
    GatheredBody* body = nullptr;  // the command body gathered for its current request, while it lives
};

// Address space kept back for the main loop. GLib ends the process when one of its own allocations
// fails, and the main loop allocates for every connection it takes; under a limit on the address space
// (`prlimit --as`) the commands at work could leave it none. Once what the process may still map runs
// low, the block is given back for the main loop to finish what it has begun, and new requests are
// refused in words until enough is free again. Without such a limit nothing is watched.
class MainLoopReserve {
public:
    static constexpr std::size_t BYTES = std::size_t(16) << 20;
    // New requests are refused while less than this is left beside the block.
    static constexpr std::size_t LOW = std::size_t(4) << 20;

    MainLoopReserve() { take(); }
    ~MainLoopReserve() { give_back(); }
    MainLoopReserve(const MainLoopReserve&) = delete;
    MainLoopReserve& operator=(const MainLoopReserve&) = delete;

    // Whether memory is short now: checked as requests come and at every tick.
    bool short_of_memory() noexcept {
        const auto left = address_space_left();
        if (!left) {
            short_ = false;
            if (!block_) take();
            return false;
        }
        if (!short_) {
            if (*left >= LOW) return false;
            give_back();
            short_ = true;
            return true;
        }
        // Back to normal once the block can be taken again with twice the low mark left beside it.
        if (*left >= BYTES + 2 * LOW && take()) short_ = false;
        return short_;
    }

private:
    // Address space only: the pages are never touched, so the block costs no memory in use.
    bool take() noexcept {
        if (block_) return true;
        void* block = mmap(nullptr, BYTES, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (block == MAP_FAILED) return false;
        block_ = block;
        return true;
    }
    void give_back() noexcept {
        if (!block_) return;
        munmap(block_, BYTES);
        block_ = nullptr;
    }

    void* block_ = nullptr;
    bool short_ = false;
};

// A command waiting for a place among the heavy ones, its body not yet read.
struct WaitingCommand {
    SoupServerMessage* msg;  // referenced and paused while it waits
    goffset length;          // the body it declared, for the deadline it gets once it has a place
};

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

// The open event streams, taken as a list first: writing to one may end it and change the map.
std::vector<SoupServerMessage*> streams(const Server& server) {
    std::vector<SoupServerMessage*> open;
    for (const auto& [order, msg] : server.event_streams) open.push_back(msg);
    return open;
}

class ServePlatform : public DesktopPlatform {
public:
    explicit ServePlatform(Server& server) : server_(server) {}
    std::expected<void, std::string> show_migration_error_page(std::string_view reason) override {
        server_.start_error = std::string(reason);
        return {};
    }
    // Once the journal opened, the page root is the application again.
    void update_start_error(std::optional<std::string> reason) override {
        on_main_thread([this, reason = std::move(reason)] { server_.start_error = reason.value_or(""); });
    }
    void emit(std::string_view event, const Json& payload) override {
        const std::string data = dump_json(Json{{"event", std::string(event)}, {"payload", payload}});
        on_main_thread([this, data] {
            const std::string chunk = "data: " + data + "\n\n";
            for (SoupServerMessage* msg : streams(server_)) {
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

// The same for a body the response takes over: a large reply is not copied once more.
// An empty body (a cancelled pick's raw reply) is sent as it is: libsoup refuses to append nothing.
void respond_taking(SoupServerMessage* msg, int status, const std::string& content_type, std::string body) {
    soup_server_message_set_status(msg, status, nullptr);
    soup_message_headers_set_content_type(soup_server_message_get_response_headers(msg), content_type.c_str(), nullptr);
    SoupMessageBody* response = soup_server_message_get_response_body(msg);
    soup_message_body_truncate(response);
    if (body.empty()) return;
    auto* owned = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
    soup_message_body_append_bytes(response, bytes);
    g_bytes_unref(bytes);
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
        nonce = random_token();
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

// Ends the connection at once; libsoup sees the end of its stream and lets the connection go.
void close_connection(Connection& connection) {
    if (connection.closing) return;
    connection.closing = true;
    g_socket_shutdown(connection.socket, TRUE, TRUE, nullptr);
}

std::size_t open_connections(const Server& server) {
    std::size_t open = 0;
    for (const auto& [key, connection] : server.connections) open += !connection.closing;
    return open;
}

// Bytes the connection's answers still hold in the system's send queue: libsoup counts an answer as
// sent once its last byte is queued, while a client reading slowly may still be taking megabytes of it.
int unsent_bytes(GSocket* socket) {
    int unsent = 0;
    if (ioctl(g_socket_get_fd(socket), SIOCOUTQ, &unsent) != 0) return 0;
    return unsent;
}

// Whether bytes the client sent wait in the receive queue: the server, not the client, is behind.
bool unread_bytes(GSocket* socket) {
    int unread = 0;
    return ioctl(g_socket_get_fd(socket), SIOCINQ, &unread) == 0 && unread > 0;
}

// A TCP socket on this machine as the system's socket diagnostics find it.
enum class Diagnosed {
    Held,      // it belongs to an open file
    Orphaned,  // it belongs to none any more: its program closed it, or ended
    Missing,   // no such socket, or no diagnostics for TCP: the system gives both the same answer
    Unknown,   // the system did not say
};

// The socket from `from` to `to`, as the diagnostics find it.
Diagnosed diagnose(const sockaddr_in& from, const sockaddr_in& to) {
    const int diag = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0) return Diagnosed::Unknown;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST;
    ask.request.sdiag_family = AF_INET;
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.idiag_states = ~0U;
    ask.request.id.idiag_sport = from.sin_port;
    ask.request.id.idiag_dport = to.sin_port;
    ask.request.id.idiag_src[0] = from.sin_addr.s_addr;
    ask.request.id.idiag_dst[0] = to.sin_addr.s_addr;
    ask.request.id.idiag_cookie[0] = ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    alignas(nlmsghdr) char answer[1024];
    ssize_t got = -1;
    // The system queues its answer before the request returns, so it is taken without waiting: the main
    // loop never blocks here, and an answer not there counts as none.
    if (sendto(diag, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) == sizeof ask)
        got = recv(diag, answer, sizeof answer, MSG_DONTWAIT);
    ::close(diag);
    const auto* reply = reinterpret_cast<const nlmsghdr*>(answer);
    if (got < static_cast<ssize_t>(sizeof(nlmsghdr)) || !NLMSG_OK(reply, static_cast<unsigned>(got)))
        return Diagnosed::Unknown;
    if (reply->nlmsg_type == NLMSG_ERROR) {
        if (reply->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return Diagnosed::Unknown;
        const int error = static_cast<const nlmsgerr*>(NLMSG_DATA(reply))->error;
        return error == -ENOENT ? Diagnosed::Missing : Diagnosed::Unknown;
    }
    if (reply->nlmsg_type != SOCK_DIAG_BY_FAMILY || reply->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return Diagnosed::Unknown;
    const bool orphaned = static_cast<const inet_diag_msg*>(NLMSG_DATA(reply))->idiag_inode == 0;
    return orphaned ? Diagnosed::Orphaned : Diagnosed::Held;
}

// The client's socket as the system's socket diagnostics find it: whether it belongs to no open file any
// more (its program closed it, or ended), or is gone altogether. None when the system will not say.
std::optional<bool> orphaned_by_diagnostics(const sockaddr_in& client, const sockaddr_in& server) {
    switch (diagnose(client, server)) {
        case Diagnosed::Held: return false;
        case Diagnosed::Orphaned: return true;
        // A system without diagnostics for TCP answers "no such socket" too. The server's own end, held
        // open by this process, is always there: found, the client's socket is truly gone; not found,
        // the diagnostics cannot say.
        case Diagnosed::Missing:
            if (diagnose(server, client) == Diagnosed::Held) return true;
            return std::nullopt;
        case Diagnosed::Unknown: return std::nullopt;
    }
    return std::nullopt;
}

// The same from the system's table of TCP sockets, where the diagnostics are not to be had: the
// client's socket is the row whose local end is the client's port; its last number before the rest is
// the open file it belongs to, 0 for none.
std::optional<bool> orphaned_by_table(const sockaddr_in& client, const sockaddr_in& server) {
    std::FILE* table = std::fopen("/proc/net/tcp", "re");
    if (!table) return std::nullopt;
    char local[16];
    char remote[16];
    std::snprintf(local, sizeof local, "%08X:%04X", client.sin_addr.s_addr, ntohs(client.sin_port));
    std::snprintf(remote, sizeof remote, "%08X:%04X", server.sin_addr.s_addr, ntohs(server.sin_port));
    char line[512];
    std::optional<bool> orphaned = true;  // no row: the socket is gone altogether
    while (std::fgets(line, sizeof line, table)) {
        char row_local[32];
        char row_remote[32];
        unsigned long inode = 0;
        if (std::sscanf(line, " %*s %31s %31s %*s %*s %*s %*s %*s %*s %lu", row_local, row_remote, &inode) != 3) continue;
        if (std::strcmp(row_local, local) != 0 || std::strcmp(row_remote, remote) != 0) continue;
        orphaned = inode == 0;
        break;
    }
    if (std::ferror(table)) orphaned = std::nullopt;
    std::fclose(table);
    return orphaned;
}

// Whether the client's program has let go of its end of the connection: its socket, on this machine
// like the server's, belongs to no open file any more (closed, or its program ended) or is gone
// altogether. A client that only closed its sending side, as HTTP/1.0-style clients do, still holds its
// socket and still reads the answer. When the system will not say, the client counts as still there.
bool client_let_go(GSocket* socket) {
    const int fd = g_socket_get_fd(socket);
    sockaddr_in server{};
    sockaddr_in client{};
    socklen_t size = sizeof server;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&server), &size) != 0 || server.sin_family != AF_INET) return false;
    size = sizeof client;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&client), &size) != 0 || client.sin_family != AF_INET) return false;
    if (auto orphaned = orphaned_by_diagnostics(client, server)) return *orphaned;
    return orphaned_by_table(client, server).value_or(false);
}

// Whether the client has gone both ways: it reset the connection, or closed its end and let go of its
// socket. Nothing more will come, and no answer will be read.
bool client_gone(GSocket* socket) {
    char byte = 0;
    const ssize_t got = recv(g_socket_get_fd(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    return got == 0 && client_let_go(socket);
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

void await_headers(Server& server, Connection& connection, gint64 seconds) {
    connection.phase = Phase::AwaitingHeaders;
    connection.due = server.waited + seconds * G_USEC_PER_SEC;
}

void enter_phase(Server& server, SoupServerMessage* msg, Phase phase) {
    if (Connection* connection = connection_of(server, msg)) {
        connection->phase = phase;
        connection->progress = server.waited;
    }
}

// The body of a command, gathered as it arrives. The buffer starts small and grows with the bytes that
// came, never past the length the headers declared: a client announcing gigabytes and sending a byte
// costs a byte. A body sent in chunks is counted as it comes, and dropped once past the limit. Memory
// the system will not give refuses the request; it never ends the app. Filling tens of megabytes of
// fresh memory is not cheap (a page fault every 4 KiB), so a large buffer asks for huge pages.
struct GatheredBody {
    Server* server = nullptr;
    SoupServerMessage* msg = nullptr;  // the message whose data this is: it outlives the body
    std::string connection;            // the connection's key and serial, to find it again
    std::uint64_t serial = 0;
    std::string bytes;
    goffset declared = 0;  // the Content-Length, or 0 for a body sent in chunks
    goffset limit = 0;
    std::string refusal;  // the command's answer to a body past its limit
    bool too_large = false;
    bool out_of_memory = false;
    // The body's share of the memory large bodies hold at once: taken with the headers for a large
    // body of a given length, and grown as the bytes arrive for one sent in chunks.
    std::optional<BodyBudget::Ticket> ticket;

    ~GatheredBody() {
        auto found = server->connections.find(connection);
        if (found != server->connections.end() && found->second.serial == serial && found->second.body == this)
            found->second.body = nullptr;
    }
};

// A large body holding a share of the memory bodies may hold at once must keep at least this rate once
// it has had this long, or give its share up to a request that needs it: far below what any sender on
// this machine manages, even with many bodies arriving at once on a busy machine, and far above a
// client trickling a byte now and then.
constexpr gint64 SHARE_BYTES_PER_SECOND = 64 * 1024;
constexpr gint64 SHARE_GRACE_SECONDS = 2;

// A body let in alone past the bound (a backup file) holds what every other large body would need, so
// it must also keep the rate that brings it whole within its own deadline: one that cannot will fail
// anyway, and would hold the bound until then.
bool trickling(const Server& server, const Connection& connection) {
    const gint64 taken = server.waited - connection.started;
    if (connection.phase != Phase::ReadingBody || connection.unread || taken < SHARE_GRACE_SECONDS * G_USEC_PER_SEC)
        return false;
    if (connection.received < SHARE_BYTES_PER_SECOND * taken / G_USEC_PER_SEC) return true;
    const GatheredBody* body = connection.body;
    if (!body || !body->ticket || body->ticket->bytes() <= BodyBudget::BOUND || body->declared <= 0) return false;
    // Behind when, at the rate it has kept, the whole body would arrive after its deadline.
    const gint64 allowed = connection.due - connection.started;
    return static_cast<double>(connection.received) * static_cast<double>(allowed) <
           static_cast<double>(body->declared) * static_cast<double>(taken);
}

GatheredBody* gathered_body(SoupServerMessage* msg) {
    return static_cast<GatheredBody*>(g_object_get_data(G_OBJECT(msg), "quillmark-body"));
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

std::optional<BodyBudget::Ticket> admit_body(Server& server, std::uint64_t bytes);
bool grow_share(Server& server, GatheredBody& body, std::uint64_t bytes);
void refuse_while_reading(Server& server, GatheredBody& body, int status, std::string_view text);

// A body sent in chunks takes its share of the budget in whole steps of this, as its bytes arrive.
constexpr std::uint64_t SHARE_STEP = BodyBudget::LARGE;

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
                         if (Connection* connection = connection_of(server, msg)) {
                             connection->progress = server.waited;
                             connection->received += static_cast<goffset>(size);
                         }
                         auto* body = gathered_body(msg);
                         if (!body || !bytes || body->too_large || body->out_of_memory) return;
                         if (g_object_get_data(G_OBJECT(msg), "quillmark-refused")) return;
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

// ---- event streams ----

struct EventStream {
    Server* server;
    std::uint64_t order;
    GSource* watch = nullptr;  // the client's end of the connection
};

EventStream* event_stream(SoupServerMessage* msg) {
    return static_cast<EventStream*>(g_object_get_data(G_OBJECT(msg), "quillmark-stream"));
}

// Closes a stream's connection and lets libsoup finish the message; its "finished" handler forgets it.
void end_stream(Server& server, SoupServerMessage* msg) {
    if (Connection* connection = connection_of(server, msg)) close_connection(*connection);
    soup_message_body_complete(soup_server_message_get_response_body(msg));
    soup_server_message_unpause(msg);
}

// A stream's client sends nothing after its request: the socket turning readable means it closed the
// connection (or broke the protocol), and either way the stream ends.
gboolean stream_client_stirred(GSocket*, GIOCondition, gpointer data) {
    auto* msg = static_cast<SoupServerMessage*>(data);
    if (EventStream* stream = event_stream(msg)) {
        g_source_unref(stream->watch);
        stream->watch = nullptr;
        end_stream(*stream->server, msg);
    }
    return G_SOURCE_REMOVE;
}

void append_to_stream(SoupServerMessage* msg, std::string_view text) {
    soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY, text.data(), text.size());
    soup_server_message_unpause(msg);
}

gboolean keep_streams_alive(gpointer data) {
    Server& server = *static_cast<Server*>(data);
    for (SoupServerMessage* msg : streams(server)) append_to_stream(msg, ":\n\n");
    return G_SOURCE_CONTINUE;
}

void serve_events(Server& server, SoupServerMessage* msg) {
    while (server.event_streams.size() >= MAX_EVENT_STREAMS) {
        SoupServerMessage* oldest = server.event_streams.begin()->second;
        server.event_streams.erase(server.event_streams.begin());
        end_stream(server, oldest);
    }
    soup_server_message_set_status(msg, 200, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_headers_replace(headers, "Content-Type", "text/event-stream");
    soup_message_headers_replace(headers, "Cache-Control", "no-cache");
    static constexpr std::string_view HELLO = ": connected\n\n";
    soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_STATIC, HELLO.data(),
                             HELLO.size());

    auto* stream = new EventStream{&server, ++server.streams_opened};
    if (Connection* connection = connection_of(server, msg)) {
        connection->phase = Phase::Streaming;
        stream->watch = g_socket_create_source(connection->socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
        g_source_set_callback(stream->watch, G_SOURCE_FUNC(stream_client_stirred), msg, nullptr);
        g_source_attach(stream->watch, nullptr);
    }
    g_object_set_data_full(G_OBJECT(msg), "quillmark-stream", stream, [](gpointer data) {
        auto* stream = static_cast<EventStream*>(data);
        if (stream->watch) {
            g_source_destroy(stream->watch);
            g_source_unref(stream->watch);
        }
        delete stream;
    });
    server.event_streams.emplace(stream->order, msg);
    g_signal_connect(msg, "finished", G_CALLBACK(+[](SoupServerMessage* finished, gpointer) {
                         if (EventStream* stream = event_stream(finished)) {
                             stream->server->event_streams.erase(stream->order);
                             g_object_set_data(G_OBJECT(finished), "quillmark-stream", nullptr);
                         }
                     }),
                     nullptr);
}

// ---- commands ----

void start_next_heavy(Server& server);
void expect_body(Server& server, Connection& connection, goffset length);
void answer_then_drop_body(Server& server, SoupServerMessage* msg, Connection& connection, int status,
                           std::string_view text, goffset length);

bool heavy_command(std::string_view name) {
    return std::find(HEAVY_COMMANDS.begin(), HEAVY_COMMANDS.end(), name) != HEAVY_COMMANDS.end();
}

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
    std::shared_ptr<std::atomic<bool>> gone;
    if (Connection* connection = connection_of(server, msg); connection && connection->heavy == msg) {
        gone = std::make_shared<std::atomic<bool>>(false);
        connection->caller_gone = gone;
    }
    // Reading a large body's JSON takes memory the system may not have: the request is refused, and
    // nothing leaves this call as an exception into the server's loop.
    try {
        dispatch_command(*server.app, std::move(name), std::move(body), content_type, deflate, answer_with,
                         std::move(admitted), std::move(gone));
    } catch (const std::bad_alloc&) {
        if (!*answered) answer_with({503, TEXT, std::string(NO_MEMORY)});
    }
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

void take_heavy_place(Server& server, SoupServerMessage* msg) {
    ++server.heavy_commands;
    g_object_set_data(G_OBJECT(msg), "quillmark-heavy", GINT_TO_POINTER(1));
    if (Connection* connection = connection_of(server, msg)) connection->heavy = msg;
    g_signal_connect(msg, "finished", G_CALLBACK(+[](SoupServerMessage* msg, gpointer data) {
                         give_heavy_place_back(*static_cast<Server*>(data), msg);
                     }),
                     &server);
}

void start_next_heavy(Server& server) {
    while (!server.stopping && server.heavy_commands < MAX_HEAVY_COMMANDS && !server.waiting_heavy.empty()) {
        WaitingCommand next = server.waiting_heavy.front();
        server.waiting_heavy.pop_front();
        Connection* connection = connection_of(server, next.msg);
        if (!connection || connection->closing || client_gone(connection->socket)) {
            // Its client has gone: its body is not read and nothing is built for it.
            g_object_set_data(G_OBJECT(next.msg), "quillmark-refused", GINT_TO_POINTER(1));
            respond(next.msg, 503, TEXT, "Service unavailable");
        } else if (server.reserve.short_of_memory()) {
            // Nothing is built while memory is short: the command is refused, its body read and dropped.
            g_object_set_data(G_OBJECT(next.msg), "quillmark-refused", GINT_TO_POINTER(1));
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

// Called with a heavy command's headers: it takes a place, or waits for one with its body unread.
void queue_heavy(Server& server, SoupServerMessage* msg, goffset length) {
    if (server.heavy_commands < MAX_HEAVY_COMMANDS) return take_heavy_place(server, msg);
    g_object_ref(msg);
    soup_server_message_pause(msg);
    enter_phase(server, msg, Phase::Working);
    server.waiting_heavy.push_back({msg, length});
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

// ---- connections ----

// Answers a connection that is not taken (no memory to keep watch over it, or the connections at
// their cap) with a refusal made at start. What its client sent so far is read and dropped first:
// closing over unread bytes would reset the connection and lose the answer with it. Nothing here
// allocates; the caller closes the socket.
void refuse_untaken(GSocket* client, const std::string& answer) {
    const int fd = g_socket_get_fd(client);
    char dropped[4096];
    for (int reads = 0; reads < 16 && recv(fd, dropped, sizeof dropped, MSG_DONTWAIT) > 0; ++reads) {
    }
    if (!answer.empty()) send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
}

void adopt_connection(Server& server, GSocket* client) {
    if (open_connections(server) >= server.max_connections && !close_oldest_idle(server) &&
        !close_oldest_slow_body(server)) {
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

void watch_listener(Server& server);

// Takes every waiting connection. A failure (the process out of file descriptors, for one) frees the
// oldest idle connection and pauses accepting briefly; accepting always resumes.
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
        if (!close_oldest_idle(server)) close_oldest_slow_body(server);
        server.accept_source = g_timeout_add(100, [](gpointer data) -> gboolean {
            watch_listener(*static_cast<Server*>(data));
            return G_SOURCE_REMOVE;
        }, &server);
        return G_SOURCE_REMOVE;
    }
}

void watch_listener(Server& server) {
    GSource* source = g_socket_create_source(server.listener, G_IO_IN, nullptr);
    g_source_set_callback(source, G_SOURCE_FUNC(accept_connections), &server, nullptr);
    server.accept_source = g_source_attach(source, nullptr);
    g_source_unref(source);
}

// Advances the waiting clock and closes the connections past a deadline. A gap far longer than the
// interval means the main thread was busy, and counts as one short step.
gboolean close_overdue(gpointer data) {
    Server& server = *static_cast<Server*>(data);
    const gint64 now = g_get_monotonic_time();
    const gint64 step = std::clamp<gint64>(now - server.last_tick, 0, MAX_TICK_STEP);
    server.waited += step;
    server.last_tick = now;
    server.reserve.short_of_memory();
    const gint64 stall = STALL_SECONDS * G_USEC_PER_SEC;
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
            case Phase::Answering: overdue = server.waited - connection.progress >= stall; break;
            case Phase::Working:
                if (connection.heavy && client_gone(connection.socket)) {
                    if (connection.caller_gone) connection.caller_gone->store(true);
                    given_up.push_back(connection.heavy);
                }
                break;
            case Phase::Streaming: break;
        }
        if (overdue) close_connection(connection);
    }
    // Heavy commands whose clients have gone give their places back, once the connections have all been
    // looked at: the next commands start on them.
    for (SoupServerMessage* msg : given_up) give_heavy_place_back(server, msg);
    return G_SOURCE_CONTINUE;
}

// How many times a header is given, by any case of its name.
int header_count(SoupMessageHeaders* headers, const char* name) {
    struct Count {
        const char* name;
        int count;
    } count{name, 0};
    soup_message_headers_foreach(
        headers,
        [](const char* given, const char*, gpointer data) {
            auto* count = static_cast<Count*>(data);
            if (g_ascii_strcasecmp(given, count->name) == 0) ++count->count;
        },
        &count);
    return count.count;
}

// A refusal as it goes on the wire, ending its connection.
std::string refusal_answer(int status, std::string_view text) {
    return fmt::format("HTTP/1.1 {} {}\r\nConnection: close\r\nContent-Type: {}\r\nContent-Length: {}\r\n\r\n{}",
                       status, soup_status_get_phrase(status), TEXT, text.size(), text);
}

// A refused request's answer, straight to the socket: libsoup would read a whole body before sending it.
void send_refusal(Connection& connection, int status, std::string_view text) {
    const std::string answer = refusal_answer(status, text);
    g_socket_send(connection.socket, answer.data(), answer.size(), nullptr, nullptr);
}

// Answers a refused request at once and ends its connection; the rest is never read.
void answer_and_close(Connection& connection, int status, std::string_view text) {
    send_refusal(connection, status, text);
    close_connection(connection);
}

// Refuses a body while it arrives: the answer goes at once, the bytes held so far and the body's share
// of the budget are given back, and the rest of the body is read and dropped before the connection
// ends (closing with a body still arriving would reset the connection and lose the answer with it).
void refuse_while_reading(Server& server, GatheredBody& body, int status, std::string_view text) {
    body.ticket.reset();
    std::string().swap(body.bytes);
    g_object_set_data(G_OBJECT(body.msg), "quillmark-refused", GINT_TO_POINTER(1));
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
    bool refused = false;
    for (auto& [key, connection] : server.connections) {
        if (connection.closing || !connection.body || connection.body == asking || !connection.body->ticket ||
            !trickling(server, connection))
            continue;
        refuse_while_reading(server, *connection.body, 503, TOO_MANY_LARGE_REQUESTS);
        refused = true;
    }
    return refused;
}

// A large body's share of the budget, taken from the slow holders when the bound is reached.
std::optional<BodyBudget::Ticket> admit_body(Server& server, std::uint64_t bytes) {
    auto ticket = server.app->body_budget().admit(bytes);
    if (!ticket && refuse_slow_holders(server)) ticket = server.app->body_budget().admit(bytes);
    return ticket;
}

// The same for a body whose share grows as it arrives (a body without one takes its first share here).
bool grow_share(Server& server, GatheredBody& body, std::uint64_t bytes) {
    BodyBudget& budget = server.app->body_budget();
    if (!body.ticket) body.ticket.emplace();
    return budget.grow(*body.ticket, bytes) || (refuse_slow_holders(server, &body) && budget.grow(*body.ticket, bytes));
}

// The connection's body has begun: it must arrive within its deadline.
void expect_body(Server& server, Connection& connection, goffset length) {
    connection.phase = Phase::ReadingBody;
    connection.started = connection.progress = server.waited;
    connection.received = 0;
    connection.due = server.waited + (BODY_SECONDS + length / BODY_BYTES_PER_SECOND) * G_USEC_PER_SEC;
}

// Answers a request refused for its size at once, then reads its body and drops it before the
// connection ends: closing with a body still arriving resets the connection, and a client still
// sending would lose the answer with it. The body keeps the deadline of any body.
void answer_then_drop_body(Server& server, SoupServerMessage* msg, Connection& connection, int status,
                           std::string_view text, goffset length) {
    send_refusal(connection, status, text);
    g_socket_shutdown(connection.socket, FALSE, TRUE, nullptr);
    g_object_set_data(G_OBJECT(msg), "quillmark-refused", GINT_TO_POINTER(1));
    expect_body(server, connection, length);
    g_signal_connect(msg, "got-chunk", G_CALLBACK(+[](SoupServerMessage* msg, GBytes* chunk, gpointer data) {
                         Server& server = *static_cast<Server*>(data);
                         if (Connection* connection = connection_of(server, msg)) {
                             connection->progress = server.waited;
                             connection->received += static_cast<goffset>(g_bytes_get_size(chunk));
                         }
                     }),
                     &server);
}

// Refuses a request by its headers alone. A body refused for its size, or for want of memory, is read and
// dropped after the answer, up to a point; the refusals of a request that has no business here end the
// connection at once.
void refuse_at_headers(Server& server, SoupServerMessage* msg, int status, std::string_view text,
                       goffset body_to_drop = 0) {
    soup_message_body_set_accumulate(soup_server_message_get_request_body(msg), FALSE);
    respond(msg, status, TEXT, text);
    Connection* connection = connection_of(server, msg);
    if (!connection) return;
    if (body_to_drop > 0 && body_to_drop <= MAX_DROPPED_BODY)
        return answer_then_drop_body(server, msg, *connection, status, text, body_to_drop);
    answer_and_close(*connection, status, text);
}

// What is left to read and drop of a body refused at its headers: the length it states, or for one sent
// in chunks, of a length nobody knows, the largest body its command takes (`limit`).
goffset body_still_to_come(SoupMessageHeaders* headers, goffset limit) {
    switch (soup_message_headers_get_encoding(headers)) {
        case SOUP_ENCODING_CONTENT_LENGTH: return soup_message_headers_get_content_length(headers);
        case SOUP_ENCODING_CHUNKED: return std::min(limit, MAX_DROPPED_BODY);
        default: return 0;
    }
}

// The largest body a request to `path` takes: its command's own limit, or for anything else (a page
// file, a command nobody knows) the smallest.
goffset largest_body(std::string_view path) {
    const auto command_limit = path.starts_with("/ipc/") ? body_limit(command_name(path)) : std::nullopt;
    return static_cast<goffset>(command_limit ? command_limit->bytes : UNKNOWN_COMMAND_BODY);
}

// Memory running out while a request's headers are judged, brought about on purpose when
// QUILLMARK_NO_MEMORY_AT names this point: the tests see how that refusal reaches its client.
void no_memory_point(std::string_view name) {
    static const char* const chosen = std::getenv("QUILLMARK_NO_MEMORY_AT");
    if (chosen && name == chosen) throw std::bad_alloc();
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
    g_signal_connect(msg, "wrote-body-data", G_CALLBACK(+[](SoupServerMessage* msg, guint, gpointer data) {
                         Server& server = *static_cast<Server*>(data);
                         if (Connection* connection = connection_of(server, msg)) connection->progress = server.waited;
                     }),
                     &server);
}

void handle_request(SoupServer*, SoupServerMessage* msg, const char* raw_path, GHashTable* query, gpointer data) {
    Server& server = *static_cast<Server*>(data);
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    const std::string path = raw_path ? raw_path : "/";
    // A request refused for its size has been answered, and its body read and dropped: the connection ends.
    if (g_object_get_data(G_OBJECT(msg), "quillmark-refused")) {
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

// The soft limit on open files raised to the hard one, so that many clients cannot exhaust it; the
// connection cap stays below whatever limit there is.
std::size_t connection_cap() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return MAX_CONNECTIONS;
    if (files.rlim_cur != files.rlim_max) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    if (files.rlim_cur == RLIM_INFINITY) return MAX_CONNECTIONS;
    const rlim_t usable = files.rlim_cur > 2 * RESERVED_FILES ? files.rlim_cur - RESERVED_FILES : files.rlim_cur / 2;
    return std::max<std::size_t>(1, std::min<std::size_t>(MAX_CONNECTIONS, usable));
}

// libsoup keeps a connection open for further requests only while it has a listener of its own. It
// gets one on a local socket whose name is removed at once, so that no client can ever reach it; every
// real connection comes through the server's own accepting.
bool give_libsoup_a_listener(SoupServer* soup) {
    char folder[] = "/tmp/quillmark-listener-XXXXXX";
    if (!mkdtemp(folder)) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = std::string(folder) + "/socket";
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool listening = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                           listen(fd, 1) == 0;
    unlink(path.c_str());
    rmdir(folder);
    if (!listening) {
        if (fd >= 0) close(fd);
        return false;
    }
    GSocket* socket = g_socket_new_from_fd(fd, nullptr);
    if (!socket) {
        close(fd);
        return false;
    }
    const bool added = soup_server_listen_socket(soup, socket, static_cast<SoupServerListenOptions>(0), nullptr);
    g_object_unref(socket);
    return added;
}

// Listens on 127.0.0.1 only; the server's own accepting takes the connections.
std::expected<GSocket*, std::string> listen_on_loopback(int port) {
    GError* error = nullptr;
    GSocket* listener = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error);
    auto failed = [&]() -> std::expected<GSocket*, std::string> {
        std::string text = error ? error->message : "cannot listen";
        g_clear_error(&error);
        if (listener) g_object_unref(listener);
        return std::unexpected(text);
    };
    if (!listener) return failed();
    GSocketAddress* address = g_inet_socket_address_new_from_string("127.0.0.1", static_cast<guint>(port));
    const bool bound = g_socket_bind(listener, address, TRUE, &error);
    g_object_unref(address);
    if (!bound) return failed();
    // A burst of connections beyond the accept queue is not refused: the kernel completes the client's
    // side and forgets the server's, leaving the client holding a connection no one will ever answer or
    // close. Ask for the largest queue the system allows (it caps the figure at its own limit).
    g_socket_set_listen_backlog(listener, SOMAXCONN);
    if (!g_socket_listen(listener, &error)) return failed();
    g_socket_set_blocking(listener, FALSE);
    return listener;
}

}  // namespace

int run_serve(int port) {
    if (sodium_init() < 0) {
        std::cerr << "Unable to start Quillmark: no random source" << std::endl;
        return 1;
    }
    Server server;
    server.token = random_token();
    server.no_memory_answer = refusal_answer(503, NO_MEMORY);
    server.too_many_connections_answer = refusal_answer(503, TOO_MANY_CONNECTIONS);
    ServePlatform platform(server);
    App app(platform);
    server.app = &app;
    server.loop = g_main_loop_new(nullptr, FALSE);

    // A data folder that another instance holds is left alone: the server does not start.
    std::optional<DataFolderLock> folder_lock;
    if (const auto data_dir = platform.data_folder()) {
        std::error_code ignored;
        std::filesystem::create_directories(*data_dir, ignored);
        auto lock = DataFolderLock::acquire(*data_dir);
        if (!lock && lock.error().kind() == CoreError::Kind::Validation) {
            std::cerr << ALREADY_OPEN << std::endl;
            return 1;
        }
        if (lock) folder_lock.emplace(std::move(*lock));
    }
    if (auto setup = setup_app(app, std::move(folder_lock)); !setup) {
        std::cerr << "Failed to setup app: error encountered during setup hook: " << setup.error() << std::endl;
        return 1;
    }

    server.soup = soup_server_new("server-header", "Quillmark", nullptr);
    soup_server_add_early_handler(server.soup, nullptr, guarded<check_request_headers>, &server, nullptr);
    soup_server_add_handler(server.soup, nullptr, guarded<handle_request>, &server, nullptr);
    // Each answered request starts the wait for the next one's headers.
    auto next_request = +[](SoupServer*, SoupServerMessage* msg, gpointer data) {
        Server& server = *static_cast<Server*>(data);
        if (Connection* connection = connection_of(server, msg)) await_headers(server, *connection, IDLE_SECONDS);
    };
    g_signal_connect(server.soup, "request-finished", G_CALLBACK(next_request), &server);
    g_signal_connect(server.soup, "request-aborted", G_CALLBACK(next_request), &server);

    if (!give_libsoup_a_listener(server.soup)) {
        std::cerr << "Unable to start Quillmark: cannot prepare the server" << std::endl;
        return 1;
    }
    server.max_connections = connection_cap();
    auto listener = listen_on_loopback(port);
    if (!listener) {
        std::cerr << "Unable to start Quillmark: " << listener.error() << std::endl;
        return 1;
    }
    server.listener = *listener;
    GSocketAddress* bound = g_socket_get_local_address(server.listener, nullptr);
    server.port = bound ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)) : port;
    if (bound) g_object_unref(bound);
    watch_listener(server);
    server.last_tick = g_get_monotonic_time();
    g_timeout_add(TICK_MS, close_overdue, &server);
    g_timeout_add_seconds(KEEP_ALIVE_SECONDS, keep_streams_alive, &server);

    std::printf("http://127.0.0.1:%d/?token=%s\n", server.port, server.token.c_str());
    std::fflush(stdout);
    g_main_loop_run(server.loop);
    server.stopping = true;

    g_socket_close(server.listener, nullptr);
    g_object_unref(server.listener);
    soup_server_disconnect(server.soup);
    g_object_unref(server.soup);
    g_main_loop_unref(server.loop);
    return 0;
}

}  // namespace quillmark::desktop::shell
