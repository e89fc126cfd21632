// The rules that decide which achievements, and which tiers, the stored data earns and on which date.
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

#include "quillmark/metrics.h"
#include "quillmark/recap_story.h"
#include "quillmark/showcase.h"
#include "quillmark/trade_scores.h"
#include "showcase/terms.h"

namespace quillmark {
namespace {

using showcase_terms::fully_journalled;
using showcase_terms::passes_plan_check;

// Trading days grouped by their week or month key; keys ascend, and so do the days of each.
using PeriodDays = std::map<std::string, std::vector<NaiveDate>>;

// Relies on the day map iterating in date order: push_back then leaves each group sorted, so
// back() is its latest day. Only days present in the map are grouped, so a group's size counts
// those days and not the calendar length of the period.
PeriodDays group_days(const DayMap& days, std::string_view period) {
    PeriodDays groups;
    for (const auto& [day, trades] : days) groups[period_key(period, day)].push_back(day);
    return groups;
}

// The range of a week or month key that ended before today; none for a current, future or unreadable key.
std::optional<PeriodRange> ended_range(std::string_view period, const std::string& key, NaiveDate today) {
    // The end date itself still counts as running: a month ending on the 31st gives a range only
    // from the 1st of the next month.
    auto range = parse_period_key(period, key);
    if (!range || range->end >= today) return std::nullopt;
    return *range;
}

AchievementSource source_of(std::string kind, std::string reference) { return {std::move(kind), std::move(reference)}; }
AchievementSource trade_source(const Trade& trade) { return {"trade", std::to_string(trade.row_index)}; }

// The personal goals the user made, by created text (stable).
std::vector<const PersonalGoal*> custom_goals(const std::vector<PersonalGoal>& goals) {
    std::vector<const PersonalGoal*> custom;
    for (const auto& goal : goals)
        if (goal.kind == "custom") custom.push_back(&goal);
    std::ranges::stable_sort(custom, {}, [](const PersonalGoal* g) { return std::string_view(g->created); });
    return custom;
}

// Trade and lesson cards the user kept and made by hand, by created text (stable).
std::vector<const ShowcaseCard*> user_cards(const std::vector<ShowcaseCard>& cards) {
    std::vector<const ShowcaseCard*> mine;
    for (const auto& card : cards)
        if ((card.kind == "trade" || card.kind == "lesson") && !card.removed && !card.auto_added) mine.push_back(&card);
    std::ranges::stable_sort(mine, {}, [](const ShowcaseCard* c) { return std::string_view(c->created); });
    return mine;
}

// A missing key and a non-boolean value such as 1 or "true" both read as false, and the type test
// keeps get<bool>() from throwing.
bool is_true(const Json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

bool dashboard_made_own(const Json& settings) {
    auto started = settings.find("gettingStarted");
    if (started == settings.end() || !started->is_object()) return false;
    auto dashboard = started->find("dashboard");
    if (dashboard == started->end() || !dashboard->is_object()) return false;
    return is_true(*dashboard, "layout") && is_true(*dashboard, "remove") && is_true(*dashboard, "add") &&
           is_true(*dashboard, "resize");
}

// Reads the whole evaluation's shared indexes once, then answers each rule from them.
class Evaluation {
public:
    // Keeps references into `inputs`, so the inputs must outlive this object.
    explicit Evaluation(const ShowcaseInputs& inputs)
        : inputs_(inputs),
          goal_inputs_(inputs.goals),
          today_(inputs.goals.today),
          today_text_(format_date(today_)),
          days_(trades_by_day(goal_inputs_.trades)),
          weeks_(group_days(days_, "weekly")),
          months_(group_days(days_, "monthly")),
          goals_(build_goal_context(goal_inputs_)) {}

    // The groups append in whatever order they run; the stable sort then puts the results in the
    // order of achievement_ids(). An id that list lacks gets the position past its end and sorts
    // last. The result is moved out of earned_, so call this once per object.
    std::vector<EarnedAchievement> run() {
        start_group();
        trade_group();
        journal_group();
        recap_group();
        collector_group();
        tiers();
        auto ids = achievement_ids();
        auto position = [&](const EarnedAchievement& e) {
            return static_cast<std::size_t>(std::ranges::find(ids, e.id) - ids.begin());
        };
        std::ranges::stable_sort(earned_, {}, position);
        return std::move(earned_);
    }

private:
    // Appends without looking for a duplicate, so each rule has to stop by itself after its first
    // hit.
    void earn(std::string_view id, std::string date, std::optional<AchievementSource> source = std::nullopt) {
        earned_.push_back({std::string(id), std::move(date), std::move(source)});
    }

    // Achievements read from settings are dated today, as no date is read for them; the others
    // take the date of the trade, strategy, goal, recap or card that earned them.
    void start_group() {
        if (!days_.empty()) earn("first-import", trade_day_key(*days_.begin()->second.front()));
        if (dashboard_made_own(inputs_.settings)) earn("make-it-yours", today_text_);

        // Picks the earliest-created strategy that has at least one confluence; on equal texts the
        // one listed first stays. The texts compare byte by byte, so an empty one sorts first, and
        // its empty date then falls back to today.
        const Strategy* first_strategy = nullptr;
        for (const auto& strategy : inputs_.strategies)
            if (!strategy.confluences.empty() && (!first_strategy || strategy.created < first_strategy->created))
                first_strategy = &strategy;
        if (first_strategy) {
            std::string date = created_date(first_strategy->created);
            earn("first-strategy", date.empty() ? today_text_ : date);
        }

        // The list is in created order, so the first daily goal found is also the earliest one
        // made.
        auto custom = custom_goals(goal_inputs_.goal_list);
        if (auto daily = std::ranges::find(custom, std::string_view("daily"), [](const PersonalGoal* g) {
                return std::string_view(g->period);
            });
            daily != custom.end())
            earn("goal-setter", created_date((*daily)->created));

        // The presence of the array is enough; an empty one earns this too.
        if (auto tracked = inputs_.settings.find("trackedMistakes");
            tracked != inputs_.settings.end() && tracked->is_array())
            earn("mistake-tags", today_text_);

        for (const auto& [day, trades] : days_)
            if (fully_journalled(trades)) {
                earn("first-entry", format_date(day));
                break;
            }

        nth_recap("day-one", "daily", false);
        auto cards = user_cards(inputs_.cards);
        if (!cards.empty()) earn("first-card", created_date(cards.front()->created));
    }

    void trade_group() {
        for (const auto& [day, trades] : days_) {
            // One trade has to meet every condition: at least 3 R realized, a journal, and a grade
            // at level 5. A trade without a realized R or a grade fails. Days are walked in
            // ascending order, so the earliest day with such a trade wins.
            auto sniper = std::ranges::find_if(trades, [](const Trade* t) {
                auto r = trade_r_values_of(*t).realized_r;
                if (!r || *r < 3 || !trade_has_journal(*t)) return false;
                auto grade = trade_day_grade(*t, true);
                return grade && grade->level == 5;
            });
            if (sniper != trades.end()) {
                earn("sniper", trade_day_key(**sniper), trade_source(**sniper));
                break;
            }
        }

        int reds = 0;  // red days in a row just before the current one
        for (const auto& [day, trades] : days_) {
            // The win is tested before `reds` is updated, so the count still describes the days
            // before this one. Loss, loss, win earns it on the third day; loss, win, loss, win
            // does not, because the first win resets the count to 0. Only days in the map are
            // walked, so a gap between dates does not break a run.
            std::string_view status = group_outcome(trades);
            if (status == "win" && reds >= 2) {
                earn("comeback", format_date(day), best_win_source(trades));
                break;
            }
            reds = status == "loss" ? reds + 1 : 0;
        }
    }

    // The winning trade with the largest resolved P&L (the earlier of equals).
    static std::optional<AchievementSource> best_win_source(const std::vector<const Trade*>& trades) {
        const Trade* best = nullptr;
        double best_pnl = 0;
        for (const Trade* trade : trades) {
            auto pnl = resolved_trade_pnl(*trade);
            if (!pnl || effective_outcome(*trade) != TradeOutcome::Win) continue;
            // Testing `!best` first means the initial 0 in best_pnl is never compared, so a win
            // whose P&L is zero or less can still be picked when it is the first one.
            if (!best || *pnl > best_pnl) {
                best = trade;
                best_pnl = *pnl;
            }
        }
        if (!best) return std::nullopt;
        return trade_source(*best);
    }

    void journal_group() {
        if (inputs_.screenshot_count != 0) earn("picture-this", today_text_);
        for (const auto& [key, week_days] : weeks_) {
            // Needs five days with trades, and then every trade on every one of them must have a
            // journal and no mistakes. The week need not have ended: five clean days up to a
            // Friday earn it dated that Friday, while a sixth traded day in the same week would
            // join the check and move the date.
            if (week_days.size() < 5) continue;
            bool clean = std::ranges::all_of(week_days, [&](NaiveDate day) {
                return std::ranges::all_of(days_.at(day), [](const Trade* t) {
                    return trade_has_journal(*t) && t->mistakes.empty();
                });
            });
            if (clean) {
                earn("clean-week", format_date(week_days.back()), source_of("weekly", key));
                break;
            }
        }
    }

    // The recap at position `nth` (from 0) of the period's closed recaps by start date.
    void nth_recap(std::string_view id, std::string_view period, bool with_source, std::size_t nth = 0) {
        // Counts recaps, not calendar periods: `nth` = 2 takes the third recap in the list even if
        // months without a recap lie between. Too few recaps earn nothing.
        auto recaps = recaps_by_start(goal_inputs_.recap_list, period);
        if (recaps.size() <= nth) return;
        const Recap& recap = *recaps[nth].first;
        std::optional<AchievementSource> source;
        if (with_source) source = source_of(std::string(period), recap.period_key);
        earn(id, recap_unlock_date(recap), std::move(source));
    }

    void recap_group() {
        nth_recap("week-one", "weekly", true);
        nth_recap("month-one", "monthly", true);
        all_done();
        auto custom = custom_goals(goal_inputs_.goal_list);
        // Finds the earliest-created custom goal whose suggestion id starts with "recap-"; a goal
        // without a suggestion never matches.
        if (auto planned = std::ranges::find_if(custom, [](const PersonalGoal* g) {
                return g->suggestion && g->suggestion->starts_with("recap-");
            });
            planned != custom.end())
            earn("plan-ahead", created_date((*planned)->created));
        nth_recap("monthly-closer", "monthly", true, 2);
        month_rules();
        focus_kept();
        red_but_ready();
    }

    // The first day, up to today, whose applicable daily goals were all done.
    void all_done() {
        // Days with a checked goal, days with trades and today are all candidates, since a goal
        // can be done on a day without trades. The set drops duplicates and keeps date order,
        // which lets the loop stop at the first future day and makes the first hit the earliest.
        std::set<NaiveDate> candidates = goals_.checked_days;
        for (const auto& [day, trades] : days_) candidates.insert(day);
        candidates.insert(today_);
        for (NaiveDate day : candidates) {
            if (day > today_) break;
            std::string key = format_date(day);
            // Goals that do not apply are left out of the count: two done and one not applicable
            // earns the day. If none applies, `applicable` stays 0 and the day is not earned,
            // although `all` is still true.
            std::size_t applicable = 0;
            bool all = true;
            for (const auto& [goal, weight] : goals_for_period(goal_inputs_, "daily", day)) {
                GoalState state = goal_state(goals_, *goal, key, day, day);
                if (state == GoalState::NotApplicable) continue;
                ++applicable;
                if (state != GoalState::Done) {
                    all = false;
                    break;
                }
            }
            if (applicable > 0 && all) {
                earn("all-done", key);
                return;
            }
        }
    }

    // Three independent rules share one walk over the months with trades. Each is taken from the
    // first ended month that meets it, so one month may earn all three or three months one each.
    // The date is the last calendar day of the month, not its last trading day.
    void month_rules() {
        bool green = false, disciplined = false, raised = false;
        for (const auto& [key, month_days] : months_) {
            if (green && disciplined && raised) break;
            auto range = ended_range("monthly", key, today_);
            if (!range) continue;
            auto source = source_of("monthly", key);
            std::string last = format_date(range->end);
            if (!green && group_outcome(trades_between(days_, range->start, range->end)) == "win") {
                green = true;
                earn("green-month", last, source);
            }
            // Each trading day must reach 80 by itself; the month is not averaged. Days at 100,
            // 100 and 75 fail, and so does a month holding a day with no percentage.
            if (!disciplined && std::ranges::all_of(month_days, [&](NaiveDate day) {
                    auto kept = plan_kept_percent(days_.at(day));
                    return kept && *kept >= 80;
                })) {
                disciplined = true;
                earn("disciplined-month", last, source);
            }
            // Kept behind `!raised` so the scores of two months are no longer computed once the
            // rule is met.
            if (!raised && scores_rose(*range)) {
                raised = true;
                earn("level-up", last, source);
            }
        }
    }

    // A rise of 10 points in any one of the three scores is enough: 62 to 72 counts, 62 to 71 does
    // not. A score missing in either month cannot count as a rise, so a month after one without
    // scores earns nothing here.
    bool scores_rose(const PeriodRange& month) const {
        PeriodRange before = previous_period_range("monthly", month.start, month.end);
        PeriodScores now = period_scores(inputs_, goals_, days_, month.start, month.end);
        PeriodScores then = period_scores(inputs_, goals_, days_, before.start, before.end);
        auto rose = [](const std::optional<std::int64_t>& a, const std::optional<std::int64_t>& b) {
            return a && b && *a - *b >= 10;
        };
        return rose(now.trading, then.trading) || rose(now.discipline, then.discipline) ||
               rose(now.commitment, then.commitment);
    }

    void focus_kept() {
        int run = 0;
        for (const Recap* recap : daily_recaps_by_key(goal_inputs_.recap_list)) {
            // An unanswered check neither extends nor breaks the run, while any answer other than
            // "yes" resets it. So yes, yes, blank, yes, yes, yes earns it on the last of these,
            // the fifth "yes".
            if (!recap->focus_check || recap->focus_check->empty()) continue;
            run = *recap->focus_check == "yes" ? run + 1 : 0;
            if (run < 5) continue;
            std::optional<AchievementSource> source;
            // The source names the week that holds the fifth day; if the recap's key does not
            // parse as a date, the achievement is earned without a source.
            if (auto day = parse_date(recap->period_key)) source = source_of("weekly", period_key("weekly", *day));
            earn("focus-kept", recap->period_key, std::move(source));
            return;
        }
    }

    // Looks for the first ended week that closed at a loss although every trade in it was
    // journalled, broke no rule and passed the plan check. A single failing trade rules the week
    // out, and the search goes on with the next one.
    void red_but_ready() {
        for (const auto& [key, week_days] : weeks_) {
            auto range = ended_range("weekly", key, today_);
            if (!range) continue;
            auto trades = trades_between(days_, range->start, range->end);
            if (group_outcome(trades) != "loss") continue;
            bool ready = std::ranges::all_of(trades, [&](const Trade* t) {
                return trade_has_journal(*t) && !inputs_.rule_breaks.broken_rows.contains(t->row_index) &&
                       passes_plan_check(*t);
            });
            if (ready) {
                earn("red-but-ready", format_date(range->end), source_of("weekly", key));
                return;
            }
        }
    }

    void collector_group() {
        auto cards = user_cards(inputs_.cards);
        std::size_t lessons = 0;
        // `cards` is in created order, so the fifth lesson met is the fifth one made. The kind is
        // tested first, so trade cards do not raise the count.
        for (const ShowcaseCard* card : cards)
            if (card->kind == "lesson" && ++lessons == 5) {
                earn("lesson-learned", created_date(card->created));
                break;
            }
        // cards[24] is the 25th card by creation, so later cards leave the date alone. Removed
        // cards are not in the list: removing an early one moves the date to a later card, or
        // drops the count below 25.
        if (cards.size() >= 25) earn("collector", created_date(cards[24]->created));
    }

    void tiers() {
        auto counters = achievement_progress(inputs_, days_, goals_);
        for (const auto& def : ACHIEVEMENTS) {
            if (!def.tiered) continue;
            auto counter = counters.find(std::string(def.id));
            if (counter == counters.end()) continue;
            const auto& steps = counter->second.steps;
            // Must stay in the order of ACHIEVEMENT_TIERS, as the same index picks both the target
            // and the name that ends the id.
            const std::array<unsigned, 3> targets{def.bronze, def.silver, def.gold};
            for (std::size_t tier = 0; tier < targets.size(); ++tier) {
                // A target of 0 means the tier is not used. Each tier is checked separately, so
                // with enough steps one pass earns several.
                if (targets[tier] == 0 || steps.size() < targets[tier]) continue;
                // The step that reached the target gives the date and source: a target of 10 reads
                // steps[9], however many steps follow.
                const ProgressStep& step = steps[targets[tier] - 1];
                earn(fmt::format("{}-{}", def.id, ACHIEVEMENT_TIERS[tier]), step.date, step.source);
            }
        }
    }

    // Members are initialised in this declaration order, whatever the constructor lists.
    // `today_text_` needs `today_`, `days_` needs `goal_inputs_`, and `weeks_` and `months_` need
    // `days_`; moving one above its source would read a member not yet set.
    const ShowcaseInputs& inputs_;
    const GoalInputs& goal_inputs_;
    NaiveDate today_;
    std::string today_text_;
    DayMap days_;
    PeriodDays weeks_;
    PeriodDays months_;
    GoalContext goals_;
    std::vector<EarnedAchievement> earned_;
};

}  // namespace

// Cuts the first 10 bytes, so "2024-03-05T10:00" gives "2024-03-05". A shorter text, or one where
// byte 10 continues a UTF-8 character that the cut would split, gives an empty string. Whether the
// bytes form a date is not checked.
std::string created_date(std::string_view created) {
    bool whole = created.size() == 10 || (created.size() > 10 && (static_cast<unsigned char>(created[10]) & 0xC0) != 0x80);
    return whole ? std::string(created.substr(0, 10)) : std::string();
}

std::vector<EarnedAchievement> build_achievements(const ShowcaseInputs& inputs) { return Evaluation(inputs).run(); }

}  // namespace quillmark
