/*
 * Holds the SQL that the migration steps run, as constants they execute alone or join with other
 * statements. Most tables appear as they were when their step introduced them, and later columns
 * come from ALTER statements in the steps: `recaps`, for example, gains `written` in step 9 and
 * `focus_check` in step 12. Adding such a column here as well would make that later ALTER fail on
 * a new database. Editing a constant does not touch databases that are already past its step.
 */
#include "storage/schema.h"

namespace quillmark::schema {

// Runs once, on an empty database, so the tables are created without IF NOT EXISTS. The
// `sqlite_sequence` row sets the last used number of `trades` to 1, so the first trade gets
// `row_index` 2; it has to follow the AUTOINCREMENT table, which makes SQLite create
// `sqlite_sequence`. Setting the version comes last.
const std::string_view VERSION_1_SCRIPT = R"sql(
CREATE TABLE trades (
  row_index INTEGER PRIMARY KEY AUTOINCREMENT,
  date_time TEXT,
  symbol TEXT,
  side TEXT,
  quantity REAL,
  entry_price REAL,
  exit_price REAL,
  fees REAL,
  net_pnl REAL,
  setup TEXT,
  notes TEXT,
  emotional_state TEXT,
  thesis TEXT,
  entry_thesis TEXT,
  exit_thesis TEXT,
  execution TEXT,
  entry_quality REAL,
  exit_quality REAL,
  risk_followed INTEGER,
  confluences TEXT,
  trade_id TEXT,
  import_batch TEXT,
  account_id TEXT,
  entry_time TEXT,
  exit_time TEXT,
  symbol_raw TEXT,
  multiplier REAL,
  currency TEXT,
  gross_pnl REAL,
  commission REAL,
  swap REAL,
  ticket TEXT,
  session TEXT,
  flags TEXT,
  pnl_source TEXT,
  fills TEXT,
  screenshot TEXT
);
INSERT INTO sqlite_sequence(name, seq) VALUES ('trades', 1);
CREATE INDEX trades_batch ON trades(import_batch);
CREATE INDEX trades_date ON trades(entry_time, date_time);
CREATE INDEX trades_ticket ON trades(account_id, ticket);
CREATE TABLE accounts (
  account_id TEXT PRIMARY KEY,
  name TEXT,
  broker TEXT,
  file_timezone TEXT,
  date_kind TEXT,
  number_format TEXT,
  default_currency TEXT,
  commissions TEXT,
  symbol_mappings TEXT,
  column_mapping TEXT,
  created TEXT
);
CREATE TABLE journal (
  date TEXT PRIMARY KEY,
  daily_notes TEXT NOT NULL,
  emotional_state TEXT NOT NULL
);
CREATE TABLE strategies (
  name TEXT PRIMARY KEY,
  lookup_name TEXT UNIQUE NOT NULL,
  description TEXT NOT NULL,
  confluences TEXT NOT NULL,
  color TEXT NOT NULL,
  created TEXT NOT NULL
);
CREATE TABLE settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE import_previews (
  id TEXT PRIMARY KEY,
  payload TEXT NOT NULL,
  created TEXT NOT NULL
);
CREATE TABLE import_receipts (
  preview_id TEXT PRIMARY KEY,
  batch_id TEXT NOT NULL,
  result TEXT NOT NULL
);
PRAGMA user_version=1;
)sql";

// Step 2 inserts into this table by position, so the column order matters. There is no reference
// to `accounts`, which lets the account '' hold a balance too.
const std::string_view ACCOUNT_BALANCES = R"sql(
CREATE TABLE IF NOT EXISTS account_balances (
  account_id TEXT PRIMARY KEY,
  starting_balance REAL NOT NULL CHECK (starting_balance > 0),
  updated TEXT NOT NULL
);
)sql";

// Deleting a trade removes its rows here only while foreign keys are enabled, which
// `init_database` does for its connection. The cascade removes rows, not the files they name. The
// index serves lookups by trade and the cascade itself.
const std::string_view TRADE_SCREENSHOTS = R"sql(
CREATE TABLE IF NOT EXISTS trade_screenshots (
  id TEXT PRIMARY KEY,
  row_index INTEGER NOT NULL REFERENCES trades(row_index) ON DELETE CASCADE,
  file_name TEXT NOT NULL,
  thumb_name TEXT NOT NULL,
  mime TEXT NOT NULL,
  bytes INTEGER NOT NULL,
  width INTEGER,
  height INTEGER,
  caption TEXT NOT NULL DEFAULT '',
  created TEXT NOT NULL,
  position INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS trade_screenshots_row ON trade_screenshots(row_index);
)sql";

