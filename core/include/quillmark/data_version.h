#pragma once
// The data version: a number kept in the database that every write advances, whichever of our
// connections makes it. A reader that remembers the version it read from knows whether anything was
// written since; the number never goes back, also across a restore or a reset of the live data.
#include <cstdint>
#include <optional>
#include <vector>

#include "quillmark/db.h"

namespace quillmark {

// Makes the version's table when missing and sets up this connection so that each row it inserts,
// changes or deletes in any table advances the version, and each trade it writes is recorded with the
// version (see trades_written_since). Run on every connection that opens the data; what was recorded
// before is let go then, so the record holds one session's writes.
Status track_data_version(Database& db);
// The current version (0 for a database that was never written since it began keeping one).
Result<std::int64_t> read_data_version(Database& db);
// After the live database was put in place of another (a restore, a reset): the version goes on above
// `previous`, the last version of the database it replaced. What was recorded of the trades written
// before is forgotten: it belongs to the other database.
Status continue_data_version(Database& db, std::int64_t previous);

// The trades written since version `since`: the row index of each trade added, changed or removed by a
// write that made a later version. None when the record cannot tell (it begins after `since`: a
// restart, a restore or a reset came between), or when a setting was written since, which the figures
// derived from every trade read.
Result<std::optional<std::vector<std::int64_t>>> trades_written_since(Database& db, std::int64_t since);

}  // namespace quillmark
