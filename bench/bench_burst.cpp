// The main loop during slow commands on a journal of 50,000 generated trades: makes the database in a
// temporary data folder, then runs bench/page_burst.mjs against `quillmark --serve`, which prints how
// long `app_version` waits while each slow command runs and while 32 clients call `sync_xp`.
#include "support/page_script.h"

int main(int, char** argv) {
    return quillmark::bench::run_page_script(argv[0], "page_burst.mjs", "qm-bench-burst", 50'000);
}
