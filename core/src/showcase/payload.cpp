// The showcase payload: every achievement entry, the visible cards, the uncelebrated unlocks and the streak.
#include <algorithm>
#include <set>

#include "quillmark/showcase.h"
#include "quillmark/trades.h"
#include "showcase/terms.h"

namespace quillmark {
namespace {

// Turns the loaded inputs and the stored unlocks into the one JSON object the showcase is drawn
// from. Habit counters and plain counts are first merged into a progress table, which
// achievement_entries then reads for each catalogue achievement. Earned records supply the sources
// and, where the unlock is stored too, the badges on cards. The shorter build_showcase evaluates
// the rules itself; the longer one takes records the caller already has.
struct CardCounts {
    std::uint64_t user = 0;    // trade and lesson cards the user made and kept
    std::uint64_t lesson = 0;  // of them, lesson cards
};

CardCounts count_user_cards(const std::vector<ShowcaseCard>& cards) {
    CardCounts counts;
    for (const ShowcaseCard& card : cards) {
        // Cards of other kinds, such as the daily ones, do not count towards the card
        // achievements.
        if (card.removed || card.auto_added || (card.kind != "trade" && card.kind != "lesson")) continue;
        ++counts.user;
        if (card.kind == "lesson") ++counts.lesson;
    }
    return counts;
}

// The most clean days any ISO week holds.
std::uint64_t best_clean_week(const DayMap& days) {
    // Only days with trades are in the day map, so a week's list holds its traded days and not all
    // seven.
    std::map<std::string, std::vector<NaiveDate>> weeks;
    for (const auto& [date, trades] : days) weeks[period_key("weekly", date)].push_back(date);
    std::uint64_t best = 0;
    for (const auto& [key, dates] : weeks) best = std::max(best, clean_week_days(days, dates));
    return best;
}

// The longest run of daily focus answers "yes"; unanswered days neither extend nor break it.
std::uint64_t focus_run(const std::vector<Recap>& recaps) {
    // Any answer other than "yes" ends the run. The answers yes, none, yes, no, yes give a longest
    // run of 2.
    std::uint64_t run = 0, longest = 0;
    for (const Recap* recap : daily_recaps_by_key(recaps)) {
        if (!recap->focus_check || recap->focus_check->empty()) continue;
        run = *recap->focus_check == "yes" ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Target and count of the achievements the page tracks without a progress counter.
std::pair<std::uint64_t, std::uint64_t> plain_progress(std::string_view id, const CardCounts& cards,
                                                       std::uint64_t clean_week, std::uint64_t focus,
                                                       std::uint64_t monthly_recaps) {
    if (id == "collector") return {25, cards.user};
    if (id == "first-card") return {1, cards.user};
    if (id == "clean-week") return {5, clean_week};
    if (id == "focus-kept") return {5, focus};
    if (id == "lesson-learned") return {5, cards.lesson};
    if (id == "monthly-closer") return {3, monthly_recaps};
    // The rest have nothing to count and show 0 of 1 until they are earned.
    return {1, 0};
}

// A habit's count points at the first tier it has not reached; beyond gold it stays at gold.
std::pair<std::uint64_t, std::uint64_t> habit_progress(const AchievementDef& def, std::uint64_t count) {
    // With tiers at 5, 20 and 50, a count of 4 gives 4 of 5, a count of 5 already gives 5 of 20,
    // and 60 gives 50 of 50.
    std::uint64_t target = count < def.bronze ? def.bronze : count < def.silver ? def.silver : def.gold;
    return {std::min(count, target), target};
}

// Gives each catalogue achievement its pair of current count and target. The slower counts are
// taken once before the loop, since they do not depend on the achievement.
ProgressTable progress_table(const ShowcaseInputs& inputs, const DayMap& days,
                             const std::map<std::string, std::uint64_t>& habit_counts,
                             const std::set<std::string, std::less<>>& earned_ids) {
    CardCounts cards = count_user_cards(inputs.cards);
    std::uint64_t clean_week = best_clean_week(days);
    std::uint64_t focus = focus_run(inputs.goals.recap_list);
    std::uint64_t monthly_recaps = recaps_by_start(inputs.goals.recap_list, "monthly").size();
    ProgressTable table;
    for (const AchievementDef& def : ACHIEVEMENTS) {
        std::string id(def.id);
        // A tiered achievement without a counter falls through to plain_progress.
        if (auto count = habit_counts.find(id); def.tiered && count != habit_counts.end()) {
            table[id] = habit_progress(def, count->second);
            continue;
        }
        // plain_progress returns the target first, while the table stores the count first, so the
        // order is swapped here.
        auto [target, count] = plain_progress(def.id, cards, clean_week, focus, monthly_recaps);
        // An earned achievement shows its full target even if the present count is lower;
        // otherwise the count is capped so it cannot pass the target.
        table[id] = {earned_ids.contains(def.id) ? target : std::min(count, target), target};
    }
    return table;
}

// Maps a source's kind and reference to the ids it brought, so a card can look up its own badges.
// A record counts only if its unlock is stored as well.
BadgesMap badges_of(const std::vector<EarnedAchievement>& earned, const UnlockedMap& unlocked) {
    BadgesMap badges;
    for (const EarnedAchievement& record : earned)
        if (record.source && unlocked.contains(record.id))
            badges[{record.source->kind, record.source->reference}].push_back(record.id);
    return badges;
}

}  // namespace

// A single tagged mistake voids the whole week, while a day that is not fully journalled is merely
// not counted. Five traded days with four fully journalled give 4, and one mistake on any of them
// gives 0.
std::uint64_t clean_week_days(const DayMap& days, const std::vector<NaiveDate>& week) {
    std::uint64_t clean = 0;
    for (NaiveDate date : week) {
        auto day = days.find(date);
        if (day == days.end()) continue;
        const auto& trades = day->second;
        if (std::ranges::any_of(trades, [](const Trade* t) { return !t->mistakes.empty(); })) return 0;
        if (showcase_terms::fully_journalled(trades)) ++clean;
    }
    return clean;
}

Json build_showcase(const ShowcaseInputs& inputs, const std::vector<UnlockedAchievement>& unlocked) {
    // The rules are pure, so one evaluation serves both the sources and the earned set.
    return build_showcase(inputs, unlocked, build_achievements(inputs));
}

Json build_showcase(const ShowcaseInputs& inputs, const std::vector<UnlockedAchievement>& unlocked,
                    std::vector<EarnedAchievement> earned) {
    UnlockedMap unlocked_map;
    for (const UnlockedAchievement& row : unlocked) unlocked_map[row.id] = row;  // a later equal id wins

    // The transparent comparison lets progress_table look ids up without building a string for
    // each.
    std::set<std::string, std::less<>> earned_ids;
    for (const EarnedAchievement& record : earned) earned_ids.insert(record.id);

    // One day map and one row index serve the progress, the entries and every card.
    const std::vector<Trade>& trades = inputs.goals.trades;
    DayMap days = trades_by_day(trades);
    TradesByRow rows = trades_by_row(trades);
    std::map<std::string, std::uint64_t> habit_counts;
    // A counter holds one step for each count reached, so the number of steps is the count,
    // already capped at the counter's limit.
    for (const auto& [id, counter] : achievement_progress(inputs, days)) habit_counts[id] = counter.steps.size();
    ProgressTable progress = progress_table(inputs, days, habit_counts, earned_ids);

    Json achievements = Json::array();
    for (const AchievementDef& def : ACHIEVEMENTS)
        achievements.push_back(achievement_entries(def, progress, unlocked_map, earned, rows));

    BadgesMap badges = badges_of(earned, unlocked_map);
    Json cards = Json::array();
    for (const ShowcaseCard& card : inputs.cards) {
        if (card.removed) continue;
        // card_to_json may yield nothing, and such a card is left out of the payload.
        if (auto view = card_to_json(card, badges, rows, days, inputs.strategies, inputs.rule_breaks,
                                     inputs.goals.account_currencies))
            cards.push_back(std::move(*view));
    }

    // Stored unlocks whose id is not in the catalogue are not announced, because no entry in the
    // payload would match them.
    auto ids = achievement_ids();
    std::set<std::string, std::less<>> catalogue(ids.begin(), ids.end());
    Json fresh = Json::array();
    for (const UnlockedAchievement& row : unlocked)
        if (!row.seen && catalogue.contains(row.id)) fresh.push_back(row.id);

    Json payload = Json::object();
    payload["achievements"] = std::move(achievements);
    payload["cards"] = std::move(cards);
    payload["new"] = std::move(fresh);
    // Counts traded days up to today, so days without trades do not break it.
    payload["streak"] = journal_streak_days(days, inputs.goals.today);
    return payload;
}

}  // namespace quillmark
