#include <algorithm>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "quillmark/data_version.h"
#include "quillmark/text.h"
#include "quillmark/trade_deletion.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

using FillKey = std::pair<std::string, std::string>;  // account, fill id

// The (account, fill id) pairs of a trade's rebuilt fills; fills without an id give none.
std::vector<FillKey> release_trade_fills(const Trade& trade) {
    std::vector<FillKey> keys;
    for (const Fill& fill : parse_trade_fills(trade))
        if (!fill.id.empty()) keys.emplace_back(trade.account, fill.id);
    return keys;
}

// The trades among which the duplicate copies of the given accounts' trades are found. Groups are
// keyed by account text and ticket or fingerprint, joined by ':', so an account holding ':' could
// share a key with another account's trade: then every trade is read.
Result<std::vector<Trade>> trades_of_accounts(Database& db, const std::set<std::string>& accounts) {
    QM_TRY_ASSIGN(colon, db.query_int("SELECT 1 FROM trades WHERE instr(account_id, ':') > 0 LIMIT 1"));
    if (colon || accounts.contains("")) return select_trades(db);
    std::vector<std::int64_t> rows;
    for (const std::string& account : accounts)
        QM_TRY(db.query("SELECT row_index FROM trades WHERE account_id=?1", {account}, [&](const Row& row) -> Status {
            rows.push_back(row.get_int(0));
            return {};
        }));
    return select_trades_by_row(db, rows);
}

// A deleted copy's outcome override moves to the first kept copy of its group that has none. Only
// the accounts of deleted trades that carry an override can hold such a group.
Status hand_over_overrides(Database& db, const std::vector<Trade>& deleted, const std::unordered_set<std::int64_t>& deleting) {
    std::set<std::string> accounts;
    for (const Trade& trade : deleted)
        if (trade.outcome_override) accounts.insert(trade.account);
    if (accounts.empty()) return {};
    QM_TRY_ASSIGN(trades, trades_of_accounts(db, accounts));
    std::vector<const Trade*> refs;
    std::unordered_map<std::int64_t, const Trade*> by_row;
    for (const Trade& trade : trades) {
        refs.push_back(&trade);
        by_row.emplace(trade.row_index, &trade);
    }
    for (const auto& group : find_duplicate_trades(refs)) {
        const Trade* from = nullptr;
        for (std::int64_t row : group) {
            const Trade* t = by_row.at(row);
            if (deleting.contains(row) && t->outcome_override) {
                from = t;
                break;
            }
        }
        if (!from) continue;
        for (std::int64_t row : group) {
            const Trade* t = by_row.at(row);
            if (!deleting.contains(row) && !t->outcome_override) {
                QM_TRY(db.execute("UPDATE trades SET outcome_override=?1 WHERE row_index=?2",
                                  {*from->outcome_override, row}));
                break;
            }
        }
    }
    return {};
}

// Whether a stored fills text may name one of `ids`: a text without escapes names a fill id only as
// one of its quoted strings; a text with escapes is read to be sure.
bool may_name_fill(std::string_view fills, const std::unordered_set<std::string_view>& ids) {
    if (fills.find('\\') != std::string_view::npos) return true;
    for (std::size_t open = fills.find('"'); open != std::string_view::npos;) {
        std::size_t close = fills.find('"', open + 1);
        if (close == std::string_view::npos) return true;
        if (ids.contains(fills.substr(open + 1, close - open - 1))) return true;
        open = fills.find('"', close + 1);
    }
    return false;
}

