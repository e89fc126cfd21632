#include "quillmark/held_trades.h"

#include <algorithm>
#include <map>

#include "quillmark/data_version.h"
#include "quillmark/settings.h"

namespace quillmark {

namespace {

// The trade rows changed since the log's mark, sorted and each once, when the log accounts for every
// change that moved the data version from `from` to `to` and none of them can change how the other
// trades read (the settings). None when the trades must be read whole.
std::optional<std::vector<std::int64_t>> changed_trade_rows(const ChangeLog& log, std::int64_t from, std::int64_t to) {
    if (log.rolled_back) return std::nullopt;
    std::int64_t counted = 0;
    for (const auto& [table, changes] : log.tables)
        if (table != "data_version") counted += changes.changed;
    // A write this connection did not see (another connection's) moved the version too.
    if (counted != to - from) return std::nullopt;
    if (log.tables.contains("settings")) return std::nullopt;
    std::vector<std::int64_t> rows;
    if (auto trades = log.tables.find("trades"); trades != log.tables.end()) {
        if (!trades->second.ids_complete) return std::nullopt;
        rows = trades->second.row_ids;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// `held` with the listed rows replaced by `fresh` (the rows of that list that still exist, in row
// order): a row gone is dropped, a new row goes in its place by row index. Done in place: a trade
// record is large, and a new list of tens of thousands of them costs more than the change.
void patch_rows(TradesWithFillsText& held, std::span<const std::int64_t> rows, TradesWithFillsText fresh) {
    auto& trades = held.trades;
    auto& texts = held.fills_texts;
    const auto position = [&](std::int64_t row) {
        return static_cast<std::size_t>(
            std::lower_bound(trades.begin(), trades.end(), row,
                             [](const Trade& trade, std::int64_t wanted) { return trade.row_index < wanted; }) -
            trades.begin());
    };
    // Rows gone (listed, but not read again): the list closes up over them in one pass.
    std::vector<std::int64_t> present;  // in row order, as `fresh` is
    present.reserve(fresh.trades.size());
    for (const Trade& trade : fresh.trades) present.push_back(trade.row_index);
    const auto gone = [&](std::int64_t row) {
        return std::binary_search(rows.begin(), rows.end(), row) &&
               !std::binary_search(present.begin(), present.end(), row);
    };
    std::size_t to = 0;
    for (std::size_t from = 0; from < trades.size(); ++from) {
        const std::int64_t row = trades[from].row_index;
        if (gone(row)) continue;
        if (to != from) {
            trades[to] = std::move(trades[from]);
            texts[to] = std::move(texts[from]);
        }
        ++to;
    }
    trades.resize(to);
    texts.resize(to);
    // Rows changed take their place; new rows go in by row index (most often at the end).
    for (std::size_t i = 0; i < fresh.trades.size(); ++i) {
        const std::size_t at = position(fresh.trades[i].row_index);
        if (at < trades.size() && trades[at].row_index == fresh.trades[i].row_index) {
            trades[at] = std::move(fresh.trades[i]);
            texts[at] = std::move(fresh.fills_texts[i]);
        } else {
            trades.insert(trades.begin() + static_cast<std::ptrdiff_t>(at), std::move(fresh.trades[i]));
            texts.insert(texts.begin() + static_cast<std::ptrdiff_t>(at), std::move(fresh.fills_texts[i]));
        }
    }
}

// Every trade read anew at `version`.
Result<std::shared_ptr<TradesRead>> read_whole(Database& db, std::int64_t version) {
    auto fresh = std::make_shared<TradesRead>();
    fresh->version = version;
    fresh->whole_version = version;
    QM_TRY_ASSIGN(settings, load_settings(db));
    fresh->settings = std::move(settings);
    QM_TRY_ASSIGN(read, load_trades_with_fills_text(db, fresh->settings));
    fresh->read = std::move(read);
    return fresh;
}

}  // namespace

Result<std::shared_ptr<const TradesRead>> HeldTrades::read(Database& db) {
    // The settings live in the same database, so one version covers them and the trades derived under them.
    QM_TRY_ASSIGN(version_before, read_data_version(db));
    ChangeLog& log = db.watch_changes();
    if (held_ && held_->version == version_before && log_serial_ == log.serial) return held_;
    // The version, the settings and the trades are read in one state of the database, so a write by
    // another connection meanwhile is in all of them or in none.
    std::optional<Transaction> one_state;
    if (!db.in_transaction()) {
        QM_TRY_ASSIGN(begun, Transaction::begin(db));
        one_state.emplace(std::move(begun));
    }
    QM_TRY_ASSIGN(version, read_data_version(db));
    QM_TRY_ASSIGN(answer, read_at(db, log, version));
    if (one_state) QM_TRY(one_state->commit());
    return answer;
}

Result<std::shared_ptr<const TradesRead>> HeldTrades::read_at(Database& db, ChangeLog& log, std::int64_t version) {
    if (held_ && held_->version == version && log_serial_ == log.serial) return held_;
    if (held_ && log_serial_ == log.serial && held_.use_count() == 1) {
        if (auto rows = changed_trade_rows(log, held_->version, version)) {
            // Only the rows this connection changed are read again; the rest stay as held.
            auto patched = std::const_pointer_cast<TradesRead>(held_);
            QM_TRY_ASSIGN(fresh, load_trades_with_fills_text(db, patched->settings, *rows));
            patch_rows(patched->read, *rows, std::move(fresh));
            patched->version = version;
            for (std::int64_t row : *rows) patched->patched[row] = version;
            log.mark();
            return held_;
        }
    }
    held_.reset();  // the stale read goes before the new one is made, not beside it
    QM_TRY_ASSIGN(fresh, read_whole(db, version));
    held_ = std::move(fresh);
    log_serial_ = log.serial;
    log.mark();
    return held_;
}

Result<std::shared_ptr<const TradesRead>> read_every_trade(Database& db, HeldTrades* held) {
    if (held) return held->read(db);
    // A read of its own leaves the connection's change log as it is: a held read patches from it.
    std::optional<Transaction> one_state;
    if (!db.in_transaction()) {
        QM_TRY_ASSIGN(begun, begin_reading_one_state(db));
        one_state.emplace(std::move(begun));
    }
    QM_TRY_ASSIGN(version, read_data_version(db));
    QM_TRY_ASSIGN(fresh, read_whole(db, version));
    if (one_state) QM_TRY(one_state->commit());
    return std::shared_ptr<const TradesRead>(std::move(fresh));
}

void HeldTrades::release_if_stale(Database& db) {
    if (!held_) return;
    auto version = read_data_version(db);
    if (version && *version == held_->version) return;
    const ChangeLog& log = db.watch_changes();
    if (!version || log.serial != log_serial_ || !changed_trade_rows(log, held_->version, *version)) held_.reset();
}

}  // namespace quillmark
