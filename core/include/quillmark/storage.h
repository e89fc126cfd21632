#pragma once
// Opening the one journal database: connection settings, the version-1 schema and the migration steps.
#include <cstdint>
#include <string>

#include "quillmark/db.h"

namespace quillmark {

inline constexpr std::int64_t SCHEMA_VERSION = 23;

// Opens (creating when missing) a database file and brings it to the current schema.
Result<Database> open_database(const std::string& path);
// Applies the connection settings, refuses a newer database, creates or upgrades the schema.
Result<Database> init_database(Database db);
// Runs every pending migration step, each in its own immediate transaction.
Status run_migrations(Database& db, bool fresh);

}  // namespace quillmark
