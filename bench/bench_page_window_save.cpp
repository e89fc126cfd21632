// A journal save to the redrawn page in the real window, on a journal of 50,000 generated trades (or as
// many as the first argument says): makes the database in a temporary data folder, then runs
// bench/page_window_save.mjs, which starts the window under Xvfb and has the page save and redraw.
#include <cstdlib>

#include "support/page_script.h"

int main(int argc, char** argv) {
    const int trades = argc > 1 ? std::atoi(argv[1]) : 50'000;
    if (trades <= 0) return 2;
    return quillmark::bench::run_page_script(argv[0], "page_window_save.mjs", "qm-bench-window-save", trades);
}
