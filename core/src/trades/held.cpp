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
    if (log.rolled_back || !log.ids_complete) return std::nullopt;
    std::int64_t counted = 0;
    for (const auto& [table, changes] : log.tables)
        if (table != "data_version") counted += changes.changed;
    // A write this connection did not see (another connection's) moved the version too.
    if (counted != to - from) return std::nullopt;
    if (log.tables.contains("settings")) return std::nullopt;
    std::vector<std::int64_t> rows;
    if (auto trades = log.tables.find("trades"); trades != log.tables.end()) rows = trades->second.row_ids;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// `held` with the listed rows replaced by `fresh` (the rows of that list that still exist, in row
// order): a row gone is dropped, a new row goes in its place by row index.
void patch_rows(TradesWithFillsText& held, std::span<const std::int64_t> rows, TradesWithFillsText fresh) {
    TradesWithFillsText out;
    out.trades.reserve(held.trades.size() + fresh.trades.size());
    out.fills_texts.reserve(out.trades.capacity());
    std::size_t h = 0, f = 0;
    const auto changed = [&](std::int64_t row) { return std::binary_search(rows.begin(), rows.end(), row); };
    while (h < held.trades.size() || f < fresh.trades.size()) {
        const bool take_fresh =
            f < fresh.trades.size() && (h == held.trades.size() || fresh.trades[f].row_index <= held.trades[h].row_index);
        if (take_fresh) {
            if (h < held.trades.size() && held.trades[h].row_index == fresh.trades[f].row_index) ++h;
            out.trades.push_back(std::move(fresh.trades[f]));
            out.fills_texts.push_back(std::move(fresh.fills_texts[f]));
            ++f;
            continue;
        }
        if (!changed(held.trades[h].row_index)) {
            out.trades.push_back(std::move(held.trades[h]));
            out.fills_texts.push_back(std::move(held.fills_texts[h]));
        }
        ++h;
    }
    held = std::move(out);
}

}  // namespace

Result<std::shared_ptr<const TradesRead>> HeldTrades::read(Database& db) {
    // The settings live in the same database, so one version covers them and the trades derived under them.
    QM_TRY_ASSIGN(version, read_data_version(db));
    ChangeLog& log = db.watch_changes();
    if (held_ && held_->version == version && log_serial_ == log.serial) return held_;
    if (held_ && log_serial_ == log.serial && held_.use_count() == 1) {
        if (auto rows = changed_trade_rows(log, held_->version, version)) {
            // Only the rows this connection changed are read again; the rest stay as held.
            auto patched = std::const_pointer_cast<TradesRead>(held_);
            QM_TRY_ASSIGN(fresh, load_trades_with_fills_text(db, patched->settings, *rows));
            patch_rows(patched->read, *rows, std::move(fresh));
            patched->version = version;
            log.mark();
            return held_;
        }
    }
    held_.reset();  // the stale read goes before the new one is made, not beside it
    auto fresh = std::make_shared<TradesRead>();
    fresh->version = version;
    QM_TRY_ASSIGN(settings, load_settings(db));
    fresh->settings = std::move(settings);
    QM_TRY_ASSIGN(read, load_trades_with_fills_text(db, fresh->settings));
    fresh->read = std::move(read);
    held_ = std::move(fresh);
    log_serial_ = log.serial;
    log.mark();
    return held_;
}

Result<std::shared_ptr<const TradesRead>> read_every_trade(Database& db, HeldTrades* held) {
    if (held) return held->read(db);
    HeldTrades own;
    return own.read(db);
}

void HeldTrades::release_if_stale(Database& db) {
    if (!held_) return;
    auto version = read_data_version(db);
    if (version && *version == held_->version) return;
    const ChangeLog& log = db.watch_changes();
    if (!version || log.serial != log_serial_ || !changed_trade_rows(log, held_->version, *version)) held_.reset();
}

}  // namespace quillmark
