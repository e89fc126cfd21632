/*
 * Turns a plain generated journal into years of dated history by rewriting trade times and adding
 * recaps and goals. Trades are spread evenly over a list of weekdays, while the recaps run over
 * consecutive calendar days and collect the weeks and months they touch. Values come from the loop
 * counters and not from random draws, so the added rows repeat from run to run. The recap and goal
 * steps each open their own transaction, so neither may be called while another is active on the
 * connection.
 */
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
    spread_recap_years(db, trades, daily_recaps, RECAP_YEARS_WEEKDAYS);
    return db;
}

// Expects the trades to have row_index values from 2 up to trades + 1, since the updates address
// them by number and do not look them up.
void spread_recap_years(Database& db, int trades, int daily_recaps, int weekday_count) {
    NaiveDate start = *parse_date(RECAP_YEARS_START);
    std::vector<std::string> weekdays;
    for (NaiveDate day = start; static_cast<int>(weekdays.size()) < weekday_count; day += std::chrono::days{1})
        if (!is_weekend(day)) weekdays.push_back(format_date(day));

    if (!db.execute_batch("BEGIN")) throw std::runtime_error("begin");
    for (int i = 0; i < trades; ++i) {
        // Integer scaling keeps trades in date order and shares them out evenly: for 50,000 trades
        // on 780 weekdays, numbers 0 to 64 fall on the first day and number 65 opens the second.
        const std::string& day = weekdays[static_cast<std::size_t>(i) * weekdays.size() / static_cast<std::size_t>(trades)];
        // Hours run from 09 to 15 and minutes from 00 to 59, so the text is a valid time for every
        // i. Within a day the times do not rise with i.
        std::string time = fmt::format("{} {:02}:{:02}:00", day, 9 + i % 7, i % 60);
        run(db, "UPDATE trades SET date_time=?1,entry_time=?1,exit_time=?1 WHERE row_index=?2",
            {time, static_cast<std::int64_t>(i + 2)});
    }
    static const char* const FOCUSES[] = {"Wait for the retest", "No trades after 11:00", "Size down after a loss",
                                          "Stick to my planned size"};
    static const char* const ANSWERS[] = {"yes", "partly", "no"};
    // Several days share a week or month; the sets keep each key once, so the loops below write
    // one recap per period.
    std::set<std::string> weeks, months;
    for (int i = 0; i < daily_recaps; ++i) {
        // Counts calendar days, so weekends get daily recaps too, although no trade is moved to
        // one.
        NaiveDate day = start + std::chrono::days{i};
        std::string key = format_date(day);
        weeks.insert(period_key("weekly", day));
        months.insert(period_key("monthly", day));
        // Days 0, 10, 20 and so on store both the focus and its answer as empty text, so the two
        // are either both filled or both empty.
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
}

// Goal checks are written from RECAP_YEARS_START up to and including last, which must be a date
// that parse_date accepts.
void add_bench_goals(Database& db, const char* last) {
    struct Custom {
        const char* id;
        const char* period;
        const char* label;
    };
    static const Custom CUSTOM[] = {{"g-000000000001", "daily", "Stop after two losses"},
                                    {"g-000000000002", "daily", "Review the plan before the open"},
                                    {"g-000000000003", "weekly", "Backtest one setup"},
                                    {"g-000000000004", "weekly", "Read the week's journal"},
                                    {"g-000000000005", "monthly", "Review the month's statistics"}};
    if (!db.execute_batch("BEGIN")) throw std::runtime_error("begin");
    int position = 10;
    for (const auto& goal : CUSTOM)
        run(db,
            "INSERT INTO personal_goals(id,period,kind,label,enabled,position,created,weight) "
            "VALUES (?1,?2,'custom',?3,1,?4,'2022-01-03T08:00:00+00:00',2)",
            {goal.id, goal.period, goal.label, position++});
    // Clears the existing versions so that each goal ends up with exactly the four rows written
    // below.
    run(db, "DELETE FROM goal_versions");
    std::vector<std::string> ids;
    // Reads the ids after the custom goals are stored, so those get versions too, and gathers them
    // first so that no insert runs inside the query's callback.
    auto done = db.query("SELECT id FROM personal_goals", {}, [&](const Row& row) -> Status {
        ids.push_back(row.get_text(0));
        return {};
    });
    if (!done) throw std::runtime_error(done.error().display());
    for (const auto& id : ids) {
        // These inserts name no columns, so they depend on the number and order of columns in
        // goal_versions. The third value drops to 0 from 2023-09-01 and is back at 1 from
        // 2023-10-01, which gives each goal a one-month gap.
        run(db, "INSERT INTO goal_versions VALUES (?1,'2022-01-03',1,2)", {id});
        run(db, "INSERT INTO goal_versions VALUES (?1,'2023-03-01',1,3)", {id});
        run(db, "INSERT INTO goal_versions VALUES (?1,'2023-09-01',0,3)", {id});
        run(db, "INSERT INTO goal_versions VALUES (?1,'2023-10-01',1,2)", {id});
    }
    NaiveDate end = *parse_date(last);
    int n = 0;
    // n counts calendar days, because the loop header raises it even when a weekend is skipped.
    // Day 0 is a Monday, so n % 7 gives the weekday.
    for (NaiveDate day = *parse_date(RECAP_YEARS_START); day <= end; day += std::chrono::days{1}, ++n) {
        if (is_weekend(day)) continue;
        std::string key = format_date(day);
        // n % 7 is 3 on Thursdays, so these goals have no check on that day. On other weekdays
        // every n divisible by 5 is stored as not done, starting with day 0.
        for (const char* id : {"g-000000000001", "g-000000000002"})
            if (n % 7 != 3) run(db, "INSERT INTO goal_checks VALUES (?1,?2,?3,'2024-01-01T00:00:00+00:00')", {id, key, n % 5 != 0});
        // Weekly goals are checked once, on the Friday. The first Fridays are n = 4, 11 and 18;
        // the first two are done and the third, divisible by 3, is not.
        if (std::chrono::weekday{day} == std::chrono::Friday)
            for (const char* id : {"g-000000000003", "g-000000000004"})
                run(db, "INSERT INTO goal_checks VALUES (?1,?2,?3,'2024-01-01T00:00:00+00:00')",
                    {id, period_key("weekly", day), n % 3 != 0});
        // Weekends never reach this point, so a month that begins on one gets no check, such as
        // May 2022, which starts on a Sunday. The test for n == 0 covers January 2022, whose first
        // day was a Saturday.
        if (std::chrono::year_month_day{day}.day() == std::chrono::day{1} || n == 0)
            run(db, "INSERT OR IGNORE INTO goal_checks VALUES (?1,?2,1,'2024-01-01T00:00:00+00:00')",
                {"g-000000000005", period_key("monthly", day)});
    }
    if (!db.execute_batch("COMMIT")) throw std::runtime_error("commit");
}

// The start day itself counts when it is a weekday: two days from 2022-01-07, a Friday, are that
// day and Monday 2022-01-10. A count of zero gives an empty list.
std::vector<std::string> bench_weekdays(const char* start, int count) {
    std::vector<std::string> weekdays;
    for (NaiveDate day = *parse_date(start); static_cast<int>(weekdays.size()) < count; day += std::chrono::days{1})
        if (!is_weekend(day)) weekdays.push_back(format_date(day));
    return weekdays;
}

}  // namespace quillmark::bench
