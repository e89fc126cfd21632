#include "quillmark/held_trades.h"

#include "quillmark/data_version.h"
#include "quillmark/settings.h"

namespace quillmark {

Result<std::shared_ptr<const TradesRead>> HeldTrades::read(Database& db) {
    // The settings live in the same database, so one version covers them and the trades derived under them.
    QM_TRY_ASSIGN(version, read_data_version(db));
    if (held_ && held_->version == version) return held_;
    held_.reset();  // the stale read goes before the new one is made, not beside it
    auto fresh = std::make_shared<TradesRead>();
    fresh->version = version;
    QM_TRY_ASSIGN(settings, load_settings(db));
    fresh->settings = std::move(settings);
    QM_TRY_ASSIGN(read, load_trades_with_fills_text(db, fresh->settings));
    fresh->read = std::move(read);
    held_ = std::move(fresh);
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
    if (!version || *version != held_->version) held_.reset();
}

}  // namespace quillmark
