// The process entry: `quillmark` opens the window; `quillmark --serve [--port N]` serves the page on
// the loopback transport instead.
#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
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

}  // namespace

int main(int argc, char** argv) {
    bool serve = false;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--serve") {
            serve = true;
        } else if (arg == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else {
            std::cerr << "usage: quillmark [--serve [--port N]]" << std::endl;
            return 2;
        }
    }
    if (!build_context_on_large_stack()) return 101;
    return serve ? quillmark::desktop::shell::run_serve(port) : quillmark::desktop::shell::run_window();
}
