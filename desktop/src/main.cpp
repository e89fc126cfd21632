// The process entry: `quillmark` opens the window; `quillmark --serve [--port N]` serves the page on
// the loopback transport instead.
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <malloc.h>
#include <optional>
#include <string_view>

#include "shell/shell.h"

namespace {

// A port given on the command line: a whole number from 1 to 65535, nothing else.
std::optional<int> parse_port(std::string_view text) {
    int port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) return std::nullopt;
    return port;
}

}  // namespace

int main(int argc, char** argv) {
    bool serve = false;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--serve") {
            serve = true;
        } else if (arg == "--port" && i + 1 < argc) {
            const auto given = parse_port(argv[++i]);
            if (!given) {
                std::cerr << "Invalid port " << argv[i] << ": use a number from 1 to 65535" << std::endl;
                return 2;
            }
            port = *given;
        } else {
            std::cerr << "usage: quillmark [--serve [--port N]]" << std::endl;
            return 2;
        }
    }
    // A write past the file-size limit then fails with its error, answered like a full disk, instead
    // of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Buffers of a megabyte or more (replies, bodies, loaded trades) get memory of their own that goes
    // back to the system when they are freed. Left to grow, the allocator's threshold puts them in its
    // pools, where a burst of large replies leaves hundreds of megabytes held and scattered.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    return serve ? quillmark::desktop::shell::run_serve(port) : quillmark::desktop::shell::run_window();
}
