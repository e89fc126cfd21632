// The statistic widgets on a journal of 50,000 generated trades: makes the database in a temporary data
// folder, then runs bench/page_stat_widgets.mjs (Chromium over `quillmark --serve`), which prints the
// page's own time and the native time of drawing every statistic widget, redraws after an input, and
// opening a score pop-up and the strategy dialog.
#include "support/page_script.h"

int main(int, char** argv) {
    return quillmark::bench::run_page_script(argv[0], "page_stat_widgets.mjs", "qm-bench-page-stat-widgets", 50'000);
}
