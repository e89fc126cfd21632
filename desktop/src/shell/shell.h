#pragma once
// The two ways the application runs: in its window, or on the loopback transport.

namespace quillmark::desktop::shell {

// Opens the window "main" on the embedded page and runs the event loop; answers the exit code.
int run_window();
// Serves the page and the commands on 127.0.0.1 (port 0: any free port); answers the exit code.
int run_serve(int port);

}  // namespace quillmark::desktop::shell
