/*
 * Reads goals, their versions and their manual checks from the database, and answers which version
 * of a goal holds on a date. read_personal_goals attaches each goal's versions in date order, and
 * goal_version_at and goal_start_key rely on that order. Goals without versions fall back to the
 * fields on the goal itself.
 */
#include <algorithm>

#include "quillmark/goals.h"
#include "quillmark/text.h"

namespace quillmark {

Json goal_to_json(const PersonalGoal& goal) {
    Json object = Json::object();
    object["id"] = goal.id;
    object["period"] = goal.period;
    object["kind"] = goal.kind;
    object["label"] = goal.label;
    object["enabled"] = goal.enabled;
    object["position"] = goal.position;
    object["created"] = goal.created;
    object["weight"] = goal.weight;
    object["suggestion"] = goal.suggestion ? Json(*goal.suggestion) : Json(nullptr);
    // The deleted key is left out when unset, unlike suggestion, which is written as null.
    if (goal.deleted) object["deleted"] = *goal.deleted;
    return object;
}

Result<std::vector<PersonalGoal>> read_personal_goals(Database& db) {
    std::map<std::string, std::vector<GoalVersion>> versions;
    // Sorting by effective_from makes each goal's list run from oldest to newest.
    QM_TRY(db.query("SELECT goal_id,effective_from,enabled,weight FROM goal_versions ORDER BY goal_id,effective_from", {},
                    [&](const Row& row) -> Status {
                        versions[row.get_text(0)].push_back({row.get_text(1), row.get_int(2) != 0, row.get_int(3)});
                        return {};
                    }));
    std::vector<PersonalGoal> goals;
    QM_TRY(db.query("SELECT id,period,kind,label,enabled,position,created,weight,suggestion,deleted FROM personal_goals\n"
                    "         ORDER BY CASE period WHEN 'daily' THEN 0 WHEN 'weekly' THEN 1 ELSE 2 END,position,created,id",
                    {}, [&](const Row& row) -> Status {
                        PersonalGoal goal;
                        goal.id = row.get_text(0);
                        goal.period = row.get_text(1);
                        goal.kind = row.get_text(2);
                        goal.label = row.get_text(3);
                        goal.enabled = row.get_int(4) != 0;
                        goal.position = row.get_int(5);
                        goal.created = row.get_text(6);
                        goal.weight = row.get_int(7);
                        goal.suggestion = row.get_opt_text(8);
                        goal.deleted = row.get_opt_text(9);
                        auto found = versions.find(goal.id);
                        if (found != versions.end()) goal.versions = std::move(found->second);
                        goals.push_back(std::move(goal));
                        return {};
                    }));
    return goals;
}

// When versions exist they alone decide. The search runs from the newest back to the first one not
// later than the date. With a version of weight 5 from 2024-01-01 and a disabled one from
// 2024-03-01, 10 February applies with weight 3 after clamping, while 5 March doesn't apply, and
// neither does a date before January.
GoalVersionAt goal_version_at(const PersonalGoal& goal, NaiveDate date) {
    if (!goal.versions.empty()) {
        std::string key = format_date(date);
        for (auto it = goal.versions.rbegin(); it != goal.versions.rend(); ++it) {
            if (it->effective_from > key) continue;
            if (!it->enabled) return {};
            return {true, std::clamp<std::int64_t>(it->weight, 1, 3)};
        }
        return {};
    }
    if (!goal.enabled || goal.deleted) return {};
    // The first ten characters hold the date part. If they don't parse, the creation date sets no
    // lower limit.
    if (auto created = parse_date(take_chars(goal.created, 10)); created && date < *created) return {};
    std::int64_t weight = goal.weight;
    // An out-of-range weight is replaced by a default here, not clamped as it is for versions: 2
    // for custom goals, 3 for the others.
    if (weight < 1 || weight > 3) weight = goal.kind == "custom" ? 2 : 3;
    return {true, weight};
}

// The deletion day itself already counts as gone.
bool goal_present_on(const PersonalGoal& goal, NaiveDate date) {
    return !goal.deleted || *goal.deleted > format_date(date);
}

// Gives nothing when the goal has no versions and its creation text is too short to hold a full
// date.
std::optional<NaiveDate> goal_start_key(const PersonalGoal& goal) {
    if (!goal.versions.empty()) return parse_date(goal.versions.front().effective_from);
    if (char_count(goal.created) < 10) return std::nullopt;
    return parse_date(take_chars(goal.created, 10));
}

Result<GoalChecks> read_goal_checks(Database& db) {
    GoalChecks checks;
    QM_TRY(db.query("SELECT goal_id,period_key,done FROM goal_checks", {}, [&](const Row& row) -> Status {
        // The key is the goal id with the period key, so goal_state can tell a stored false from a
        // missing entry.
        checks[{row.get_text(0), row.get_text(1)}] = row.get_int(2) != 0;
        return {};
    }));
    return checks;
}

// Oldest update first, with the goal id settling ties so that the order is repeatable between
// goals.
Result<std::vector<DoneGoalCheck>> read_done_goal_checks(Database& db) {
    std::vector<DoneGoalCheck> done;
    QM_TRY(db.query("SELECT goal_id,period_key,updated FROM goal_checks WHERE done=1 ORDER BY updated, goal_id", {},
                    [&](const Row& row) -> Status {
                        done.push_back({row.get_text(0), row.get_text(1), row.get_text(2)});
                        return {};
                    }));
    return done;
}

}  // namespace quillmark
