// The dashboard reply in parts: the summary and the rows assembled as a page does equal the whole
// reply member by member, first and after every kind of change, and a refresh sends only the rows
// that changed.
#include <map>

#include <gtest/gtest.h>

#include "dashboard/lists.h"
#include "odd_journal.h"
#include "quillmark/dashboard_delivery.h"
#include "quillmark/held_trades.h"
#include "quillmark/storage.h"
#include "quillmark/trades.h"

namespace quillmark {
namespace {

using namespace quillmark::testing;

// The page's side: the snapshot it holds, patched with each rows part.
struct HeldSnapshot {
    Json reply;
    // Empty until the first take, so the first request names no version and gets everything; later
    // it is the `since` of the next request.
    std::optional<std::int64_t> version;
    std::map<std::int64_t, Json> rows;  // by row index
    // The key is the path written as JSON text, which keeps a member named "0" apart from the
    // array index 0.
    std::map<std::string, Json> lists;  // by path
    std::size_t rows_sent = 0;          // rows the last rows part carried
    std::size_t entries_sent = 0;       // list entries the last rows part carried
    std::size_t same_sent = 0;          // lists the last rows part sent as the same as another

    // Walks down from the reply: a string step enters a member, a number step an array element.
    // The result refers into the reply itself, so assigning to it fills the place there.
    static Json& at_path(Json& reply, const Json& path) {
        Json* node = &reply;
        for (const Json& step : path) node = step.is_string() ? &(*node)[step.get<std::string>()] : &(*node)[step.get<std::size_t>()];
        return *node;
    }

