#pragma once
// A small RAII layer over the SQLite C API. Every value travels as a bound parameter;
// SQL text is never built from input.
#include <cstdint>
#include <functional>
#include <map>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "quillmark/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quillmark {

using Bytes = std::vector<std::uint8_t>;
// One SQL value: NULL, integer, real, text or blob.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string, Bytes>;

// Parameter conversions, so call sites can write {id, name, 1.5, nullptr, std::optional<..>}.
struct SqlParam {
    SqlValue value;
    SqlParam(std::nullptr_t) : value(nullptr) {}
    SqlParam(bool v) : value(std::int64_t{v ? 1 : 0}) {}
    SqlParam(int v) : value(std::int64_t{v}) {}
    SqlParam(long v) : value(std::int64_t{v}) {}
    SqlParam(long long v) : value(std::int64_t{v}) {}
    SqlParam(unsigned v) : value(std::int64_t{v}) {}
    SqlParam(double v) : value(v) {}
    SqlParam(const char* v) : value(std::string(v)) {}
    SqlParam(std::string v) : value(std::move(v)) {}
    SqlParam(std::string_view v) : value(std::string(v)) {}
    SqlParam(Bytes v) : value(std::move(v)) {}
    SqlParam(SqlValue v) : value(std::move(v)) {}
    template <class T>
    SqlParam(const std::optional<T>& v) : value(nullptr) {
        if (v) value = SqlParam(*v).value;
    }
};
using SqlParams = std::initializer_list<SqlParam>;

class Database;

// A prepared statement. Columns are 0-based, parameters 1-based, as in SQLite.
class Statement {
public:
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    ~Statement();

    Status bind(int index, const SqlValue& value);
    Status bind_all(SqlParams params);
    // Binds a text without first making an SqlValue of it; SQLite keeps its own copy.
    Status bind_text(int index, std::string_view text);
    // Binds a value whose text or bytes SQLite reads in place: they must stay unchanged until the
    // statement has run and is bound anew or reset into the cache.
    Status bind_borrowed(int index, const SqlValue& value);
    // Binds a text read in place, on the same terms as bind_borrowed.
    Status bind_borrowed_text(int index, std::string_view text);
    // Makes the statement ready to run again; bindings stay until bound anew.
    Status reset();
    int parameter_count() const;
    // Advances to the next row: true while a row is ready, false at the end.
    Result<bool> step();
    // Runs to the end and answers the number of rows changed.
    Result<std::int64_t> run();

    int column_count() const;
    bool is_null(int col) const;
    std::int64_t get_int(int col) const;
    double get_double(int col) const;
    // NULL reads as the empty text.
    std::string get_text(int col) const;
    // The text read in place: valid until the statement steps again or is reset. NULL reads as empty.
    std::string_view text_view(int col) const;
    std::optional<std::string> get_opt_text(int col) const;
    std::optional<double> get_opt_double(int col) const;
    std::optional<std::int64_t> get_opt_int(int col) const;
    Bytes get_blob(int col) const;
    SqlValue get_value(int col) const;
    std::string column_name(int col) const;

private:
    friend class Database;
    Statement(Database* db, sqlite3_stmt* stmt, bool cached) : db_(db), stmt_(stmt), cached_(cached) {}
    Database* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    bool cached_ = false;
};

using Row = Statement;

// One SQLite connection. Not thread-safe: its owner serialises use.
// The rows a connection changed since a reader last marked it, as SQLite's change and rollback hooks
// report them: the count per table and, while there are few, their row ids. A reader that holds what it
// read at a mark can then read again only the rows that changed.
struct ChangeLog {
    // Row ids kept per table up to this many; beyond, only the count. Each table has its own
    // share, so many rows written elsewhere (awards, checks) leave the trades' ids complete.
    static constexpr std::size_t MOST_ROW_IDS = 4096;
    struct Table {
        std::int64_t changed = 0;
        std::vector<std::int64_t> row_ids;  // in the order changed, repeats included
        bool ids_complete = true;           // false once MOST_ROW_IDS was passed
    };
    std::uint64_t serial = 0;  // tells this connection's log from any other's
    std::map<std::string, Table, std::less<>> tables;
    bool rolled_back = false;  // a transaction was rolled back: some changes counted never happened
    // Changes counted since the last commit or rollback: a rollback of none (a transaction that only
    // read) leaves the counts true.
    std::int64_t unsettled = 0;
    void mark() {
        tables.clear();
        rolled_back = false;
    }
};

