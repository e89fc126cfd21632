#pragma once
// Changes to the personal goals and their hand-given answers. "Today" for every date these write is
// the trading date of `now`; a period counts as future only when it starts after both the local date
// and the trading date.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/dates.h"
#include "quillmark/db.h"
#include "quillmark/error.h"
#include "quillmark/json.h"

namespace quillmark {

// The label with every run of white space made one space and none at the ends; 1 to 60 characters.
Result<std::string> check_goal_label(std::string_view label);

struct GoalSave {
    std::optional<std::string> id;  // none: create a goal
    std::string period;
    std::string label;
    bool enabled = true;
    std::optional<std::int64_t> weight;
    std::optional<std::string> suggestion;
    std::optional<std::string> starts;
    std::optional<std::string> ends;
};

// save_personal_goal: the stored goal.
Result<Json> write_personal_goal(Database& db, const GoalSave& save, NaiveDateTime now);
// delete_personal_goal: erases a goal that never counted, else marks it removed from today.
Result<Json> remove_personal_goal(Database& db, std::string_view id, NaiveDateTime now);
// reorder_personal_goals: positions 0, 1, 2, ... in list order, within one period.
Result<Json> reorder_personal_goals(Database& db, const std::vector<std::string>& ids);
// set_goal_check: ticks (true), crosses (false) or clears (none) a custom goal's answer for a period.
Result<Json> set_goal_check(Database& db, std::string_view goal_id, std::string_view period_key,
                            std::optional<bool> done, NaiveDateTime now);

}  // namespace quillmark
