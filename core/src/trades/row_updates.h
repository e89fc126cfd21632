#pragma once
// Inside the trades module and its neighbours: a change of a stored trade written column by column.
#include "quillmark/db.h"
#include "quillmark/trade.h"

namespace quillmark {

// Writes the columns of the trade's row whose stored value differs from `stored`, the row as it was
// read; nothing when no column differs. A missing row changes nothing.
Status update_changed_trade_columns(Database& db, const Trade& trade, const Trade& stored);

}  // namespace quillmark
