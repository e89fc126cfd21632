/*
 * Wraps an SQLite connection: it prepares and reuses statements, binds and reads typed values,
 * runs transactions and logs which rows change. A Statement from prepare() goes back to its
 * Database's cache when destroyed, so it holds that Database's address and must not outlive it.
 * Failures are returned as Status or Result; those met while running SQL pass through failure_of,
 * which picks out a lock held elsewhere and the file-size limit. The change log is filled by
 * SQLite's own hooks: updates add to it, a commit settles it and a rollback can mark it as untrue.
 */
#include "quillmark/db.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace quillmark {

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)), cached_(other.cached_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        this->~Statement();
        // The source is left with null pointers, so its destructor releases nothing.
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
        cached_ = other.cached_;
    }
    return *this;
}

Statement::~Statement() {
    if (!stmt_) return;
    // A cached statement is handed back for the next prepare() of the same SQL; an uncached one
    // ends here.
    if (cached_ && db_) {
        db_->release_cached(stmt_);
    } else {
        sqlite3_finalize(stmt_);
    }
    stmt_ = nullptr;
}

// Indexes start at 1. SQLITE_TRANSIENT makes SQLite copy text and blobs, so the value may be gone
// before the statement runs.
Status Statement::bind(int index, const SqlValue& value) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
        rc = sqlite3_bind_null(stmt_, index);
    } else if (auto* i = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(stmt_, index, *i);
    } else if (auto* d = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(stmt_, index, *d);
    } else if (auto* s = std::get_if<std::string>(&value)) {
        rc = sqlite3_bind_text64(stmt_, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (auto* b = std::get_if<Bytes>(&value)) {
        rc = sqlite3_bind_blob64(stmt_, index, b->data(), b->size(), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) return fail(CoreError::database(sqlite3_errstr(rc)));
    return {};
}

// The text is copied. A view whose data pointer is null, such as a default-made one, binds NULL
// and not an empty text.
Status Statement::bind_text(int index, std::string_view text) {
    int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) return fail(CoreError::database(sqlite3_errstr(rc)));
    return {};
}

// SQLITE_STATIC makes SQLite keep the pointer instead of a copy: the value must stay alive and
// unchanged until the parameter is bound again, the bindings are cleared or the statement is
// finalized. Numbers and null have no bytes to borrow and go through bind().
Status Statement::bind_borrowed(int index, const SqlValue& value) {
    int rc = SQLITE_OK;
    if (auto* s = std::get_if<std::string>(&value)) {
        rc = sqlite3_bind_text64(stmt_, index, s->data(), s->size(), SQLITE_STATIC, SQLITE_UTF8);
    } else if (auto* b = std::get_if<Bytes>(&value)) {
        rc = sqlite3_bind_blob64(stmt_, index, b->data(), b->size(), SQLITE_STATIC);
    } else {
        return bind(index, value);
    }
    if (rc != SQLITE_OK) return fail(CoreError::database(sqlite3_errstr(rc)));
    return {};
}

Status Statement::bind_borrowed_text(int index, std::string_view text) {
    int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK) return fail(CoreError::database(sqlite3_errstr(rc)));
    return {};
}

// Needed before binding new values to a statement that has been stepped. The bindings made so far
// are kept.
Status Statement::reset() {
    // An error of the last run is answered by step() already; reset only rewinds.
    sqlite3_reset(stmt_);
    return {};
}

// Binds in order from index 1. One value too many is an error from SQLite; parameters left over
// keep what they had, which is NULL on a freshly prepared statement.
Status Statement::bind_all(SqlParams params) {
    int index = 1;
    for (const auto& p : params) QM_TRY(bind(index++, p.value));
    return {};
}

int Statement::parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }

namespace {
// A lock another program keeps past the busy timeout is named as such; having waited once, the
// connection does not wait again for the statements that follow (see Database::set_busy_timeout).
// A write refused by the file-size limit is the file error it is, not SQLite's "disk I/O error".
// SQLite does not always keep the system's error number, so the one the call left is read as well
// (the caller clears it before the call).
CoreError failure_of(sqlite3* handle, int rc, int call_errno, std::string message) {
    // The low byte holds the primary code, so extended variants are caught too:
    // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, SQLITE_BUSY.
    const int primary = rc & 0xFF;
    if (primary == SQLITE_BUSY) {
        // Zero stays in force on the connection until wait_when_busy_again() or set_busy_timeout()
        // is called.
        sqlite3_busy_timeout(handle, 0);
        return CoreError::validation(JOURNAL_FILE_IN_USE);
    }
    if ((primary == SQLITE_IOERR || primary == SQLITE_FULL) &&
        (sqlite3_system_errno(handle) == EFBIG || call_errno == EFBIG))
        return CoreError::io(std::error_code(EFBIG, std::generic_category()).message());
    return CoreError::database(std::move(message));
}
}  // namespace

// True means a row is ready to be read, false that the statement has finished.
Result<bool> Statement::step() {
    errno = 0;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Saved at once, because the SQLite calls that follow may overwrite errno.
    const int call_errno = errno;
    sqlite3* handle = sqlite3_db_handle(stmt_);
    // The message becomes a string of its own before failure_of calls into the connection again,
    // as SQLite owns and reuses the buffer.
    return fail(failure_of(handle, rc, call_errno, sqlite3_errmsg(handle)));
}

// Steps to the end and drops any rows, so a statement with RETURNING also completes.
Result<std::int64_t> Statement::run() {
    while (true) {
        QM_TRY_ASSIGN(more, step());
        if (!more) break;
    }
    // SQLite's count belongs to the latest INSERT, UPDATE or DELETE on the connection; after any
    // other statement it is still the older number.
    return static_cast<std::int64_t>(sqlite3_changes64(sqlite3_db_handle(stmt_)));
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }
bool Statement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
// NULL reads as 0 here and in get_double; where that matters, use the get_opt_ variants or
// is_null.
std::int64_t Statement::get_int(int col) const { return sqlite3_column_int64(stmt_, col); }
double Statement::get_double(int col) const { return sqlite3_column_double(stmt_, col); }

std::string Statement::get_text(int col) const {
    // The text is fetched before its length, since fetching may convert the value and change the
    // byte count. Taking the length from SQLite keeps NUL characters inside the text. NULL gives
    // an empty string.
    const auto* text = sqlite3_column_text(stmt_, col);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt_, col));
}

// Points into SQLite's memory: it is valid only until the next step or reset, the end of the
// statement, or a read of the same column that converts it. Use get_text to keep the value.
std::string_view Statement::text_view(int col) const {
    const auto* text = sqlite3_column_text(stmt_, col);
    if (!text) return {};
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))};
}

std::optional<std::string> Statement::get_opt_text(int col) const {
    if (is_null(col)) return std::nullopt;
    return get_text(col);
}

std::optional<double> Statement::get_opt_double(int col) const {
    if (is_null(col)) return std::nullopt;
    return get_double(col);
}

std::optional<std::int64_t> Statement::get_opt_int(int col) const {
    if (is_null(col)) return std::nullopt;
    return get_int(col);
}

Bytes Statement::get_blob(int col) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, col));
    int size = sqlite3_column_bytes(stmt_, col);
    // NULL and a blob of no bytes both come back empty.
    if (!data || size <= 0) return {};
    return Bytes(data, data + size);
}

SqlValue Statement::get_value(int col) const {
    // Goes by the type stored in this row, which in SQLite may differ from the column's declared
    // type. It is asked before any getter runs, because a getter may convert the value.
    switch (sqlite3_column_type(stmt_, col)) {
        case SQLITE_INTEGER: return get_int(col);
        case SQLITE_FLOAT: return get_double(col);
        case SQLITE_TEXT: return get_text(col);
        case SQLITE_BLOB: return get_blob(col);
        default: return nullptr;
    }
}

std::string Statement::column_name(int col) const {
    const char* name = sqlite3_column_name(stmt_, col);
    // SQLite answers null for a column out of range or when memory runs out, and a std::string
    // cannot be built from null.
    return name ? name : "";
}

// ---- Database ----

void Database::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

Database::Database(sqlite3* handle) : handle_(handle) {}

