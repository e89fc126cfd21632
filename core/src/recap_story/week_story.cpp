/*
 * Builds the story of a range of days, used for a week and as the base of a month, and suggests
 * focuses for the next one. build_week_story groups the range's trades by day, sums up each day,
 * and picks the best and worst from those results. It then reads the daily recaps for answers,
 * repeated lines and whether a focus was kept. The figures gathered on the way go into a
 * WeekFigures, from which build_week_suggestions makes its short list. The range before serves
 * only for comparing plan keeping and clean trades.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "quillmark/metrics.h"
#include "quillmark/numbers.h"
#include "quillmark/recap_story.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

bool has_text(const std::string& text) { return !trim_view(text).empty(); }

// Rounded once more to a whole percent, for the story's discipline figures.
Json whole_percent(const std::optional<double>& percent) {
    if (!percent) return nullptr;
    return static_cast<std::int64_t>(std::round(*percent));
}

Json optional_integer(const std::optional<std::int64_t>& value) { return value ? Json(*value) : Json(nullptr); }

// Lets days with a null P&L be compared as if they had made nothing.
double number_or_zero(const Json& value) { return value.is_number() ? value.get<double>() : 0.0; }

// The days that have a closed daily recap.
std::set<std::string> recapped_days(const std::vector<Recap>& recaps) {
    std::set<std::string> keys;
    for (const Recap& recap : recaps)
        if (recap.period == "daily" && is_closed(recap)) keys.insert(recap.period_key);
    return keys;
}

// A rating alone is enough here, and text of only white space is not an answer.
bool is_answered(const Recap& recap) {
    return recap.rating.has_value() || has_text(recap.went_well) || has_text(recap.improve) || has_text(recap.focus);
}

// The answered daily recaps whose key lies from `from` to `to`, by key.
std::vector<const Recap*> answered_daily_recaps(const std::vector<Recap>& recaps, const std::string& from,
                                                const std::string& to) {
    // Keys are compared as text, with both ends included. The pointers lead into the caller's
    // recaps, and recaps with the same key keep their given order.
    std::vector<const Recap*> answered;
    for (const Recap& recap : recaps)
        if (recap.period == "daily" && recap.period_key >= from && recap.period_key <= to && is_answered(recap))
            answered.push_back(&recap);
    std::stable_sort(answered.begin(), answered.end(),
                     [](const Recap* a, const Recap* b) { return a->period_key < b->period_key; });
    return answered;
}

Json focus_or_null(const std::string& focus) {
    std::string trimmed = trim_unicode(focus);
    return trimmed.empty() ? Json(nullptr) : Json(std::move(trimmed));
}

Json lines_json(std::string_view text) {
    Json lines = Json::array();
    for (auto& line : answer_lines(text)) lines.push_back(std::move(line));
    return lines;
}

// The focus answer given for R's focus: that of the first later daily recap whose previous focus came
// from R. Only the days up to three after R can look back to it (a Monday to its Friday), so only those
// are asked.
class FocusChecks {
public:
    // Collects the daily recaps in key order once, so that each call of kept can search them. The
    // object holds a reference and pointers to the caller's recaps, which must outlive it.
    FocusChecks(const std::vector<Recap>& recaps, bool daily_goals_weekends)
        : recaps_(recaps), weekends_(daily_goals_weekends) {
        for (const Recap& recap : recaps)
            if (recap.period == "daily") daily_.push_back(&recap);
        std::stable_sort(daily_.begin(), daily_.end(),
                         [](const Recap* a, const Recap* b) { return a->period_key < b->period_key; });
    }

    // Null has three causes: the recap has no focus, no later recap looked back to it, or the one
    // that did left the question unanswered.
    Json kept(const Recap& recap) const {
        if (!has_text(recap.focus)) return nullptr;
        std::optional<std::string> limit;
        // For a Friday the limit is Monday, so recaps of Saturday, Sunday and Monday are asked in
        // turn. A key that is not a date sets no limit, and the search may run to the last recap.
        if (auto day = parse_date(recap.period_key)) limit = format_date(*day + std::chrono::days{3});
        // Starts after the last recap with this key, so a recap is not asked about itself. The
        // search needs the order made in the constructor, and so does the break at the limit.
        auto later = std::upper_bound(daily_.begin(), daily_.end(), recap.period_key,
                                      [](const std::string& key, const Recap* r) { return key < r->period_key; });
        for (; later != daily_.end(); ++later) {
            const Recap& candidate = **later;
            if (limit && candidate.period_key > *limit) break;
            // The rule for which earlier day a recap looks back to lives in previous_day_focus;
            // here its "from" is only compared with the key. The first match ends the search,
            // answered or not.
            Json focus = previous_day_focus(recaps_, candidate.period_key, weekends_);
            if (focus.is_object() && focus["from"] == recap.period_key)
                return candidate.focus_check ? Json(*candidate.focus_check) : Json(nullptr);
        }
        return nullptr;
    }

private:
    const std::vector<Recap>& recaps_;
    bool weekends_;
    std::vector<const Recap*> daily_;
};

// Expects the trades of one day. Its "recap" flag is read back by build_week_story to count the
// recapped days, so it must stay a boolean.
Json story_day(const std::string& key, const std::vector<const Trade*>& trades, const std::set<std::string>& recapped) {
    Json day = Json::object();
    day["date"] = key;
    day["pnl"] = finite_or_null(sum_net_pnl(trades));
    day["outcome"] = group_outcome(trades);
    day["trades"] = static_cast<std::int64_t>(trades.size());
    day["level"] = optional_integer(trades_grade_level(trades));
    day["recap"] = recapped.contains(key);
    day["discipline"] = whole_percent(plan_kept_percent(trades));
    return day;
}

// Ranks tags by how many trades carry them, unlike costliest_mistake, which ranks by money lost. A
// trade without a P&L therefore still counts, adding 0 to the sum, and a tag with a profit can
// come out on top.
Json top_mistake(const std::vector<const Trade*>& trades, const MistakeTagLabels& labels) {
    struct Tally {
        std::int64_t count = 0;
        MoneySum sum;
    };
    std::map<std::string, Tally> tallies;
    for (const Trade* trade : trades) {
        double amount = resolved_trade_pnl(*trade).value_or(0.0);
        // The set drops repeated tags, so a trade counts once for each different tag.
        std::set<std::string> tags(trade->mistakes.begin(), trade->mistakes.end());
        for (const auto& tag : tags) {
            Tally& tally = tallies[tag];
            ++tally.count;
            tally.sum += amount;
        }
    }
    const std::pair<const std::string, Tally>* top = nullptr;
    for (const auto& entry : tallies) {
        // On an equal count the lower P&L wins: of two tags on three trades each, -200 goes before
        // -80. If that is equal too, the first in byte order stays, as the map is sorted by tag.
        if (!top || entry.second.count > top->second.count ||
            (entry.second.count == top->second.count && entry.second.sum < top->second.sum))
            top = &entry;
    }
    if (!top) return nullptr;
    Json mistake = Json::object();
    mistake["tag"] = top->first;
    mistake["label"] = mistake_label_for(labels, top->first);
    mistake["count"] = top->second.count;
    mistake["pnl"] = finite_or_null(top->second.sum.cents());
    return mistake;
}

// Tags with a ready phrase get it; for others, such as a user's own, the label is put in quotes
// after "Avoid".
std::string mistake_focus(const std::string& tag, const std::string& label) {
    static const std::map<std::string, std::string> focuses = {
        {"entered-early", "Wait for my entry signal"},
        {"chased-entry", "No chasing entries"},
        {"moved-stop", "No moved stops"},
        {"oversized", "Stick to my planned size"},
        {"exited-early", "Let winners reach the target"},
        {"held-too-long", "Exit at my stop or target"},
        {"revenge-fomo", "No revenge or FOMO trades"},
        {"outside-session", "Trade only in my session"},
    };
    auto found = focuses.find(tag);
    if (found != focuses.end()) return found->second;
    return fmt::format("Avoid \u201c{}\u201d", label);
}

Json suggestion(std::string key, std::string label, std::string why) {
    Json entry = Json::object();
    entry["key"] = std::move(key);
    entry["label"] = std::move(label);
    entry["why"] = std::move(why);
    return entry;
}

}  // namespace

// The order of the blocks is the ranking: the list is cut from the end down to three, so the later
// suggestions are the first to go. A new block has to be placed by its importance.
Json build_week_suggestions(const WeekFigures& figures) {
    Json list = Json::array();
    for (const auto& line : figures.improve_lines) {
        std::string text = line.value("text", std::string());
        // A line over 60 characters is too long for a focus, so the next one is tried. The first
        // that fits is used and the loop stops, giving at most one suggestion of this kind.
        if (char_count(text) > 60) continue;
        list.push_back(suggestion("repeated-improve", text,
                                  fmt::format("Under improve on {} days this week", line.value("count", 0))));
        break;
    }
    // The top mistake is null when no trade has a tag, so its type is tested before its count is
    // read.
    if (figures.top_mistake.is_object() && figures.top_mistake.value("count", 0) >= 2) {
        std::string tag = figures.top_mistake.value("tag", std::string());
        std::string label = figures.top_mistake.value("label", std::string());
        std::int64_t count = figures.top_mistake.value("count", 0);
        list.push_back(suggestion("mistake-" + tag, mistake_focus(tag, label),
                                  fmt::format("{} on {} trades this week", label, count)));
    }
    if (figures.quick_reentries >= 2)
        list.push_back(suggestion("quick-reentry", "No re-entry within 5 min of a loss",
                                  fmt::format("{} quick re-entries after a loss this week", figures.quick_reentries)));
    // Keeps the average below from dividing by zero when there were no trading days.
    if (figures.trading_days >= 1) {
        // Average trades a day, rounded up: 11 trades on 4 days give (11 + 3) / 4 = 3. The
        // suggestion then needs a busiest day of at least 5.
        std::int64_t cap = (figures.trades + figures.trading_days - 1) / figures.trading_days;
        // The cap does not go below 2, so averages of 1 and 2 both give 2.
        if (cap < 3) cap = 2;
        if (figures.busiest_day >= cap + 2)
            list.push_back(suggestion("trade-cap", fmt::format("Stop after {} trades a day", cap),
                                      fmt::format("Your busiest day had {} trades", figures.busiest_day)));
    }
    if (figures.impulsive >= 2)
        list.push_back(suggestion("pause-after-impulse", "Take a 15-minute break after an impulsive trade",
                                  fmt::format("{} Impulsive or Tilted trades this week", figures.impulsive)));
    while (list.size() > 3) list.erase(list.end() - 1);
    return list;
}

// The caller chooses both ranges, each with its end days included. The period is only written into
// the story and does not change how the figures are worked out.
Json build_week_story(std::string_view period, const std::vector<Trade>& trades, const std::vector<Recap>& recaps,
                      NaiveDate from, NaiveDate to, NaiveDate previous_from, NaiveDate previous_to,
                      const MistakeTagLabels& labels, bool daily_goals_weekends) {
    std::vector<const Trade*> range = trades_in_range(trades, from, to);
    std::vector<const Trade*> previous = trades_in_range(trades, previous_from, previous_to);

    // The map keeps the days in date order, which the choice of best and worst day below relies
    // on. Only days with trades get a group.
    std::map<std::string, std::vector<const Trade*>> groups;
    for (const Trade* trade : range) groups[trade_day_key(*trade)].push_back(trade);
    std::set<std::string> recapped = recapped_days(recaps);

    Json days = Json::array();
    std::int64_t quick_reentries = 0, busiest = 0, recapped_count = 0;
    for (const auto& [key, group] : groups) {
        days.push_back(story_day(key, group, recapped));
        // Counted day by day, so a loss late on one day and a trade early on the next are not
        // taken for a quick re-entry.
        quick_reentries += count_quick_reentries(group);
        busiest = std::max<std::int64_t>(busiest, static_cast<std::int64_t>(group.size()));
        // Counts recapped days among the trading days only; a recap of a day without trades does
        // not add to it.
        if (days.back()["recap"].get<bool>()) ++recapped_count;
    }

    Json best_day = nullptr, worst_day = nullptr;
    for (const Json& day : days) {
        double pnl = number_or_zero(day["pnl"]);
        // Only winning days can be the best and only losing days the worst, so either may stay
        // null. On equal P&L the later day becomes the best, while the worst stays with the
        // earlier one.
        if (day["outcome"] == "win" && (best_day.is_null() || pnl >= number_or_zero(best_day["pnl"]))) best_day = day;
        if (day["outcome"] == "loss" && (worst_day.is_null() || pnl < number_or_zero(worst_day["pnl"])))
            worst_day = day;
    }

    Json trade_list = Json::array();
    std::int64_t impulsive = 0;
    for (const Trade* trade : range) {
        trade_list.push_back(story_trade_entry(*trade));
        auto mindset = trade_mindset(*trade);
        // Counts both mindsets, whether or not the trade is otherwise journalled.
        if (mindset == "tilted" || mindset == "impulsive") ++impulsive;
    }

    Json mistake = top_mistake(range, labels);
    std::vector<const Recap*> answered = answered_daily_recaps(recaps, format_date(from), format_date(to));
    FocusChecks checks(recaps, daily_goals_weekends);
    Json answers = Json::array();
    for (const Recap* recap : answered) {
        Json answer = Json::object();
        answer["date"] = recap->period_key;
        answer["rating"] = optional_integer(recap->rating);
        answer["wentWell"] = lines_json(recap->went_well);
        answer["improve"] = lines_json(recap->improve);
        answer["focus"] = focus_or_null(recap->focus);
        // Looks among all recaps, not just the range's, so the focus of a week's last day can be
        // answered by a recap of the week after.
        answer["focusKept"] = checks.kept(*recap);
        answers.push_back(std::move(answer));
    }
    Json repeated = Json::object();
    // The pointer to member tells repeated_lines which answer to read, so one function serves both
    // questions.
    repeated["wentWell"] = repeated_lines(answered, &Recap::went_well);
    repeated["improve"] = repeated_lines(answered, &Recap::improve);

    WeekFigures figures;
    // The figures take copies of the repeated lines and the top mistake. That has to come before
    // both are moved into the story further down.
    figures.improve_lines = repeated["improve"];
    figures.top_mistake = mistake;
    figures.quick_reentries = quick_reentries;
    figures.trades = static_cast<std::int64_t>(range.size());
    figures.trading_days = static_cast<std::int64_t>(groups.size());
    figures.busiest_day = busiest;
    figures.impulsive = impulsive;

    Json discipline = Json::object();
    // Null when no trade of the range has a plan answer, which sets "nothing to measure" apart
    // from 0 percent.
    discipline["current"] = whole_percent(plan_kept_percent(range));
    discipline["previous"] = whole_percent(plan_kept_percent(previous));

    Json story = Json::object();
    story["period"] = std::string(period);
    story["days"] = std::move(days);
    story["pnl"] = finite_or_null(sum_net_pnl(range));
    story["outcome"] = group_outcome(range);
    // A count, unlike the list of entries a daily story has under this key; here the entries go
    // under "tradeList".
    story["trades"] = static_cast<std::int64_t>(range.size());
    story["tradeList"] = std::move(trade_list);
    story["bestTrade"] = best_winning_trade(range);
    story["bestDay"] = std::move(best_day);
    story["worstDay"] = std::move(worst_day);
    story["discipline"] = std::move(discipline);
    story["topMistake"] = std::move(mistake);
    story["clean"] = clean_trade_counts(range);
    story["previousClean"] = clean_trade_counts(previous);
    story["quickReentries"] = quick_reentries;
    story["impulsive"] = impulsive;
    story["suggestions"] = build_week_suggestions(figures);
    story["recapped"] = recapped_count;
    story["answers"] = std::move(answers);
    story["repeated"] = std::move(repeated);
    append_won_lost(story, range);
    return story;
}

// The week before is the same range moved back seven days, so a range of fewer days is compared
// with the same weekdays.
Json build_week_story_at(const std::vector<Trade>& trades, const std::vector<Recap>& recaps, NaiveDate from,
                         NaiveDate to, const MistakeTagLabels& labels, bool daily_goals_weekends) {
    return build_week_story("weekly", trades, recaps, from, to, from - std::chrono::days{7},
                            to - std::chrono::days{7}, labels, daily_goals_weekends);
}

}  // namespace quillmark