// Only `id` is unique; two tags may carry the same label.
const std::string_view JOURNAL_TAGS = R"sql(
CREATE TABLE IF NOT EXISTS journal_tags (
  id TEXT PRIMARY KEY,
  label TEXT NOT NULL,
  archived INTEGER NOT NULL DEFAULT 0,
  created TEXT NOT NULL
);
)sql";

// The date is part of the key, so a rule type keeps one row per account and effective date, and a
// change from a new date leaves the earlier rows in place. `definition` is the one column that may
// be NULL.
const std::string_view ACCOUNT_RULE_VERSIONS = R"sql(
CREATE TABLE IF NOT EXISTS account_rule_versions (
  account_id TEXT NOT NULL,
  rule_type TEXT NOT NULL,
  effective_from TEXT NOT NULL,
  definition TEXT,
  PRIMARY KEY(account_id, rule_type, effective_from)
);
)sql";

// The defaults allow a row to be inserted with the account alone. Step 13 adds `reset_from`.
const std::string_view ACCOUNT_RULE_SETTINGS = R"sql(
CREATE TABLE IF NOT EXISTS account_rule_settings (
  account_id TEXT PRIMARY KEY,
  trading_day_start TEXT NOT NULL DEFAULT '00:00',
  stage TEXT NOT NULL DEFAULT 'none'
);
)sql";

// `position` orders goals within one period, as the seeding counts it, and nothing here forces it
// to be unique. Step 8 adds `weight`, `suggestion` and `deleted`.
const std::string_view PERSONAL_GOALS = R"sql(
CREATE TABLE IF NOT EXISTS personal_goals (
  id TEXT PRIMARY KEY,
  period TEXT NOT NULL CHECK (period IN ('daily','weekly','monthly')),
  kind TEXT NOT NULL,
  label TEXT NOT NULL,
  enabled INTEGER NOT NULL DEFAULT 1,
  position INTEGER NOT NULL DEFAULT 0,
  created TEXT NOT NULL
);
)sql";

// The key allows one check per goal and period, which step 7 relies on when it ignores duplicates.
// With foreign keys on, the goal must be inserted before its checks.
const std::string_view GOAL_CHECKS = R"sql(
CREATE TABLE IF NOT EXISTS goal_checks (
  goal_id TEXT NOT NULL REFERENCES personal_goals(id) ON DELETE CASCADE,
  period_key TEXT NOT NULL,
  done INTEGER NOT NULL,
  updated TEXT NOT NULL,
  PRIMARY KEY(goal_id, period_key)
);
)sql";

// Created in step 6 and read in step 7, which turns the unarchived rows into goals. A new database
// passes through both with this table empty.
const std::string_view PERSONAL_RULES = R"sql(
CREATE TABLE IF NOT EXISTS personal_rules (
  id TEXT PRIMARY KEY,
  label TEXT NOT NULL,
  enabled INTEGER NOT NULL DEFAULT 1,
  archived INTEGER NOT NULL DEFAULT 0,
  position INTEGER NOT NULL DEFAULT 0,
  created TEXT NOT NULL
);
)sql";

// `rating` may be NULL, since a CHECK passes on NULL; otherwise it lies from 1 to 5. `rules_kept`
// holds a JSON object of rule ids and booleans, and the default '{}' yields no checks in step 7.
const std::string_view RECAPS = R"sql(
CREATE TABLE IF NOT EXISTS recaps (
  period TEXT NOT NULL CHECK (period IN ('daily','weekly','monthly')),
  period_key TEXT NOT NULL,
  rating INTEGER CHECK (rating BETWEEN 1 AND 5),
  went_well TEXT NOT NULL DEFAULT '',
  improve TEXT NOT NULL DEFAULT '',
  focus TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT '',
  rules_kept TEXT NOT NULL DEFAULT '{}',
  updated TEXT NOT NULL,
  PRIMARY KEY(period, period_key)
);
)sql";

