// A new trader's first steps on a journal of 50,000 generated trades: makes the database in a temporary
// data folder, then runs bench/page_first_run.mjs (Chromium over `quillmark --serve`), which prints the
// page's own time and the native commands' time of opening the Getting started page and Start.
#include "support/page_script.h"

int main(int, char** argv) {
    return quillmark::bench::run_page_script(argv[0], "page_first_run.mjs", "qm-bench-page-first-run", 50'000);
}
