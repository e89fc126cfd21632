// The loopback transport under load on a journal of 50,000 generated trades: makes the database in a
// temporary data folder, then runs bench/page_loopback.mjs against `quillmark --serve`, which prints the
// peak memory of 32 concurrent dashboards and the time of 24 concurrent large uploads.
#include "support/page_script.h"

int main(int, char** argv) {
    return quillmark::bench::run_page_script(argv[0], "page_loopback.mjs", "qm-bench-loopback", 50'000);
}
