// Merging a staged backup database into the live one: every table matched by its keys, ids of
// accounts, tags, goals and trades carried over, screenshot files copied only for written rows.
#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <span>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "backup/cards.h"
#include "backup/files.h"
#include "quillmark/backup.h"
#include "quillmark/duplicate_keys.h"
#include "quillmark/journal_tags.h"
#include "quillmark/screenshots.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace fs = std::filesystem;

namespace {

using TableRow = std::vector<std::pair<std::string, SqlValue>>;
using IdMap = std::unordered_map<std::string, std::string>;

// The order must match the Counted enum below, because summary_json pairs SUMMARY_KEYS[i] with
// tallies_[i]. A new entry has to go into both at the same place, and the size 11 here and in
// tallies_ must grow with them.
constexpr std::array<const char*, 11> SUMMARY_KEYS{"trades",     "screenshots", "journalDays", "recaps",
                                                   "goals",      "goalChecks",  "strategies",  "accounts",
                                                   "tags",       "settings",    "showcaseCards"};
// The values are indexes into the tallies. NOT_COUNTED comes out as 11, one past the last tally,
// so it must stay last and must never be used as an index.
enum Counted { TRADES, SCREENSHOTS, JOURNAL_DAYS, RECAPS, GOALS, GOAL_CHECKS, STRATEGIES, ACCOUNTS, TAGS, SETTINGS, SHOWCASE_CARDS, NOT_COUNTED };

struct Tally {
    std::uint64_t added = 0;
    std::uint64_t existing = 0;
};

CoreError not_a_backup_error() { return CoreError::validation("This file is not a Quillmark backup"); }
CoreError database_damaged_error() { return CoreError::validation("The database in this backup is damaged"); }

// Table and column names cannot be bound as parameters, so they are written into the SQL in double
// quotes with inner quotes doubled: a"b becomes "a""b".
std::string quote_identifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

// Lets callers compare columns without checking the type first. NULL, numbers and blobs all give
// the same fixed result, so code that must tell NULL apart looks at the SqlValue itself, as the
// checks on "deleted" do.
std::string text_of(const SqlValue& value) {
    if (auto* s = std::get_if<std::string>(&value)) return *s;
    return "";
}

// The pointer leads into the row, so writing through it changes what upsert_row later binds. It is
// valid only until the row gains or loses columns or is destroyed.
SqlValue* column(TableRow& row, std::string_view name) {
    for (auto& [key, value] : row)
        if (key == name) return &value;
    return nullptr;
}
// A column the row does not have reads as NULL, so a staged table without "deleted" has all its
// goals treated as not deleted.
SqlValue column_value(TableRow& row, std::string_view name) {
    auto* v = column(row, name);
    return v ? *v : SqlValue(nullptr);
}

// Looking up a value without an entry yields the value itself.
std::string mapped(const IdMap& map, const std::string& value) {
    // Ids that keep their value need no entry, so the maps can leave out newly inserted accounts,
    // tags and goals.
    auto it = map.find(value);
    return it == map.end() ? value : it->second;
}

// Files are not touched while rows are merged; the work is noted here instead. Copies run before
// the commit and deletions after it, so a dry run or a failed merge leaves the existing
// screenshots as they were.
struct FilePlan {
    std::vector<std::pair<fs::path, fs::path>> copies;
    std::vector<fs::path> deletions;
};

// Holds the state of one merge. Early steps fill the id maps and later steps read them, so run()
// must be called once, and before summary_json() or plan() has anything to tell. The caller owns
// the transaction around it.
class Merge {
public:
    // Both databases are kept by reference and must outlive this object, while the two folder
    // paths are copied.
    Merge(Database& live, Database& staged, const fs::path& restoring, const fs::path& live_shots, ImportMode mode)
        : live_(live), staged_(staged), restoring_(restoring), live_shots_(live_shots), overwrite_(mode == ImportMode::Overwrite) {}

