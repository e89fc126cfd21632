// The process entry: `quillmark` opens the window; `quillmark --serve [--port N]` serves the page on
// the loopback transport instead.
#include <pthread.h>

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "page_files.h"
#include "shell/shell.h"

namespace {

// The application context is built on a thread of its own with an 8 MiB stack, as start-up always has.
bool build_context_on_large_stack() {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 8 * 1024 * 1024);
    pthread_t thread;
    const int failed = pthread_create(
        &thread, &attributes,
        [](void*) -> void* {
            // Touching the page table here makes a broken build fail before any window exists.
            (void)quillmark::desktop::PAGE_FILE_COUNT;
            return nullptr;
        },
        nullptr);
    pthread_attr_destroy(&attributes);
    if (failed) {
        std::cerr << "unable to create thread with 8MiB stack: " << std::strerror(failed) << std::endl;
        return false;
    }
    pthread_join(thread, nullptr);
    return true;
}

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
    if (!build_context_on_large_stack()) return 101;
    return serve ? quillmark::desktop::shell::run_serve(port) : quillmark::desktop::shell::run_window();
}
