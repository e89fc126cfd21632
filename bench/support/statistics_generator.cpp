/*
 * Replaces the file at the given path with a filled database and hands back the open connection. A
 * list of weekdays ending today is built first, because trades, journal days and rule start dates
 * all index into it. All rows are written between one BEGIN and one COMMIT, and a failed step
 * throws, so the COMMIT is then never reached. The seed fixes the random draws, while the dates
 * move with the day of the run.
 */
#include "support/statistics_generator.h"

#include <random>
#include <stdexcept>

#include <fmt/format.h>

#include "quillmark/dates.h"
#include "quillmark/storage.h"
#include "quillmark/trades.h"

namespace quillmark::bench {

namespace {

constexpr int TRADING_DAYS = 1000;
constexpr int JOURNAL_DAYS = 50;

// Wraps db.execute for statements whose result is not needed, turning a returned error into an
// exception so that a half-filled workspace is not handed back.
void run(Database& db, std::string_view sql, SqlParams params = {}) {
    auto done = db.execute(sql, params);
    if (!done) throw std::runtime_error(done.error().display());
}

}  // namespace

Database generate_statistics_database(const std::filesystem::path& path, int count, std::uint32_t seed) {
    // Removing a file that does not exist is no error, so the first run and later runs both start
    // from an empty database.
    std::filesystem::remove(path);
    auto opened = open_database(path.string());
    if (!opened) throw std::runtime_error(opened.error().display());
    Database db = std::move(*opened);

    static const char* SYMBOLS[] = {"NQ", "ES", "MNQ", "MES", "CL", "GC", "EURUSD", "GBPUSD", "XAUUSD", "AAPL"};
    static const char* STRATEGIES[] = {"Breakout", "Pullback", "Reversal"};
    static const char* CHECKLIST[] = {"Trend", "Level", "Volume", "Session"};
    static const char* MISTAKES[] = {"late-entry", "moved-stop", "oversized", "revenge"};
    // Repeated entries act as weights: three of the six slots are "yes", so about half of the
    // answered trades follow the plan. The empty string stands for a question left open.
    static const char* PLAN[] = {"yes", "yes", "yes", "partly", "no", ""};
    static const char* MINDSET[] = {"calm", "calm", "hesitant", "tilted", "impulsive", ""};
    static const char* EMOTIONS[] = {"Calm", "Focused", "FOMO", "Anxious", ""};
    // One generator feeds every draw in sequence, so adding, removing or moving a draw changes all
    // the values after it for the same seed.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> move(-20.0, 20.0);
    std::uniform_int_distribution<int> pick(0, 1000000);

    // Weekdays only, the last one today or just before it.
    std::vector<NaiveDate> days;
    // Walks back from today and inserts at the front, which leaves the list in ascending order,
    // oldest day first. ISO weekdays run from 1 for Monday to 7 for Sunday.
    for (NaiveDate d = local_today(); days.size() < TRADING_DAYS; d -= std::chrono::days(1))
        if (std::chrono::weekday{d}.iso_encoding() <= 5) days.insert(days.begin(), d);

    if (!db.execute_batch("BEGIN")) throw std::runtime_error("begin");
    for (int i = 0; i < count; ++i) {
        Trade t;
        // Spreads the trades evenly over the days in ascending order: with 10,000 trades, i = 25
        // gives 25 * 1000 / 10000 = day 2. Multiplying as size_t before dividing keeps the
        // fraction and avoids int overflow.
        NaiveDate day = days[static_cast<std::size_t>(i) * days.size() / static_cast<std::size_t>(count)];
        t.entry_time = fmt::format("{} {:02}:{:02}:00", format_date(day), 1 + pick(rng) % 22, pick(rng) % 60);
        t.exit_time = t.entry_time;
        t.date = t.entry_time;
        t.symbol = SYMBOLS[pick(rng) % 10];
        t.symbol_raw = t.symbol;
        t.side = pick(rng) % 2 ? "Long" : "Short";
        t.qty = 1 + pick(rng) % 4;
        t.entry = 1000 + (pick(rng) % 500000) / 100.0;
        t.exit = *t.entry + move(rng);
        t.multiplier = 20;
        t.fees = 4.5;
        // A short earns when the price falls, hence the sign. Two contracts long over 5 points
        // give 5 * 2 * 20 = 200 gross and 195.5 net.
        double gross = (*t.exit - *t.entry) * *t.qty * 20 * (t.side == "Long" ? 1 : -1);
        if (i % 10 != 0) t.net_pnl = gross - 4.5;  // every tenth trade is calculated
        t.gross_pnl = gross;
        t.account = fmt::format("acc-{}", i % 3);
        t.currency = "USD";
        t.ticket = fmt::format("gen:{}", i);
        // Draws 0 to 3, where 3 has no strategy, so about a quarter of the trades carry an empty
        // setup.
        int strategy = pick(rng) % 4;
        t.setup = strategy < 3 ? STRATEGIES[strategy] : "";
        for (const char* item : CHECKLIST)
            if (pick(rng) % 3) t.confluences.emplace_back(item);
        if (i % 8) {  // most trades carry journal answers
            t.plan_followed = PLAN[pick(rng) % 6];
            t.mindset = MINDSET[pick(rng) % 6];
            t.emotional_state = EMOTIONS[pick(rng) % 5];
            t.risk_followed = pick(rng) % 2 == 0;
            t.entry_quality = 1 + pick(rng) % 5;
            t.exit_quality = 1 + pick(rng) % 5;
            t.thesis = i % 3 ? "" : "Break of the opening range.";
            if (pick(rng) % 3 == 0) t.mistakes.emplace_back(MISTAKES[pick(rng) % 4]);
        }
        // The stop lies 5 points against the trade and the target 10 points in its favour: a short
        // from 1200 has its stop at 1205 and its target at 1190.
        t.initial_stop = *t.entry - (t.side == "Long" ? 5 : -5);
        t.target = *t.entry + (t.side == "Long" ? 10 : -10);
        t.import_batch = fmt::format("batch-{}", i / 500);
        if (!insert_trade(db, t)) throw std::runtime_error("insert");
    }
    // Each strategy takes two neighbouring checklist items, so s + 1 reaches at most 3, the last
    // index. The names match the setups given to the trades.
    for (int s = 0; s < 3; ++s)
        run(db,
            "INSERT INTO strategies (name, lookup_name, description, confluences, color, created) "
            "VALUES (?1, lower(?1), '', ?2, '#3366ff', '2024-01-01T00:00:00+00:00')",
            {std::string(STRATEGIES[s]), fmt::format(R"(["{}","{}"])", CHECKLIST[s], CHECKLIST[s + 1])});
    // Steps back three trading days at a time from the last one; the furthest step is 49 * 3 =
    // 147, well inside the list. The modulo 4 skips the empty fifth emotion.
    for (int j = 0; j < JOURNAL_DAYS; ++j)
        run(db, "INSERT INTO journal (date, daily_notes, emotional_state) VALUES (?1, ?2, ?3)",
            {format_date(days[days.size() - 1 - static_cast<std::size_t>(j) * 3]), std::string("Stayed patient."),
             std::string(EMOTIONS[j % 4])});
    struct GeneratedRule {
        const char* kind;
        const char* definition;
    } rules[] = {
        {"dailyLossLimit", R"({"kind":"dailyLossLimit","limit":500.0,"unit":"amount","severity":"hard","mode":"","windows":[],"buffer":0.0})"},
        {"maxLossPerTrade", R"({"kind":"maxLossPerTrade","limit":200.0,"unit":"amount","severity":"soft","mode":"","windows":[],"buffer":0.0})"},
        {"maxTradesPerDay", R"({"kind":"maxTradesPerDay","limit":30.0,"unit":"amount","severity":"hard","mode":"","windows":[],"buffer":0.0})"},
        {"lossStreak", R"({"kind":"lossStreak","limit":4.0,"unit":"amount","severity":"hard","mode":"","windows":[],"buffer":0.0})"},
        {"profitTarget", R"({"kind":"profitTarget","limit":3000.0,"unit":"amount","severity":"goal","mode":"","windows":[],"buffer":0.0})"},
    };
    // The rules start at the middle day and apply to acc-0 alone, so its older trades come before
    // any rule version.
    for (const auto& rule : rules)
        run(db, "INSERT INTO account_rule_versions (account_id, rule_type, effective_from, definition) VALUES ('acc-0', ?1, ?2, ?3)",
            {std::string(rule.kind), format_date(days[days.size() / 2]), std::string(rule.definition)});
    run(db, "INSERT INTO account_balances (account_id, starting_balance, updated) VALUES ('acc-0', 50000, '2024-01-01T00:00:00+00:00')");
    if (!db.execute_batch("COMMIT")) throw std::runtime_error("commit");
    return db;
}

}  // namespace quillmark::bench