    Status run();
    Json summary_json() const;
    const FilePlan& plan() const { return plan_; }

private:
    Result<std::vector<std::string>> live_columns(std::string_view table);
    Status for_each_staged_row(std::string_view table, const std::function<Status(TableRow&)>& on_row);
    Result<std::vector<TableRow>> read_staged_rows(std::string_view table);
    Result<std::vector<TableRow>> read_live_rows(std::string_view table);
    Result<bool> row_exists(std::string_view table, const std::vector<std::string>& keys, TableRow& row);
    Status upsert_row(std::string_view table, const std::vector<std::string>& keys, const std::vector<std::string>& exempt,
                      TableRow& row);
    // The test for NOT_COUNTED has to come first, since that value lies outside the tally array.
    void count(Counted counted, bool existed) {
        if (counted == NOT_COUNTED) return;
        if (existed) ++tallies_[counted].existing;
        else ++tallies_[counted].added;
    }

    Status merge_accounts();
    Status merge_keyed_rows(std::string_view table, const std::vector<std::string>& keys, const char* remapped,
                            const IdMap* map, Counted counted);
    Status merge_tags(std::string_view table, std::span<const BuiltinTag> built_in, IdMap& map);
    Status merge_personal_goals();
    Status merge_trades();
    Status merge_showcase_cards();
    Status merge_trade_screenshots();
    Result<std::string> plan_screenshot_copy(const std::string& name);