    // Puts the two parts together in a fixed order: the summary replaces the old reply, then come
    // the days, the sections and last the lists, whose paths may lead into a section. It returns
    // nothing because the ASSERT macros leave by a plain return; a failure ends this function, not
    // the test that called it.
    void take(const std::string& summary_text, const std::string& rows_text) {
        Json summary = parse_json(summary_text).value();
        Json part = parse_json(rows_text).value();
        // Parts of two data versions would mix the totals of one state with the rows of another.
        ASSERT_EQ(summary["dataVersion"], part["dataVersion"]);
        reply = std::move(summary["reply"]);
        // A null `since` means the part builds on nothing held, so old rows must go. Otherwise the
        // rows sent are laid over those held from the version named.
        if (part["since"].is_null()) rows.clear();
        rows_sent = part["rows"].size();
        for (Json& row : part["rows"]) {
            // The index is read before the row is moved away, as the moved row no longer holds it.
            const auto at = row["rowIndex"].get<std::int64_t>();
            rows[at] = std::move(row);
        }
        Json daily = Json::object();
        // Days name their rows by index and the rows may come from either side: for a day listing
        // 4 and 7 with only 7 sent, row 4 is taken from those held. `kept` gathers the rows that
        // some day still names.
        std::map<std::int64_t, Json> kept;
        for (const Json& day : part["days"]) {
            Json list = Json::array();
            for (const Json& index : day[1]) {
                const auto at = index.get<std::int64_t>();
                // Without this check the lookup below would quietly create a null row and the
                // failure would show up far from its cause.
                ASSERT_TRUE(rows.contains(at)) << "row " << at << " is neither held nor sent";
                list.push_back(rows[at]);
                kept[at] = rows[at];
            }
            daily[day[0].get<std::string>()] = std::move(list);
        }
        // Deleted rows are never announced; they are forgotten here because no day lists them any
        // more. A row left behind could wrongly satisfy the check above on a later refresh.
        rows = std::move(kept);
        // The summary holds null where a rows part fills in. The member thus keeps its position,
        // which expect_whole_reply compares along with its value.
        ASSERT_TRUE(reply["dailyTrades"].is_null());
        reply["dailyTrades"] = std::move(daily);
        for (auto& [key, section] : part["sections"].items()) {
            ASSERT_TRUE(reply[key].is_null()) << key << " is in the summary too";
            reply[key] = std::move(section);
        }
        entries_sent = 0;
        same_sent = 0;
        // Built anew from this part, so a list must be named on each refresh, even one with no
        // changed entries, or its place in the reply stays null and it is no longer held.
        std::map<std::string, Json> patched;
        for (Json& list : part["lists"]) {
            const std::string key = list["path"].dump();
            entries_sent += list["entries"].size();
            Json value;
            // A list comes in one of three forms: the same as an earlier list of this part, whole
            // when `at` is null, or as a patch. The first is looked up in `patched` and not in
            // `lists`, which still has the values of the previous refresh.
            if (list.contains("same")) {
                ASSERT_TRUE(patched.contains(list["same"].dump())) << key << " is the same as a list not sent before it";
                value = patched[list["same"].dump()];
                ++same_sent;
            } else if (list["at"].is_null()) {
                value = std::move(list["entries"]);
            } else {
                ASSERT_TRUE(lists.contains(key)) << key << " is patched but not held";
                value = lists[key];
                // The held copy is first cut or grown to the new length, then the named places are
                // overwritten. Held [a,b,c] with length 2, at [1] and entries [x] becomes [a,x].
                // Growing adds nulls, which the entries have to fill.
                value.get_ref<Json::array_t&>().resize(list["length"].get<std::size_t>());
                for (std::size_t k = 0; k < list["at"].size(); ++k)
                    value[list["at"][k].get<std::size_t>()] = std::move(list["entries"][k]);
            }
            ASSERT_EQ(value.size(), list["length"].get<std::size_t>()) << key;
            Json& place = at_path(reply, list["path"]);
            ASSERT_TRUE(place.is_null()) << key << " is in the summary or its section";
            // Copied here and moved on the next line: the reply needs its own value, and the held
            // one is what the next patch starts from.
            place = value;
            patched[key] = std::move(value);
        }
        lists = std::move(patched);
        version = part["dataVersion"].get<std::int64_t>();
    }
};

// One fixed time goes into the parts and into the whole reply they are compared with, so a result
// that depends on the clock cannot differ between the calls.
const NaiveDateTime NOW = *parse_datetime_any("2026-03-03 12:00:00");

// The rows part asked in pieces of `piece_size` bytes and gathered as the page gathers them: rows one
// after another, the runs of a list sent whole put one after another. Answers the part's text and
// how many pieces it came in.
std::pair<std::string, std::size_t> rows_in_pieces(Database& db, DashboardRowsMemory& memory,
                                                   const std::optional<std::string>& account,
                                                   const std::optional<DashboardFilter>& filter,
                                                   std::optional<std::int64_t> since, std::size_t piece_size,
                                                   HeldTrades* trades = nullptr, DashboardRowsAhead* ahead = nullptr) {
    auto text =
        dashboard_part_text(db, account, filter, DashboardPart::Rows, since, memory, NOW, piece_size, trades, ahead);
    EXPECT_TRUE(text) << text.error().display();
    std::vector<std::string_view> lines;
    // A line break inside a JSON string is written as an escape, so a raw one can only part two
    // pieces. There is none after the last piece; it would add an empty line that does not parse.
    // The views point into `text`, which outlives them.
    for (std::string_view rest = *text;;) {
        const auto end = rest.find('\n');
        lines.push_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    Json part = parse_json(lines.front()).value();
    Json lists = Json::array();
    std::map<std::string, std::size_t> runs;  // a list sent whole, by path, at its place in `lists`
    // The first piece supplies the days and sections, but its rows are emptied here because the
    // loop starts at piece 0 and adds them again.
    part["rows"] = Json::array();
    for (std::size_t at = 0; at < lines.size(); ++at) {
        Json piece = parse_json(lines[at]).value();
        EXPECT_EQ(piece["dataVersion"], part["dataVersion"]);
        EXPECT_EQ(piece["since"], part["since"]);
        EXPECT_EQ(piece.contains("days"), at == 0);
        EXPECT_EQ(piece.contains("sections"), at == 0);
        // `next` numbers the piece to follow and is null in the last one: three pieces carry 1, 2
        // and null.
        if (at + 1 < lines.size()) EXPECT_EQ(piece["next"], Json(at + 1)) << lines[at];
        else EXPECT_TRUE(piece["next"].is_null()) << lines[at];
        for (Json& row : piece["rows"]) part["rows"].push_back(std::move(row));
        for (Json& list : piece["lists"]) {
            // A list without `from` lies complete in one piece, as a patch or a reference to
            // another list does, and is taken as it is. One with `from` is a run of a list sent
            // whole and may go on in later pieces.
            if (!list.contains("from")) {
                lists.push_back(std::move(list));
                continue;
            }
            const std::string key = list["path"].dump();
            if (list["from"] == 0) {
                // The place is kept as an index because a reference into `lists` could be left
                // dangling when the array grows.
                runs[key] = lists.size();
                // The members are written in the order of a list sent whole, since the gathered
                // part is later compared with that one as text.
                lists.push_back(Json{{"path", list["path"]}, {"length", list["length"]}, {"at", nullptr}, {"entries", Json::array()}});
            }
            Json& whole = lists[runs.at(key)];
            // Runs must join without gap or overlap: after a run from 0 with five entries, the
            // next one has to start at 5.
            EXPECT_EQ(list["from"], whole["entries"].size()) << key;
            for (Json& entry : list["entries"]) whole["entries"].push_back(std::move(entry));
        }
    }
    const std::size_t pieces = lines.size();
    part["lists"] = std::move(lists);
    // `next` belongs to the cutting into pieces; with it left in, the text could not equal that of
    // the part sent whole.
    part.erase("next");
    return {dump_json(part), pieces};
}

// Refreshes the held snapshot; with `piece_size` the rows part comes in pieces of that size; with
// `trades`, both parts take the trades it holds at the current version, as the app asks them; with
// `ahead`, the rows are worked out beside the summary.
void refresh(Database& db, HeldSnapshot& held, DashboardRowsMemory& memory, const std::optional<std::string>& account,
             const std::optional<DashboardFilter>& filter = std::nullopt,
             std::optional<std::size_t> piece_size = std::nullopt, HeldTrades* trades = nullptr,
             DashboardRowsAhead* ahead = nullptr) {
    // The summary is asked with the piece size the rows follow in, as the page asks it.
    auto summary = dashboard_part_text(db, account, filter, DashboardPart::Summary, held.version, memory, NOW,
                                       piece_size, trades, ahead);
    ASSERT_TRUE(summary) << summary.error().display();
    if (piece_size) {
        // The rows are asked with the same `since` as the summary, because held.version moves only
        // inside take, once both texts are there. The summary has to be asked first: that call is
        // what starts the rows kept in `ahead`.
        held.take(*summary, rows_in_pieces(db, memory, account, filter, held.version, *piece_size, trades, ahead).first);
        return;
    }
    auto rows = dashboard_part_text(db, account, filter, DashboardPart::Rows, held.version, memory, NOW, std::nullopt,
                                    trades, ahead);
    ASSERT_TRUE(rows) << rows.error().display();
    held.take(*summary, *rows);
}

void expect_whole_reply(Database& db, const HeldSnapshot& held, const std::optional<std::string>& account,
                        const std::optional<DashboardFilter>& filter, const std::string& step) {
    // The whole reply is worked out by a separate call that gets neither the memory nor the held
    // trades, so a stale value in either shows up as a difference.
    auto text = dashboard_reply_text(db, account, filter, NOW);
    ASSERT_TRUE(text) << text.error().display();
    const Json whole = parse_json(*text).value();
    // Equal sizes are required before the walk, since the loop only tests `b` for its end and `a`
    // must not run past its own. Going member by member lets a failure name the member.
    ASSERT_EQ(held.reply.size(), whole.size()) << step;
    auto a = held.reply.begin();
    for (auto b = whole.begin(); b != whole.end(); ++a, ++b) {
        ASSERT_EQ(a.key(), b.key()) << step;
        EXPECT_EQ(a.value(), b.value()) << step << ": " << b.key();
    }
}

// A filter with a strategy and its confluence view: the view's lists come in the rows part too.
DashboardFilter confluence_filter() {
    DashboardFilter filter;
    filter.strategies = {"Breakout", "__untagged__"};
    // The quotation marks in the second name must be escaped wherever it is written into JSON
    // text, so an unescaped one breaks the parsing of the parts.
    filter.confluence_view = ConfluenceView{"Breakout", {"Trend", "Level \"x\""}};
    return filter;
}

TEST(DashboardDelivery, the_parts_assembled_equal_the_whole_reply_through_saves_deletions_an_import_and_its_undo) {
    struct Selected {
        std::optional<std::string> account;
        std::optional<DashboardFilter> filter;
        std::optional<std::size_t> piece_size;  // the rows part in pieces of this size, else whole
        bool ahead;                             // the rows worked out beside the summary
        const char* name;
    };
    const Selected selections[] = {
        {std::nullopt, std::nullopt, std::nullopt, false, "all"},
        {"B", std::nullopt, std::nullopt, true, "B, the rows worked out ahead"},
        {std::nullopt, confluence_filter(), std::nullopt, false, "all with a confluence view"},
        {std::nullopt, std::nullopt, 1, false, "all, a row or a list entry a piece"},
        {std::nullopt, confluence_filter(), 1500, true,
         "all with a confluence view, in pieces of 1,500 bytes, the rows worked out ahead"},
    };
    for (const Selected& selected : selections) {
        // Each selection gets its own journal, memory and snapshot, because the steps below change
        // the data for good and build on one another.
        OddJournal journal;
        Database& db = journal.store.db();
        const auto& [account, filter, piece_size, use_ahead, who] = selected;
        HeldSnapshot held;
        DashboardRowsMemory memory;
        DashboardRowsAhead rows_ahead;
        DashboardRowsAhead* ahead = use_ahead ? &rows_ahead : nullptr;
        // Kept across the steps, as the app keeps it: after each write it reads again what changed, or
        // every trade when it cannot tell what changed.
        HeldTrades trades;
        int whole_reads = 0;
        const auto refresh = [&](Database& db, HeldSnapshot& held, DashboardRowsMemory& memory,
                                 const std::optional<std::string>& account, const std::optional<DashboardFilter>& filter) {
            // Counts the reads of the full trades table during both parts of one refresh. The
            // qualified name is needed, as this lambda hides the function it calls.
            whole_reads = testing::count_whole_table_reads(journal.store, "trades", [&] {
                quillmark::refresh(db, held, memory, account, filter, piece_size, &trades, ahead);
            });
        };
        refresh(db, held, memory, account, filter);
        EXPECT_EQ(whole_reads, 1) << who << ": the summary and the rows read the trades once";
        expect_whole_reply(db, held, account, filter, std::string(who) + " first load");
        const std::size_t all_rows = held.rows.size();
        EXPECT_EQ(held.rows_sent, all_rows);
        EXPECT_GT(held.entries_sent, 0u) << who;

        struct Step {
            const char* name;
            std::function<void()> change;
            std::optional<std::size_t> rows_sent;     // when known: the rows the refresh carries
            std::optional<std::size_t> entries_sent;  // when known: the list entries it carries
            // Zero is the usual case: the trades held are brought up to date from what changed,
            // without reading the table again.
            int whole_reads = 0;                      // reads of the whole trades table the refresh makes
        };
        std::vector<std::int64_t> imported;
        // The three lowest row indices are taken from the snapshot and not from the table, so that
        // under account B too the writes hit rows the selection shows.
        const std::int64_t one = held.rows.begin()->first;
        const std::int64_t two = std::next(held.rows.begin())->first;
        const std::int64_t three = std::next(held.rows.begin(), 2)->first;
        // The order matters: `one` is saved before it is deleted, later steps write only to `two`
        // and `three`, and the undo needs the row indices the import collected.
        const Step steps[] = {
            {"nothing changed", [] {}, 0, 0},
            {"a journal save", [&] { ASSERT_TRUE(db.execute("UPDATE trades SET notes = 'saved' WHERE row_index = ?1", {one})); }, 1, 0},
            {"a save that moves a trade to another day",
             [&] {
                 ASSERT_TRUE(db.execute("UPDATE trades SET date_time = '2026-02-27 09:05:00', entry_time = "
                                        "'2026-02-27 09:05:00' WHERE row_index = ?1",
                                        {two}));
             },
             std::nullopt, std::nullopt},
            {"a deletion", [&] { ASSERT_TRUE(db.execute("DELETE FROM trades WHERE row_index = ?1", {one})); }, 0, std::nullopt},
            {"an import",
             [&] {
                 // The three trades fall on 2026-03-01 10:10, 2026-03-02 10:11 and 2026-03-03
                 // 10:12, all before NOW. One belongs to B and two to A, so the selection of B
                 // gains a single row.
                 for (int i = 0; i < 3; ++i) {
                     Trade t;
                     t.date = t.entry_time = fmt::format("2026-03-0{} 10:1{}:00", 1 + i, i);
                     t.account = i == 0 ? "B" : "A";
                     t.symbol = "ES";
                     t.side = "Long";
                     t.setup = "Breakout";
                     t.qty = 1;
                     t.entry = 4000.0625;  // more decimals: every ES row is written anew
                     t.exit = 4002.5;
                     imported.push_back(journal.store.add(t));
                 }
             },
             std::nullopt, std::nullopt},
            {"the import undone",
             [&] {
                 for (std::int64_t row : imported) ASSERT_TRUE(db.execute("DELETE FROM trades WHERE row_index = ?1", {row}));
             },
             std::nullopt, std::nullopt},
            {"a setting that moves every trade's day",
             [&] { journal.store.set_setting("tradingDayStart", "\"18:00\""); }, std::nullopt, std::nullopt, 1},
            {"a save rolled back, then another saved",
             [&] {
                 // After a rollback that followed a write, one read of the full table is expected,
                 // yet the page must still get just the row of `three`, since `two` ended up as it
                 // was.
                 ASSERT_TRUE(db.execute_batch("BEGIN"));
                 ASSERT_TRUE(db.execute("UPDATE trades SET notes = 'never' WHERE row_index = ?1", {two}));
                 ASSERT_TRUE(db.execute_batch("ROLLBACK"));
                 ASSERT_TRUE(db.execute("UPDATE trades SET notes = 'kept' WHERE row_index = ?1", {three}));
             },
             1, 0, 1},
            {"a transaction that only read, rolled back, then a save",
             [&] {
                 // The counterpart of the step before: this transaction wrote nothing, so its
                 // rollback must not cost a read of the full table.
                 ASSERT_TRUE(db.execute_batch("BEGIN"));
                 ASSERT_TRUE(db.query_int("SELECT COUNT(*) FROM trades"));
                 ASSERT_TRUE(db.execute_batch("ROLLBACK"));
                 ASSERT_TRUE(db.execute("UPDATE trades SET notes = 'after a read' WHERE row_index = ?1", {three}));
             },
             1, 0, 0},
            {"many awards written, then a save",
             [&] {
                 // Five thousand rows go into another table, with keys from many-1 to many-5000.
                 // So many changes outside trades must not hide the one save in it or force a full
                 // read.
                 ASSERT_TRUE(db.execute_batch(
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                     "INSERT INTO xp_events(key,kind,xp,date,label,reference,shown,awarded) "
                     "SELECT 'many-' || i, 'trade', 1, '2026-01-01', 'A trade', '', 1, '' FROM n"));
                 ASSERT_TRUE(db.execute("UPDATE trades SET notes = 'after awards' WHERE row_index = ?1", {three}));
             },
             1, 0, 0},
            {"a save through another connection",
             [&] {
                 // The write comes from a connection whose changes the journal's own one does not
                 // report row by row, so a full read is expected, though still one row sent.
                 // `other` goes out of scope before the refresh.
                 auto other = open_database((journal.store.dir() / "quillmark.sqlite3").string());
                 ASSERT_TRUE(other);
                 ASSERT_TRUE(other->execute("UPDATE trades SET notes = 'elsewhere' WHERE row_index = ?1", {two}));
             },
             1, 0, 1},
        };
        // The snapshot and the memory carry over from step to step, so a mistake in one patch also
        // shows in the comparisons that follow.
        for (const Step& step : steps) {
            step.change();
            refresh(db, held, memory, account, filter);
            expect_whole_reply(db, held, account, filter, std::string(who) + " after " + step.name);
            EXPECT_EQ(whole_reads, step.whole_reads) << who << " after " << step.name;
            // Where the count is not fixed, the bound is just above the most rows there can be:
            // one deleted and three imported make all_rows + 2, which is less than all_rows + 3.
            if (step.rows_sent)
                EXPECT_EQ(held.rows_sent, *step.rows_sent) << who << " after " << step.name;
            else
                EXPECT_LT(held.rows_sent, all_rows + 3) << who << " after " << step.name;
            if (step.entries_sent) EXPECT_EQ(held.entries_sent, *step.entries_sent) << who << " after " << step.name;
        }
    }
}

// Pieces hold about the size asked, a line each; the part gathered from them is the part sent whole.
TEST(DashboardDelivery, the_rows_in_pieces_gather_into_the_part_sent_whole) {
    OddJournal journal;
    Database& db = journal.store.db();
    DashboardRowsMemory whole_memory;
    auto whole = dashboard_part_text(db, std::nullopt, std::nullopt, DashboardPart::Rows, std::nullopt, whole_memory, NOW);
    ASSERT_TRUE(whole);
    const std::size_t sizes[] = {1, 800, 4000, 1 << 30};
    // Starts at the largest value so the first size passes; from there a larger piece size must
    // never give more pieces.
    std::size_t previous_pieces = SIZE_MAX;
    for (const std::size_t size : sizes) {
        // A fresh memory for each size keeps one round from affecting the next.
        DashboardRowsMemory memory;
        const auto [gathered, pieces] = rows_in_pieces(db, memory, std::nullopt, std::nullopt, std::nullopt, size);
        // The whole part is parsed and written again so that both texts come from the same writer,
        // and spacing or number style cannot make them differ.
        EXPECT_EQ(gathered, dump_json(parse_json(*whole).value())) << "pieces of " << size;
        EXPECT_LE(pieces, previous_pieces) << "pieces of " << size;
        previous_pieces = pieces;
        // A row is not cut, so with a size of one byte each row overfills its piece and gets one
        // to itself.
        if (size == 1) EXPECT_GE(pieces, parse_json(*whole).value()["rows"].size()) << "a row a piece";
        if (size == (1 << 30)) EXPECT_EQ(pieces, 1u);
    }

    // Each piece but the first holds rows and lists of at most the size asked, or a single one larger.
    DashboardRowsMemory memory;
    auto text = dashboard_part_text(db, std::nullopt, std::nullopt, DashboardPart::Rows, std::nullopt, memory, NOW, 800);
    ASSERT_TRUE(text);
    // The second piece is measured because the first also carries the days and sections, which do
    // not count towards the size.
    const std::string_view second = std::string_view(*text).substr(text->find('\n') + 1);
    const Json piece = parse_json(second.substr(0, second.find('\n'))).value();
    const std::size_t items = piece["rows"].size() + piece["lists"].size();
    EXPECT_TRUE(items == 1 || dump_json(piece["rows"]).size() + dump_json(piece["lists"]).size() <= 800 + 16) << second;
}

TEST(DashboardDelivery, a_list_text_splits_into_its_entries_whatever_its_strings_hold) {
    struct Case {
        const char* text;
        std::vector<std::string_view> entries;
    };
    // Only commas outside strings and nested brackets part entries. In "g\"h,i" the escaped quote
    // does not end the string, while in "j\\" the backslash is itself escaped, so the quote after
    // it does. Text that is no array, even an object, gives no entries.
    const Case cases[] = {
        {"[]", {}},
        {"", {}},
        {"{\"a\":1}", {}},
        {"[1,2.5,null]", {"1", "2.5", "null"}},
        {R"([{"a":[1,2],"b":{"c":3}},[4,[5]]])", {R"({"a":[1,2],"b":{"c":3}})", "[4,[5]]"}},
        {R"(["a,b","c]d","e}f","g\"h,i","j\\",{"k":"l\\\",m"}])",
         {R"("a,b")", R"("c]d")", R"("e}f")", R"("g\"h,i")", R"("j\\")", R"({"k":"l\\\",m"})"}},
    };
    for (const Case& c : cases) EXPECT_EQ(dashboard::array_entries(c.text), c.entries) << c.text;
}

