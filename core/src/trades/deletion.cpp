#include <set>
#include <unordered_map>
#include <unordered_set>

#include "quillmark/text.h"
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

// A deleted copy's outcome override moves to the first kept copy of its group that has none.
Status hand_over_overrides(Database& db, const std::vector<Trade>& trades, const std::unordered_set<std::int64_t>& deleting) {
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

}  // namespace

Result<Json> delete_trades(Database& db, const std::filesystem::path& data_dir, const std::vector<std::int64_t>& row_indices) {
    std::filesystem::path screenshots = data_dir / "screenshots";
    if (row_indices.empty()) return validation_error("Select at least one trade");
    std::unordered_set<std::int64_t> deleting(row_indices.begin(), row_indices.end());

    std::vector<std::string> names_to_remove;
    std::int64_t deleted = 0;
    {
        QM_TRY_ASSIGN(tx, Transaction::begin(db, Transaction::Mode::Deferred));
        QM_TRY_ASSIGN(before, select_trades(db));
        QM_TRY(hand_over_overrides(db, before, deleting));

        QM_TRY_ASSIGN(after, select_trades(db));
        std::set<FillKey> kept;
        for (const Trade& trade : after)
            if (!deleting.contains(trade.row_index))
                for (auto& key : release_trade_fills(trade)) kept.insert(std::move(key));
        for (const Trade& trade : after) {
            if (!deleting.contains(trade.row_index)) continue;
            for (const auto& key : release_trade_fills(trade)) {
                if (kept.contains(key)) continue;
                QM_TRY(db.execute("DELETE FROM import_fill_ids WHERE account_id=?1 AND fill_id=?2", {key.first, key.second}));
            }
        }
        for (std::int64_t row_index : row_indices) {
            QM_TRY(db.query("SELECT file_name,thumb_name FROM trade_screenshots WHERE row_index=?1", {row_index},
                            [&](const Row& row) -> Status {
                                names_to_remove.push_back(row.get_text(0));
                                names_to_remove.push_back(row.get_text(1));
                                return {};
                            }));
            QM_TRY(db.execute("DELETE FROM trade_screenshots WHERE row_index=?1", {row_index}));
            QM_TRY_ASSIGN(removed, db.execute("DELETE FROM trades WHERE row_index=?1", {row_index}));
            deleted += removed;
        }
        QM_TRY(tx.commit());
    }
    remove_stored_files(screenshots, names_to_remove);

    Json reply = Json::object();
    reply["success"] = true;
    reply["deleted"] = deleted;
    return reply;
}

}  // namespace quillmark