    Database& live_;
    Database& staged_;
    fs::path restoring_;
    fs::path live_shots_;
    bool overwrite_;
    std::array<Tally, 11> tallies_{};
    // Staged id to live id, filled by the account, tag and goal steps. An id without an entry is
    // used unchanged.
    IdMap accounts_, mistakes_, contexts_, exits_, goals_;
    // Both maps lead from a staged trade row to its live row. The first has every staged trade,
    // which cards need; the second has just those inserted or overwritten in this merge, and only
    // these receive screenshots.
    std::unordered_map<std::int64_t, std::int64_t> trade_rows_, written_trades_;
    // Live rows replaced in this merge. Being a set, it names a row once even when two staged
    // trades match the same live trade, so its old screenshots are handled once.
    std::set<std::int64_t> overwritten_;
    // Screenshot names already promised to planned copies. Those files are not on disk yet, so a
    // check of the folder alone would give the same name out twice.
    std::unordered_set<std::string> taken_names_;
    std::unordered_map<std::string, std::vector<std::string>> live_column_cache_;
    FilePlan plan_;
};

Result<std::vector<std::string>> Merge::live_columns(std::string_view table) {
    auto cached = live_column_cache_.find(std::string(table));
    if (cached != live_column_cache_.end()) return cached->second;
    std::vector<std::string> names;
    QM_TRY(live_.query("SELECT name FROM pragma_table_info(?1)", {std::string(table)}, [&](const Row& row) -> Status {
        names.push_back(row.get_text(0));
        return {};
    }));
    live_column_cache_[std::string(table)] = names;
    return names;
}

// Walks the staged rows of a table. Their columns must all exist in the live table (the statements
// are written from the live names) and their texts must be valid UTF-8.
Status Merge::for_each_staged_row(std::string_view table, const std::function<Status(TableRow&)>& on_row) {
    QM_TRY_ASSIGN(known, live_columns(table));
    QM_TRY_ASSIGN(stmt, staged_.prepare_uncached("SELECT * FROM " + quote_identifier(table)));
    std::vector<std::string> names;
    // The columns are checked before the first step, so an unknown one fails the merge even when
    // the table is empty. The reverse is allowed: a live column the backup lacks is simply left
    // out of the row, and an insert gives it its default.
    for (int i = 0; i < stmt.column_count(); ++i) {
        std::string name = stmt.column_name(i);
        auto live_name = std::find(known.begin(), known.end(), name);
        if (live_name == known.end()) return fail(not_a_backup_error());
        names.push_back(*live_name);
    }
    for (;;) {
        QM_TRY_ASSIGN(more, stmt.step());
        if (!more) return {};
        TableRow row;
        row.reserve(names.size());
        for (int i = 0; i < static_cast<int>(names.size()); ++i) {
            SqlValue value = stmt.get_value(i);
            if (auto* s = std::get_if<std::string>(&value); s && !is_valid_utf8(*s)) return fail(database_damaged_error());
            row.emplace_back(names[static_cast<std::size_t>(i)], std::move(value));
        }
        // A fresh row is built on each pass, so the callback may change it or move it away. An
        // error from the callback ends the walk.
        QM_TRY(on_row(row));
    }
}

// Loads the whole table before the caller starts writing, with the column and text checks of the
// walk applied. A bad row anywhere therefore fails the step before its first write.
Result<std::vector<TableRow>> Merge::read_staged_rows(std::string_view table) {
    std::vector<TableRow> rows;
    QM_TRY(for_each_staged_row(table, [&](TableRow& row) -> Status {
        rows.push_back(std::move(row));
        return {};
    }));
    return rows;
}

// A snapshot of the live table. Rows written later in the same step do not appear in it, so steps
// that match against it compare with what was live when they began.
Result<std::vector<TableRow>> Merge::read_live_rows(std::string_view table) {
    QM_TRY_ASSIGN(stmt, live_.prepare_uncached("SELECT * FROM " + quote_identifier(table)));
    std::vector<TableRow> rows;
    for (;;) {
        QM_TRY_ASSIGN(more, stmt.step());
        if (!more) break;
        TableRow row;
        for (int i = 0; i < stmt.column_count(); ++i) row.emplace_back(stmt.column_name(i), stmt.get_value(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Looks in the live table for a row with the same key values. SQL equality is never true for NULL,
// so a row with a NULL or absent key column counts as not existing. Parameters are numbered from
// 1, hence the i + 1.
Result<bool> Merge::row_exists(std::string_view table, const std::vector<std::string>& keys, TableRow& row) {
    std::string sql = "SELECT 1 FROM " + quote_identifier(table) + " WHERE ";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i) sql += " AND ";
        sql += fmt::format("{}=?{}", quote_identifier(keys[i]), i + 1);
    }
    QM_TRY_ASSIGN(stmt, live_.prepare(sql));
    for (std::size_t i = 0; i < keys.size(); ++i) QM_TRY(stmt.bind(static_cast<int>(i + 1), column_value(row, keys[i])));
    return stmt.step();
}

// Inserts the row, or updates the live row with the same keys. Exempt columns are written on
// insert but keep their live value on update. With key id, exempt created and columns id, label,
// created, the statement ends in ON CONFLICT("id") DO UPDATE SET "label"=excluded."label". SQLite
// accepts this only if the live table has a unique constraint on exactly the key columns.
Status Merge::upsert_row(std::string_view table, const std::vector<std::string>& keys, const std::vector<std::string>& exempt,
                         TableRow& row) {
    std::string columns, placeholders, updates, conflict;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const auto& name = row[i].first;
        if (i) {
            columns += ',';
            placeholders += ',';
        }
        columns += quote_identifier(name);
        placeholders += fmt::format("?{}", i + 1);
        bool is_key = std::find(keys.begin(), keys.end(), name) != keys.end();
        bool is_exempt = std::find(exempt.begin(), exempt.end(), name) != exempt.end();
        if (!is_key && !is_exempt) {
            if (!updates.empty()) updates += ',';
            updates += quote_identifier(name) + "=excluded." + quote_identifier(name);
        }
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i) conflict += ',';
        conflict += quote_identifier(keys[i]);
    }
    // A row made up of nothing but key and exempt columns leaves no update list, and an empty SET
    // would be a syntax error, so the conflict then does nothing.
    std::string sql = "INSERT INTO " + quote_identifier(table) + " (" + columns + ") VALUES (" + placeholders +
                      ") ON CONFLICT(" + conflict + ") " + (updates.empty() ? "DO NOTHING" : "DO UPDATE SET " + updates);
    QM_TRY_ASSIGN(stmt, live_.prepare(sql));
    for (std::size_t i = 0; i < row.size(); ++i) QM_TRY(stmt.bind(static_cast<int>(i + 1), row[i].second));
    QM_TRY(stmt.run());
    return {};
}

// Matches each staged account by id, then by name without regard to case. The list of known
// accounts is not extended in the loop, which keeps the match pointers valid and means staged
// accounts are compared with live ones, not with each other.
Status Merge::merge_accounts() {
    QM_TRY_ASSIGN(live_rows, read_live_rows("accounts"));
    struct Known {
        std::string id, name;
    };
    std::vector<Known> known;
    for (auto& row : live_rows)
        known.push_back({text_of(column_value(row, "account_id")), to_lower_unicode(text_of(column_value(row, "name")))});
    QM_TRY_ASSIGN(rows, read_staged_rows("accounts"));
    for (auto& row : rows) {
        std::string id = text_of(column_value(row, "account_id"));
        std::string name = to_lower_unicode(text_of(column_value(row, "name")));
        const Known* match = nullptr;
        for (const auto& k : known)
            if (k.id == id) {
                match = &k;
                break;
            }
        // The id search has run through all accounts by now, so a shared name cannot win over a
        // shared id. Accounts without a name are never matched by it.
        if (!match && !name.empty())
            for (const auto& k : known)
                if (k.name == name) {
                    match = &k;
                    break;
                }
        if (match) {
            // Later steps move rows over through this entry. If staged b7 "Main" meets live a1
            // "MAIN", b7 maps to a1 and the balances, fills and trades of b7 land on a1.
            accounts_[id] = match->id;
            if (overwrite_) {
                // The row takes the live id so that the upsert hits the matched account; with its
                // own id it would add a second one. The live creation value is kept.
                if (auto* v = column(row, "account_id")) *v = match->id;
                QM_TRY(upsert_row("accounts", {"account_id"}, {"created"}, row));
            }
            count(ACCOUNTS, true);
        } else {
            QM_TRY(upsert_row("accounts", {"account_id"}, {}, row));
            count(ACCOUNTS, false);
        }
    }
    return {};
}

// Merges a table whose rows are the same when their key columns agree. Without overwrite the live
// row stays as it is. Each check sees rows written earlier in the loop, so if two staged rows end
// up with one key after remapping, the second counts as existing.
Status Merge::merge_keyed_rows(std::string_view table, const std::vector<std::string>& keys, const char* remapped,
                               const IdMap* map, Counted counted) {
    QM_TRY_ASSIGN(rows, read_staged_rows(table));
    for (auto& row : rows) {
        // The id is replaced before the lookup because it is often part of the key; otherwise the
        // search would use an id the live database does not know. Values that are not text stay
        // unchanged.
        if (remapped && map) {
            if (auto* v = column(row, remapped); v && std::holds_alternative<std::string>(*v)) *v = mapped(*map, std::get<std::string>(*v));
        }
        QM_TRY_ASSIGN(existed, row_exists(table, keys, row));
        if (!existed || overwrite_) QM_TRY(upsert_row(table, keys, {}, row));
        count(counted, existed);
    }
    return {};
}

// Matches tags by id first, then by label without regard to case. Built-in tags enter the list
// before the live rows, so a label shared by both resolves to the built-in one.
Status Merge::merge_tags(std::string_view table, std::span<const BuiltinTag> built_in, IdMap& map) {
    struct Known {
        std::string id, label;
    };
    std::vector<Known> known;
    for (const auto& tag : built_in) known.push_back({std::string(tag.id), to_lower_unicode(tag.label)});
    QM_TRY_ASSIGN(live_rows, read_live_rows(table));
    for (auto& row : live_rows)
        known.push_back({text_of(column_value(row, "id")), to_lower_unicode(text_of(column_value(row, "label")))});
    QM_TRY_ASSIGN(rows, read_staged_rows(table));
    for (auto& row : rows) {
        std::string id = text_of(column_value(row, "id"));
        std::string label = to_lower_unicode(text_of(column_value(row, "label")));
        auto same_id = std::find_if(known.begin(), known.end(), [&](const Known& k) { return k.id == id; });
        if (same_id != known.end()) {
            // A row that shares its id with a built-in tag is counted but not written, even in
            // overwrite mode.
            bool is_built_in = std::any_of(built_in.begin(), built_in.end(), [&](const BuiltinTag& t) { return t.id == id; });
            if (overwrite_ && !is_built_in) QM_TRY(upsert_row(table, {"id"}, {"created"}, row));
            count(TAGS, true);
            continue;
        }
        auto same_label = std::find_if(known.begin(), known.end(), [&](const Known& k) { return k.label == label; });
        if (same_label != known.end()) {
            // The live tag is kept unchanged in both modes. Only the map records the match, and
            // merge_trades uses it to replace the staged id in its trades.
            map[id] = same_label->id;
            count(TAGS, true);
            continue;
        }
        QM_TRY(upsert_row(table, {"id"}, {}, row));
        count(TAGS, false);
    }
    return {};
}

// Matches goals by id, then custom goals by period and label. Deleted goals are merged too but
// stay out of the counts.
Status Merge::merge_personal_goals() {
    QM_TRY_ASSIGN(live_rows, read_live_rows("personal_goals"));
    QM_TRY_ASSIGN(rows, read_staged_rows("personal_goals"));
    for (auto& row : rows) {
        std::string id = text_of(column_value(row, "id"));
        bool deleted = !std::holds_alternative<std::nullptr_t>(column_value(row, "deleted"));
        bool same_id = std::any_of(live_rows.begin(), live_rows.end(), [&](TableRow& r) { return text_of(column_value(r, "id")) == id; });
        if (same_id) {
            // Overwriting keeps the live goal's place in the list and its creation value. The
            // deleted column is not exempt, so a goal deleted in the backup becomes deleted here,
            // and the other way round.
            if (overwrite_) QM_TRY(upsert_row("personal_goals", {"id"}, {"position", "created"}, row));
            if (!deleted) count(GOALS, true);
            continue;
        }
        if (!deleted && text_of(column_value(row, "kind")) == "custom") {
            std::string period = text_of(column_value(row, "period"));
            std::string label = to_lower_unicode(text_of(column_value(row, "label")));
            // Only live goals that are not deleted can match, so a staged goal is not folded into
            // one the user has removed. Checks and versions of the staged goal follow it through
            // goals_.
            auto match = std::find_if(live_rows.begin(), live_rows.end(), [&](TableRow& r) {
                return text_of(column_value(r, "kind")) == "custom" &&
                       std::holds_alternative<std::nullptr_t>(column_value(r, "deleted")) &&
                       text_of(column_value(r, "period")) == period && to_lower_unicode(text_of(column_value(r, "label"))) == label;
            });
            if (match != live_rows.end()) {
                goals_[id] = text_of(column_value(*match, "id"));
                count(GOALS, true);
                continue;
            }
        }
        // A new goal goes to the end of its period: with positions 0, 1 and 2 it gets 3, and in an
        // empty period 0. The query runs for each row, so several new goals get successive places.
        QM_TRY_ASSIGN(position, live_.query_int("SELECT COALESCE(MAX(position)+1,0) FROM personal_goals WHERE period=?1",
                                                {column_value(row, "period")}));
        if (auto* v = column(row, "position")) *v = position.value_or(0);
        QM_TRY(upsert_row("personal_goals", {"id"}, {}, row));
        if (!deleted) count(GOALS, false);
    }
    return {};
}

// The keys that make a trade the same as one already stored, strongest first.
std::vector<std::string> trade_duplicate_keys(const Trade& trade) {
    std::vector<std::string> keys;
    // The prefixes keep the kinds of key apart. A missing id, ticket or entry gives no key, since
    // otherwise all trades lacking it would look alike. Tickets and fingerprints are joined with
    // the account, so equal ones in different accounts do not match.
    if (!trade.trade_id.empty()) keys.push_back("id:" + trade.trade_id);
    if (!trade.ticket.empty()) keys.push_back("ticket:" + trade.account + ":" + trade.ticket);
    if (trade.entry) keys.push_back("sig:" + trade.account + ":" + trade_fingerprint(trade));
    return keys;
}

// Each id through the map; every repeat (mapped or not) is dropped, the order kept.
void remap_tag_list(std::vector<std::string>& ids, const IdMap& map) {
    std::vector<std::string> out;
    for (const auto& id : ids) {
        std::string to = mapped(map, id);
        // Two staged tags can map to one live tag, which would list it twice: a, b, c with b
        // mapped to a becomes a, c.
        if (std::find(out.begin(), out.end(), to) == out.end()) out.push_back(std::move(to));
    }
    ids = std::move(out);
}

Status Merge::merge_trades() {
    QM_TRY(for_each_staged_row("trades", [](TableRow&) -> Status { return {}; }));  // column and text checks
    QM_TRY_ASSIGN(live_trades, select_trades(live_));
    // Maps each key to the first live trade that has it, as try_emplace leaves an existing entry
    // alone. Keys of inserted trades are not added, so two equal trades inside the backup are both
    // inserted.
    std::unordered_map<std::string, std::int64_t> by_key;
    for (const auto& trade : live_trades)
        for (auto& key : trade_duplicate_keys(trade)) by_key.try_emplace(std::move(key), trade.row_index);
    live_trades.clear();
    QM_TRY_ASSIGN(staged_trades, select_trades(staged_));
    QM_TRY_ASSIGN(inserter, TradeInserter::prepare(live_));
    for (auto& trade : staged_trades) {
        // The account must be mapped before the keys are built, because they contain it. With b7
        // mapped to a1, ticket 42 is looked up as "ticket:a1:42", the form the live trade has.
        trade.account = mapped(accounts_, trade.account);
        remap_tag_list(trade.mistakes, mistakes_);
        remap_tag_list(trade.context, contexts_);
        if (!trade.exit_reason.empty()) trade.exit_reason = mapped(exits_, trade.exit_reason);
        std::optional<std::int64_t> duplicate_of;
        // The first key that hits decides, so a match by id wins even if the ticket or fingerprint
        // points to another trade.
        for (const auto& key : trade_duplicate_keys(trade)) {
            auto it = by_key.find(key);
            if (it != by_key.end()) {
                duplicate_of = it->second;
                break;
            }
        }
        // Saved now because an overwrite puts the live row index into the trade, while both maps
        // are keyed by the staged one.
        std::int64_t staged_row = trade.row_index;
        if (duplicate_of) {
            // Noted even when the trade is not overwritten, so that a card for it can still find
            // the live trade.
            trade_rows_[staged_row] = *duplicate_of;
            if (overwrite_) {
                trade.row_index = *duplicate_of;
                QM_TRY(update_trade_row(live_, trade));
                written_trades_[staged_row] = *duplicate_of;
                overwritten_.insert(*duplicate_of);
            }
            count(TRADES, true);
        } else {
            QM_TRY(inserter.insert(trade));
            // Must be read right after the insert, as the next insert on this connection changes
            // it.
            std::int64_t new_row = live_.last_insert_rowid();
            trade_rows_[staged_row] = new_row;
            written_trades_[staged_row] = new_row;
            count(TRADES, false);
        }
    }
    return {};
}

// Merges cards by id, after pointing trade cards at the live rows of their trades. It needs
// trade_rows_ filled by merge_trades.
Status Merge::merge_showcase_cards() {
    QM_TRY_ASSIGN(rows, read_staged_rows("showcase_cards"));
    for (auto& row : rows) {
        if (backup::is_trade_card(text_of(column_value(row, "kind")))) {
            // A card names its trade by row index; one whose trade is not in this backup would name
            // an unrelated live trade, so it is left out (and the backup's summary does not count it).
            auto number = backup::card_trade_row(text_of(column_value(row, "reference")));
            auto live_row = number ? trade_rows_.find(*number) : trade_rows_.end();
            if (live_row == trade_rows_.end()) continue;
            if (auto* v = column(row, "reference")) *v = i64_to_string(live_row->second);
            // The id is rebuilt from the live row so that a card already made for that trade is
            // found. If staged trade 3 is now live row 17, the card gets the reference "17" and
            // the id "trade-17".
            if (auto* v = column(row, "id")) *v = "trade-" + i64_to_string(live_row->second);
        }
        QM_TRY_ASSIGN(existed, row_exists("showcase_cards", {"id"}, row));
        if (!existed || overwrite_) QM_TRY(upsert_row("showcase_cards", {"id"}, {}, row));
        // A removed card is merged with the rest, but counted as the summary counts cards: only those shown.
        if (backup::is_shown_card(column_value(row, "removed"))) count(SHOWCASE_CARDS, existed);
    }
    return {};
}

// Chooses the live name for a staged file. A free name is kept; a used one is replaced by a new
// uuid with the same extension, so a taken shot.jpg becomes a uuid ending in .jpg. Names without a
// dot get png. The result is reserved at once for the rest of the merge.
Result<std::string> Merge::plan_screenshot_copy(const std::string& name) {
    QM_TRY(check_screenshot_file_name(name));
    std::error_code ec;
    if (!taken_names_.contains(name) && !fs::exists(live_shots_ / name, ec)) {
        taken_names_.insert(name);
        return name;
    }
    auto dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "png" : name.substr(dot + 1);
    std::string fresh = new_uuid() + "." + extension;
    taken_names_.insert(fresh);
    return fresh;
}

Status Merge::merge_trade_screenshots() {
    // An overwritten trade takes the backup's screenshots in place of its own, so its live rows go
    // now and its files are listed for deletion. Those files are still on disk while copies are
    // planned, so a staged file of the same name gets a new one and the later deletion cannot hit
    // it.
    for (std::int64_t row_index : overwritten_) {
        QM_TRY(live_.query("SELECT file_name,thumb_name FROM trade_screenshots WHERE row_index=?1", {row_index},
                           [&](const Row& r) -> Status {
                               for (int col = 0; col < 2; ++col) {
                                   QM_TRY_ASSIGN(name, check_screenshot_file_name(r.get_text(col)));
                                   plan_.deletions.push_back(live_shots_ / name);
                               }
                               return {};
                           }));
        QM_TRY(live_.execute("DELETE FROM trade_screenshots WHERE row_index=?1", {row_index}));
    }
    QM_TRY_ASSIGN(rows, read_staged_rows("trade_screenshots"));
    for (auto& row : rows) {
        auto* row_index = column(row, "row_index");
        if (!row_index || !std::holds_alternative<std::int64_t>(*row_index)) continue;
        auto written = written_trades_.find(std::get<std::int64_t>(*row_index));
        // The trade was not written in this merge, as happens to duplicates without overwrite. Its
        // live screenshots stay, and the staged one is counted as existing.
        if (written == written_trades_.end()) {
            count(SCREENSHOTS, true);
            continue;
        }
        *row_index = written->second;
        // A used id belongs to some other live screenshot, which the upsert would replace, so this
        // row gets a new one. Rows deleted above have already freed their ids.
        QM_TRY_ASSIGN(id_taken, row_exists("trade_screenshots", {"id"}, row));
        if (id_taken)
            if (auto* id = column(row, "id")) *id = new_uuid();
        for (const char* name_column : {"file_name", "thumb_name"}) {
            auto* value = column(row, name_column);
            if (!value) continue;
            std::string old_name = text_of(*value);
            QM_TRY_ASSIGN(checked, check_screenshot_file_name(old_name));
            QM_TRY_ASSIGN(new_name, plan_screenshot_copy(checked));
            std::error_code ec;
            // The copy is planned only if the staged file is there; the row gets its new name
            // either way.
            if (fs::exists(restoring_ / checked, ec)) plan_.copies.emplace_back(restoring_ / checked, live_shots_ / new_name);
            *value = new_name;
        }
        QM_TRY(upsert_row("trade_screenshots", {"id"}, {}, row));
        count(SCREENSHOTS, false);
    }
    return {};
}

// The order matters. Accounts come before the tables that carry an account_id, tags before trades,
// goals before their versions and checks, and trades before cards and screenshots. A step moved
// ahead of the one that fills its map would keep staged ids. The first error stops the run,
// leaving earlier writes to the caller's transaction.
Status Merge::run() {
    QM_TRY(merge_accounts());
    QM_TRY(merge_keyed_rows("account_balances", {"account_id"}, "account_id", &accounts_, NOT_COUNTED));
    QM_TRY(merge_keyed_rows("account_rule_settings", {"account_id"}, "account_id", &accounts_, NOT_COUNTED));
    QM_TRY(merge_keyed_rows("account_rule_versions", {"account_id", "rule_type", "effective_from"}, "account_id", &accounts_,
                            NOT_COUNTED));
    QM_TRY(merge_keyed_rows("pending_fills", {"account_id", "symbol"}, "account_id", &accounts_, NOT_COUNTED));
    QM_TRY(merge_keyed_rows("import_fill_ids", {"account_id", "fill_id"}, "account_id", &accounts_, NOT_COUNTED));
    QM_TRY(merge_tags("journal_tags", BUILTIN_MISTAKE_TAGS, mistakes_));
    QM_TRY(merge_tags("context_tags", BUILTIN_CONTEXT_TAGS, contexts_));
    QM_TRY(merge_tags("exit_reason_tags", BUILTIN_EXIT_TAGS, exits_));
    QM_TRY(merge_keyed_rows("strategies", {"lookup_name"}, nullptr, nullptr, STRATEGIES));
    QM_TRY(merge_keyed_rows("journal", {"date"}, nullptr, nullptr, JOURNAL_DAYS));
    QM_TRY(merge_keyed_rows("recaps", {"period", "period_key"}, nullptr, nullptr, RECAPS));
    QM_TRY(merge_keyed_rows("settings", {"key"}, nullptr, nullptr, SETTINGS));
    QM_TRY(merge_personal_goals());
    QM_TRY(merge_keyed_rows("goal_versions", {"goal_id", "effective_from"}, "goal_id", &goals_, NOT_COUNTED));
    QM_TRY(merge_keyed_rows("goal_checks", {"goal_id", "period_key"}, "goal_id", &goals_, GOAL_CHECKS));
    QM_TRY(merge_trades());
    QM_TRY(merge_showcase_cards());
    QM_TRY(merge_keyed_rows("showcase_achievements", {"id"}, nullptr, nullptr, NOT_COUNTED));
    QM_TRY(merge_keyed_rows("xp_events", {"key"}, nullptr, nullptr, NOT_COUNTED));
    return merge_trade_screenshots();
}

// Lists every key, with zeros where nothing was merged, for example "trades": {"added": 3,
// "existing": 1}. It reads only the tallies in memory, so it still works after a rollback.
Json Merge::summary_json() const {
    Json summary = Json::object();
    for (std::size_t i = 0; i < SUMMARY_KEYS.size(); ++i) {
        Json pair = Json::object();
        pair["added"] = tallies_[i].added;
        pair["existing"] = tallies_[i].existing;
        summary[SUMMARY_KEYS[i]] = std::move(pair);
    }
    return summary;
}

// Errors are ignored because this is cleanup: a file that is gone or cannot be removed must not
// hide the real error or fail a finished merge.
void remove_copies(const std::vector<fs::path>& copied) {
    for (const auto& path : copied) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
}

}  // namespace

