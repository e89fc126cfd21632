// The Dashboard on a journal of 50,000 generated trades: makes the database in a temporary data folder,
// then runs bench/page_dashboard.mjs (Chromium over `quillmark --serve`), which prints the page's own
// time and the native time of the first drawing, filter changes, an account switch, a day overview and
// a month change.
#include "support/page_script.h"

int main(int, char** argv) {
    return quillmark::bench::run_page_script(argv[0], "page_dashboard.mjs", "qm-bench-page-dashboard", 50'000);
}
