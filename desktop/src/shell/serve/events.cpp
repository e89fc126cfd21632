#include "shell/serve/events.h"

#include <vector>

#include "shell/serve/connections.h"
#include "shell/serve/server.h"

namespace quillmark::desktop::shell::serve {

namespace {

// Event streams at most, well below the connection cap; the oldest gives way to a new one.
constexpr std::size_t MAX_EVENT_STREAMS = 64;
// A comment line sent this often on every event stream: a client that has gone shows up as a failed write.
constexpr guint KEEP_ALIVE_SECONDS = 15;

// The open event streams, taken as a list first: writing to one may end it and change the map.
std::vector<SoupServerMessage*> streams(const Server& server) {
    std::vector<SoupServerMessage*> open;
    for (const auto& [order, msg] : server.event_streams) open.push_back(msg);
    return open;
}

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

}  // namespace

void send_to_streams(Server& server, std::string_view text) {
    for (SoupServerMessage* msg : streams(server)) append_to_stream(msg, text);
}

void keep_streams_alive(Server& server) {
    g_timeout_add_seconds(KEEP_ALIVE_SECONDS, [](gpointer data) -> gboolean {
        send_to_streams(*static_cast<Server*>(data), ":\n\n");
        return G_SOURCE_CONTINUE;
    }, &server);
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

}  // namespace quillmark::desktop::shell::serve
