/*
 * Fills a new database with generated trades, and offers steps that reshape or extend such a
 * database for particular benchmarks. The base data comes from generate_trade_database, which
 * writes in a single transaction; the other functions work on a connection that is already open
 * and start no transaction themselves. Many values derive from the loop index and the rest from a
 * seeded generator, with no use of today's date. Every failed database call ends in an exception.
 */
#include "support/trade_generator.h"

#include <random>
#include <stdexcept>

#include <fmt/format.h>

#include "quillmark/dates.h"
#include "quillmark/rules.h"
#include "quillmark/storage.h"
#include "quillmark/trades.h"

namespace quillmark::bench {

Database generate_trade_database(const std::filesystem::path& path, int count, std::uint32_t seed) {
    std::filesystem::remove(path);
    auto opened = open_database(path.string());
    if (!opened) throw std::runtime_error(opened.error().display());
    Database db = std::move(*opened);
    static const char* SYMBOLS[] = {"NQ", "ES", "MNQ", "MES", "CL", "GC", "EURUSD", "GBPUSD", "XAUUSD", "AAPL"};
    static const char* SETUPS[] = {"Breakout", "Pullback", "Reversal", ""};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> move(-20.0, 20.0);
    std::uniform_int_distribution<int> pick(0, 1000000);

    if (!db.execute_batch("BEGIN")) throw std::runtime_error("begin");
    for (int i = 0; i < count; ++i) {
        Trade t;
        // Forty trades share a day. Months are cut to 28 days so that every date is valid,
        // February included: i = 1200 gives day 30, which is 2023-02-03. After 336 days, or 13,440
        // trades, the dates start again in January 2023.
        int day = i / 40;
        t.entry_time = fmt::format("2023-{:02}-{:02} {:02}:{:02}:00", 1 + (day / 28) % 12, 1 + day % 28, 8 + i % 9, i % 60);
        t.exit_time = t.entry_time;
        t.date = t.entry_time;
        t.symbol = SYMBOLS[pick(rng) % 10];
        t.symbol_raw = t.symbol;
        t.side = pick(rng) % 2 ? "Long" : "Short";
        t.qty = 1 + pick(rng) % 4;
        t.entry = 1000 + pick(rng) % 5000;
        t.exit = *t.entry + move(rng);
        t.multiplier = 20;
        t.fees = 4.5;
        double gross = (*t.exit - *t.entry) * *t.qty * 20 * (t.side == "Long" ? 1 : -1);
        if (i % 10 != 0) t.net_pnl = gross - 4.5;  // every tenth trade is calculated
        t.gross_pnl = gross;
        t.account = fmt::format("acc-{}", i % GENERATED_ACCOUNTS);
        t.currency = "USD";
        // When i % 100 is 1, the trade repeats the ticket of the one before it: trades 100 and 101
        // both end in "100:101". All other tickets are distinct.
        t.ticket = i % 100 == 1 ? fmt::format("tradovate:{}:{}", i - 1, i) : fmt::format("tradovate:{}:{}", i, i + 1);
        t.setup = SETUPS[pick(rng) % 4];
        t.notes = i % 3 ? "" : "Followed the plan, exit a bit early.";
        t.mindset = i % 2 ? "calm" : "";
        t.plan_followed = i % 4 ? "yes" : "partly";
        // Subtracting -5 puts the stop of a short above its entry, while a long has it 5 points
        // below.
        t.initial_stop = *t.entry - (t.side == "Long" ? 5 : -5);
        t.import_batch = fmt::format("batch-{}", i / 500);
        // One fill pair covers the whole quantity. The ids 2i and 2i + 1 never collide between
        // trades: trade 7 has F14 and F15.
        t.fills = Json::array({Json{{"openFillId", fmt::format("F{}", 2 * i)},
                                    {"closeFillId", fmt::format("F{}", 2 * i + 1)},
                                    {"qty", *t.qty},
                                    {"entry", *t.entry},
                                    {"exit", *t.exit},
                                    {"opened", t.entry_time},
                                    {"closed", t.exit_time},
                                    {"openFillQty", *t.qty},
                                    {"closeFillQty", *t.qty}}});
        if (!insert_trade(db, t)) throw std::runtime_error("insert");
        // Registers the same two fill ids that the trade's fills name, under its account and
        // batch, so the two records agree. The insert lists no columns, so the values must follow
        // the table's column order.
        for (int f = 0; f < 2; ++f) {
            auto registered = db.execute("INSERT INTO import_fill_ids VALUES (?1,?2,?3)",
                                         {t.account, fmt::format("F{}", 2 * i + f), t.import_batch});
            if (!registered) throw std::runtime_error(registered.error().display());
        }
    }
    if (!db.execute_batch("COMMIT")) throw std::runtime_error("commit");
    return db;
}

// Overwrites the generated values by row_index, so the result does not depend on the random draws.
// The day offset is integer arithmetic scaled to 50,000 rows: row 25,000 lands on day 550, and a
// smaller database covers a shorter span. The minute offset keeps entries between 08:30 and 15:29.
// Of the five accounts, acc-2 gets a row without a name, and acc-3 and acc-4 get no row here. The
// recursive query counts from 0 to 1100, which makes 1,101 journal days.
void shape_for_the_dashboard(Database& db) {
    const char* script = R"SQL(
UPDATE trades SET account_id = 'acc-' || (row_index % 5),
  date_time = strftime('%Y-%m-%d %H:%M:%S', '2023-06-01 08:30:00', '+' || (row_index * 1100 / 50000) || ' days',
                       '+' || (row_index % 420) || ' minutes'),
  entry_time = strftime('%Y-%m-%d %H:%M:%S', '2023-06-01 08:30:00', '+' || (row_index * 1100 / 50000) || ' days',
                        '+' || (row_index % 420) || ' minutes'),
  setup = CASE row_index % 4 WHEN 0 THEN 'Breakout' WHEN 1 THEN 'Pullback' WHEN 2 THEN 'Fade' ELSE '' END,
  plan_followed = CASE row_index % 3 WHEN 0 THEN 'yes' WHEN 1 THEN 'partly' ELSE 'no' END,
  mindset = CASE row_index % 4 WHEN 0 THEN 'calm' WHEN 1 THEN 'hesitant' WHEN 2 THEN 'impulsive' ELSE 'tilted' END,
  mistakes = CASE row_index % 3 WHEN 0 THEN '["moved-stop","oversized"]' WHEN 1 THEN '["entered-early"]' ELSE '[]' END,
  confluences = '["Trend","Level"]';
INSERT INTO accounts(account_id,name,created) VALUES ('acc-0','Main','2023-01-01T00:00:00+00:00'),
  ('acc-1','Swing','2023-01-01T00:00:00+00:00'),('acc-2',NULL,'2023-01-01T00:00:00+00:00');
INSERT INTO account_balances VALUES ('acc-0',50000,'2023-01-01T00:00:00+00:00'),
  ('acc-1',25000,'2023-01-01T00:00:00+00:00');
INSERT INTO strategies(name,lookup_name,description,confluences,color,created) VALUES
  ('Breakout','breakout','Range breaks','["Trend","Level","Volume"]','#30d158','2023-01-01T00:00:00+00:00'),
  ('Pullback','pullback','Trend pullbacks','["Trend","Level"]','','2023-01-01T00:00:00+00:00'),
  ('Fade','fade','Extremes','["Level"]','#ff453a','2023-01-01T00:00:00+00:00');
WITH RECURSIVE d(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM d WHERE n < 1100)
INSERT INTO journal(date,daily_notes,emotional_state)
  SELECT date('2023-06-01', '+' || n || ' days'), 'Followed the plan; watch the open.', 'Calm' FROM d;
)SQL";
    if (!db.execute_batch(script)) throw std::runtime_error("shaping failed: " + db.last_error());
}

