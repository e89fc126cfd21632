#pragma once
// The build of a fill file's preview, kept in memory with the connection, so that a commit right
// after the preview neither reads the stored preview back nor matches the fills again. The stored
// row stays the record: a commit after a restart, or after anything was written in between, reads
// it and builds again, to the same batch.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "quillmark/db.h"
#include "quillmark/fill.h"
#include "quillmark/fills.h"
#include "quillmark/import.h"

namespace quillmark {

// How many previews are kept at most; the oldest goes first.
inline constexpr std::size_t KEPT_PREVIEWS = 3;

// What the build sets of a trade (the matcher and the finishing of stops, targets and symbols):
// kept instead of a whole copy of the trade, so that the commit prices the trade anew from it.
struct BuiltTrade {
    std::string date, entry_time, exit_time, symbol, symbol_raw, side, account;
    std::optional<double> qty, entry, exit, commission, fees, swap, gross_pnl, initial_stop, target;
};
BuiltTrade built_part_of(const Trade& trade);
// Sets the trade back to what the build made: every field the build does not set is cleared.
void restore_built_trade(Trade& trade, BuiltTrade&& built);

struct KeptPreview {
    Staged staged;           // without trades and fills: the stored row holds those
    // The build; its trades are the preview's, priced, until the commit restores them from `built`.
    FillBuild build;
    std::vector<BuiltTrade> built;  // each trade as the build made it, before pricing and zones
    std::string account;     // the account the build was made for
    bool needs_account = false;  // some fill had no account of its own, so the build holds for `account` only
    std::int64_t changes = 0, data_version = 0;  // the connection's counts when kept
    std::chrono::steady_clock::time_point kept_at;
};

// True when the fills read back from their stored text are these very fills: every number finite
// and every text valid UTF-8. Only then may the memory copy stand in for the stored row.
bool fills_read_back_unchanged(std::span<const Fill> fills);
// Keeps the preview under its id, once the preview row is stored; previews older than a day and all
// but the newest few are dropped.
Status keep_preview(Database& db, const std::string& id, KeptPreview preview);
// Takes the kept preview out of memory: none when there is none, or when anything was written to
// the database since it was kept (the build may then differ).
Result<std::optional<KeptPreview>> take_kept_preview(Database& db, const std::string& id);

}  // namespace quillmark
