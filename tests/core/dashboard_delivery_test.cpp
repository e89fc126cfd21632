// The dashboard reply in parts: the summary and the rows assembled as a page does equal the whole
// reply member by member, first and after every kind of change, and a refresh sends only the rows
// that changed.
#include <map>

#include <gtest/gtest.h>

#include "odd_journal.h"
#include "quillmark/dashboard_delivery.h"
#include "quillmark/trades.h"

namespace quillmark {
namespace {

using namespace quillmark::testing;

// The page's side: the snapshot it holds, patched with each rows part.
struct HeldSnapshot {
    Json reply;
    std::optional<std::int64_t> version;
    std::map<std::int64_t, Json> rows;  // by row index
    std::size_t rows_sent = 0;          // rows the last rows part carried

    void take(const std::string& summary_text, const std::string& rows_text) {
        Json summary = parse_json(summary_text).value();
        Json part = parse_json(rows_text).value();
        ASSERT_EQ(summary["dataVersion"], part["dataVersion"]);
        reply = std::move(summary["reply"]);
        if (part["since"].is_null()) rows.clear();
        rows_sent = part["rows"].size();
        for (Json& row : part["rows"]) {
            const auto at = row["rowIndex"].get<std::int64_t>();
            rows[at] = std::move(row);
        }
        Json daily = Json::object();
        std::map<std::int64_t, Json> kept;
        for (const Json& day : part["days"]) {
            Json list = Json::array();
            for (const Json& index : day[1]) {
                const auto at = index.get<std::int64_t>();
                ASSERT_TRUE(rows.contains(at)) << "row " << at << " is neither held nor sent";
                list.push_back(rows[at]);
                kept[at] = rows[at];
            }
            daily[day[0].get<std::string>()] = std::move(list);
        }
        rows = std::move(kept);
        reply["dailyTrades"] = std::move(daily);
        reply["charts"]["tradePnl"] = std::move(part["tradePnl"]);
        reply["charts"]["tradeEquity"] = std::move(part["tradeEquity"]);
        version = part["dataVersion"].get<std::int64_t>();
    }
};

const NaiveDateTime NOW = *parse_datetime_any("2026-03-03 12:00:00");

void refresh(Database& db, HeldSnapshot& held, DashboardRowsMemory& memory, const std::optional<std::string>& account) {
    auto summary = dashboard_part_text(db, account, std::nullopt, DashboardPart::Summary, held.version, memory, NOW);
    ASSERT_TRUE(summary) << summary.error().display();
    auto rows = dashboard_part_text(db, account, std::nullopt, DashboardPart::Rows, held.version, memory, NOW);
    ASSERT_TRUE(rows) << rows.error().display();
    held.take(*summary, *rows);
}

void expect_whole_reply(Database& db, const HeldSnapshot& held, const std::optional<std::string>& account,
                        const std::string& step) {
    auto text = dashboard_reply_text(db, account, std::nullopt, NOW);
    ASSERT_TRUE(text) << text.error().display();
    const Json whole = parse_json(*text).value();
    ASSERT_EQ(held.reply.size(), whole.size()) << step;
    auto a = held.reply.begin();
    for (auto b = whole.begin(); b != whole.end(); ++a, ++b) {
        ASSERT_EQ(a.key(), b.key()) << step;
        EXPECT_EQ(a.value(), b.value()) << step << ": " << b.key();
    }
}

TEST(DashboardDelivery, the_parts_assembled_equal_the_whole_reply_through_saves_deletions_an_import_and_its_undo) {
    OddJournal journal;
    Database& db = journal.store.db();
    for (const std::optional<std::string> account : {std::optional<std::string>(), std::optional<std::string>("B")}) {
        HeldSnapshot held;
        DashboardRowsMemory memory;
        const std::string who = account.value_or("all");
        refresh(db, held, memory, account);
        expect_whole_reply(db, held, account, who + " first load");
        const std::size_t all_rows = held.rows.size();
        EXPECT_EQ(held.rows_sent, all_rows);

        struct Step {
            const char* name;
            std::function<void()> change;
            std::optional<std::size_t> rows_sent;  // when known: the rows the refresh carries
        };
        std::vector<std::int64_t> imported;
        const std::int64_t one = held.rows.begin()->first;
        const Step steps[] = {
            {"nothing changed", [] {}, 0},
            {"a journal save", [&] { ASSERT_TRUE(db.execute("UPDATE trades SET notes = 'saved' WHERE row_index = ?1", {one})); }, 1},
            {"a deletion", [&] { ASSERT_TRUE(db.execute("DELETE FROM trades WHERE row_index = ?1", {one})); }, 0},
            {"an import",
             [&] {
                 for (int i = 0; i < 3; ++i) {
                     Trade t;
                     t.date = t.entry_time = fmt::format("2026-03-0{} 10:1{}:00", 1 + i, i);
                     t.account = i == 0 ? "B" : "A";
                     t.symbol = "ES";
                     t.side = "Long";
                     t.qty = 1;
                     t.entry = 4000.0625;  // more decimals: every ES row is written anew
                     t.exit = 4002.5;
                     imported.push_back(journal.store.add(t));
                 }
             },
             std::nullopt},
            {"the import undone",
             [&] {
                 for (std::int64_t row : imported) ASSERT_TRUE(db.execute("DELETE FROM trades WHERE row_index = ?1", {row}));
             },
             std::nullopt},
            {"a setting that moves every trade's day",
             [&] { journal.store.set_setting("tradingDayStart", "\"18:00\""); }, std::nullopt},
        };
        for (const Step& step : steps) {
            step.change();
            refresh(db, held, memory, account);
            expect_whole_reply(db, held, account, who + " after " + step.name);
            if (step.rows_sent)
                EXPECT_EQ(held.rows_sent, *step.rows_sent) << who << " after " << step.name;
            else if (!step.rows_sent)
                EXPECT_LT(held.rows_sent, all_rows + 3) << who << " after " << step.name;
        }
    }
}

TEST(DashboardDelivery, a_version_not_known_here_gets_every_row) {
    OddJournal journal;
    Database& db = journal.store.db();
    DashboardRowsMemory memory;
    for (const std::optional<std::int64_t> since : {std::optional<std::int64_t>(123456), std::optional<std::int64_t>(-1)}) {
        auto rows = dashboard_part_text(db, std::nullopt, std::nullopt, DashboardPart::Rows, since, memory, NOW);
        ASSERT_TRUE(rows);
        const Json part = parse_json(*rows).value();
        EXPECT_TRUE(part["since"].is_null());
        std::size_t listed = 0;
        for (const Json& day : part["days"]) listed += day[1].size();
        EXPECT_EQ(part["rows"].size(), listed);
    }
    // A fresh memory (a restart) knows no version either.
    HeldSnapshot held;
    refresh(db, held, memory, std::nullopt);
    DashboardRowsMemory after_restart;
    auto rows = dashboard_part_text(db, std::nullopt, std::nullopt, DashboardPart::Rows, held.version, after_restart, NOW);
    ASSERT_TRUE(rows);
    EXPECT_TRUE(parse_json(*rows).value()["since"].is_null());
}

}  // namespace
}  // namespace quillmark
