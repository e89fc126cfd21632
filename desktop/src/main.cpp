// The process entry: `quillmark` opens the window; `quillmark --serve [--port N]` serves the page on
// the loopback transport instead.
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "shell/shell.h"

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
    return serve ? quillmark::desktop::shell::run_serve(port) : quillmark::desktop::shell::run_window();
}
