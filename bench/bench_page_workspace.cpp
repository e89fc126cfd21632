// My workspace on a journal of 50,000 generated trades: makes the database in a temporary data folder,
// then runs bench/page_workspace.mjs (Chromium over `quillmark --serve`), which prints the page's own
// time and the native commands' time of each step.
#include "support/page_script.h"

int main(int, char** argv) {
    return quillmark::bench::run_page_script(argv[0], "page_workspace.mjs", "qm-bench-page-workspace", 50'000);
}
