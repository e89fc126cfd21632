// The Showcase and Achievements pages on a journal of 50,000 generated trades with 200 showcase cards,
// recaps and screenshots: makes the data folder, then runs bench/page_showcase.mjs (Chromium over
// `quillmark --serve`), which prints the page's own time and the native commands' time of each step.
#include "support/page_script.h"
#include "support/showcase_generator.h"

int main(int, char** argv) {
    return quillmark::bench::run_page_script_on(argv[0], "page_showcase.mjs", "qm-bench-page-showcase",
                                                [](const std::filesystem::path& path, const std::filesystem::path& shots) {
                                                    return quillmark::bench::generate_showcase_database(path, shots, 50'000);
                                                });
}
