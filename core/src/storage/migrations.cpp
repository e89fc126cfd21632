#include "storage/migrations.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quillmark/json.h"
#include "quillmark/numbers.h"
#include "quillmark/storage.h"
#include "quillmark/text.h"
#include "storage/schema.h"

namespace quillmark {

// SQLite reports 0 for a file that never had a version set, which `init_database` takes as a new
// database.
Result<std::int64_t> read_user_version(Database& db) {
    QM_TRY_ASSIGN(version, db.query_int("PRAGMA user_version"));
    return version.value_or(0);
}

namespace storage {
namespace {

std::string set_version(std::int64_t k) { return fmt::format("PRAGMA user_version={};", k); }

// The parts are joined with nothing between them, so each must end its own statement or
// deliberately run on into the next, as the showcase table does.
Status run_script(Database& db, std::initializer_list<std::string_view> parts) {
    std::string script;
    for (auto part : parts) script += part;
    return db.execute_batch(script);
}

// The guards select EXISTS, which gives 0 or 1; a query without a row counts as no.
Result<bool> exists(Database& db, std::string_view guard_sql) {
    QM_TRY_ASSIGN(answer, db.query_int(guard_sql));
    return answer.value_or(0) != 0;
}

// Runs `alter` only when the guard finds the column missing.
Status alter_unless_present(Database& db, std::string_view guard_sql, std::string_view alter) {
    QM_TRY_ASSIGN(present, exists(db, guard_sql));
    // SQLite has no IF NOT EXISTS for ADD COLUMN, and adding a column twice is an error that would
    // stop the upgrade.
    if (!present) QM_TRY(db.execute_batch(alter));
    return {};
}

// A number from the legacy `startingBalance` text: a JSON number, or a JSON string holding a decimal number.
std::optional<double> legacy_balance_number(const std::string& text) {
    auto parsed = parse_json(text);
    if (!parsed) return std::nullopt;
    if (parsed->is_number()) return parsed->get<double>();
    if (!parsed->is_string()) return std::nullopt;
    std::string s = parsed->get<std::string>();
    std::string_view digits = s;
    // `from_chars` does not accept a leading plus, so it is removed first: "+250.5" gives 250.5.
    // Without the second test "+-5" would be read as -5.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') return std::nullopt;
    }
    if (digits.empty()) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be consumed: "1,000" stops at the comma and "100 USD" at the space, so
    // both give nothing.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Step 2: a legacy single starting balance goes to the one account, when there is exactly one.
Status migrate_legacy_starting_balance(Database& db) {
    QM_TRY_ASSIGN(text, db.query_text("SELECT value FROM settings WHERE key='startingBalance'"));
    if (!text) return {};
    auto number = legacy_balance_number(*text);
    // Zero, negative numbers and NaN all fail the first comparison. Returning here also leaves no
    // migration record in `settings`.
    if (!number || !(*number > 0 && within_amount_limit(*number))) return {};

    // UNION removes duplicates, and trades without an account count as ''. Account "A" plus some
    // unassigned trades therefore makes two ids, and the balance is assigned to neither.
    std::vector<SqlValue> ids;
    QM_TRY(db.query("SELECT COALESCE(account_id,'') FROM trades UNION SELECT account_id FROM accounts", {},
                    [&](const Row& row) -> Status {
                        ids.push_back(row.get_value(0));
                        return {};
                    }));
    // Stays null unless exactly one id was found and it is text. A balance of 5000 with two
    // accounts is recorded as legacyBalance 5000, assignedTo null, accountCount 2, so the old
    // amount is noted even when no account receives it.
    Json assigned_to = nullptr;
    if (ids.size() == 1) {
        QM_TRY(db.execute("INSERT OR IGNORE INTO account_balances VALUES (?1,?2,?3)",
                          {SqlParam(ids[0]), *number, utc_now_rfc3339()}));
        if (auto* id = std::get_if<std::string>(&ids[0])) assigned_to = *id;
    }
    Json record = Json::object();
    record["legacyBalance"] = *number;
    record["assignedTo"] = assigned_to;
    record["accountCount"] = static_cast<std::int64_t>(ids.size());
    QM_TRY(db.execute("INSERT OR IGNORE INTO settings VALUES (?1,?2)", {"startingBalanceMigration", dump_json(record)}));
    return {};
}

// Step 6: the default goals, positions counted per period in table order.
Status seed_default_goals(Database& db) {
    std::string created = utc_now_rfc3339();
    std::map<std::string_view, int> next_position;
    for (const auto& goal : DEFAULT_GOALS) {
        // A period not seen before starts at 0, so the first daily goal gets 0, the second 1, and
        // the first weekly goal 0 again.
        int position = next_position[goal.period]++;
        // The monthly review starts disabled; step 8 enables `auto-monthly-review` when the
        // database is new.
        bool enabled = goal.kind != "monthlyReview";
        QM_TRY(db.execute(
            "INSERT OR IGNORE INTO personal_goals(id,period,kind,label,enabled,position,created) "
            "VALUES (?1,?2,?3,?4,?5,?6,?7)",
            {goal.id, goal.period, goal.kind, goal.label, enabled, position, created}));
    }
    return {};
}

// SQLite cannot change a CHECK constraint in place, so the table is renamed, created anew and
// refilled. The columns are named on both sides of the copy, so it does not depend on their order
// in the old table. The old table is dropped only after the copy.
Status rebuild_showcase_cards(Database& db) {
    return run_script(db, {"ALTER TABLE showcase_cards RENAME TO showcase_cards_v21;\n",
                           "CREATE TABLE showcase_cards", schema::SHOWCASE_CARDS_COLUMNS,
                           "INSERT INTO showcase_cards(id,kind,style,reference,settings,note,pinned,auto,removed,created) "
                           "SELECT id,kind,style,reference,settings,note,pinned,auto,removed,created FROM showcase_cards_v21;\n",
                           "DROP TABLE showcase_cards_v21;"});
}

// The body of step k; every body leaves user_version at k.
Status apply_step(Database& db, std::int64_t k, bool fresh) {
    const std::string version = set_version(k);
    switch (k) {
        case 2:
            // The table must exist before the legacy balance can be moved into it.
            QM_TRY(db.execute_batch(schema::ACCOUNT_BALANCES));
            QM_TRY(migrate_legacy_starting_balance(db));
            // The first journals kept trades without an account; they belong to the account '' (as
            // the balance move above counts them), which every reader of a trade expects as text.
            QM_TRY(db.execute_batch("UPDATE trades SET account_id='' WHERE account_id IS NULL;"));
            return db.execute_batch(version);
        case 3: return run_script(db, {schema::TRADE_SCREENSHOTS, version});
        case 4:
            return run_script(db, {"ALTER TABLE trades ADD COLUMN plan_followed TEXT NOT NULL DEFAULT '';\n"
                                   "ALTER TABLE trades ADD COLUMN mistakes TEXT NOT NULL DEFAULT '[]';\n"
                                   "ALTER TABLE trades ADD COLUMN mindset TEXT NOT NULL DEFAULT '';\n",
                                   schema::JOURNAL_TAGS, version});
        case 5: return run_script(db, {schema::ACCOUNT_RULE_VERSIONS, schema::ACCOUNT_RULE_SETTINGS, version});
        case 6:
            // These tables must keep the shape they had at this step: `weight`, for instance, is
            // added by step 8, whose ALTER would fail if the column were already here.
            QM_TRY(run_script(db, {schema::PERSONAL_GOALS, schema::GOAL_CHECKS, schema::PERSONAL_RULES, schema::RECAPS}));
            QM_TRY(seed_default_goals(db));
            return db.execute_batch(version);
        case 7:
            QM_TRY(migrate_personal_rules_to_goals(db));
            return db.execute_batch(version);
        case 8:
            QM_TRY(migrate_goal_versions(db, fresh));
            return db.execute_batch(version);
        case 9: return db.execute_batch("ALTER TABLE recaps ADD COLUMN written TEXT; PRAGMA user_version=9;");
        case 10:
            return run_script(db, {"ALTER TABLE trades ADD COLUMN initial_stop REAL;\n"
                                   "ALTER TABLE trades ADD COLUMN target REAL;\n"
                                   "ALTER TABLE trades ADD COLUMN exit_reason TEXT NOT NULL DEFAULT '';\n"
                                   "ALTER TABLE trades ADD COLUMN context TEXT NOT NULL DEFAULT '[]';\n",
                                   schema::CONTEXT_TAGS, version});
        case 11: return run_script(db, {schema::EXIT_REASON_TAGS, version});
        case 12:
            return run_script(db, {"ALTER TABLE recaps ADD COLUMN focus_check TEXT NOT NULL DEFAULT '';\n", version});
        case 13:
            // A column that is already there counts as done, so the step only advances the number.
            QM_TRY(alter_unless_present(
                db, "SELECT EXISTS(SELECT 1 FROM pragma_table_info('account_rule_settings') WHERE name='reset_from')",
                "ALTER TABLE account_rule_settings ADD COLUMN reset_from TEXT NOT NULL DEFAULT '';"));
            return db.execute_batch(version);
        case 14:
            QM_TRY(alter_unless_present(
                db, "SELECT EXISTS(SELECT 1 FROM pragma_table_info('trades') WHERE name='outcome_override')",
                "ALTER TABLE trades ADD COLUMN outcome_override TEXT;"));
            return db.execute_batch(version);
        case 15:
            QM_TRY(alter_unless_present(
                db, "SELECT EXISTS(SELECT 1 FROM pragma_table_info('strategies') WHERE name='examples')",
                "ALTER TABLE strategies ADD COLUMN examples TEXT NOT NULL DEFAULT '[]';"));
            return db.execute_batch(version);
        case 16: return run_script(db, {schema::PENDING_FILLS, schema::IMPORT_FILL_IDS, version});
        case 17:
            // " eurusd " becomes "EURUSD". The condition limits the write to rows that would
            // change and leaves NULL symbols alone.
            return run_script(db, {"UPDATE trades SET symbol=UPPER(TRIM(symbol)) "
                                   "WHERE symbol IS NOT NULL AND symbol<>UPPER(TRIM(symbol));\n",
                                   version});
        case 18:
            // The column text begins with its parenthesis, so it completes the CREATE TABLE before
            // it.
            QM_TRY(run_script(db, {"CREATE TABLE IF NOT EXISTS showcase_cards", schema::SHOWCASE_CARDS_COLUMNS,
                                   schema::SHOWCASE_ACHIEVEMENTS}));
            return db.execute_batch(version);
        case 19:
            QM_TRY(db.execute_batch(schema::XP_EVENTS));
            return db.execute_batch(version);
        // Changes no table; the number still has to advance, because the loop visits every version
        // in turn.
        case 20: return db.execute_batch(version);
        case 21:
            QM_TRY(alter_unless_present(
                db, "SELECT EXISTS(SELECT 1 FROM pragma_table_info('trades') WHERE name='setup_grade')",
                "ALTER TABLE trades ADD COLUMN setup_grade TEXT NOT NULL DEFAULT '';"));
            QM_TRY(db.execute_batch("DROP TABLE IF EXISTS daily_plans;"));
            return db.execute_batch(version);
        case 22: {
            // Renaming a missing table would fail the step, so the rebuild runs only when the
            // table exists.
            QM_TRY_ASSIGN(present,
                          exists(db, "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='showcase_cards')"));
            if (present) QM_TRY(rebuild_showcase_cards(db));
            return db.execute_batch(version);
        }
        case 23: return run_script(db, {schema::BUILTIN_TAG_STATE, version});
        // Reached when `SCHEMA_VERSION` is raised without a case for the new number, so the two
        // must change together.
        default: return fail(CoreError::database(fmt::format("no schema step {}", k)));
    }
}

}  // namespace

// The script ends by setting `user_version` to 1, so the tables and the number are committed
// together. Its CREATE statements have no IF NOT EXISTS, so a database that already holds one of
// these tables fails here.
Status create_version_1(Database& db) {
    QM_TRY_ASSIGN(tx, Transaction::begin(db, Transaction::Mode::Deferred));
    QM_TRY(db.execute_batch(schema::VERSION_1_SCRIPT));
    return tx.commit();
}

// From version 20 with target 23, steps 2 to 20 are skipped and 21, 22 and 23 run. A target above
// `SCHEMA_VERSION` is cut down to it. `fresh` matters only to step 8.
Status run_migrations_to(Database& db, bool fresh, std::int64_t target) {
    QM_TRY_ASSIGN(v, read_user_version(db));
    for (std::int64_t k = 2; k <= std::min(target, SCHEMA_VERSION); ++k) {
        if (v >= k) continue;
        // Immediate mode takes the write lock at once, so the version read next cannot change
        // before the commit. If another connection was faster, the transaction commits without
        // changes.
        QM_TRY_ASSIGN(tx, Transaction::begin(db, Transaction::Mode::Immediate));
        // Another connection may have applied this step since the first read.
        QM_TRY_ASSIGN(w, read_user_version(db));
        if (w < k) QM_TRY(apply_step(db, k, fresh));
        QM_TRY(tx.commit());
    }
    return {};
}

}  // namespace storage

// `init_database` works out `fresh` before version 1 is created, since afterwards a new database
// can no longer be told from an old one by its number.
Status run_migrations(Database& db, bool fresh) { return storage::run_migrations_to(db, fresh, SCHEMA_VERSION); }

}  // namespace quillmark
