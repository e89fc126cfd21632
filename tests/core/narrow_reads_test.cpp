// Commands that change or sum a few trades read only those rows, and answer and store exactly what a
// reading of the whole journal gives.
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <unordered_set>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "dashboard_reply.h"
#include "quillmark/dashboard.h"
#include "quillmark/goals.h"
#include "quillmark/held_trades.h"
#include "quillmark/insights.h"
#include "quillmark/numbers.h"
#include "quillmark/journal.h"
#include "quillmark/journal_session.h"
#include "quillmark/recap_view.h"
#include "quillmark/showcase.h"
#include "quillmark/recaps.h"
#include "quillmark/rules.h"
#include "quillmark/settings.h"
#include "quillmark/showcase_progress.h"
#include "quillmark/trade_scores.h"
#include "quillmark/trades.h"
#include "odd_journal.h"

namespace quillmark {
namespace {

using testing::OddJournal;
using testing::TradeDb;

// Outcome, day and breakeven amount are appended to the JSON so that a difference in them shows
// even where the JSON does not carry it. An absent outcome or amount is written as -1.
std::string trade_text(const Trade& t) {
    return dump_json(serialize_trade(t)) + fmt::format("|{}|{}|{}", t.outcome ? int(*t.outcome) : -1, t.day,
                                                       t.breakeven_amount_cents.value_or(-1));
}

// The prefix keeps an integer 1 apart from a real 1, and the quotes keep the text 'NULL' apart
// from a null. Blobs all give the same word, so their contents are not compared.
std::string value_text(const SqlValue& v) {
    if (std::holds_alternative<std::nullptr_t>(v)) return "NULL";
    if (auto* i = std::get_if<std::int64_t>(&v)) return fmt::format("i{}", *i);
    if (auto* d = std::get_if<double>(&v)) return fmt::format("d{}", *d);
    if (auto* s = std::get_if<std::string>(&v)) return "'" + *s + "'";
    return "blob";
}

// Every row of a table, every column, in a fixed order.
std::string table_text(Database& db, const std::string& table, const std::string& order) {
    // The table name and order are pasted into the SQL, so they have to come from the test itself
    // and not from data.
    std::string out;
    auto read = db.query("SELECT * FROM " + table + " ORDER BY " + order, {}, [&](const Row& row) -> Status {
        for (int c = 0; c < row.column_count(); ++c) out += value_text(row.get_value(c)) + ",";
        out += "\n";
        return {};
    });
    EXPECT_TRUE(read);
    return out;
}

// The odd journal with copies that share a ticket or a fingerprint, outcome overrides on some of
// them, fill ids shared between trades of one account, and every fill id registered.
struct DuplicatedJournal : OddJournal {
    // The twelve copies follow the rows of the odd journal and become rows 62 to 73, so copy i is
    // row 62 + i. The flag adds one more trade as row 74. Fill ids are registered after all trades
    // are in, and an id shared within an account is registered once because repeats are ignored.
    explicit DuplicatedJournal(bool colon_account) {
        for (int i = 0; i < 12; ++i) {
            Trade t = testing::sample_trade();
            t.account = i % 2 ? "A" : "B";
            // The first six copies share a ticket on different days; the last six have no ticket
            // and share one entry time, so they can match only by their other fields.
            t.ticket = i < 6 ? "T-1" : "";
            t.entry_time = t.date = i < 6 ? fmt::format("2026-02-0{} 10:00:00", 1 + i) : "2026-02-09 11:00:00";
            // Copies 0 and 6 get "not_breakeven", 3 and 9 get "breakeven". The others have none
            // and can therefore take over an outcome when a marked copy is deleted.
            if (i % 3 == 0) t.outcome_override = i % 2 ? "breakeven" : "not_breakeven";
            // Each opening id is unique, but closing ids repeat every four copies. As accounts
            // alternate, S0 belongs to copies 0, 4 and 8, all in account B, so deleting one of
            // them must leave S0 registered.
            t.fills = Json::parse(fmt::format(
                R"([{{"openFillId":"D{}","closeFillId":"S{}","qty":1,"entry":100,"exit":101,"opened":"x","closed":"y"}}])",
                i, i % 4));
            store.add(t);
        }
        // If account and ticket were joined with a colon, this account name would read like
        // account A with ticket T-1. The deletion has to keep the two apart.
        if (colon_account) {
            Trade t = testing::sample_trade();
            t.account = "A:T-1";
            store.add(t);
        }
        // Trade ids made from the row, so two journals built alike are alike row for row.
        EXPECT_TRUE(store.db().execute_batch(
            "UPDATE trades SET trade_id='trade-' || row_index;"
            "INSERT OR IGNORE INTO import_fill_ids SELECT t.account_id, json_extract(j.value,'$.openFillId'),'b' "
            "FROM trades t, json_each(t.fills) j WHERE json_valid(t.fills) AND json_type(t.fills)='array' "
            "AND json_type(j.value)='object' AND json_extract(j.value,'$.openFillId') IS NOT NULL;"
            "INSERT OR IGNORE INTO import_fill_ids SELECT t.account_id, json_extract(j.value,'$.closeFillId'),'b' "
            "FROM trades t, json_each(t.fills) j WHERE json_valid(t.fills) AND json_type(t.fills)='array' "
            "AND json_type(j.value)='object' AND json_extract(j.value,'$.closeFillId') IS NOT NULL;"));
    }
};

// The deletion as a reading of the whole journal makes it: groups of every trade, and the kept fill
// keys of every remaining trade.
void delete_reading_everything(Database& db, const std::vector<std::int64_t>& rows) {
    // A failed assertion in here returns only from this helper, and the calling test goes on to
    // compare the tables.
    std::unordered_set<std::int64_t> deleting(rows.begin(), rows.end());
    auto before = select_trades(db);
    ASSERT_TRUE(before);
    std::vector<const Trade*> refs;
    std::map<std::int64_t, const Trade*> by_row;
    // Both containers point into the trades read above, which stay unchanged until the end. The
    // rest of the function works from this snapshot even after rows are updated.
    for (const Trade& t : *before) refs.push_back(&t), by_row[t.row_index] = &t;
    for (const auto& group : find_duplicate_trades(refs)) {
        // The first deleted trade in the group's order that carries an override is the one whose
        // outcome is handed on.
        const Trade* from = nullptr;
        for (auto row : group)
            if (!from && deleting.contains(row) && by_row[row]->outcome_override) from = by_row[row];
        if (!from) continue;
        // Only the first remaining trade without an override receives it. Trades with an override
        // of their own keep it, and if the whole group is deleted the outcome goes with it.
        for (auto row : group)
            if (!deleting.contains(row) && !by_row[row]->outcome_override) {
                ASSERT_TRUE(db.execute("UPDATE trades SET outcome_override=?1 WHERE row_index=?2",
                                       {*from->outcome_override, row}));
                break;
            }
    }
    // The account is part of the key because a fill id is registered per account: the same id held
    // by a trade of another account must not keep this one registered.
    std::set<std::pair<std::string, std::string>> kept;
    for (const Trade& t : *before)
        if (!deleting.contains(t.row_index))
            for (const Fill& f : parse_trade_fills(t))
                if (!f.id.empty()) kept.emplace(t.account, f.id);
    // Fill ids are released only when no remaining trade of the account holds them. The ids come
    // from the snapshot, so a fill shared by two deleted trades is simply deleted twice, the
    // second time without effect.
    for (const Trade& t : *before)
        if (deleting.contains(t.row_index))
            for (const Fill& f : parse_trade_fills(t))
                if (!f.id.empty() && !kept.contains({t.account, f.id}))
                    ASSERT_TRUE(db.execute("DELETE FROM import_fill_ids WHERE account_id=?1 AND fill_id=?2", {t.account, f.id}));
    // Rows that are repeated or do not exist match nothing here, so lists with such entries need
    // no special handling.
    for (auto row : rows) ASSERT_TRUE(db.execute("DELETE FROM trades WHERE row_index=?1", {row}));
}

// The lists cover one row, repeats with an absent row (999), all six copies that share a ticket, a
// mix of copies and earlier rows, a list that begins with the absent row 1, and a descending list.
const std::vector<std::vector<std::int64_t>> ROW_LISTS = {
    {5},
    {61, 5, 5, 999},
    {62, 63, 64, 65, 66, 67},
    {61, 63, 65, 67, 69, 71, 2, 9, 14},
    {1, 8, 15, 22, 29, 36, 43, 50, 57, 64, 71},
    {72, 66, 60, 54, 48, 42, 36, 30, 24, 18, 12, 6},
};

TEST(NarrowTradeReads, read_the_listed_rows_as_the_whole_reading_does) {
    OddJournal fx;
    Database& db = fx.store.db();
    auto settings = load_settings(db);
    auto all = load_trades(db, load_settings(db).value());
    ASSERT_TRUE(settings && all);
    std::vector<std::int64_t> long_list;  // more rows than one chunk binds, with repeats and gaps
    // The values run from -5 to 84. Since 37 and 90 have no common factor, each run of 90 steps
    // visits all of them once in scattered order, beginning -5, 32, 69, 16.
    for (int i = 0; i < 1000; ++i) long_list.push_back((i * 37) % 90 - 5);
    auto lists = ROW_LISTS;
    // An empty list has to give no trades, not all of them.
    lists.push_back({});
    lists.push_back(long_list);
    for (const auto& rows : lists) {
        // The set drops repeats, and the loop below follows the order of the whole reading. The
        // narrow reading must therefore return each row once in that order, whatever order the
        // list has: 5 appears once for {61, 5, 5, 999}.
        std::set<std::int64_t> wanted(rows.begin(), rows.end());
        std::string expected;
        for (const Trade& t : *all)
            if (wanted.contains(t.row_index)) expected += trade_text(t) + "\n";
        auto narrow = load_trades_by_row(db, rows, *settings);
        ASSERT_TRUE(narrow);
        std::string got;
        for (const Trade& t : *narrow) got += trade_text(t) + "\n";
        EXPECT_EQ(got, expected) << rows.size() << " rows from " << (rows.empty() ? 0 : rows[0]);
    }
}

TEST(NarrowTradeReads, deleting_leaves_the_journal_as_the_whole_reading_would) {
    for (bool colon_account : {false, true}) {
        for (const auto& rows : ROW_LISTS) {
            // Two journals built alike are needed because each deletion changes its own. One goes
            // through the command, the other through the full reading, and the tables must match
            // afterwards.
            DuplicatedJournal narrow(colon_account), whole(colon_account);
            auto reply = delete_trades(narrow.store.db(), narrow.store.dir(), rows);
            ASSERT_TRUE(reply);
            delete_reading_everything(whole.store.db(), rows);
            std::set<std::int64_t> distinct(rows.begin(), rows.end());
            std::int64_t existing = 0;
            // Rows run from 2 to 73, or to 74 with the extra account. The reply counts distinct
            // rows that were really there: 2 for {61, 5, 5, 999}, and 10 for the eleven-row list
            // that begins with 1.
            for (auto row : distinct) existing += row >= 2 && row <= (colon_account ? 74 : 73);
            EXPECT_EQ(dump_json(*reply), fmt::format(R"({{"success":true,"deleted":{}}})", existing));
            // The order "1,2" sorts by the first two columns, which works for both tables although
            // their column names differ.
            for (const char* table : {"trades", "import_fill_ids"})
                EXPECT_EQ(table_text(narrow.store.db(), table, "1,2"), table_text(whole.store.db(), table, "1,2"))
                    << table << " after deleting " << rows.size() << " rows from " << rows[0]
                    << (colon_account ? " beside an account holding ':'" : "");
        }
    }
}

TEST(NarrowTradeReads, quiz_summary_sums_the_listed_trades_of_the_whole_reading) {
    OddJournal fx;
    Database& db = fx.store.db();
    auto all = load_trades(db, load_settings(db).value());
    ASSERT_TRUE(all);
    for (const auto& rows : ROW_LISTS) {
        std::set<std::int64_t> wanted(rows.begin(), rows.end());
        double tilt = 0, discipline = 0, overall = 0;
        MoneySum pnl;
        int chosen = 0, unresolved = 0;
        for (const Trade& t : *all) {
            if (!wanted.contains(t.row_index)) continue;
            // Counted before the P&L is looked at, so a trade whose P&L cannot be resolved still
            // takes part in the score averages and is left out of the money total only.
            ++chosen;
            TradeScores s = trade_scores(t);
            tilt += s.tilt_score, discipline += s.discipline_score, overall += s.overall_score;
            if (auto p = resolve_trade_pnl(t).pnl) pnl += *p;
            else ++unresolved;
        }
        // The average is taken over distinct rows that exist, then rounded to a whole number. When
        // none were found it is 0 and the division by zero is avoided.
        auto avg = [&](double sum) { return chosen ? std::round(sum / chosen) : 0.0; };
        Json expected = {{"scores", {{"tiltScore", avg(tilt)}, {"disciplineScore", avg(discipline)}, {"overallScore", avg(overall)}}},
                         {"totalPnl", finite_or_null(pnl.value())},
                         {"unresolved", unresolved}};
        auto summary = quiz_summary(db, rows);
        ASSERT_TRUE(summary);
        EXPECT_EQ(dump_json(*summary), dump_json(expected)) << rows.size() << " rows from " << rows[0];
    }
}

TEST(NarrowTradeReads, pick_insight_picks_from_the_cards_of_the_whole_dashboard_reply) {
    OddJournal fx;
    Database& db = fx.store.db();
    // The last filter has its start after its end. Whatever the dashboard makes of such a range, a
    // card or an error, picking an insight has to follow it.
    const char* filters[] = {nullptr, R"({"range":"month"})", R"({"strategies":["Breakout","__untagged__"]})",
                             R"({"range":"custom","start":"2026-02-10","end":"2026-03-05"})",
                             R"({"range":"custom","start":"2026-03-05","end":"2026-02-10"})"};
    for (const char* filter : filters) {
        std::optional<DashboardFilter> read;
        if (filter) read = *read_dashboard_filter(Json::parse(filter));
        for (const char* account : {(const char*)nullptr, "A", "acc \"C\"", "nobody"})
            for (const char* now : {"2026-03-03 12:00:00", "2026-03-02 19:30:00"}) {
                // The null check matters because a string must not be built from a null pointer.
                // Null becomes an empty selector, meaning no account was chosen.
                const std::optional<std::string> selector = account ? std::optional<std::string>(account) : std::nullopt;
                const NaiveDateTime at = *parse_datetime_any(now);
                auto reply = quillmark::testing::parsed_dashboard_reply(db, selector, read, at);
                const std::string where = fmt::format("{} {} {}", filter ? filter : "-", account ? account : "-", now);
                // Where the dashboard refuses, the pick must refuse with the same message. There
                // are then no cards to compare, so the loop moves on.
                if (!reply) {
                    auto picked = pick_insight(db, std::nullopt, selector, read, at, 0.5);
                    ASSERT_FALSE(picked) << where;
                    EXPECT_EQ(picked.error().display(), reply.error().display()) << where;
                    continue;
                }
                const Json& cards = (*reply)["insights"];
                // Each pick is tried with nothing excluded and, if there are cards, with the first
                // card excluded, so passing over a card already shown is covered too.
                std::vector<std::optional<std::string>> excludes{std::nullopt};
                if (!cards.empty()) excludes.push_back(cards[0]["id"].get<std::string>());
                for (const auto& exclude : excludes)
                    for (double fraction : {0.01, 0.5, 0.99}) {
                        // The fraction stands in for a random draw, which makes the choice
                        // repeatable. The values 0.01 and 0.99 reach towards both ends of the
                        // list.
                        auto picked = pick_insight(db, exclude, selector, read, at, fraction);
                        ASSERT_TRUE(picked) << where;
                        EXPECT_EQ(dump_json(*picked), dump_json(choose_insight(cards, exclude, fraction))) << where;
                    }
            }
    }
}

// Statements that read the trades table without a row filter while `work` runs.
int whole_journal_reads(TradeDb& store, const std::function<void()>& work) {
    // SQLite calls the traced function as each statement starts to run. That function has no
    // captures, as a plain C callback requires, so the counter reaches it through the context
    // pointer.
    int reads = 0;
    sqlite3_trace_v2(
        store.db().raw(), SQLITE_TRACE_STMT,
        [](unsigned, void* counter, void* stmt, void*) {
            const std::string sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
            const auto from = sql.find(" FROM trades");
            // This is a test on the SQL text: counting statements are passed over, and a WHERE
            // anywhere after the table name counts as a row filter. The match is case-sensitive
            // and depends on single spaces, so a query written in another style would not be
            // counted properly.
            if (from != std::string::npos && !sql.starts_with("SELECT COUNT") &&
                sql.find(" WHERE ", from) == std::string::npos)
                ++*static_cast<int*>(counter);
            return 0;
        },
        &reads);
    work();
    // The trace has to be removed before returning, because it holds the address of a local
    // counter. An assertion that fails inside the work returns only from that lambda, so this line
    // is still reached.
    sqlite3_trace_v2(store.db().raw(), 0, nullptr, nullptr);
    return reads;
}

TEST(NarrowTradeReads, adding_a_trade_card_reads_the_whole_journal_only_for_the_showcase_it_answers) {
    OddJournal fx;
    Database& db = fx.store.db();
    const ShowcaseClock clock{*parse_datetime_any("2026-03-03 12:00:00"), "2026-03-03T12:00:00+00:00"};
    const int showing = whole_journal_reads(fx.store, [&] { ASSERT_TRUE(read_showcase(db, clock)); });
    // Without this check the comparison at the end could hold as 0 == 0 and prove nothing.
    ASSERT_GT(showing, 0);
    const int adding = whole_journal_reads(fx.store, [&] {
        auto added = add_to_showcase(db, 5, "trade", Json::object(), "", clock);
        ASSERT_TRUE(added) << added.error().display();
    });
    // Adding a card answers with the showcase, which needs its own full reads. An equal count
    // shows that finding trade 5 added none.
    EXPECT_EQ(adding, showing);
}

// The start-up reads over the trades the application holds answer what reads of their own answer, as
// the held trades follow a save that moves a trade to another day and a setting that moves every day.
TEST(NarrowTradeReads, the_showcase_and_goal_status_over_held_trades_answer_as_their_own_reads) {
    OddJournal fx;
    Database& db = fx.store.db();
    const ShowcaseClock clock{*parse_datetime_any("2026-03-03 12:00:00"), "2026-03-03T12:00:00+00:00"};
    // One holder lives through all the steps, so after each change it has to notice by itself that
    // what it holds is out of date.
    HeldTrades held;
    ASSERT_TRUE(read_showcase(db, clock, &held));  // the first stores what the journal earned
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // The steps build on one another: the moved trade stays moved when the day start changes. Its
    // new time, 18:30, lies just past the 18:00 boundary set by the last step.
    const Step steps[] = {
        {"nothing changed", [] {}},
        {"a save that moves a trade to another day",
         [&] {
             ASSERT_TRUE(save_trade_journal(db, 4, Json{{"notes", "moved"}}));
             // This write goes straight to the table and not through a command, so the held trades
             // are not told of it.
             ASSERT_TRUE(db.execute("UPDATE trades SET date_time = '2026-03-02 18:30:00', entry_time = "
                                    "'2026-03-02 18:30:00' WHERE row_index = 4"));
         }},
        {"a setting that moves every trade's day", [&] { fx.store.set_setting("tradingDayStart", "\"18:00\""); }},
    };
    for (const Step& step : steps) {
        step.change();
        // The same question is asked twice, first over the held trades and then without them. A
        // holder that kept old trades would answer differently from the fresh read.
        auto held_status = read_goals_status(db, {}, clock.local, &held);
        auto own_status = read_goals_status(db, {}, clock.local);
        ASSERT_TRUE(held_status && own_status) << step.name;
        EXPECT_EQ(dump_json(*held_status), dump_json(*own_status)) << step.name;
        auto held_showcase = read_showcase(db, clock, &held);
        auto own_showcase = read_showcase(db, clock);
        ASSERT_TRUE(held_showcase && own_showcase) << step.name;
        EXPECT_EQ(dump_json(*held_showcase), dump_json(*own_showcase)) << step.name;
        // The Achievements page, the recap list, the account rules and the experience points as well.
        const std::pair<const char*, std::function<Result<Json>(HeldTrades*)>> readers[] = {
            {"read_achievements", [&](HeldTrades* h) { return read_achievements(db, clock, h); }},
            {"list_recaps", [&](HeldTrades* h) { return list_recaps(db, RecapListQuery{}, h); }},
            {"read_all_account_rule_status", [&](HeldTrades* h) { return read_all_account_rule_status(db, h); }},
            {"sync_xp", [&](HeldTrades* h) { return sync_xp(db, {}, clock, h); }},
            {"journal_preview",
             [&](HeldTrades* h) { return journal_preview(db, "all", 5, {"Breakout", "partly", "calm", {"late"}, true}, h); }},
            {"journal_session", [&](HeldTrades* h) { return journal_session(db, "all", "2026-02-03", true, clock.local, h); }},
            {"account_rule_status", [&](HeldTrades* h) { return account_rule_status(db, "B", clock.local, h); }},
            {"read_recap", [&](HeldTrades* h) { return read_recap(db, "weekly", "2026-W06", clock.local, h); }},
            {"read_recap_card", [&](HeldTrades* h) { return read_recap_card(db, "monthly", "2026-02", clock.local, h); }},
            {"add_to_showcase", [&](HeldTrades* h) { return add_to_showcase(db, 5, "trade", Json::object(), "", clock, h); }},
            {"add_day_to_showcase", [&](HeldTrades* h) { return add_day_to_showcase(db, "2026-02-10", clock, h); }},
            {"update_showcase_card",
             [&](HeldTrades* h) { return update_showcase_card(db, "trade-5", CardChanges{true, "kept", {}}, clock, h); }},
        };
        // The order of this list matters: "trade-5" can be updated only after add_to_showcase has
        // put it there. Each reader runs three times per step, so those that write also have to
        // give the same answer when repeated.
        for (const auto& [name, reader] : readers) {
            auto from_held = reader(&held);
            auto own = reader(nullptr);
            ASSERT_TRUE(from_held && own) << step.name << ": " << name;
            // The awards newly shown are taken by the first call: the second has none left to show.
            if (std::string_view(name) == "sync_xp")
                for (Json* reply : {&*from_held, &*own}) reply->erase("fresh"), reply->erase("before");
            EXPECT_EQ(dump_json(*from_held), dump_json(*own)) << step.name << ": " << name;
            // By now the reader has already run over the held trades in this step, so they are up
            // to date and no full read may happen. The reload that a change brings about falls in
            // the earlier calls and is not counted.
            EXPECT_EQ(whole_journal_reads(fx.store, [&] { ASSERT_TRUE(reader(&held)); }), 0) << step.name << ": " << name;
        }
        EXPECT_EQ(whole_journal_reads(fx.store, [&] { ASSERT_TRUE(read_goals_status(db, {}, clock.local, &held)); }), 0)
            << step.name;
    }
}

// 100,000 trades: doubled from one by SQL, so the fixture stays quick.
void fill_with_copies(TradeDb& store, int count) {
    // One trade has to exist first, since each round copies what is already there and an empty
    // table would never grow.
    store.add(testing::sample_trade());
    std::string columns;
    // The columns are named because the copies must not take over anything beyond them. The caller
    // relies on the rows being numbered from 2 without gaps.
    for (const auto& column : TRADE_COLUMNS) columns += (columns.empty() ? "" : ",") + std::string(column.sql_column);
    while (true) {
        auto stored = store.db().query_int("SELECT COUNT(*) FROM trades");
        ASSERT_TRUE(stored);
        if (**stored >= count) break;
        // The limit stops the last round at the exact count. For 100,000 the table doubles up to
        // 65,536 and the final insert adds the other 34,464.
        ASSERT_TRUE(store.db().execute("INSERT INTO trades (" + columns + ") SELECT " + columns + " FROM trades LIMIT ?1",
                                       {std::int64_t(count) - **stored}));
    }
}

TEST(NarrowTradeReads, a_bulk_edit_of_100000_trades_is_read_in_chunks_and_all_or_nothing) {
    TradeDb store;
    fill_with_copies(store, 100000);
    std::vector<std::int64_t> rows;
    // These are rows 2 to 100001, every trade in the table.
    for (std::int64_t row = 2; row < 100002; ++row) rows.push_back(row);
    auto edited = bulk_edit_trades(store.db(), rows, Json{{"setup", "Breakout"}});
    ASSERT_TRUE(edited) << edited.error().display();
    EXPECT_EQ(dump_json(*edited), R"({"success":true,"updated":100000})");

    rows.back() = 100002;  // deleted by another window before the save
    // The absent row is the last in the list, so the edit meets it only at the very end. A
    // different setup from the first edit is used so that any row changed by this call can be told
    // apart.
    auto refused = bulk_edit_trades(store.db(), rows, Json{{"setup", "Fade"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "Trade no longer exists");
    auto changed = store.db().query_int("SELECT COUNT(*) FROM trades WHERE setup='Fade'");
    ASSERT_TRUE(changed);
    // Zero shows that the rows named before the absent one were left as they were too, not just
    // the last chunk.
    EXPECT_EQ(**changed, 0);
}

}  // namespace
}  // namespace quillmark
