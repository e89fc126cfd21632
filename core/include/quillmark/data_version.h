#pragma once
// The data version: a number kept in the database that every write advances, whichever of our
// connections makes it. A reader that remembers the version it read from knows whether anything was
// written since; the number never goes back, also across a restore or a reset of the live data.
#include <cstdint>

#include "quillmark/db.h"

namespace quillmark {

// Makes the version's table when missing and sets up this connection so that each row it inserts,
// changes or deletes in any table advances the version. Run on every connection that opens the data.
Status track_data_version(Database& db);
// The current version (0 for a database that was never written since it began keeping one).
Result<std::int64_t> read_data_version(Database& db);
// After the live database was put in place of another (a restore, a reset): the version goes on above
// `previous`, the last version of the database it replaced.
Status continue_data_version(Database& db, std::int64_t previous);

}  // namespace quillmark
