#include "shell/serve/socket_checks.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace quillmark::desktop::shell::serve {

namespace {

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

}  // namespace

int unsent_bytes(GSocket* socket) {
    int unsent = 0;
    if (ioctl(g_socket_get_fd(socket), SIOCOUTQ, &unsent) != 0) return 0;
    return unsent;
}

bool unread_bytes(GSocket* socket) {
    int unread = 0;
    return ioctl(g_socket_get_fd(socket), SIOCINQ, &unread) == 0 && unread > 0;
}

bool client_gone(GSocket* socket) {
    char byte = 0;
    const ssize_t got = recv(g_socket_get_fd(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    // Bytes still unread (the rest of a body, say) say nothing of the client: one that sent its
    // request and hung up has let go of its socket all the same.
    return client_let_go(socket);
}

}  // namespace quillmark::desktop::shell::serve
