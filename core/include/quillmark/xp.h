#pragma once
// Experience points: the award ledger in `xp_events`, the awards the data earns, and levels.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/db.h"
#include "quillmark/error.h"
#include "quillmark/goals.h"
#include "quillmark/json.h"
#include "quillmark/recaps.h"
#include "quillmark/showcase.h"
#include "quillmark/trade.h"

namespace quillmark {

// One award, stored once under its key.
struct XpEvent {
    std::string key;
    std::string kind;  // trade, day, goal, recap, achievement, bonus
    std::string date;
    std::string label;
    std::string reference;
    std::int64_t xp = 0;
    bool operator==(const XpEvent&) const = default;
};

// {key, kind, xp, date, label, reference}
Json xp_event_to_json(const XpEvent& event);

// Stores every event whose key is new, all or nothing, stamped `awarded`; answers the rows inserted.
Result<std::int64_t> insert_xp_events(Database& db, const std::vector<XpEvent>& events, std::string_view awarded);
// The same, stamped with the current UTC time.
Result<std::int64_t> insert_xp_events(Database& db, const std::vector<XpEvent>& events);
// The trade and day awards that journal answers brought in with imported trades, stored as shown, in the
// caller's transaction: the level shown counts them from the import on, and no journal finale later
// counts them as its own gain. Nothing is read when no imported trade carries a journal answer.
Status store_imported_journal_xp(Database& db, const std::vector<Trade>& imported);
// Every stored event by date, awarded, key.
Result<std::vector<XpEvent>> read_xp_events(Database& db);
// The sum of `xp` over every stored event.
Result<std::int64_t> stored_xp_total(Database& db);
// A running xp sum that saturates instead of overflowing on tampered rows.
std::int64_t add_xp(std::int64_t total, std::int64_t xp);
// The unshown events of `kinds` (every kind when empty), marked shown in one transaction.
Result<std::vector<XpEvent>> take_unshown_xp_events(Database& db, const std::vector<std::string>& kinds);

// {total, level, rank, levelStart, nextAt, into, toNext, progress} of a total (negative counts as 0).
Json xp_level_summary(std::int64_t total);

struct AchievementAward {
    std::int64_t xp = 0;
    std::string label;
};
// The points and label an earned id gives: 20 for a start achievement, 50 for another single one,
// 25 / 75 / 150 for a bronze / silver / gold tier; none for an id outside the catalogue.
std::optional<AchievementAward> achievement_award(std::string_view id);

// The permanent award key of a journalled trade (by id, ticket, or its fill description).
std::string trade_award_key(const Trade& trade);
// "{symbol} {side} journalled", double spaces made single in one pass.
std::string trade_award_label(const Trade& trade);

// Every award of journalled trades and days, recaps with content, the getting-started bonus and
// unlocked achievements, in that order.
std::vector<XpEvent> build_xp_events(const std::vector<Trade>& trades, const std::vector<Recap>& recaps,
                                     const std::vector<UnlockedAchievement>& unlocks, bool mindset_required);

// One "goal" award per daily goal ticked on its day or the day after, at most five a day.
std::vector<XpEvent> goal_xp_events(const std::vector<PersonalGoal>& goals, const std::vector<DoneGoalCheck>& ticks);

}  // namespace quillmark