// Rows worked out beside a summary answer only the rows part of the same selection, `since` and data
// version; any other is worked out as if there were none.
TEST(DashboardDelivery, rows_worked_out_ahead_answer_only_the_request_they_were_made_for) {
    OddJournal journal;
    Database& db = journal.store.db();
    HeldTrades trades;
    DashboardRowsMemory memory;
    DashboardRowsAhead ahead;
    // The yardstick: the same rows worked out with a memory of their own and with neither held
    // trades nor work done ahead.
    const auto fresh_rows = [&](const std::optional<std::string>& account) {
        DashboardRowsMemory own;
        return dashboard_part_text(db, account, std::nullopt, DashboardPart::Rows, std::nullopt, own, NOW).value();
    };
    const auto part = [&](DashboardPart which, const std::optional<std::string>& account) {
        return dashboard_part_text(db, account, std::nullopt, which, std::nullopt, memory, NOW, std::nullopt, &trades,
                                   &ahead).value();
    };
    part(DashboardPart::Summary, std::nullopt);
    // Shows that the summary did start the work; without this the comparisons below could pass
    // with nothing made ahead.
    ASSERT_TRUE(ahead.work);
    EXPECT_EQ(part(DashboardPart::Rows, "B"), fresh_rows("B")) << "another selection";
    EXPECT_FALSE(ahead.work) << "let go by the rows part";

    part(DashboardPart::Summary, std::nullopt);
    // Raises the data version between the two parts, so the rows begun beside the summary are out
    // of date when asked for.
    ASSERT_TRUE(db.execute("UPDATE trades SET notes = 'saved after the summary' WHERE row_index = "
                           "(SELECT MIN(row_index) FROM trades)"));
    const std::string rows = part(DashboardPart::Rows, std::nullopt);
    // Looks for the new text itself, which proves that the write reached the rows and not merely
    // that two stale answers agree.
    EXPECT_NE(rows.find("saved after the summary"), std::string::npos);
    EXPECT_EQ(rows, fresh_rows(std::nullopt)) << "a write between the parts";

    part(DashboardPart::Summary, std::nullopt);
    EXPECT_EQ(part(DashboardPart::Rows, std::nullopt), fresh_rows(std::nullopt)) << "the part made for it";

    // Asked in pieces of another size than the summary named: cut as asked.
    ASSERT_TRUE(dashboard_part_text(db, std::nullopt, std::nullopt, DashboardPart::Summary, std::nullopt, memory, NOW,
                                    std::size_t(800), &trades, &ahead));
    DashboardRowsMemory own;
    EXPECT_EQ(dashboard_part_text(db, std::nullopt, std::nullopt, DashboardPart::Rows, std::nullopt, memory, NOW,
                                  std::size_t(1500), &trades, &ahead).value(),
              dashboard_part_text(db, std::nullopt, std::nullopt, DashboardPart::Rows, std::nullopt, own, NOW,
                                  std::size_t(1500)).value());
}

