#pragma once
// Opening the one journal database: connection settings, the version-1 schema and the migration steps.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "quillmark/db.h"

namespace quillmark {

inline constexpr std::int64_t SCHEMA_VERSION = 23;

// Opens (creating when missing) a database file and brings it to the current schema.
Result<Database> open_database(const std::string& path);
// Applies the connection settings, refuses a newer database, creates or upgrades the schema.
Result<Database> init_database(Database db);
// Runs every pending migration step, each in its own immediate transaction.
Status run_migrations(Database& db, bool fresh);
// The schema version ("PRAGMA user_version").
Result<std::int64_t> read_user_version(Database& db);

// The five default personal goals: seeded by schema step 6, put back by step 8 when missing.
struct DefaultGoal {
    std::string_view id;
    std::string_view kind;
    std::string_view period;
    std::string_view label;
};
inline constexpr std::array<DefaultGoal, 5> DEFAULT_GOALS{{
    {"auto-journal", "journal", "daily", "Journal today's trades"},
    {"auto-daily-recap", "dailyRecap", "daily", "Daily recap"},
    {"auto-weekly-recap", "weeklyRecap", "weekly", "Weekly recap"},
    {"auto-review-losses", "reviewLosses", "weekly", "Review all losing trades"},
    {"auto-monthly-review", "monthlyReview", "monthly", "Monthly review"},
}};

}  // namespace quillmark