// Cached statements move along with their keys. Statements still checked out keep the old object's
// address, so move a Database only while none is out.
Database::Database(Database&& other) noexcept
    : changes_(std::move(other.changes_)),
      handle_(std::move(other.handle_)),
      cache_(std::move(other.cache_)),
      cache_keys_(std::move(other.cache_keys_)),
      elsewhere_noted_(other.elsewhere_noted_),
      elsewhere_seen_(other.elsewhere_seen_),
      busy_timeout_ms_(other.busy_timeout_ms_) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        this->~Database();
        new (this) Database(std::move(other));
    }
    return *this;
}

Database::~Database() {
    // This runs before the handle member closes the connection, so the idle statements are gone by
    // then and do not hold it open.
    for (auto& [sql, stmts] : cache_)
        for (auto* s : stmts) sqlite3_finalize(s);
    cache_.clear();
    // Statements still checked out are finalized by sqlite3_close_v2 once released.
}

// Closes with an answer, which the destructor cannot give. Closing again after success does
// nothing.
Status Database::close() {
    if (!handle_) return {};
    for (auto& [sql, stmts] : cache_)
        for (auto* s : stmts) sqlite3_finalize(s);
    cache_.clear();
    cache_keys_.clear();
    // Unlike sqlite3_close_v2, this refuses while a statement is still out. The handle is then
    // kept and the connection stays usable with an empty cache; only after success is it released,
    // so that it is not closed twice.
    int rc = sqlite3_close(handle_.get());
    if (rc != SQLITE_OK) return fail(CoreError::database(sqlite3_errstr(rc)));
    (void)handle_.release();
    return {};
}

ChangeLog& Database::watch_changes() {
    // Hooks are set once per connection; later calls return the same log with what it has
    // gathered.
    if (changes_) return *changes_;
    static std::atomic<std::uint64_t> serials{0};
    // The hooks keep the log's raw address. Being on the heap, it stays in place when the Database
    // is moved.
    changes_ = std::make_unique<ChangeLog>();
    // The counter is shared by the whole process and starts at 1, so two logs never carry the same
    // serial.
    changes_->serial = ++serials;
    sqlite3_update_hook(
        handle_.get(),
        [](void* log, int, const char* schema, const char* table, sqlite3_int64 row_id) {
            auto& changes = *static_cast<ChangeLog*>(log);
            // Changes to temporary tables and attached databases are not logged.
            if (std::strcmp(schema, "main") != 0) return;
            ++changes.unsettled;
            // Nothing may leave this call through SQLite as an exception. A change the log has no memory
            // to note makes it untrue, and readers treat it as after a rollback: they read whole.
            try {
                auto found = changes.tables.find(std::string_view(table));
                if (found == changes.tables.end()) found = changes.tables.emplace(table, ChangeLog::Table{}).first;
                ChangeLog::Table& changed = found->second;
                ++changed.changed;
                // Once the list is full, `changed` still counts but no more ids are kept, and
                // `ids_complete` tells readers that the list is partial. A row changed twice
                // appears twice.
                if (changed.row_ids.size() >= ChangeLog::MOST_ROW_IDS) {
                    changed.ids_complete = false;
                    return;
                }
                changed.row_ids.push_back(row_id);
            } catch (const std::bad_alloc&) {
                changes.rolled_back = true;
            }
        },
        changes_.get());
    sqlite3_commit_hook(
        handle_.get(),
        [](void* log) {
            // The logged rows stay; only the count of changes in the open transaction starts
            // again. Returning 0 lets the commit go ahead, while any other value would turn it
            // into a rollback.
            static_cast<ChangeLog*>(log)->unsettled = 0;
            return 0;
        },
        changes_.get());
    sqlite3_rollback_hook(
        handle_.get(),
        [](void* log) {
            auto& changes = *static_cast<ChangeLog*>(log);
            // Rows of the undone transaction are already in the log and cannot be picked out
            // again, so the whole log is marked. A rollback that undid no logged change leaves it
            // true.
            if (changes.unsettled > 0) changes.rolled_back = true;
            changes.unsettled = 0;
        },
        changes_.get());
    return *changes_;
}

