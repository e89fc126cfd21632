// Large bodies and replies through `quillmark --serve` on a journal of 50,000 generated trades: runs
// bench/page_transfer.mjs, which times a 50 MiB body taken in and a dashboard reply of about 108 MB sent,
// each beside a plain Node server moving the same bytes over loopback.
#include "support/page_script.h"

int main(int, char** argv) {
    return quillmark::bench::run_page_script(argv[0], "page_transfer.mjs", "qm-bench-transfer", 50'000);
}
