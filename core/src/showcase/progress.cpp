// The counters of the tiered achievements: how far each count has come, and when each step was first reached.
#include <algorithm>
#include <array>
#include <string_view>

#include "quillmark/metrics.h"
#include "quillmark/recap_story.h"
#include "quillmark/showcase.h"
#include "quillmark/text.h"
#include "showcase/terms.h"

namespace quillmark {
namespace {

using showcase_terms::fully_journalled;
using showcase_terms::passes_plan_check;

// The ids that get a limit before counting starts. They must match the keys the counting functions
// use: a key missing here would be created on first use without its gold target as limit.
constexpr std::array<std::string_view, 11> COUNTED_ACHIEVEMENTS{
    "clean-execution", "goal-getter", "journaler", "mistake-hunter", "plan-follower", "recap-ritual",
    "rule-keeper", "screenshot-pro", "stop-respecter", "strategy-builder", "streak"};

// An id that is unknown or has no tiers gets a limit of 1.
unsigned gold_target(std::string_view id) {
    auto def = std::ranges::find(ACHIEVEMENTS, id, &AchievementDef::id);
    return def != ACHIEVEMENTS.end() && def->tiered ? def->gold : 1;
}

// An explicit answer about the plan wins. Only when it is none of the three known words does
// risk_followed decide, so "partly" fails even if the risk was kept.
bool follows_plan(const Trade& trade) {
    if (trade.plan_followed == "yes") return true;
    if (trade.plan_followed == "partly" || trade.plan_followed == "no") return false;
    return trade.risk_followed == true;
}

// Needs a journal as well as a grade level of at least 4; a trade without a level does not count.
bool cleanly_executed(const Trade& trade) {
    if (!trade_has_journal(trade)) return false;
    auto grade = trade_day_grade(trade, true);
    return grade && grade->level && *grade->level >= 4;
}

AchievementSource week_source(std::string key) { return {"weekly", std::move(key)}; }

// Goes through the days in date order, so each step is dated by the trade that first reached that
// count. One trade can advance several counters.
void count_trades(std::map<std::string, ProgressCounter>& counters, const DayMap& days) {
    std::size_t journalled = 0, planned = 0, clean = 0, stopped = 0, strategies = 0;
    std::map<std::string, std::size_t> setups;
    for (const auto& [day, trades] : days)
        for (const Trade* trade : trades) {
            std::string date = trade_day_key(*trade);
            auto bump = [&](const char* id, std::size_t& count) { record_progress(counters[id], ++count, date); };
            if (trade_has_journal(*trade)) bump("journaler", journalled);
            if (follows_plan(*trade)) bump("plan-follower", planned);
            if (cleanly_executed(*trade)) bump("clean-execution", clean);
            if (trade->initial_stop) bump("stop-respecter", stopped);
            // A setup counts once, on its twentieth trade: the test for exactly 20 no longer holds
            // at the twenty-first. Trimming makes names that differ only in outer white space one
            // setup, and trades without a setup are passed over.
            if (std::string setup = trim_unicode(trade->setup); !setup.empty() && ++setups[setup] == 20)
                bump("strategy-builder", strategies);
        }
}

// Keeps two runs over traded days. A day that is not fully journalled resets both, while a broken
// rule or failed plan check resets only the rule-keeper run.
void count_day_runs(std::map<std::string, ProgressCounter>& counters, const DayMap& days, const RuleBreaks& breaks) {
    std::size_t streak = 0, kept = 0;
    for (const auto& [day, trades] : days) {
        if (!fully_journalled(trades)) {
            streak = kept = 0;
        } else {
            ++streak;
            bool clean = std::ranges::all_of(trades, [&](const Trade* t) {
                return !breaks.broken_rows.contains(t->row_index) && passes_plan_check(*t);
            });
            kept = clean ? kept + 1 : 0;
        }
        std::string date = format_date(day);
        // The current run is handed over, even when it is 0. Because record_progress never takes
        // steps away, runs of 1, 2, 3, 0 and 1 leave three steps, so the counter keeps the longest
        // run.
        record_progress(counters["streak"], streak, date);
        record_progress(counters["rule-keeper"], kept, date);
    }
}

// Weekly recaps closed in consecutive weeks, by the Monday of each.
void count_recap_ritual(ProgressCounter& counter, const std::vector<Recap>& recaps) {
    std::size_t run = 0;
    std::optional<NaiveDate> previous;
    for (const auto& [recap, monday] : recaps_by_start(recaps, "weekly")) {
        // After a gap the run restarts at 1 and not 0, because this week's recap is itself the
        // first of a new run.
        run = previous && monday == *previous + std::chrono::days{7} ? run + 1 : 1;
        previous = monday;
        record_progress(counter, run, recap_unlock_date(*recap), week_source(recap->period_key));
    }
}

// Ended weeks with trades in which every applicable weekly goal was done.
void count_goal_weeks(ProgressCounter& counter, const DayMap& days, const GoalContext& goals) {
    std::vector<std::string> weeks;
    for (const auto& [day, trades] : days) weeks.push_back(period_key("weekly", day));
    // unique removes only neighbouring duplicates, so the keys are sorted first.
    std::ranges::sort(weeks);
    weeks.erase(std::unique(weeks.begin(), weeks.end()), weeks.end());
    std::size_t count = 0;
    for (const auto& week : weeks) {
        auto range = parse_period_key("weekly", week);
        // A week ending today or later is skipped, as its goals can still change.
        if (!range || range->end >= goals.inputs->today) continue;
        auto counts = count_period_goals(goals, "weekly", week);
        // The pair is read as goals done and goals that apply. A week with 3 of 3 counts, one with
        // 2 of 3 does not, and neither does one where none applied. The count is not reset, so the
        // weeks need not follow each other.
        if (!counts || counts->second == 0 || counts->first != counts->second) continue;
        record_progress(counter, ++count, format_date(range->end), week_source(week));
    }
}

// Step X is the first day on which some tagged mistake had gone X days without being repeated.
void count_mistake_gaps(ProgressCounter& counter, const DayMap& days, NaiveDate today) {
    // Holds the distinct days of each tag. Days arrive in order, so comparing with the last entry
    // is enough to drop repeats within a day.
    std::map<std::string, std::vector<NaiveDate>> use_days;
    for (const auto& [day, trades] : days)
        for (const Trade* trade : trades)
            for (const auto& tag : trade->mistakes)
                if (auto& uses = use_days[tag]; uses.empty() || uses.back() != day) uses.push_back(day);
    struct Use {
        NaiveDate day;
        std::int64_t gap;
    };
    std::vector<Use> uses;
    for (const auto& [tag, dates] : use_days)
        for (std::size_t i = 0; i < dates.size(); ++i) {
            // The last use of a tag has no successor, so its gap runs up to today and still grows.
            NaiveDate until = i + 1 < dates.size() ? dates[i + 1] : today;
            uses.push_back({dates[i], (until - dates[i]).count()});
        }
    // Sorting by day makes the first match below the earliest start, and therefore the earliest
    // date for step x. With uses on the 1st (gap 3) and the 5th (gap 10), steps 1 to 3 fall on the
    // 2nd, 3rd and 4th, and step 4 on the 9th.
    std::ranges::sort(uses, {}, &Use::day);
    for (std::int64_t x = 1; x <= static_cast<std::int64_t>(counter.limit); ++x) {
        auto first = std::ranges::find_if(uses, [&](const Use& use) { return use.gap >= x; });
        // If no gap reaches x days, none reaches more, so the search can end.
        if (first == uses.end()) break;
        counter.steps.push_back({format_date(first->day + std::chrono::days{x}), std::nullopt});
    }
}

}  // namespace

// Fills the steps up to count, capped at the limit, and gives every new one this date and source.
// Existing steps keep theirs, and a lower count changes nothing. With 2 steps, a limit of 4 and a
// count of 5, two steps are added.
void record_progress(ProgressCounter& counter, std::size_t count, std::string_view date,
                     const std::optional<AchievementSource>& source) {
    std::size_t target = std::min<std::size_t>(count, counter.limit);
    while (counter.steps.size() < target) counter.steps.push_back({std::string(date), source});
}

std::map<std::string, ProgressCounter> achievement_progress(const ShowcaseInputs& inputs, const DayMap& days,
                                                            const GoalContext& goals) {
    std::map<std::string, ProgressCounter> counters;
    // The limits must be set before any counting, because record_progress caps against them and
    // count_mistake_gaps loops up to its own.
    for (auto id : COUNTED_ACHIEVEMENTS) counters[std::string(id)].limit = gold_target(id);
    count_trades(counters, days);
    count_day_runs(counters, days, inputs.rule_breaks);
    count_recap_ritual(counters["recap-ritual"], inputs.goals.recap_list);
    count_goal_weeks(counters["goal-getter"], days, goals);
    count_mistake_gaps(counters["mistake-hunter"], days, inputs.goals.today);
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // unsigned number. Only the total is known, so all its steps carry today's date.
    record_progress(counters["screenshot-pro"], static_cast<std::size_t>(std::max<std::int64_t>(inputs.screenshot_count, 0)),
                    format_date(inputs.goals.today));
    return counters;
}

// For callers that have no goal context at hand; it builds one from the same inputs.
std::map<std::string, ProgressCounter> achievement_progress(const ShowcaseInputs& inputs, const DayMap& days) {
    return achievement_progress(inputs, days, build_goal_context(inputs.goals));
}

}  // namespace quillmark
