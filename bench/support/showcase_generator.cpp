/*
 * Fills a database with several years of journalled trades, recaps, cards, goals and screenshots.
 * Trades come first, and their row numbers and one shared list of weekdays then feed the steps
 * that date the trades, write the recaps and pick what each card refers to. Those three steps
 * share a transaction, which must be committed before the goal and screenshot steps, as these open
 * their own. Content is chosen by remainders of the loop counters, so each variant turns up at a
 * fixed rhythm.
 */
#include "support/showcase_generator.h"

#include <set>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "quillmark/dates.h"
#include "support/recap_generator.h"
#include "support/screenshot_generator.h"
#include "support/trade_generator.h"

namespace quillmark::bench {

namespace {

void run(Database& db, std::string_view sql, SqlParams values = {}) {
    auto done = db.execute(sql, values);
    if (!done) throw std::runtime_error(done.error().display());
}

// Reads the real row numbers, so the later updates and card references need no assumption about
// how trades are numbered.
std::vector<std::int64_t> row_indexes(Database& db) {
    std::vector<std::int64_t> rows;
    auto done = db.query("SELECT row_index FROM trades ORDER BY row_index", {}, [&](const Row& row) -> Status {
        rows.push_back(row.get_int(0));
        return {};
    });
    if (!done) throw std::runtime_error(done.error().display());
    return rows;
}

// Every trade moved onto the weekdays of the five years; nine in ten journalled with a mindset, a tenth tagged.
void spread_and_journal(Database& db, const std::vector<std::string>& weekdays, const std::vector<std::int64_t>& rows) {
    // Each entry is a complete JSON array, ready to be stored as the text of the mistakes column.
    static const char* const MISTAKES[] = {R"(["moved-stop"])", R"(["fomo","oversized"])", R"(["early-exit"])"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& day = weekdays[i * weekdays.size() / rows.size()];
        std::string time = fmt::format("{} {:02}:{:02}:00", day, 9 + i % 7, i % 60);
        // Trades 0, 17, 34 and so on count as not journalled: they get empty plan and mindset
        // texts and an entry quality of 0, where the others get 1 to 5.
        bool journalled = i % 17 != 0;
        // Mistakes do not depend on the journalled flag. Trades 3, 13 and 23 take the first,
        // second and third list, and trades whose number does not end in 3 store an empty array.
        run(db,
            "UPDATE trades SET date_time=?1,entry_time=?1,exit_time=?1,plan_followed=?2,mindset=?3,mistakes=?4,"
            "entry_quality=?5 WHERE row_index=?6",
            {time, std::string(journalled ? (i % 4 ? "yes" : "partly") : ""),
             std::string(journalled ? (i % 3 ? "calm" : "hesitant") : ""),
             std::string(i % 10 == 3 ? MISTAKES[i % 3] : "[]"), static_cast<double>(journalled ? 1 + i % 5 : 0),
             rows[i]});
    }
}

void add_recaps(Database& db, const std::vector<std::string>& weekdays) {
    std::set<std::string> weeks, months;
    for (std::size_t i = 0; i < weekdays.size(); ++i) {
        NaiveDate day = *parse_date(weekdays[i]);
        // The keys are gathered before the skip below, so a week or month is recorded even by a
        // day that gets no daily recap.
        weeks.insert(period_key("weekly", day));
        months.insert(period_key("monthly", day));
        // Five weekdays make a week, so this leaves out the same day of every week.
        if (i % 5 == 4) continue;  // a few days go without a recap
        run(db,
            "INSERT INTO recaps(period,period_key,rating,went_well,improve,focus,notes,updated,written,focus_check) "
            "VALUES ('daily',?1,?2,'Patient entries','Size down after a loss','Wait for the retest','',"
            "?3,?1,?4)",
            {weekdays[i], static_cast<std::int64_t>(1 + i % 5), weekdays[i] + "T20:00:00+00:00",
             std::string(i % 3 ? "yes" : "partly")});
    }
    for (const auto& key : weeks)
        run(db,
            "INSERT INTO recaps(period,period_key,went_well,improve,focus,notes,updated) "
            "VALUES ('weekly',?1,'Kept to the plan','Fewer trades on Fridays','No chasing entries','',"
            "'2024-01-01T00:00:00+00:00')",
            {key});
    for (const auto& key : months)
        run(db,
            "INSERT INTO recaps(period,period_key,went_well,improve,focus,notes,updated) "
            "VALUES ('monthly',?1,'Steady month','Review losers weekly','Trade only in my session','',"
            "'2024-01-01T00:00:00+00:00')",
            {key});
}

// Trade and lesson cards, day cards, and weekly and monthly cards in both styles, some made automatically.
void add_cards(Database& db, const std::vector<std::string>& weekdays, const std::vector<std::int64_t>& rows) {
    for (int i = 0; i < SHOWCASE_CARDS; ++i) {
        // Days stop at 28 so that the date is valid in February too. Card 30 becomes
        // 2026-07-03T12:30.
        std::string created = fmt::format("2026-{:02}-{:02}T12:{:02}:00+00:00", 1 + i % 12, 1 + i % 28, i % 60);
        // Neighbouring cards lie six weekdays apart, just over a week, so until the list wraps
        // round, successive weekly cards fall in different weeks.
        NaiveDate day = *parse_date(weekdays[static_cast<std::size_t>(i) * 6 % weekdays.size()]);
        std::string kind, style, reference, settings = R"({"hideMoney":false})";
        // The counter is cut into ranges: 120 trade and lesson cards with every fourth a lesson,
        // then 40 weekly, 30 monthly, and daily cards from 190 on.
        if (i < 120) {
            kind = i % 4 == 0 ? "lesson" : "trade";
            // The stride of 397 scatters the cards over the journal where a stride of 1 would take
            // only the earliest trades. It needs at least one trade, as the remainder is taken by
            // their number.
            reference = std::to_string(rows[static_cast<std::size_t>(i) * 397 % rows.size()]);
            settings = R"({"details":true,"journal":true,"shot":true,"hideMoney":false})";
        } else if (i < 160) {
            kind = "weekly";
            style = i % 2 ? "process" : "results";
            reference = period_key("weekly", day);
        } else if (i < 190) {
            kind = "monthly";
            style = i % 2 ? "process" : "results";
            reference = period_key("monthly", day);
        } else {
            kind = "daily";
            style = "results";
            reference = format_date(day);
        }
        // Trade and lesson cards share one prefix, so a trade has the same id under either kind.
        // The other ids join kind, style and reference, which lets one week have a results card
        // and a process card.
        std::string id = kind == "trade" || kind == "lesson" ? "trade-" + reference
                                                              : fmt::format("{}-{}-{}", kind, style, reference);
        // Several monthly cards in a row can fall in the same month and repeat an id. OR IGNORE
        // passes over a row that breaks a uniqueness rule, so fewer than SHOWCASE_CARDS rows may
        // be stored.
        run(db,
            "INSERT OR IGNORE INTO showcase_cards(id,kind,style,reference,settings,note,pinned,auto,removed,created) "
            "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)",
            {id, kind, style, reference, settings, std::string(i % 5 ? "" : "Waited for the retest"), i % 9 == 0,
             i % 3 == 1, i % 11 == 0, created});
    }
}

}  // namespace

Database generate_showcase_database(const std::filesystem::path& path, const std::filesystem::path& screenshots,
                                    int trades) {
    Database db = generate_trade_database(path, trades);
    std::vector<std::string> weekdays = bench_weekdays(SHOWCASE_YEARS_START, SHOWCASE_YEARS_WEEKDAYS);
    std::vector<std::int64_t> rows = row_indexes(db);

    if (!db.execute_batch("BEGIN")) throw std::runtime_error("begin");
    spread_and_journal(db, weekdays, rows);
    add_recaps(db, weekdays);
    add_cards(db, weekdays, rows);
    if (!db.execute_batch("COMMIT")) throw std::runtime_error("commit");

    // The last weekday bounds the goal checks, so they end with the period over which the trades
    // are spread.
    add_bench_goals(db, weekdays.back().c_str());
    // Daily ticks given on their own day, as a trader ticks them.
    run(db, "UPDATE goal_checks SET updated=period_key||'T21:00:00+00:00' WHERE done=1 AND length(period_key)=10");
    // Tiny files are enough here: 2048 bytes for each image and 204 for its preview.
    generate_screenshots(db, screenshots, SHOWCASE_SCREENSHOTS, 2048);
    return db;
}

}  // namespace quillmark::bench
