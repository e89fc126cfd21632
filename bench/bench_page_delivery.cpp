// The dashboard's delivery to the page on a journal of 50,000 generated trades (or as many as the first
// argument says, for the small journal beside it): makes the database in a temporary data folder, then runs bench/page_delivery.mjs against `quillmark --serve`, which times the
// reply's transfer, the first drawn dashboard, the rows that follow it and the redraw after a save.
#include <cstdlib>

#include "support/page_script.h"

int main(int argc, char** argv) {
    const int trades = argc > 1 ? std::atoi(argv[1]) : 50'000;
    if (trades <= 0) return 2;
    return quillmark::bench::run_page_script(argv[0], "page_delivery.mjs", "qm-bench-delivery", trades);
}
