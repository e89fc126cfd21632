#pragma once
// What the system says about a connection's socket: bytes still queued either way, and whether the
// client has gone.
#include <gio/gio.h>

namespace quillmark::desktop::shell::serve {

// Bytes the connection's answers still hold in the system's send queue: libsoup counts an answer as
// sent once its last byte is queued, while a client reading slowly may still be taking megabytes of it.
int unsent_bytes(GSocket* socket);

// Whether bytes the client sent wait in the receive queue: the server, not the client, is behind.
bool unread_bytes(GSocket* socket);

// Whether the client has gone both ways: it reset the connection, or closed its end and let go of its
// socket, whether or not bytes it sent are still unread. Nothing more will come, and no answer will
// be read.
bool client_gone(GSocket* socket);

}  // namespace quillmark::desktop::shell::serve
