/*
 * Keeps the finished builds of recent previews in memory, in one list per open SQLite connection,
 * found through a map that a mutex guards. Keeping a build stamps it with the connection's change
 * counts and the time; taking it removes it from the list and hands it over if both counts still
 * match and it is not too old. The mutex covers the map alone, not the lists it leads to, so two
 * calls on one connection must not overlap.
 */
#include "import/preview_memory.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "quillmark/text.h"

namespace quillmark {
namespace {

// Tested both on keeping and on taking: the purge runs when another preview is kept, so an old
// build may still be in the list when it is asked for.
constexpr std::chrono::hours KEPT_AT_MOST{24};

struct KeptPreviews {
    std::vector<std::pair<std::string, KeptPreview>> previews;  // oldest first
};

// The kept previews of each open connection. An entry lives exactly as long as its connection:
// a do-nothing SQL function registered on the connection drops it when SQLite closes the
// connection, so a later connection at the same address never finds another's builds.
std::mutex registry_mutex;
std::unordered_map<sqlite3*, std::unique_ptr<KeptPreviews>> registry;

// Erasing an absent handle does nothing, so it does no harm that a failed registration calls this
// twice, once from SQLite and once from kept_previews.
void drop_connection_memory(void* handle) {
    std::lock_guard lock(registry_mutex);
    registry.erase(static_cast<sqlite3*>(handle));
}

void nothing(sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_null(context); }

// Finds the connection's list or makes an empty one. The pointer is used after the lock is gone;
// it holds because entries of other connections come and go without moving this list.
Result<KeptPreviews*> kept_previews(Database& db) {
    sqlite3* handle = db.raw();
    {
        std::lock_guard lock(registry_mutex);
        auto found = registry.find(handle);
        if (found != registry.end()) return found->second.get();
        registry.emplace(handle, std::make_unique<KeptPreviews>());
    }
    // Called with the mutex released: on failure SQLite runs drop_connection_memory within this
    // call, and that takes the same mutex.
    if (sqlite3_create_function_v2(handle, "quillmark_kept_previews", 0, SQLITE_UTF8, handle, nothing, nullptr,
                                   nullptr, drop_connection_memory) != SQLITE_OK) {
        drop_connection_memory(handle);
        return fail(db.error());
    }
    std::lock_guard lock(registry_mutex);
    return registry.at(handle).get();
}

struct Counts {
    std::int64_t changes = 0, data_version = 0;
};

// What tells whether the data changed: rows changed through this connection, and commits by others.
Result<Counts> change_counts(Database& db) {
    // Both counts are needed: data_version does not move for this connection's own commits, and
    // the total of changes does not see those of others.
    QM_TRY_ASSIGN(version, db.query_int("PRAGMA data_version"));
    return Counts{sqlite3_total_changes64(db.raw()), version.value_or(0)};
}

bool finite(double value) { return std::isfinite(value); }
bool finite(const std::optional<double>& value) { return !value || std::isfinite(*value); }

}  // namespace

BuiltTrade built_part_of(const Trade& trade) {
    // Filled by position, so the order must follow the members of BuiltTrade; neighbours share a
    // type, and a swapped pair would still compile.
    return {trade.date,  trade.entry_time, trade.exit_time,  trade.symbol,     trade.symbol_raw,   trade.side,
            trade.account, trade.qty,      trade.entry,      trade.exit,       trade.commission,   trade.fees,
            trade.swap,    trade.gross_pnl, trade.initial_stop, trade.target};
}

void restore_built_trade(Trade& trade, BuiltTrade&& built) {
    Trade made;
    made.date = std::move(built.date);
    made.entry_time = std::move(built.entry_time);
    made.exit_time = std::move(built.exit_time);
    made.symbol = std::move(built.symbol);
    made.symbol_raw = std::move(built.symbol_raw);
    made.side = std::move(built.side);
    made.account = std::move(built.account);
    made.qty = built.qty;
    made.entry = built.entry;
    made.exit = built.exit;
    made.commission = built.commission;
    made.fees = built.fees;
    made.swap = built.swap;
    made.gross_pnl = built.gross_pnl;
    made.initial_stop = built.initial_stop;
    made.target = built.target;
    trade = std::move(made);
}

bool fills_read_back_unchanged(std::span<const Fill> fills) {
    return std::all_of(fills.begin(), fills.end(), [](const Fill& f) {
        for (const std::string* text : {&f.id, &f.key, &f.time, &f.symbol, &f.account, &f.direction, &f.label})
            if (!is_valid_utf8(*text)) return false;
        return finite(f.qty) && finite(f.price) && finite(f.commission) && finite(f.fees) && finite(f.swap) &&
               finite(f.profit) && finite(f.fill_qty) && finite(f.stop) && finite(f.target);
    });
}

Status keep_preview(Database& db, const std::string& id, KeptPreview preview) {
    // The counts are read here, so the preview row must already be written: a later insert on this
    // connection would raise the total and the take would find nothing.
    QM_TRY_ASSIGN(counts, change_counts(db));
    preview.changes = counts.changes;
    preview.data_version = counts.data_version;
    preview.kept_at = std::chrono::steady_clock::now();
    QM_TRY_ASSIGN(memory, kept_previews(db));
    auto& kept = memory->previews;
    // Old builds go first, then the oldest until there is room for one more: with 3 kept, one is
    // dropped and the append makes 3 again.
    std::erase_if(kept, [&](const auto& entry) { return preview.kept_at - entry.second.kept_at > KEPT_AT_MOST; });
    while (kept.size() >= KEPT_PREVIEWS) kept.erase(kept.begin());
    kept.emplace_back(id, std::move(preview));
    return {};
}

Result<std::optional<KeptPreview>> take_kept_preview(Database& db, const std::string& id) {
    QM_TRY_ASSIGN(memory, kept_previews(db));
    auto& kept = memory->previews;
    auto found = std::find_if(kept.begin(), kept.end(), [&](const auto& entry) { return entry.first == id; });
    if (found == kept.end()) return std::optional<KeptPreview>();
    KeptPreview preview = std::move(found->second);
    // Erased before the checks, so a stale build is freed by the same call that turns it down.
    kept.erase(found);
    QM_TRY_ASSIGN(counts, change_counts(db));
    if (counts.changes != preview.changes || counts.data_version != preview.data_version) return std::optional<KeptPreview>();
    if (std::chrono::steady_clock::now() - preview.kept_at > KEPT_AT_MOST) return std::optional<KeptPreview>();
    return std::optional<KeptPreview>(std::move(preview));
}

}  // namespace quillmark