Result<Json> merge_staged_database(Database& live, const StagedRestore& staged, const fs::path& live_shots, ImportMode mode,
                                   bool dry_run) {
    auto opened = backup::open_untrusted(staged.database_path, Database::READ_ONLY_FLAGS);
    if (!opened) return fail(CoreError::database(opened.error().message()));
    Database staged_db = std::move(*opened);
    // The merge keeps a reference to staged_db, so that is declared first and outlives it.
    Merge merge(live, staged_db, staged.screenshots_path, live_shots, mode);
    QM_TRY_ASSIGN(tx, Transaction::begin(live, Transaction::Mode::Deferred));
    QM_TRY(merge.run());
    // A dry run does the full merge and then undoes it, so its counts come from the same matching
    // as a real run. No file has been copied or deleted at this point.
    if (dry_run) {
        tx.rollback();
        return merge.summary_json();
    }
    std::vector<fs::path> copied;
    for (const auto& [from, to] : merge.plan().copies) {
        std::error_code ec;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        // A failed copy can leave part of a file behind, so its target is removed along with the
        // copies made before it.
        if (ec) {
            remove_copies(copied);
            copied.push_back(to);
            remove_copies({to});
            return fail(backup::io_error(ec));
        }
        copied.push_back(to);
    }
    // The copied files reach the disk before the rows that name them are committed.
    if (!copied.empty()) {
        auto synced = backup::sync_file_system(live_shots);
        if (!synced) {
            remove_copies(copied);
            return fail(synced.error());
        }
    }
    // A process killed here leaves copied files that no committed row names, while the live rows
    // and their own files are unchanged.
    backup::crash_point("merge-before-commit");
    auto committed = tx.commit();
    if (!committed) {
        remove_copies(copied);
        return fail(committed.error());
    }
    backup::crash_point("merge-after-commit");
    // The old files go only after the commit, since until then the stored rows still name them. A
    // kill before this line leaves unused files rather than rows without their pictures.
    remove_copies(merge.plan().deletions);
    return merge.summary_json();
}

}  // namespace quillmark
