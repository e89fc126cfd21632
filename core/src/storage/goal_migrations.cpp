/*
 * Carries the data of two schema upgrades over: kept rules become daily goals with checks, then
 * goals gain weights and dated versions. Both functions expect to run inside the transaction that
 * `run_migrations_to` opens and leave `user_version` to their caller in `apply_step`. The first
 * relies on the tables of step 6, and the second adds the columns that its own later statements
 * write.
 */
#include <map>
#include <string>
#include <vector>

#include "quillmark/dates.h"
#include "quillmark/json.h"
#include "quillmark/storage.h"
#include "quillmark/text.h"
#include "storage/migrations.h"
#include "storage/schema.h"

namespace quillmark::storage {
namespace {

// "g-rule-" and the rule id without any number of leading "r-".
std::string goal_id_of_rule(std::string_view rule_id) {
    while (rule_id.starts_with("r-")) rule_id.remove_prefix(2);
    // "r-late" and "r-r-late" both give "g-rule-late", so rules that differ only in leading "r-"
    // share one goal.
    return "g-rule-" + std::string(rule_id);
}

// A daily recap's kept rules: rule id -> kept, in ascending id order; anything but an object of booleans is empty.
std::map<std::string, bool> read_kept_rules(const std::string& text) {
    std::map<std::string, bool> kept;
    auto parsed = parse_json(text);
    if (!parsed || !parsed->is_object()) return {};
    for (const auto& [rule_id, value] : parsed->items()) {
        // One value that is not a boolean discards the whole recap, including entries already
        // collected.
        if (!value.is_boolean()) return {};
        kept[rule_id] = value.get<bool>();
    }
    return kept;
}

struct LegacyRule {
    std::string id;
    std::string label;
    std::int64_t enabled;
    std::string created;
};

struct DailyRecap {
    std::string period_key;
    std::string rules_kept;
};

}  // namespace

Status migrate_personal_rules_to_goals(Database& db) {
    // Checks marked not done would block the inserts below, which ignore existing keys; with them
    // gone, a recap can still record the rule as kept. Checks marked done stay and win over the
    // recap.
    QM_TRY(db.execute("DELETE FROM goal_checks WHERE done=0"));

    std::vector<LegacyRule> rules;
    QM_TRY(db.query("SELECT id,label,enabled,created FROM personal_rules WHERE archived=0 ORDER BY position,created,id", {},
                    [&](const Row& row) -> Status {
                        rules.push_back({row.get_text(0), row.get_text(1), row.get_int(2), row.get_text(3)});
                        return {};
                    }));
    // New goals follow the existing daily ones: with a highest position of 4 the first gets 5,
    // with no daily goals 0.
    QM_TRY_ASSIGN(next, db.query_int("SELECT COALESCE(MAX(position)+1,0) FROM personal_goals WHERE period='daily'"));
    std::int64_t position = next.value_or(0);

    std::map<std::string, std::string> goal_of_rule;
    for (const auto& rule : rules) {
        std::string goal_id = goal_id_of_rule(rule.id);
        QM_TRY(db.execute("INSERT OR IGNORE INTO personal_goals(id,period,kind,label,enabled,position,created) "
                          "VALUES (?1,'daily','custom',?2,?3,?4,?5)",
                          {goal_id, rule.label, rule.enabled, position, rule.created}));
        ++position;
        // Recorded even when the insert was ignored, so the checks reach the goal that already had
        // this id.
        goal_of_rule[rule.id] = goal_id;
    }

    std::string now = utc_now_rfc3339();
    std::vector<DailyRecap> recaps;
    QM_TRY(db.query("SELECT period_key,rules_kept FROM recaps WHERE period='daily'", {}, [&](const Row& row) -> Status {
        recaps.push_back({row.get_text(0), row.get_text(1)});
        return {};
    }));
    for (const auto& recap : recaps) {
        for (const auto& [rule_id, kept] : read_kept_rules(recap.rules_kept)) {
            auto goal = goal_of_rule.find(rule_id);
            // Archived rules were not loaded above, so their recap entries are dropped here.
            if (goal == goal_of_rule.end()) continue;
            QM_TRY(db.execute("INSERT OR IGNORE INTO goal_checks(goal_id,period_key,done,updated) VALUES (?1,?2,?3,?4)",
                              {goal->second, recap.period_key, kept ? 1 : 0, now}));
        }
    }
    return {};
}

// The order matters: the weights are set before the goals are copied into `goal_versions`, and the
// missing defaults come last with version rows of their own. Custom goals keep the column default
// of 2.
Status migrate_goal_versions(Database& db, bool fresh) {
    std::string script =
        "ALTER TABLE personal_goals ADD COLUMN weight INTEGER NOT NULL DEFAULT 2 CHECK (weight BETWEEN 1 AND 3);\n"
        "ALTER TABLE personal_goals ADD COLUMN suggestion TEXT;\n"
        "ALTER TABLE personal_goals ADD COLUMN deleted TEXT;\n";
    script += schema::GOAL_VERSIONS;
    script += "UPDATE personal_goals SET weight=3 WHERE kind<>'custom';";
    QM_TRY(db.execute_batch(script));

    // Step 6 seeds the monthly review kind disabled. Only a new database turns this goal on,
    // before its `enabled` value is copied below; an upgraded one keeps its stored choice.
    if (fresh) QM_TRY(db.execute("UPDATE personal_goals SET enabled=1 WHERE id='auto-monthly-review'"));

    // The first ten characters of `created` are its date: "2024-03-05T10:00:00Z" takes effect from
    // "2024-03-05".
    QM_TRY(db.execute("INSERT OR IGNORE INTO goal_versions(goal_id,effective_from,enabled,weight) "
                      "SELECT id,substr(created,1,10),enabled,weight FROM personal_goals"));

    std::string today = format_date(local_today());
    for (const auto& goal : DEFAULT_GOALS) {
        QM_TRY_ASSIGN(count, db.query_int("SELECT COUNT(*) FROM personal_goals WHERE id=?1", {goal.id}));
        if (count.value_or(0) > 0) continue;
        QM_TRY_ASSIGN(next, db.query_int("SELECT COALESCE(MAX(position)+1,0) FROM personal_goals WHERE period=?1",
                                         {goal.period}));
        QM_TRY(db.execute("INSERT INTO personal_goals(id,period,kind,label,enabled,position,created,weight) "
                          "VALUES (?1,?2,?3,?4,1,?5,?6,3)",
                          {goal.id, goal.period, goal.kind, goal.label, next.value_or(0), utc_now_rfc3339()}));
        // The copy above ran before this goal existed, so it needs its own first version,
        // effective from the local date.
        QM_TRY(db.execute("INSERT INTO goal_versions(goal_id,effective_from,enabled,weight) VALUES (?1,?2,1,3)",
                          {goal.id, today}));
    }
    return {};
}

}  // namespace quillmark::storage