// A view of thousands of trades has its rows written in slices, side by side: the part they make is
// the one the whole reply holds, first and after a save.
TEST(DashboardDelivery, a_large_view_written_in_slices_equals_the_whole_reply) {
    OddJournal journal;
    Database& db = journal.store.db();
    // Lists the columns without row_index, so that copied trades get row indices of their own
    // instead of clashing with those they were copied from.
    const auto columns =
        db.query_text("SELECT group_concat(name) FROM pragma_table_info('trades') WHERE name <> 'row_index'");
    // The query can succeed and still give null, as group_concat does over no rows, so both levels
    // are checked before the name list is used.
    ASSERT_TRUE(columns && *columns);
    for (int doubling = 0; doubling < 8; ++doubling)
        ASSERT_TRUE(db.execute_batch(fmt::format("INSERT INTO trades ({0}) SELECT {0} FROM trades", **columns)));
    HeldTrades trades;
    DashboardRowsMemory memory;
    HeldSnapshot held;
    refresh(db, held, memory, std::nullopt, std::nullopt, std::nullopt, &trades);
    expect_whole_reply(db, held, std::nullopt, std::nullopt, "first load");
    // Eight doublings of the journal's 60 trades make 60 * 256 = 15,360 rows.
    EXPECT_EQ(held.rows_sent, 60u << 8);
    EXPECT_GT(held.same_sent, 0u) << "a strategy's lists in its details and on its page";
    // Row 9000 lies well inside the table, so the one changed row has to be found away from either
    // end.
    ASSERT_TRUE(db.execute("UPDATE trades SET notes = 'saved' WHERE row_index = 9000"));
    refresh(db, held, memory, std::nullopt, std::nullopt, std::nullopt, &trades);
    expect_whole_reply(db, held, std::nullopt, std::nullopt, "after a save");
    EXPECT_EQ(held.rows_sent, 1u);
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
        // With nothing to build on, the rows sent must be as many as the days list, or the page
        // would meet an index it does not hold.
        std::size_t listed = 0;
        for (const Json& day : part["days"]) listed += day[1].size();
        EXPECT_EQ(part["rows"].size(), listed);
    }
    // A fresh memory (a restart) knows no version either.
    HeldSnapshot held;
    refresh(db, held, memory, std::nullopt);
    // The version asked for is a real one this time, but this memory has not seen it, so the
    // answer must start from nothing again.
    DashboardRowsMemory after_restart;
    auto rows = dashboard_part_text(db, std::nullopt, std::nullopt, DashboardPart::Rows, held.version, after_restart, NOW);
    ASSERT_TRUE(rows);
    EXPECT_TRUE(parse_json(*rows).value()["since"].is_null());
}

}  // namespace
}  // namespace quillmark
