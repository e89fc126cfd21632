#pragma once
// The server's requests: judged by their headers before any body is read, then answered with a page
// file, an event stream or a command's reply.
namespace quillmark::desktop::shell::serve {

struct Server;

// Hands the server's requests to their handlers.
void handle_requests(Server& server);

}  // namespace quillmark::desktop::shell::serve
