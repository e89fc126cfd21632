// The loopback transport: the page and the commands over HTTP on 127.0.0.1, for page tests and for
// machines without a display. Every request must carry the launch's token and name this server as Host.
// Its parts are in serve/: the token and page files, the connections and their deadlines, the checks
// of their sockets, the bodies and their budget, the heavy commands' places, event streams, refusals,
// and the requests that tie them together.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include <libsoup/soup.h>
#include <sodium.h>

#include "quillmark/text.h"
#include "shell/bridge.h"
#include "shell/instance.h"
#include "shell/serve/connections.h"
#include "shell/serve/events.h"
#include "shell/serve/page_access.h"
#include "shell/serve/refusals.h"
#include "shell/serve/requests.h"
#include "shell/serve/server.h"
#include "shell/shell.h"
#include "startup.h"

namespace quillmark::desktop::shell {

namespace {

using serve::Server;

// Descriptors kept free for the database, the page files and the rest of the process.
constexpr rlim_t RESERVED_FILES = 32;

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
        on_main_thread([this, data] { serve::send_to_streams(server_, "data: " + data + "\n\n"); });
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

// The soft limit on open files raised to the hard one, so that many clients cannot exhaust it; the
// connection cap stays below whatever limit there is.
std::size_t connection_cap() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return serve::MAX_CONNECTIONS;
    if (files.rlim_cur != files.rlim_max) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    if (files.rlim_cur == RLIM_INFINITY) return serve::MAX_CONNECTIONS;
    const rlim_t usable = files.rlim_cur > 2 * RESERVED_FILES ? files.rlim_cur - RESERVED_FILES : files.rlim_cur / 2;
    return std::max<std::size_t>(1, std::min<std::size_t>(serve::MAX_CONNECTIONS, usable));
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
    server.token = random_hex(16);
    server.no_memory_answer = serve::refusal_answer(503, serve::NO_MEMORY);
    server.too_many_connections_answer = serve::refusal_answer(503, serve::TOO_MANY_CONNECTIONS);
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
    serve::handle_requests(server);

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
    serve::watch_listener(server);
    serve::sweep_deadlines(server);
    serve::keep_streams_alive(server);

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
