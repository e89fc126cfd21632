// The journal on 50,000 generated trades whose last 500 are left to journal: mistake tags on the trades
// whose plan was partly followed and the setups defined as strategies with confluences. Runs
// bench/page_journal.mjs (Chromium over `quillmark --serve`), which prints the page's own time and the
// native commands' time of each step.
#include <cstdio>

#include "support/page_script.h"

int main(int, char** argv) {
    return quillmark::bench::run_page_script(argv[0], "page_journal.mjs", "qm-bench-page-journal", 50'000, [](quillmark::Database& db) {
        auto done = db.execute_batch(
            "UPDATE trades SET plan_followed='', mindset='', notes='', emotional_state='', thesis='', entry_thesis='',"
            " exit_thesis='', execution='', entry_quality=0, exit_quality=0, risk_followed=NULL, mistakes='[]'"
            " WHERE row_index IN (SELECT row_index FROM trades ORDER BY entry_time DESC, row_index DESC LIMIT 500);"
            "UPDATE trades SET mistakes='[\"chased-entry\",\"moved-stop\"]' WHERE plan_followed IN ('partly','no');"
            "INSERT INTO strategies(name,lookup_name,description,confluences,color,created,examples) VALUES"
            " ('Breakout','breakout','','[\"Trend aligned\",\"Volume\",\"Retest held\"]','#30d158','2023-01-01','[]'),"
            " ('Pullback','pullback','','[\"Trend aligned\",\"Support\"]','#0a84ff','2023-01-01','[]'),"
            " ('Reversal','reversal','','[\"Divergence\",\"Key level\"]','#ff9f0a','2023-01-01','[]');");
        if (!done) std::fprintf(stderr, "%s\n", done.error().display().c_str());
    });
}
