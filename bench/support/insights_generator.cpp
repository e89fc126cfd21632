/*
 * Builds a reproducible-looking trading journal in a new database file and returns the open
 * connection. A list of weekdays ending today is filled first, then trades are drawn one by one
 * from a seeded random engine, and finally the strategies are stored under the names that most
 * trades carry as their setup. All inserts share one transaction, and a failing step ends the
 * build with an exception. The seed fixes the draws but not the dates, which follow the day of the
 * run.
 */
#include "support/insights_generator.h"

#include <random>
#include <stdexcept>

#include <fmt/format.h>

#include "quillmark/dates.h"
#include "quillmark/storage.h"
#include "quillmark/trades.h"

namespace quillmark::bench {

namespace {

constexpr int TRADING_DAYS = 780;

void run(Database& db, std::string_view sql, SqlParams params = {}) {
    auto done = db.execute(sql, params);
    if (!done) throw std::runtime_error(done.error().display());
}

}  // namespace

Database generate_insights_database(const std::filesystem::path& path, int count, std::uint32_t seed) {
    std::filesystem::remove(path);
    auto opened = open_database(path.string());
    if (!opened) throw std::runtime_error(opened.error().display());
    Database db = std::move(*opened);

    static const char* SYMBOLS[] = {"NQ", "ES", "MNQ", "MES", "CL", "GC", "EURUSD", "GBPUSD", "XAUUSD", "AAPL"};
    static const char* CHECKLIST[] = {"Trend", "Level", "Volume", "Session", "News", "Divergence", "Retest", "Gap"};
    static const char* MISTAKES[] = {"entered-early", "chased-entry", "moved-stop", "oversized",
                                     "exited-early", "held-too-long", "revenge-fomo", "outside-session"};
    static const char* PLAN[] = {"yes", "yes", "partly", "no"};
    static const char* GRADES[] = {"A+", "A", "B", "C", ""};
    // Trades share this one engine, so adding, removing or reordering a draw changes the values of
    // later trades for the same seed.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> move(-20.0, 20.0);
    std::uniform_int_distribution<int> pick(0, 1000000);

    std::vector<NaiveDate> days;
    // Walks back from today and inserts at the front, which leaves the oldest weekday first. ISO
    // weekdays 1 to 5 are Monday to Friday.
    for (NaiveDate d = local_today(); days.size() < TRADING_DAYS; d -= std::chrono::days(1))
        if (std::chrono::weekday{d}.iso_encoding() <= 5) days.insert(days.begin(), d);

    if (!db.execute_batch("BEGIN")) throw std::runtime_error("begin");
    for (int i = 0; i < count; ++i) {
        Trade t;
        // Scales the trade number to a day, so dates rise with i: with 50,000 trades, number 0
        // gets day 0 and number 49,999 gets day 779. The product is taken in size_t because it
        // could outgrow an int.
        NaiveDate day = days[static_cast<std::size_t>(i) * days.size() / static_cast<std::size_t>(count)];
        int minute = 8 * 60 + pick(rng) % (9 * 60);
        t.entry_time = fmt::format("{} {:02}:{:02}:00", format_date(day), minute / 60, minute % 60);
        int held = 1 + pick(rng) % 90;
        t.exit_time = fmt::format("{} {:02}:{:02}:{:02}", format_date(day), (minute + held) / 60 % 24,
                                  (minute + held) % 60, pick(rng) % 60);
        t.date = t.entry_time;
        t.symbol = SYMBOLS[pick(rng) % 10];
        t.side = pick(rng) % 2 ? "Long" : "Short";
        t.qty = 1 + pick(rng) % 4;
        t.entry = 1000 + (pick(rng) % 500000) / 100.0;
        t.exit = *t.entry + move(rng);
        t.multiplier = 20;
        // A short earns when the price falls, hence the sign. Two contracts long from 1000 to 1010
        // give 10 * 2 * 20 = 400 gross and 395.5 net.
        double gross = (*t.exit - *t.entry) * *t.qty * 20 * (t.side == "Long" ? 1 : -1);
        t.net_pnl = gross - 4.5;
        t.account = fmt::format("acc-{}", i % 5);
        t.currency = "USD";
        t.ticket = fmt::format("gen:{}", i);
        // Draws 0 to 23: 0 to 19 name a stored strategy, 20 to 22 an idea without one, and 23
        // leaves the setup empty.
        int setup = pick(rng) % (INSIGHT_STRATEGIES + 4);
        t.setup = setup < INSIGHT_STRATEGIES ? fmt::format("Strategy {}", setup)
                  : setup < INSIGHT_STRATEGIES + 3 ? fmt::format("Idea {}", setup)
                                                   : "";
        for (const char* item : CHECKLIST)
            if (pick(rng) % 3 == 0) t.confluences.emplace_back(item);
        // Trades 0, 8, 16 and so on keep the default values in these answers.
        if (i % 8) {
            t.plan_followed = PLAN[pick(rng) % 4];
            t.risk_followed = pick(rng) % 2 == 0;
            t.mindset = pick(rng) % 2 ? "calm" : "hesitant";
            t.setup_grade = GRADES[pick(rng) % 5];
        }
        if (i % 2) {  // half the trades carry one or two mistake tags
            t.mistakes.emplace_back(MISTAKES[pick(rng) % 8]);
            if (pick(rng) % 3 == 0) t.mistakes.emplace_back(MISTAKES[pick(rng) % 8]);
        }
        // The stop lies 5 points on the losing side and the target 10 on the winning side; for a
        // short both signs flip.
        t.initial_stop = *t.entry - (t.side == "Long" ? 5 : -5);
        t.target = *t.entry + (t.side == "Long" ? 10 : -10);
        t.import_batch = fmt::format("batch-{}", i / 500);
        if (!insert_trade(db, t)) throw std::runtime_error("insert");
    }
    // Each strategy takes four neighbouring checklist items, wrapping at the end: number 6 gets
    // Retest, Gap, Trend and Level.
    for (int s = 0; s < INSIGHT_STRATEGIES; ++s)
        run(db,
            "INSERT INTO strategies (name, lookup_name, description, confluences, color, created) "
            "VALUES (?1, lower(?1), '', ?2, '#3366ff', '2024-01-01T00:00:00+00:00')",
            {fmt::format("Strategy {}", s), fmt::format(R"(["{}","{}","{}","{}"])", CHECKLIST[s % 8],
                                                        CHECKLIST[(s + 1) % 8], CHECKLIST[(s + 2) % 8],
                                                        CHECKLIST[(s + 3) % 8])});
    if (!db.execute_batch("COMMIT")) throw std::runtime_error("commit");
    return db;
}

}  // namespace quillmark::bench