// The failure of a statement that waited the busy timeout for a lock another program kept.
inline constexpr const char* JOURNAL_FILE_IN_USE = "Another program is using your journal file. Try again in a moment.";

class Database {
public:
    // Read-write, create, URI names, no mutex.
    static constexpr int DEFAULT_OPEN_FLAGS = 0x8046;
    static constexpr int READ_ONLY_FLAGS = 0x8001;  // read-only, no mutex

    static Result<Database> open(const std::string& path, int flags = DEFAULT_OPEN_FLAGS);
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    ~Database();

    sqlite3* raw() const { return handle_.get(); }

    // Runs a script of one or more statements; rows are ignored.
    Status execute_batch(std::string_view sql);
    // Prepares through the statement cache (the same text is compiled once).
    Result<Statement> prepare(std::string_view sql);
    // Prepares a one-off statement outside the cache.
    Result<Statement> prepare_uncached(std::string_view sql);
    // Runs one statement with parameters; answers the number of rows changed.
    Result<std::int64_t> execute(std::string_view sql, SqlParams params = {});
    // Calls `on_row` for each result row; an error from `on_row` stops and is returned.
    Status query(std::string_view sql, SqlParams params, const std::function<Status(const Row&)>& on_row);
    // The first column of the first row, or none when there is no row.
    Result<std::optional<SqlValue>> query_value(std::string_view sql, SqlParams params = {});
    Result<std::optional<std::int64_t>> query_int(std::string_view sql, SqlParams params = {});
    Result<std::optional<std::string>> query_text(std::string_view sql, SqlParams params = {});

    // Finalizes the cached statements and closes the connection; fails (leaving it open) while a
    // statement is still in use, so a caller can be sure the file is released before moving it.
    Status close();

    std::int64_t last_insert_rowid() const;
    std::int64_t changes() const;
    bool in_transaction() const;
    // How long a statement waits for a lock another connection holds before it fails with
    // JOURNAL_FILE_IN_USE. A statement that waited that long and failed leaves the statements after it
    // failing at once instead of waiting again, until wait_when_busy_again().
    Status set_busy_timeout(int ms);
    // Statements wait for a held lock again (a new command begins).
    void wait_when_busy_again();
    // SQLite's message for the last failure on this connection.
    std::string last_error() const;
    // The most bytes one stored text or blob, and one row, may hold on this connection.
    std::size_t value_limit() const;
    // This connection's change log, kept from the first call on (changes made before it are not in it).
    ChangeLog& watch_changes();
    // Whether another connection committed to the file since this connection last took note of it
    // (SQLite's data_version, which this connection's own commits leave as it is); false the first time.
    Result<bool> committed_elsewhere();
    // Takes note of the commits committed_elsewhere last reported, once they have been dealt with: until
    // then every look reports them again.
    void note_commits_elsewhere();
    CoreError error() const { return CoreError::database(last_error()); }

private:
    friend class Statement;
    explicit Database(sqlite3* handle);
    void release_cached(sqlite3_stmt* stmt);
    struct Closer { void operator()(sqlite3* db) const; };
    // Before the handle, so it outlives it: the hooks point at it.
    std::unique_ptr<ChangeLog> changes_;
    std::unique_ptr<sqlite3, Closer> handle_;
    // Idle cached statements by SQL text; a statement in use is taken out while it runs.
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>> cache_;
    std::unordered_map<sqlite3_stmt*, std::string> cache_keys_;
    std::optional<std::int64_t> elsewhere_noted_;  // data_version when commits elsewhere were last noted
    std::optional<std::int64_t> elsewhere_seen_;   // data_version when committed_elsewhere last asked
    int busy_timeout_ms_ = 0;
};

// A transaction that rolls back unless committed.
class Transaction {
public:
    enum class Mode { Deferred, Immediate };
    static Result<Transaction> begin(Database& db, Mode mode = Mode::Deferred);
    Transaction(Transaction&&) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();
    Status commit();
    void rollback();

private:
    explicit Transaction(Database& db) : db_(&db) {}
    Database* db_;
    bool open_ = true;
};

}  // namespace quillmark