// Of the registered fill keys of the deleted trades, those a kept trade of the same account still
// uses; only the kept trades whose stored fills may name one of them are read in full.
Result<std::set<FillKey>> fill_keys_still_used(Database& db, const std::set<FillKey>& registered,
                                               const std::unordered_set<std::int64_t>& deleting) {
    std::set<std::string> accounts;
    std::unordered_set<std::string_view> ids;
    for (const auto& [account, id] : registered) {
        accounts.insert(account);
        ids.insert(id);
    }
    std::set<FillKey> used;
    for (const std::string& account : accounts) {
        QM_TRY(db.query("SELECT row_index,fills FROM trades WHERE account_id=?1", {account}, [&](const Row& row) -> Status {
            if (deleting.contains(row.get_int(0)) || !may_name_fill(row.text_view(1), ids)) return {};
            auto fills = parse_json(row.text_view(1));
            if (!fills) return {};
            Trade kept;
            kept.account = account;
            kept.fills = std::move(*fills);
            for (auto& key : release_trade_fills(kept))
                if (registered.contains(key)) used.insert(std::move(key));
            return {};
        }));
    }
    return used;
}

// Releases the import ids of the deleted trades' fills that no kept trade uses.
Status release_fill_ids(Database& db, const std::vector<Trade>& deleted, const std::unordered_set<std::int64_t>& deleting) {
    std::set<FillKey> registered;
    for (const Trade& trade : deleted)
        for (auto& key : release_trade_fills(trade)) {
            QM_TRY_ASSIGN(known, db.query_int("SELECT 1 FROM import_fill_ids WHERE account_id=?1 AND fill_id=?2",
                                              {key.first, key.second}));
            if (known) registered.insert(std::move(key));
        }
    if (registered.empty()) return {};
    QM_TRY_ASSIGN(used, fill_keys_still_used(db, registered, deleting));
    for (const FillKey& key : registered) {
        if (used.contains(key)) continue;
        QM_TRY(db.execute("DELETE FROM import_fill_ids WHERE account_id=?1 AND fill_id=?2", {key.first, key.second}));
    }
    return {};
}

// Row indices bound per statement: one statement text serves every chunk, the last one padded with a
// repeat of its last index, which changes nothing.
constexpr std::size_t ROW_CHUNK = 256;

std::string for_listed_rows(std::string_view statement) {
    std::string sql(statement);
    sql += " WHERE row_index IN (";
    for (std::size_t i = 0; i < ROW_CHUNK; ++i) sql += i ? ",?" : "?";
    return sql + ")";
}

// Runs the statement for each chunk of the rows (distinct), handing it over bound.
Status run_for_rows(Database& db, const std::string& sql, const std::vector<std::int64_t>& rows,
                    const std::function<Status(Statement&)>& run) {
    for (std::size_t start = 0; start < rows.size(); start += ROW_CHUNK) {
        QM_TRY_ASSIGN(stmt, db.prepare(sql));
        for (std::size_t i = 0; i < ROW_CHUNK; ++i)
            QM_TRY(stmt.bind(static_cast<int>(i + 1), SqlValue(rows[std::min(start + i, rows.size() - 1)])));
        QM_TRY(run(stmt));
    }
    return {};
}

Json deleted_reply(std::int64_t deleted) {
    Json reply = Json::object();
    reply["success"] = true;
    reply["deleted"] = deleted;
    return reply;
}

}  // namespace

