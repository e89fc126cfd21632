#pragma once
// The data version: a number kept in the database that every write advances, whichever of our
// connections makes it. A write by a connection that keeps no version (the sqlite3 shell, a sync tool)
// advances it when one of ours notices it. A reader that remembers the version it read from knows
// whether anything was written since; the number never goes back, also across a restore or a reset.
#include <cstdint>

#include "quillmark/db.h"

namespace quillmark {

// Makes the version's table when missing and sets up this connection so that each row it inserts,
// changes or deletes in any table advances the version. Run on every connection that opens the data.
Status track_data_version(Database& db);
// The current version (0 for a database that was never written since it began keeping one). Outside a
// transaction, a commit another connection made since this one last looked first advances it by one,
// so that every reader keyed on the version reads again.
Result<std::int64_t> read_data_version(Database& db);
// A transaction that only reads, begun after read_data_version: every read in it sees one state of the
// database whole, however other connections write meanwhile.
Result<Transaction> begin_reading_one_state(Database& db);
// After the live database was put in place of another (a restore, a reset): the version goes on above
// `previous`, the last version of the database it replaced, and the journal is known to begin there.
Status continue_data_version(Database& db, std::int64_t previous);
// Whether what a reader read at `version` was read from the journal in place now: false when this
// journal was put in place after that (a restore, a reset), or for a version it never had. Row indexes
// are never handed out twice within one journal, so rows read from it still name the same trades.
Result<bool> read_in_this_journal(Database& db, std::int64_t version);

}  // namespace quillmark
