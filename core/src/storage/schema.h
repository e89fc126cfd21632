#pragma once
// The table definitions of the journal database, shared by the version-1 script and the migration steps.
#include <string_view>

namespace quillmark::schema {

// Run on an empty database inside one transaction; ends by setting user_version to 1.
extern const std::string_view VERSION_1_SCRIPT;

extern const std::string_view ACCOUNT_BALANCES;
extern const std::string_view TRADE_SCREENSHOTS;
extern const std::string_view JOURNAL_TAGS;
extern const std::string_view ACCOUNT_RULE_VERSIONS;
extern const std::string_view ACCOUNT_RULE_SETTINGS;
extern const std::string_view PERSONAL_GOALS;
extern const std::string_view GOAL_CHECKS;
extern const std::string_view PERSONAL_RULES;
extern const std::string_view RECAPS;
extern const std::string_view GOAL_VERSIONS;
extern const std::string_view CONTEXT_TAGS;
extern const std::string_view EXIT_REASON_TAGS;
extern const std::string_view PENDING_FILLS;
extern const std::string_view IMPORT_FILL_IDS;
// The column list of showcase_cards after "CREATE TABLE [IF NOT EXISTS] showcase_cards".
extern const std::string_view SHOWCASE_CARDS_COLUMNS;
extern const std::string_view SHOWCASE_ACHIEVEMENTS;
extern const std::string_view XP_EVENTS;
extern const std::string_view BUILTIN_TAG_STATE;

}  // namespace quillmark::schema
