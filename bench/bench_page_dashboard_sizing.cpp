// Sizing widgets on a journal of 50,000 generated trades: makes the database in a temporary data folder, then
// runs bench/page_dashboard_sizing.mjs (Chromium over `quillmark --serve`), which prints the page's own time of
// width and height commits, an undo, a chart choice and a frame toggle, the long tasks of resize drags and of
// the page entrance, the preview card's delay, and the heap after many resize drags and undos.
#include "support/page_script.h"

int main(int, char** argv) {
    return quillmark::bench::run_page_script(argv[0], "page_dashboard_sizing.mjs", "qm-bench-page-sizing", 50'000);
}
