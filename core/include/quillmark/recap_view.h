#pragma once
// The recap view: one day, ISO week or month with its recap, figures, neighbours and generated story.
#include <map>
#include <string>
#include <string_view>

#include "quillmark/dates.h"
#include "quillmark/db.h"
#include "quillmark/error.h"
#include "quillmark/goals.h"
#include "quillmark/json.h"

namespace quillmark {

class HeldTrades;

// {late, due, recap, label, start, end, summary, trades, previous, next, previousFocus, story} without
// the story's day scores, starting balance and currencies; the key's error when it does not fit the period.
Result<Json> build_recap_view(const GoalInputs& inputs, std::string_view period, std::string_view period_key);
// The view with a daily story's `scores`, a monthly story's `equity.startingBalance`, and then the
// currencies of the story's figures (add_story_currencies).
Result<Json> assemble_recap(std::string_view period, std::string_view period_key,
                            const std::map<std::string, double>& balances, Database& db, const GoalInputs& inputs);
// read_recap(period, periodKey): the balances and the goal inputs loaded (over the trades `held` holds,
// when given), then the view.
Result<Json> read_recap(Database& db, std::string_view period, std::string_view period_key, NaiveDateTime now,
                        HeldTrades* held = nullptr);

}  // namespace quillmark
