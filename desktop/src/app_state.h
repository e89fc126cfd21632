#pragma once
// The one application state: a lock over the data folder, the staged restore and the connection.
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "quillmark/backup.h"
#include "quillmark/dashboard_delivery.h"
#include "quillmark/data_version.h"
#include "quillmark/db.h"
#include "quillmark/held_trades.h"
#include "quillmark/json.h"
#include "quillmark/migration_backup.h"
#include "memory_reserve.h"

namespace quillmark::desktop {

// A command's answer: a JSON value, or the failure text the page is shown.
using Reply = std::expected<Json, std::string>;

inline constexpr const char* DATABASE_BUSY = "Database is busy";
inline constexpr const char* OUT_OF_MEMORY = "Not enough memory to finish this; nothing was changed.";
// The rarer case: memory ran out after the work had saved some of its change.
inline constexpr const char* OUT_OF_MEMORY_AFTER_SAVING = "Not enough memory to finish this; some of it may have been saved.";
// SQLite's own failure when it could not get memory, as a failure of the work reads.
inline constexpr std::string_view DATABASE_OUT_OF_MEMORY = "Database error: out of memory";

inline Reply to_reply(Result<Json> result) {
    if (!result) return std::unexpected(result.error().display());
    return std::move(*result);
}
inline Reply to_reply(Reply reply) { return reply; }

// Whether a command may write. Work that only reads cannot leave stored data half-changed, so its
// failure answers its text and leaves the lock usable.
enum class Access { Writes, ReadsOnly };

class AppState {
public:
    // What the lock guards: the data folder path, the staged restore and the connection.
    using Guarded = Workspace;

    AppState(std::filesystem::path data_dir, Database conn, std::optional<DataFolderLock> folder_lock = std::nullopt)
        : data_{std::move(data_dir), nullptr, std::move(conn), std::nullopt}, folder_lock_(std::move(folder_lock)) {}

    // Runs `work` (Guarded& -> Result<Json> or Reply) while holding the lock. A poisoned lock answers
    // "Database is busy" without running it; work that may write and ends abnormally poisons the lock
    // for good, work that only reads just answers its failure. Memory running out is no such end: the
    // open transaction rolls back, what is held in memory goes, and the lock stays usable.
    template <class Work>
    Reply with_lock(Work&& work, Access access = Access::Writes) {
        // Work begins only with the whole reserve to unwind with: memory is still short from the last
        // failure, and the command changes nothing.
        if (!arm_memory_reserve()) {
            CleanupScope cleaning;
            return std::unexpected(std::string(OUT_OF_MEMORY));
        }
        std::lock_guard guard(mutex_);
        if (poisoned_) return std::unexpected(std::string(DATABASE_BUSY));
        if (data_.halted) return std::unexpected(*data_.halted);
        data_.conn.wait_when_busy_again();
        // What the data version was, so that memory running out after a commit is not called nothing.
        const auto version_before = access == Access::Writes ? stored_version() : std::nullopt;
        try {
            // A command that only reads sees one state of the database, whatever another program
            // writes to it meanwhile; if the transaction cannot begin, its own reads report why.
            std::optional<Transaction> one_state;
            if (access == Access::ReadsOnly && !data_.conn.in_transaction())
                if (auto begun = begin_reading_one_state(data_.conn)) one_state.emplace(std::move(*begun));
            Reply reply = to_reply(work(data_));
            // SQLite running out of memory is memory running out, and is answered as such.
            if (!reply && reply.error() == DATABASE_OUT_OF_MEMORY) {
                one_state.reset();
                return out_of_memory(version_before);
            }
            if (one_state) (void)one_state->commit();
            // Trades held for reading go once a write moved the data past their version; rows worked
            // out ahead go first, as they hold the trades they were made from.
            if (access == Access::Writes) {
                if (data_.dashboard_rows_ahead) data_.dashboard_rows_ahead->clear();
                if (data_.held_trades) data_.held_trades->release_if_stale(data_.conn);
            }
            return reply;
        } catch (const std::bad_alloc&) {
            return out_of_memory(version_before);
        } catch (const std::system_error& e) {
            // A thread the work needed could not start: the memory for its stack was refused.
            if (e.code() == std::errc::resource_unavailable_try_again || e.code() == std::errc::not_enough_memory)
                return out_of_memory(version_before);
            if (access == Access::Writes) poisoned_ = true;
            return std::unexpected(std::string("Internal error: ") + e.what());
        } catch (const std::exception& e) {
            if (access == Access::Writes) poisoned_ = true;
            return std::unexpected(std::string("Internal error: ") + e.what());
        } catch (...) {
            if (access == Access::Writes) poisoned_ = true;
            return std::unexpected(std::string("Internal error"));
        }
    }

    bool poisoned() {
        std::lock_guard guard(mutex_);
        return poisoned_;
    }

    // Runs `work` with the connection closed and the data folder released, as a restart into another
    // program needs. When `work` returns (the restart failed), both are taken again; if that fails too
    // the lock stays poisoned.
    template <class Work>
    auto while_released(Work&& work) {
        std::lock_guard guard(mutex_);
        const bool held_folder = folder_lock_.has_value();
        { Database closing = std::move(data_.conn); }
        if (data_.dashboard_rows_ahead) data_.dashboard_rows_ahead->clear();
        if (data_.held_trades) data_.held_trades->release();
        folder_lock_.reset();
        auto result = work();
        if (held_folder) {
            auto lock = DataFolderLock::acquire(data_.data_dir);
            if (lock) folder_lock_.emplace(std::move(*lock));
        }
        auto conn = open_and_migrate_database(data_.data_dir / "quillmark.sqlite3");
        if (conn && folder_lock_.has_value() == held_folder) {
            data_.conn = std::move(*conn);
        } else {
            poisoned_ = true;
        }
        return result;
    }

    // The identifier of this computer: set once at start-up, before the state is registered, and read
    // without the lock. None when it could not be established.
    const std::optional<std::string>& machine_hash() const { return machine_hash_; }
    void set_machine_hash(std::optional<std::string> hash) { machine_hash_ = std::move(hash); }

private:
    // After memory ran out inside the work: its transaction (if one is still open) is rolled back and
    // whatever it held is let go, since a read or patch it began may be half done. The next read reads
    // the trades whole. Called with the lock held.
    Reply out_of_memory(const std::optional<std::int64_t>& version_before) noexcept {
        CleanupScope cleaning;
        if (data_.conn.in_transaction()) (void)data_.conn.execute_batch("ROLLBACK");
        data_.dashboard_rows_ahead.reset();
        data_.dashboard_rows.reset();
        data_.held_trades.reset();
        const bool saved = version_before && stored_version() != version_before;
        return std::unexpected(std::string(saved ? OUT_OF_MEMORY_AFTER_SAVING : OUT_OF_MEMORY));
    }

    // The data version as stored, which every write of this connection advances; none when it cannot
    // be read. Read as it is, without the look for other programs' commits that read_data_version takes.
    std::optional<std::int64_t> stored_version() noexcept {
        try {
            auto version = data_.conn.query_int("SELECT version FROM data_version WHERE id = 1");
            return version ? *version : std::nullopt;
        } catch (...) {
            return std::nullopt;
        }
    }

    std::mutex mutex_;
    bool poisoned_ = false;
    Guarded data_;
    std::optional<DataFolderLock> folder_lock_;
    std::optional<std::string> machine_hash_;
};

}  // namespace quillmark::desktop
