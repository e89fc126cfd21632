#include "support/recap_generator.h"

#include <chrono>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "quillmark/dates.h"
#include "support/trade_generator.h"

namespace quillmark::bench {

namespace {

void run(Database& db, std::string_view sql, SqlParams values = {}) {
    auto done = db.execute(sql, values);
    if (!done) throw std::runtime_error(done.error().display());
}

bool is_weekend(NaiveDate day) {
    std::chrono::weekday weekday{day};
    return weekday == std::chrono::Saturday || weekday == std::chrono::Sunday;
}

}  // namespace

Database generate_recap_database(const std::filesystem::path& path, int trades, int daily_recaps) {
    Database db = generate_trade_database(path, trades);
    NaiveDate start = *parse_date(RECAP_YEARS_START);
    std::vector<std::string> weekdays;
    for (NaiveDate day = start; static_cast<int>(weekdays.size()) < RECAP_YEARS_WEEKDAYS; day += std::chrono::days{1})
        if (!is_weekend(day)) weekdays.push_back(format_date(day));

    if (!db.execute_batch("BEGIN")) throw std::runtime_error("begin");
    for (int i = 0; i < trades; ++i) {
        const std::string& day = weekdays[static_cast<std::size_t>(i) * weekdays.size() / static_cast<std::size_t>(trades)];
        std::string time = fmt::format("{} {:02}:{:02}:00", day, 9 + i % 7, i % 60);
        run(db, "UPDATE trades SET date_time=?1,entry_time=?1,exit_time=?1 WHERE row_index=?2",
            {time, static_cast<std::int64_t>(i + 2)});
    }
    static const char* const FOCUSES[] = {"Wait for the retest", "No trades after 11:00", "Size down after a loss",
                                          "Stick to my planned size"};
    static const char* const ANSWERS[] = {"yes", "partly", "no"};
    std::set<std::string> weeks, months;
    for (int i = 0; i < daily_recaps; ++i) {
        NaiveDate day = start + std::chrono::days{i};
        std::string key = format_date(day);
        weeks.insert(period_key("weekly", day));
        months.insert(period_key("monthly", day));
        bool answered = i % 10 != 0;
        run(db,
            "INSERT INTO recaps(period,period_key,rating,went_well,improve,focus,notes,updated,written,focus_check) "
            "VALUES ('daily',?1,?2,?3,?4,?5,?6,'2024-01-01T00:00:00+00:00',?1,?7)",
            {key, static_cast<std::int64_t>(1 + i % 5), std::string(i % 3 ? "Patient entries\nGood exits" : "Patient entries"),
             std::string(i % 4 ? "Size down after a loss" : "Cut losers sooner"),
             std::string(answered ? FOCUSES[i % 4] : ""), fmt::format("Day {} notes", i),
             std::string(answered ? ANSWERS[i % 3] : "")});
    }
    for (const auto& key : weeks)
        run(db,
            "INSERT INTO recaps(period,period_key,went_well,improve,focus,notes,updated,written) "
            "VALUES ('weekly',?1,'Kept to the plan','Fewer trades on Fridays','No chasing entries','',"
            "'2024-01-01T00:00:00+00:00','2024-01-01')",
            {key});
    for (const auto& key : months)
        run(db,
            "INSERT INTO recaps(period,period_key,went_well,improve,focus,notes,updated,written) "
            "VALUES ('monthly',?1,'Steady month','Review losers weekly','Trade only in my session','',"
            "'2024-01-01T00:00:00+00:00','2024-01-01')",
            {key});
    if (!db.execute_batch("COMMIT")) throw std::runtime_error("commit");
    return db;
}

}  // namespace quillmark::bench
