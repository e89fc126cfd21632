#pragma once
// Event streams: the app's events sent to every page that listens, a comment line now and then so
// that a client that has gone shows up as a failed write.
#include <libsoup/soup.h>

#include <string_view>

namespace quillmark::desktop::shell::serve {

struct Server;

// Answers a request for /events with a stream that stays open.
void serve_events(Server& server, SoupServerMessage* msg);
// Sends `text` on every open stream.
void send_to_streams(Server& server, std::string_view text);
// Starts the comment lines that keep the streams alive.
void keep_streams_alive(Server& server);

}  // namespace quillmark::desktop::shell::serve
