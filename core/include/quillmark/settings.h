#pragma once
// The key/value settings table: every value is JSON text under a camelCase key.
#include <string_view>

#include "quillmark/db.h"
#include "quillmark/json.h"

namespace quillmark {

// Every stored setting except `timeShiftUndo`, as one object.
Result<Json> load_settings(Database& db);
// Writes or replaces one setting; keys are 1 to 200 bytes.
Status store_setting(Database& db, std::string_view key, const Json& value);
// Mindset counts (in grades, and for a journalled trade) unless the journal card's `mindset` field
// is the value false.
bool mindset_counted(const Json& settings);

}  // namespace quillmark
