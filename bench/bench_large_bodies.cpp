// Large bodies arriving together while another program holds a write lock on the journal, through
// `quillmark --serve` on a journal of 2,000 generated trades: runs bench/page_large_bodies.mjs, which
// prints how long `app_version` waits meanwhile, how the large requests were answered and how far the
// process's memory grew.
#include "support/page_script.h"

int main(int, char** argv) {
    return quillmark::bench::run_page_script(argv[0], "page_large_bodies.mjs", "qm-bench-large-bodies", 2'000);
}
