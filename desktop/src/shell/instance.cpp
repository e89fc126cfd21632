/*
 * Lets a second start of the application hand over to the instance already running, through a Unix
 * socket in the data folder. The running side holds an InstanceListener, whose main-loop callbacks
 * read one request per connection, call the `present` callback and write a fixed answer back. The
 * starting side connects, sends its request with an optional startup id and blocks until that
 * answer, the end of the stream, an error or a timeout. Both sides derive the socket path from the
 * data folder, so they meet only when given the same one.
 */
#include "shell/instance.h"

#include <sys/un.h>
#include <unistd.h>

#include <string_view>

namespace quillmark::desktop::shell {

namespace {

constexpr std::string_view PRESENT = "present";
// The newline belongs to the answer: the asking side compares all ten bytes.
constexpr std::string_view PRESENTED = "presented\n";
// How long either side waits for the other before giving up.
constexpr guint ANSWER_SECONDS = 3;
// The longest request taken: the word and a startup-notification id.
constexpr std::size_t MAX_REQUEST = 256;

// A socket path the system can bind: shorter than its fixed address field.
bool bindable(const std::filesystem::path& path) { return path.native().size() < sizeof(sockaddr_un{}.sun_path); }

// A startup-notification id as the window system takes it: printable ASCII without spaces.
std::string clean_startup_id(std::string_view id) {
    std::string clean;
    for (const char c : id) {
        // Bytes of multi-byte characters fall out whether char is signed or not: 0xC3 reads as -61
        // or 195, both out of range.
        if (c > 0x20 && c < 0x7f) clean += c;
    }
    return clean;
}

// One second start's request, read without blocking the main loop.
struct InstanceRequest {
    GSocketConnection* connection = nullptr;
    std::function<void(const std::string&)> present;
    // Lives in the request because the asynchronous read fills it after on_incoming has returned.
    char buffer[MAX_REQUEST] = {};
};

void finish_request(GObject* stream, GAsyncResult* result, gpointer data) {
    auto* request = static_cast<InstanceRequest*>(data);
    // Zero means the peer closed, a negative size an error or the timeout; both skip straight to
    // the clean-up.
    const gssize size = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
    if (size > 0) {
        std::string_view text(request->buffer, static_cast<std::size_t>(size));
        if (text.ends_with('\n')) text.remove_suffix(1);
        if (text == PRESENT || text.starts_with(std::string(PRESENT) + " ")) {
            // The min keeps substr in range: a bare "present" is 7 long, so it cuts at 7 and gives
            // an empty id, while "present abc" cuts at 8 and gives "abc".
            const std::string id = clean_startup_id(text.substr(std::min(text.size(), PRESENT.size() + 1)));
            request->present(id);
            GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(request->connection));
            // Written after the callback has returned, so the asker reads success only once
            // `present` has run.
            g_output_stream_write_all(out, PRESENTED.data(), PRESENTED.size(), nullptr, nullptr, nullptr);
        }
    }
    g_io_stream_close(G_IO_STREAM(request->connection), nullptr, nullptr);
    g_object_unref(request->connection);
    delete request;
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
    // The service drops its own reference when this handler returns; the extra one keeps the
    // connection open until finish_request releases it.
    auto* request = new InstanceRequest{static_cast<GSocketConnection*>(g_object_ref(connection)),
                                        *static_cast<std::function<void(const std::string&)>*>(data)};
    // A peer that connects and says nothing is dropped after the same wait.
    g_socket_set_timeout(g_socket_connection_get_socket(connection), ANSWER_SECONDS);
    g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(connection)), request->buffer,
                              sizeof request->buffer, G_PRIORITY_DEFAULT, nullptr, finish_request, request);
    return TRUE;
}

}  // namespace

std::filesystem::path instance_socket_path(const std::filesystem::path& data_dir) {
    return data_dir / "quillmark.socket";
}

std::unique_ptr<InstanceListener> InstanceListener::listen(const std::filesystem::path& data_dir,
                                                           std::function<void(const std::string&)> present) {
    const auto path = instance_socket_path(data_dir);
    if (!bindable(path)) return nullptr;
    ::unlink(path.c_str());  // an ended instance's file; the caller holds the folder's lock
    std::unique_ptr<InstanceListener> listener(new InstanceListener());
    listener->path_ = path;
    listener->present_ = std::move(present);
    listener->service_ = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(path.c_str());
    const bool added = g_socket_listener_add_address(G_SOCKET_LISTENER(listener->service_), address,
                                                     G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr,
                                                     nullptr);
    g_object_unref(address);
    // Dropping the listener here runs its destructor, which releases the service.
    if (!added) return nullptr;
    // The handler gets the address of the member, which stays valid when the unique_ptr is moved
    // because the listener itself does not move.
    g_signal_connect(listener->service_, "incoming", G_CALLBACK(on_incoming), &listener->present_);
    g_socket_service_start(listener->service_);
    return listener;
}

InstanceListener::~InstanceListener() {
    if (service_) {
        g_socket_service_stop(service_);
        g_socket_listener_close(G_SOCKET_LISTENER(service_));
        g_object_unref(service_);
        ::unlink(path_.c_str());
    }
}

bool ask_running_instance_to_present(const std::filesystem::path& data_dir, const std::string& startup_id) {
    const auto path = instance_socket_path(data_dir);
    if (!bindable(path)) return false;
    GSocketClient* client = g_socket_client_new();
    // Bounds the connect and each later read or write separately, not their sum.
    g_socket_client_set_timeout(client, ANSWER_SECONDS);
    GSocketAddress* address = g_unix_socket_address_new(path.c_str());
    GSocketConnection* connection =
        g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
    g_object_unref(address);
    g_object_unref(client);
    if (!connection) return false;

    std::string request(PRESENT);
    if (const std::string id = clean_startup_id(startup_id); !id.empty()) request += " " + id;
    request += "\n";
    std::string answer;
    if (g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)), request.data(),
                                  request.size(), nullptr, nullptr, nullptr)) {
        GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
        char buffer[64];
        // A stream may deliver the answer in pieces, so reading goes on until ten bytes have come
        // or the peer stops.
        while (answer.size() < PRESENTED.size()) {
            const gssize n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
            if (n <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    g_object_unref(connection);
    return answer == PRESENTED;
}

}  // namespace quillmark::desktop::shell
