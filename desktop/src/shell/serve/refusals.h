#pragma once
// Requests refused before their command runs, and connections turned away. A refusal goes straight to
// the socket, at once; the body still on its way is read and dropped after it, up to a point, since
// closing over it would reset the connection and lose the answer with it.
#include <libsoup/soup.h>

#include <string>
#include <string_view>

#include "shell/bridge.h"

namespace quillmark::desktop::shell::serve {

struct Server;
struct Connection;

constexpr std::string_view NO_MEMORY = NO_MEMORY_FOR_REQUEST;
// The answer to a connection turned away because the connections are at their cap.
constexpr std::string_view TOO_MANY_CONNECTIONS = "Too many connections at once; try again";

// Marks a request answered by a refusal: its body, if any is still read, is dropped, and its
// connection ends once that is done.
void mark_refused(SoupServerMessage* msg);
bool refused(SoupServerMessage* msg);

// A refusal as it goes on the wire, ending its connection.
std::string refusal_answer(int status, std::string_view text);
// A refused request's answer, straight to the socket: libsoup would read a whole body before sending it.
void send_refusal(Connection& connection, int status, std::string_view text);
// Answers a refused request at once and ends its connection; the rest is never read.
void answer_and_close(Connection& connection, int status, std::string_view text);
// Answers a request refused for its size (or for want of memory) at once, then reads its body of
// `length` and drops it before the connection ends. The body keeps the deadline of any body.
void answer_then_drop_body(Server& server, SoupServerMessage* msg, Connection& connection, int status,
                           std::string_view text, goffset length);
// Refuses a request by its headers alone, `body_to_drop` bytes of body read and dropped after it.
void refuse_at_headers(Server& server, SoupServerMessage* msg, int status, std::string_view text,
                       goffset body_to_drop = 0);
// What is left to read and drop of a body refused at its headers: the length it states, or for one sent
// in chunks, the largest body its command takes (`limit`).
goffset body_still_to_come(SoupMessageHeaders* headers, goffset limit);
// The largest body a request to `path` takes.
goffset largest_body(std::string_view path);
// Answers a connection that is not taken with a refusal made at start; nothing here allocates. The
// caller closes the socket.
void refuse_untaken(GSocket* client, const std::string& answer);

}  // namespace quillmark::desktop::shell::serve
