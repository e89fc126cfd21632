// The Dashboard's layout actions on a journal of 50,000 generated trades: makes the database in a temporary data
// folder, then runs bench/page_dashboard_layout.mjs (Chromium over `quillmark --serve`), which prints the page's
// own time of each layout step, the long tasks of a drag and the heap after many drags.
#include "support/page_script.h"

int main(int, char** argv) {
    return quillmark::bench::run_page_script(argv[0], "page_dashboard_layout.mjs", "qm-bench-page-dashboard", 50'000);
}
