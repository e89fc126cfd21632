#pragma once
// Internal steps of the schema upgrade, exposed so tests can build databases of older versions.
#include <cstdint>

#include "quillmark/db.h"

namespace quillmark::storage {

// Runs the pending steps up to and including `target` (at most the current schema version).
Status run_migrations_to(Database& db, bool fresh, std::int64_t target);
// Runs the version-1 script on an empty database in one deferred transaction.
Status create_version_1(Database& db);

// Step 7: legacy personal rules become daily custom goals, kept rules become goal checks.
Status migrate_personal_rules_to_goals(Database& db);
// Step 8: weights, suggestions, deletion marks, first goal versions, missing default goals.
Status migrate_goal_versions(Database& db, bool fresh);

}  // namespace quillmark::storage