Result<bool> Database::committed_elsewhere() {
    // SQLite changes this number when another connection commits, not for commits of this one. The
    // first call only sets the baseline and answers false. If it was 5 and is now 7, the answer is
    // true, and stays so until note_commits_elsewhere() takes 7 as the new baseline.
    QM_TRY_ASSIGN(now, query_int("PRAGMA data_version"));
    elsewhere_seen_ = now;
    if (!elsewhere_noted_) elsewhere_noted_ = now;
    return now && elsewhere_noted_ && *now != *elsewhere_noted_;
}

void Database::note_commits_elsewhere() {
    // Takes the number last seen instead of asking again, so a commit that came in after the check
    // is still reported next time.
    if (elsewhere_seen_) elsewhere_noted_ = elsewhere_seen_;
}

Result<Database> Database::open(const std::string& path, int flags) {
    // SQLite takes the path as a C string, which would end at the NUL and name a different file.
    if (path.find('\0') != std::string::npos) return fail(CoreError::database("the path holds a NUL character"));
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. The message is read from it
        // first, then it is closed.
        std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
        sqlite3_close_v2(handle);
        return fail(CoreError::database(message));
    }
    sqlite3_extended_result_codes(handle, 0);
    return Database(handle);
}

Status Database::execute_batch(std::string_view sql) {
    // sqlite3_exec needs a terminated string, which a view does not promise. It runs the
    // statements in order and stops at the first failure; without a surrounding transaction, the
    // earlier ones stay in effect.
    std::string text(sql);
    char* message = nullptr;
    errno = 0;
    int rc = sqlite3_exec(handle_.get(), text.c_str(), nullptr, nullptr, &message);
    const int call_errno = errno;
    if (rc != SQLITE_OK) {
        std::string error = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return fail(failure_of(handle_.get(), rc, call_errno, std::move(error)));
    }
    return {};
}

