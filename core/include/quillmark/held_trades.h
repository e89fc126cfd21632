#pragma once
// Every trade as last read, held for the data version it was read at. Commands that read the whole
// journal one after another while nothing is written (the dashboard's summary and then its rows, a
// filtered view's parts, the Showcase's cards and recaps) then read the trades table once.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "quillmark/db.h"
#include "quillmark/json.h"
#include "quillmark/trade_text.h"

namespace quillmark {

// One read: the settings and the trades derived under them (as load_trades_with_fills_text reads them).
struct TradesRead {
    std::int64_t version = 0;
    Json settings;
    TradesWithFillsText read;
    // The version each trade was read at: `whole_version` for every trade but the rows a patch read
    // again, listed in `patched`. A trade read at a version is the same at every later one up to `version`.
    std::int64_t whole_version = 0;
    std::unordered_map<std::int64_t, std::int64_t> patched;  // row index -> version read at
    std::int64_t read_at(std::int64_t row_index) const {
        auto found = patched.find(row_index);
        return found == patched.end() ? whole_version : found->second;
    }
};

class HeldTrades {
public:
    // The trades at the database's current data version: the held read when it is of that version; the
    // held read with the rows changed since read again, when this connection's change log accounts for
    // every change since and none touched the settings; else a new read. What it answers is then held.
    // A commit by another connection advances the version (read_data_version), so it is always read.
    Result<std::shared_ptr<const TradesRead>> read(Database& db);
    // Lets the held read go when the data moved on from its version in a way read() cannot patch, so
    // stale trades do not stay in memory until the next read.
    void release_if_stale(Database& db);
    void release() { held_.reset(); }

private:
    // read() once the version is read inside the state the trades are read from.
    Result<std::shared_ptr<const TradesRead>> read_at(Database& db, ChangeLog& log, std::int64_t version);
    std::shared_ptr<const TradesRead> held_;
    std::uint64_t log_serial_ = 0;  // the change log of the connection the held read came from
};

// The read `held` holds or makes; without it, a read of its own.
Result<std::shared_ptr<const TradesRead>> read_every_trade(Database& db, HeldTrades* held);

}  // namespace quillmark
