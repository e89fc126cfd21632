// The dashboard's delivery to the page on a journal of 50,000 generated trades: makes the database in a
// temporary data folder, then runs bench/page_delivery.mjs against `quillmark --serve`, which times the
// reply's transfer, the first drawn dashboard, the rows that follow it and the redraw after a save.
#include "support/page_script.h"

int main(int, char** argv) {
    return quillmark::bench::run_page_script(argv[0], "page_delivery.mjs", "qm-bench-delivery", 50'000);
}
