#pragma once
// The progress refresh, which stores what the data newly earns (unlocks, automatic cards, experience
// points), and the experience-point, achievement and card commands that run it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/dates.h"
#include "quillmark/db.h"
#include "quillmark/error.h"
#include "quillmark/json.h"
#include "quillmark/showcase.h"
#include "quillmark/xp.h"

namespace quillmark {

// The moment a command runs at, read once so every stamp of one call agrees.
struct ShowcaseClock {
    NaiveDateTime local;  // the wall clock: today's trading date and the rule-breaking trades
    std::string utc;      // RFC 3339 with "+00:00": `created` of new cards and `awarded` of new events
};
ShowcaseClock showcase_clock_now();

// What one evaluation newly earns.
struct ProgressEvaluation {
    std::vector<UnlockedAchievement> unlocks;  // new unlock rows, in catalogue order
    std::vector<ShowcaseCard> cards;           // monthly, then weekly period cards, then trade cards
};

// The new unlocks (earned, not stored) and the automatic cards that come with them: a results and a process
// card per weekly and monthly recap with content, a trade card per earned trade; never one of the same
// kind, style and reference as a stored card (removed or not), nor a trade card for a trade kept by hand.
ProgressEvaluation new_progress(const std::vector<EarnedAchievement>& earned,
                                const std::vector<UnlockedAchievement>& unlocked, const std::vector<Recap>& recaps,
                                const std::vector<ShowcaseCard>& cards, std::string_view refresh_time);
// The new unlocks and automatic cards the inputs earn against the stored unlocks; writes nothing.
ProgressEvaluation evaluate_period_achievements(const ShowcaseInputs& inputs,
                                                const std::vector<UnlockedAchievement>& unlocked,
                                                std::string_view refresh_time);
// The same against the unlocks as stored now.
Result<ProgressEvaluation> evaluate_achievements(Database& db, const ShowcaseInputs& inputs, std::string_view refresh_time);
// The payload over the inputs with the cards read afresh.
Result<Json> showcase_payload(Database& db, ShowcaseInputs& inputs, const std::vector<UnlockedAchievement>& unlocked);
// Stores new unlocks with their automatic cards (one transaction, none when nothing is new), then the new
// experience-point awards, and answers the payload of the data as it now stands. With `held`, the
// trades come from the read it holds.
Result<Json> refresh_showcase_progress(Database& db, const ShowcaseClock& clock, HeldTrades* held = nullptr);
// The same payload beside the trading date the refresh took as today, for callers that need the date
// without reading the settings again.
struct RefreshedShowcase {
    Json payload;
    NaiveDate today;
};
Result<RefreshedShowcase> refresh_showcase(Database& db, const ShowcaseClock& clock, HeldTrades* held = nullptr);
// The stores of the refresh alone, for callers that answer from the stored awards and not the payload.
Status store_showcase_progress(Database& db, const ShowcaseClock& clock, HeldTrades* held = nullptr);

// ---- experience points and achievements ----

// {days: 364 × {date, xp} ending today, week: the xp from this week's Monday to today}
Json xp_activity(const std::vector<XpEvent>& events, NaiveDate today);
// sync_xp(kinds?): {xp, before, fresh} with the unshown awards of `kinds` (every kind when empty) marked shown.
// Both read the trades `held` holds, when given.
Result<Json> sync_xp(Database& db, const std::vector<std::string>& kinds, const ShowcaseClock& clock,
                     HeldTrades* held = nullptr);
// read_achievements: {achievements, new, streak, xp, recent, activity}
Result<Json> read_achievements(Database& db, const ShowcaseClock& clock, HeldTrades* held = nullptr);
// mark_achievements_seen(ids): all or nothing; {"success": true}
Result<Json> mark_achievements_seen(Database& db, const std::vector<std::string>& ids);

// ---- showcase cards ----

// read_showcase: the payload with the level as its last member "xp".
Result<Json> read_showcase(Database& db, const ShowcaseClock& clock, HeldTrades* held = nullptr);
// The card changes below answer the payload over the trades `held` holds, when given.
// add_to_showcase(rowIndex, kind, settings, note?): a trade or lesson card, then the payload.
Result<Json> add_to_showcase(Database& db, std::int64_t row_index, std::string_view kind, const Json& settings,
                             std::string_view note, const ShowcaseClock& clock, HeldTrades* held = nullptr);
// add_day_to_showcase(date): the day's results card, then the payload.
Result<Json> add_day_to_showcase(Database& db, std::string_view date, const ShowcaseClock& clock,
                                 HeldTrades* held = nullptr);

// What update_showcase_card changes; a member left empty keeps the stored value.
struct CardChanges {
    std::optional<bool> pinned;
    std::optional<std::string> note;
    std::optional<Json> settings;
};
// update_showcase_card(id, pinned?, note?, settings?), then the payload.
Result<Json> update_showcase_card(Database& db, std::string_view id, const CardChanges& changes,
                                  const ShowcaseClock& clock, HeldTrades* held = nullptr);
// remove_showcase_card(id): removed and unpinned, the row kept; then the payload.
Result<Json> remove_showcase_card(Database& db, std::string_view id, const ShowcaseClock& clock,
                                  HeldTrades* held = nullptr);

}  // namespace quillmark