void add_account_rules(Database& db, const std::vector<std::string>& accounts) {
    struct Limit {
        const char* kind;
        double limit;
    };
    static const Limit LIMITS[] = {{"dailyLossLimit", 500}, {"maxTradesPerDay", 5}, {"maxLossPerTrade", 150}};
    for (const auto& account : accounts) {
        for (const auto& [kind, limit] : LIMITS) {
            // Starts from the default rule so that only the kind and the limit differ; the other
            // members keep their defaults.
            Rule rule = default_account_rule();
            rule.kind = kind;
            rule.limit = limit;
            auto saved = save_account_rule(db, account, kind, rule, true, local_now());
            if (!saved) throw std::runtime_error(saved.error().display());
        }
    }
}

std::int64_t add_trading_day(Database& db, const std::string& account, const std::string& date, int count) {
    std::int64_t first = 0;
    for (int i = 0; i < count; ++i) {
        Trade t;
        // Minutes are counted from 09:00 and carried into the hour: i = 15 gives 60, which becomes
        // 10:00. Times stay within the day for a count of up to 435.
        int minute = 30 + 2 * i;
        t.entry_time = fmt::format("{} {:02}:{:02}:00", date, 9 + minute / 60, minute % 60);
        t.exit_time = fmt::format("{} {:02}:{:02}:30", date, 9 + minute / 60, minute % 60);
        t.date = t.entry_time;
        t.symbol = "ES";
        t.side = "Long";
        t.qty = 1;
        t.entry = 5000;
        // Even trades lose 4 points and odd ones win 4, so the nets are -204.5 and 195.5. One such
        // loss is larger than the 150 that add_account_rules sets per trade.
        t.exit = i % 2 ? 5004 : 4996;
        t.multiplier = 50;
        t.net_pnl = (*t.exit - *t.entry) * 50 - 4.5;
        t.account = account;
        t.currency = "USD";
        t.setup = "Breakout";
        // Every third trade, beginning with the first, breaks the plan, and those same trades get
        // the mistake tag below.
        t.plan_followed = i % 3 ? "yes" : "no";
        t.mindset = "calm";
        if (t.plan_followed == "no") t.mistakes = {"moved-stop"};
        if (!insert_trade(db, t)) throw std::runtime_error("insert");
        // Read straight after the first insert, because later inserts replace the connection's
        // last row id. With a count of zero the answer stays 0.
        if (i == 0) first = db.last_insert_rowid();
    }
    return first;
}

}  // namespace quillmark::bench