// For SQL that is not worth keeping: the statement is finalized when its owner goes. Only the
// first statement of the text is compiled.
Result<Statement> Database::prepare_uncached(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(handle_.get(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) return fail(error());
    // Blank text or a lone comment compiles without error but yields no statement.
    if (!stmt) return fail(CoreError::database("not an SQL statement"));
    return Statement(this, stmt, false);
}

Result<Statement> Database::prepare(std::string_view sql) {
    auto it = cache_.find(std::string(sql));
    // An idle statement is taken out of the cache while in use, so two live users of the same SQL
    // never share one. The second gets a new compilation, and both are kept afterwards. The SQL
    // text must match exactly.
    if (it != cache_.end() && !it->second.empty()) {
        sqlite3_stmt* stmt = it->second.back();
        it->second.pop_back();
        return Statement(this, stmt, true);
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(handle_.get(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                &stmt, nullptr);
    if (rc != SQLITE_OK) return fail(error());
    if (!stmt) return fail(CoreError::database("not an SQL statement"));
    // Remembered by pointer so that release_cached can find the list to put it back on.
    cache_keys_[stmt] = std::string(sql);
    return Statement(this, stmt, true);
}

void Database::release_cached(sqlite3_stmt* stmt) {
    // Resetting ends an unfinished read that could hold a lock. Clearing the bindings drops
    // borrowed pointers, so the next user starts with every parameter NULL.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    auto key = cache_keys_.find(stmt);
    // close() empties the keys even when it fails, so a statement that was out at that time has no
    // list to return to.
    if (key == cache_keys_.end()) {
        sqlite3_finalize(stmt);
        return;
    }
    cache_[key->second].push_back(stmt);
}

Result<std::int64_t> Database::execute(std::string_view sql, SqlParams params) {
    QM_TRY_ASSIGN(stmt, prepare(sql));
    QM_TRY(stmt.bind_all(params));
    return stmt.run();
}

Status Database::query(std::string_view sql, SqlParams params, const std::function<Status(const Row&)>& on_row) {
    QM_TRY_ASSIGN(stmt, prepare(sql));
    QM_TRY(stmt.bind_all(params));
    while (true) {
        QM_TRY_ASSIGN(more, stmt.step());
        if (!more) return {};
        // An error from the callback ends the query early and is passed on. Text views taken from
        // the row are valid only during the callback.
        QM_TRY(on_row(stmt));
    }
}

Result<std::optional<SqlValue>> Database::query_value(std::string_view sql, SqlParams params) {
    QM_TRY_ASSIGN(stmt, prepare(sql));
    QM_TRY(stmt.bind_all(params));
    QM_TRY_ASSIGN(has_row, stmt.step());
    // No row gives an empty optional, while a NULL in the first column gives a value holding null.
    // query_int and query_text do not tell the two apart.
    if (!has_row) return std::optional<SqlValue>{};
    return std::optional<SqlValue>{stmt.get_value(0)};
}

Result<std::optional<std::int64_t>> Database::query_int(std::string_view sql, SqlParams params) {
    QM_TRY_ASSIGN(stmt, prepare(sql));
    QM_TRY(stmt.bind_all(params));
    QM_TRY_ASSIGN(has_row, stmt.step());
    if (!has_row || stmt.is_null(0)) return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>{stmt.get_int(0)};
}

Result<std::optional<std::string>> Database::query_text(std::string_view sql, SqlParams params) {
    QM_TRY_ASSIGN(stmt, prepare(sql));
    QM_TRY(stmt.bind_all(params));
    QM_TRY_ASSIGN(has_row, stmt.step());
    if (!has_row || stmt.is_null(0)) return std::optional<std::string>{};
    return std::optional<std::string>{stmt.get_text(0)};
}

std::int64_t Database::last_insert_rowid() const { return sqlite3_last_insert_rowid(handle_.get()); }
std::int64_t Database::changes() const { return sqlite3_changes64(handle_.get()); }
// SQLite switches autocommit off at BEGIN and on again once the transaction ends, including when
// it rolls back by itself.
bool Database::in_transaction() const { return !sqlite3_get_autocommit(handle_.get()); }

Status Database::set_busy_timeout(int ms) {
    if (sqlite3_busy_timeout(handle_.get(), ms) != SQLITE_OK) return fail(error());
    // Remembered only once accepted, as the value wait_when_busy_again() restores after failure_of
    // has set the wait to zero.
    busy_timeout_ms_ = ms;
    return {};
}

void Database::wait_when_busy_again() { sqlite3_busy_timeout(handle_.get(), busy_timeout_ms_); }

std::string Database::last_error() const { return sqlite3_errmsg(handle_.get()); }

std::size_t Database::value_limit() const {
    // A new limit of -1 changes nothing and just returns the current one, in bytes.
    return static_cast<std::size_t>(sqlite3_limit(handle_.get(), SQLITE_LIMIT_LENGTH, -1));
}

// ---- Transaction ----

Result<Transaction> Transaction::begin(Database& db, Mode mode) {
    // Immediate takes the write lock now, so a busy journal shows here and not in the middle of
    // the work. Deferred takes no lock until the first read or write.
    QM_TRY(db.execute_batch(mode == Mode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED"));
    return Transaction(db);
}

// The source is marked as closed, so its destructor does not roll back the transaction that has
// moved on.
Transaction::Transaction(Transaction&& other) noexcept : db_(other.db_), open_(std::exchange(other.open_, false)) {}

// Leaving the scope without a successful commit undoes the work, early error returns included.
Transaction::~Transaction() { rollback(); }

Status Transaction::commit() {
    if (!open_) return {};
    auto result = db_->execute_batch("COMMIT");
    if (!result) {
        // A COMMIT refused as busy leaves the transaction open in SQLite, so it is ended here. The
        // caller gets the commit's error, whatever the rollback does.
        rollback();
        return result;
    }
    open_ = false;
    return {};
}

void Transaction::rollback() {
    if (!open_) return;
    // Cleared first so that the rollback is tried once only. After some errors SQLite has already
    // rolled back by itself, and a ROLLBACK would then fail, hence the check that follows.
    open_ = false;
    // A failed rollback changes nothing the caller can act on.
    if (db_->in_transaction()) (void)db_->execute_batch("ROLLBACK");
}

}  // namespace quillmark
