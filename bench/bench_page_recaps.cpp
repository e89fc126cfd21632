// The recap surfaces on five years of generated trades (50,000), 1,000 daily recaps with their weekly and
// monthly recaps, and ten goals. Runs bench/page_recaps.mjs (Chromium over
// `quillmark --serve`), which prints the page's own time and the native commands' time of each step.
#include <cstdio>
#include <exception>

#include "support/page_script.h"
#include "support/recap_generator.h"

int main(int, char** argv) {
    constexpr int TRADES = 50'000;
    return quillmark::bench::run_page_script(argv[0], "page_recaps.mjs", "qm-bench-page-recaps", TRADES, [](quillmark::Database& db) {
        try {
            quillmark::bench::spread_recap_years(db, TRADES, 1'000, quillmark::bench::RECAP_FIVE_YEARS_WEEKDAYS);
            quillmark::bench::add_bench_goals(db, "2026-12-10");
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
        }
    });
}