// A goal can have several rows, one per start date, so changing its weight from a later date keeps
// the earlier one. The weight range matches the column step 8 adds to `personal_goals`, so copied
// weights fit.
const std::string_view GOAL_VERSIONS = R"sql(
CREATE TABLE IF NOT EXISTS goal_versions (
  goal_id TEXT NOT NULL REFERENCES personal_goals(id) ON DELETE CASCADE,
  effective_from TEXT NOT NULL,
  enabled INTEGER NOT NULL,
  weight INTEGER NOT NULL CHECK (weight BETWEEN 1 AND 3),
  PRIMARY KEY(goal_id, effective_from)
);
)sql";

const std::string_view CONTEXT_TAGS = R"sql(
CREATE TABLE IF NOT EXISTS context_tags (
  id TEXT PRIMARY KEY,
  label TEXT NOT NULL,
  archived INTEGER NOT NULL DEFAULT 0,
  created TEXT NOT NULL
);
)sql";

const std::string_view EXIT_REASON_TAGS = R"sql(
CREATE TABLE IF NOT EXISTS exit_reason_tags (
  id TEXT PRIMARY KEY,
  label TEXT NOT NULL,
  archived INTEGER NOT NULL DEFAULT 0,
  created TEXT NOT NULL
);
)sql";

// One row per account and symbol, so further fills for the same pair have to go into the existing
// row.
const std::string_view PENDING_FILLS = R"sql(
CREATE TABLE IF NOT EXISTS pending_fills (
  account_id TEXT NOT NULL,
  symbol TEXT NOT NULL,
  fills TEXT NOT NULL,
  batch_id TEXT,
  previous TEXT,
  PRIMARY KEY (account_id, symbol)
);
)sql";

// Fill ids are unique only within an account: the same id under two accounts makes two rows.
const std::string_view IMPORT_FILL_IDS = R"sql(
CREATE TABLE IF NOT EXISTS import_fill_ids (
  account_id TEXT NOT NULL,
  fill_id TEXT NOT NULL,
  batch_id TEXT NOT NULL,
  PRIMARY KEY (account_id, fill_id)
);
)sql";

// Has no table name, because steps 18 and 22 each put their own CREATE TABLE in front; the leading
// space separates the two. A change here alters what both steps create, and the copy in
// `rebuild_showcase_cards` lists these columns by name.
const std::string_view SHOWCASE_CARDS_COLUMNS = R"sql( (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('trade','lesson','daily','weekly','monthly')),
  style TEXT NOT NULL DEFAULT '',
  reference TEXT NOT NULL,
  settings TEXT NOT NULL DEFAULT '{}',
  note TEXT NOT NULL DEFAULT '',
  pinned INTEGER NOT NULL DEFAULT 0,
  auto INTEGER NOT NULL DEFAULT 0,
  removed INTEGER NOT NULL DEFAULT 0,
  created TEXT NOT NULL
);
)sql";

const std::string_view SHOWCASE_ACHIEVEMENTS = R"sql(
CREATE TABLE IF NOT EXISTS showcase_achievements (
  id TEXT PRIMARY KEY,
  unlocked TEXT NOT NULL,
  seen INTEGER NOT NULL DEFAULT 0
);
)sql";

// With `key` as primary key, an event can be stored only once, so a repeated insert conflicts
// instead of counting its points twice.
const std::string_view XP_EVENTS = R"sql(
CREATE TABLE IF NOT EXISTS xp_events (
  key TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  xp INTEGER NOT NULL,
  date TEXT NOT NULL,
  label TEXT NOT NULL DEFAULT '',
  reference TEXT NOT NULL DEFAULT '',
  shown INTEGER NOT NULL DEFAULT 0,
  awarded TEXT NOT NULL
);
)sql";

// The key joins `kind` and `id`, so tags of different kinds may share an id and still keep
// separate flags.
const std::string_view BUILTIN_TAG_STATE = R"sql(
CREATE TABLE IF NOT EXISTS builtin_tag_state (
  kind TEXT NOT NULL,
  id TEXT NOT NULL,
  archived INTEGER NOT NULL DEFAULT 0,
  removed INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (kind, id)
);
)sql";

}  // namespace quillmark::schema
