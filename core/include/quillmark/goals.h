#pragma once
// What goal and recap reads work from: every record loaded once per command into one bundle.
#include <vector>

#include "quillmark/dates.h"
#include "quillmark/db.h"
#include "quillmark/error.h"
#include "quillmark/journal_tags.h"
#include "quillmark/recaps.h"
#include "quillmark/trade.h"

namespace quillmark {

struct GoalInputs {
    std::vector<Trade> trades;     // as loaded for views, in row order
    std::vector<Recap> recap_list;  // stored recaps, then the legacy day-note recaps
    MistakeTagLabels mistake_tag_labels;
    NaiveDate today;  // the trading date
    bool daily_goals_weekends = false;
};

// Loads the trades, the recaps with the legacy day notes, the mistake labels and the settings, in this
// order, stopping at the first failure; today is the trading date of `now` under the settings.
Result<GoalInputs> load_goal_inputs(Database& db, NaiveDateTime now);

}  // namespace quillmark