Result<Json> delete_trades(Database& db, const std::filesystem::path& data_dir, const std::vector<std::int64_t>& row_indices) {
    std::filesystem::path screenshots = data_dir / "screenshots";
    if (row_indices.empty()) return validation_error("Select at least one trade");
    std::unordered_set<std::int64_t> deleting(row_indices.begin(), row_indices.end());

    std::vector<std::string> names_to_remove;
    std::int64_t deleted = 0;
    {
        QM_TRY_ASSIGN(tx, Transaction::begin(db, Transaction::Mode::Deferred));
        // Only the deleted trades are read, and of the others only what a hand-over or a kept fill id needs.
        QM_TRY_ASSIGN(deleted_trades, select_trades_by_row(db, row_indices));
        QM_TRY(hand_over_overrides(db, deleted_trades, deleting));
        QM_TRY(release_fill_ids(db, deleted_trades, deleting));
        // The rows go a chunk at a time, their screenshots first.
        static const std::string screenshots = for_listed_rows("SELECT file_name,thumb_name FROM trade_screenshots");
        static const std::string delete_screenshots = for_listed_rows("DELETE FROM trade_screenshots");
        static const std::string delete_rows = for_listed_rows("DELETE FROM trades");
        std::vector<std::int64_t> rows(deleting.begin(), deleting.end());
        std::sort(rows.begin(), rows.end());
        QM_TRY(run_for_rows(db, screenshots, rows, [&](Statement& stmt) -> Status {
            while (true) {
                QM_TRY_ASSIGN(more, stmt.step());
                if (!more) return {};
                names_to_remove.push_back(stmt.get_text(0));
                names_to_remove.push_back(stmt.get_text(1));
            }
        }));
        QM_TRY(run_for_rows(db, delete_screenshots, rows, [](Statement& stmt) -> Status {
            QM_TRY(stmt.run());
            return {};
        }));
        QM_TRY(run_for_rows(db, delete_rows, rows, [&](Statement& stmt) -> Status {
            QM_TRY_ASSIGN(removed, stmt.run());
            deleted += removed;
            return {};
        }));
        QM_TRY(tx.commit());
    }
    remove_stored_files(screenshots, names_to_remove);
    return deleted_reply(deleted);
}

Result<Json> delete_trades(Database& db, const std::filesystem::path& data_dir, const TradeDeletion& deletion) {
    if (deletion.row_indices.empty() && deletion.ranges.empty()) return validation_error("Select at least one trade");
    QM_TRY_ASSIGN(same_journal, read_in_this_journal(db, deletion.read_at));
    if (!same_journal) return validation_error(DELETION_READ_ELSEWHERE);
    if (!deletion.ranges.empty()) {
        // The page sends one range per run of chosen rows, so never more ranges than trades.
        QM_TRY_ASSIGN(stored, db.query_int("SELECT COUNT(*) FROM trades"));
        const std::int64_t trades = stored.value_or(0);
        if (std::cmp_greater(deletion.ranges.size(), trades))
            return validation_error(too_many_ranges_text(deletion.ranges.size(), trades));
    }
    // A range names the stored trades inside it; however wide, and however often the ranges overlap or
    // repeat, each stored trade is listed once.
    std::vector<std::int64_t> rows;
    for (const RowRange& range : merged_row_ranges(deletion))
        QM_TRY(db.query("SELECT row_index FROM trades WHERE row_index BETWEEN ?1 AND ?2", {range.from, range.to},
                        [&](const Row& row) -> Status {
                            rows.push_back(row.get_int(0));
                            return {};
                        }));
    if (rows.empty()) return deleted_reply(0);
    return delete_trades(db, data_dir, rows);
}

std::vector<RowRange> merged_row_ranges(const TradeDeletion& deletion) {
    std::vector<RowRange> ranges;
    ranges.reserve(deletion.ranges.size() + deletion.row_indices.size());
    for (const RowRange& range : deletion.ranges)
        if (range.from <= range.to) ranges.push_back(range);
    for (std::int64_t row : deletion.row_indices) ranges.push_back({row, row});
    std::sort(ranges.begin(), ranges.end(), [](const RowRange& a, const RowRange& b) { return a.from < b.from; });
    std::vector<RowRange> merged;
    for (const RowRange& range : ranges) {
        // Ranges that overlap or touch become one; `to` + 1 is never taken at the highest index.
        const bool joins = !merged.empty() && (merged.back().to == std::numeric_limits<std::int64_t>::max() ||
                                               range.from <= merged.back().to + 1);
        if (joins) merged.back().to = std::max(merged.back().to, range.to);
        else
            merged.push_back(range);
    }
    return merged;
}

std::string too_many_ranges_text(std::size_t ranges, std::int64_t trades) {
    return fmt::format("Nothing was deleted: the request names {} ranges of rows, more than the {} trades in the journal.",
                       ranges, trades);
}

}  // namespace quillmark
