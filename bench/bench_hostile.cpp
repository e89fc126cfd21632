// Huge values where an id, date, key or zone belongs, through `quillmark --serve` on a journal of 2,000
// generated trades: runs bench/page_hostile.mjs, which prints each command's time to refuse a 50 MiB
// value beside the time a command that takes such a body needs to read and parse it.
#include "support/page_script.h"

int main(int, char** argv) {
    return quillmark::bench::run_page_script(argv[0], "page_hostile.mjs", "qm-bench-hostile", 2'000);
}
