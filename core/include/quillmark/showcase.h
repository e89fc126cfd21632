#pragma once
// The showcase: stored cards and unlocked achievements, the achievement catalogue, and saved share images.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/analysis.h"
#include "quillmark/day_map.h"
#include "quillmark/db.h"
#include "quillmark/error.h"
#include "quillmark/json.h"
#include "quillmark/goals.h"
#include "quillmark/recaps.h"
#include "quillmark/strategies.h"

namespace quillmark {

class HeldTrades;

// ---- catalogue ----

struct AchievementDef {
    bool tiered = false;
    unsigned bronze = 0, silver = 0, gold = 0;  // tier targets; 0 for a single achievement
    std::string_view id;
    std::string_view group;  // start, trades, journal, recaps, collector
    std::string_view title;
    std::string_view hint;  // a tiered hint holds "{n}" for the tier target
};

inline constexpr std::array<std::string_view, 3> ACHIEVEMENT_TIERS{"bronze", "silver", "gold"};

// Every achievement in the order of every achievement list.
inline constexpr std::array<AchievementDef, 35> ACHIEVEMENTS{{
    {false, 0, 0, 0, "first-import", "start", "First Import", "Import your first trades"},
    {false, 0, 0, 0, "make-it-yours", "start", "Make It Yours", "Switch layouts, then remove, add and resize a widget"},
    {false, 0, 0, 0, "first-strategy", "start", "First Strategy", "Add a strategy with its confluences"},
    {false, 0, 0, 0, "goal-setter", "start", "Goal Setter", "Set up a daily personal goal"},
    {false, 0, 0, 0, "mistake-tags", "start", "Know Your Mistakes", "Pick the mistakes you want to track"},
    {false, 0, 0, 0, "first-entry", "start", "First Day", "Journal every trade of a day"},
    {false, 0, 0, 0, "day-one", "start", "Day One", "Finish your first daily recap"},
    {false, 0, 0, 0, "first-card", "start", "First Card", "Make a trading card for your Showcase"},
    {false, 0, 0, 0, "sniper", "trades", "Sniper", "Take a trade of 3R or more with Execution 5"},
    {false, 0, 0, 0, "comeback", "trades", "Comeback", "Finish a green day after two red days"},
    {true, 25, 100, 250, "clean-execution", "trades", "Clean Execution", "Rate Execution 4 or 5 on {n} trades"},
    {true, 25, 100, 250, "stop-respecter", "trades", "Stop Respecter", "Set a stop on {n} trades"},
    {true, 1, 3, 5, "strategy-builder", "trades", "Strategy Builder", "Take 20 trades or more with {n} of your strategies"},
    {true, 25, 100, 500, "journaler", "journal", "Journaler", "Journal {n} trades"},
    {true, 25, 100, 250, "plan-follower", "journal", "Plan Follower", "Follow your plan on {n} trades"},
    {true, 10, 30, 100, "streak", "journal", "Streak", "Journal every trade for {n} trading days in a row"},
    {true, 10, 30, 90, "rule-keeper", "journal", "Rule Keeper", "Trade {n} days in a row without breaking a rule"},
    {true, 7, 30, 90, "mistake-hunter", "journal", "Mistake Hunter", "Go {n} days without repeating a mistake you tagged"},
    {true, 25, 100, 250, "screenshot-pro", "journal", "Screenshot Pro", "Save {n} trade screenshots"},
    {false, 0, 0, 0, "picture-this", "journal", "Picture This", "Add a screenshot to a trade"},
    {false, 0, 0, 0, "clean-week", "journal", "Clean Week", "Journal 5 trading days in one week without a mistake"},
    {true, 4, 12, 52, "recap-ritual", "recaps", "Recap Ritual", "Close {n} weekly recaps in a row"},
    {true, 1, 4, 12, "goal-getter", "recaps", "Goal Getter", "Hit every weekly goal in {n} weeks"},
    {false, 0, 0, 0, "week-one", "recaps", "Week One", "Finish your first weekly recap"},
    {false, 0, 0, 0, "month-one", "recaps", "Month One", "Finish your first monthly recap"},
    {false, 0, 0, 0, "all-done", "recaps", "All Done", "Finish all personal goals of a day"},
    {false, 0, 0, 0, "plan-ahead", "recaps", "Plan Ahead", "Add a new personal goal during a recap"},
    {false, 0, 0, 0, "monthly-closer", "recaps", "Monthly Closer", "Close 3 monthly recaps"},
    {false, 0, 0, 0, "green-month", "recaps", "Green Month", "Finish a month in profit"},
    {false, 0, 0, 0, "disciplined-month", "recaps", "Disciplined Month",
     "Keep Discipline at 80% or more on every trading day of a month"},
    {false, 0, 0, 0, "focus-kept", "recaps", "Focus Kept", "Keep your daily focus 5 days in a row"},
    {false, 0, 0, 0, "level-up", "recaps", "Level Up", "Raise Trading, Discipline or Commitment by 10 month over month"},
    {false, 0, 0, 0, "red-but-ready", "recaps", "Red but Ready", "Finish a losing week without breaking a rule"},
    {false, 0, 0, 0, "lesson-learned", "collector", "Lesson Learned", "Save 5 losing trades as Lesson cards"},
    {false, 0, 0, 0, "collector", "collector", "Collector", "Save 25 cards to your Showcase"},
}};

// Every earnable id in catalogue order; a tiered achievement gives "{id}-bronze", "-silver", "-gold".
std::vector<std::string> achievement_ids();

// The recaps of a period that carry content and whose key reads, each with its first date, by that date.
std::vector<std::pair<const Recap*, NaiveDate>> recaps_by_start(const std::vector<Recap>& recaps, std::string_view period);
// The date a recap counts as closed: its written stamp verbatim, else its period's last date ("" when unreadable).
std::string recap_unlock_date(const Recap& recap);
// The daily recaps by period key (text order, equal keys in input order).
std::vector<const Recap*> daily_recaps_by_key(const std::vector<Recap>& recaps);

// ---- store ----

// One row of `showcase_cards`.
struct ShowcaseCard {
    std::string id;
    std::string kind;  // trade, lesson, daily, weekly, monthly
    std::string style;
    std::string reference;  // a trade's rowIndex, or a period key
    Json settings;          // null when the stored text is not JSON
    std::string note;
    bool pinned = false;
    bool auto_added = false;  // made by the progress refresh, not (re-)added by hand
    bool removed = false;
    std::string created;  // RFC 3339 UTC with "+00:00"
};

// One row of `showcase_achievements`.
struct UnlockedAchievement {
    std::string id;
    std::string unlocked;
    bool seen = false;
};

// The columns both card queries read, in the order of ShowcaseCard's fields.
inline constexpr std::string_view SHOWCASE_CARD_COLUMNS = "id,kind,style,reference,settings,note,pinned,auto,removed,created";

// The ten members of a card, named after its fields ("auto" for auto_added).
Json showcase_card_to_json(const ShowcaseCard& card);
// The card with this id, removed or not; none when no row has it.
Result<std::optional<ShowcaseCard>> get_showcase_card(Database& db, std::string_view id);
// Every card, removed ones included, by created then id.
Result<std::vector<ShowcaseCard>> list_showcase_cards(Database& db);
// Every unlock, by unlocked date then id.
Result<std::vector<UnlockedAchievement>> read_showcase_achievements(Database& db);

// ---- achievement evaluation ----

// What the achievement rules, the progress counters and the showcase payload read.
struct ShowcaseInputs {
    GoalInputs goals;                           // trades, goals, recaps, checks, labels, today, weekends flag
    std::vector<Strategy> strategies;           // in stored order
    RuleBreaks rule_breaks;                     // rowIndex values of trades that broke an account rule
    std::map<std::string, double> balances;     // starting balance per account
    std::vector<ShowcaseCard> cards;            // every stored card, by created then id
    Json settings = Json::object();             // setting key → value
    std::int64_t screenshot_count = 0;          // stored trade screenshots
};

// Loads the inputs in one go: the settings (read once, for the goal inputs too), goal inputs,
// strategies, rule breaks as of `now`, starting balances, every card and the number of trade
// screenshots; the first failure stops. With `held`, the settings and the trades are taken from it
// when it holds them at the current data version.
Result<ShowcaseInputs> load_showcase_inputs(Database& db, NaiveDateTime now, HeldTrades* held = nullptr);

// What an achievement was earned with: kind "trade" (a rowIndex), "weekly" or "monthly" (a period key).
struct AchievementSource {
    std::string kind;
    std::string reference;
};

// One achievement the data earns now, under its earnable id.
struct EarnedAchievement {
    std::string id;
    std::string date;  // usually YYYY-MM-DD; may be copied verbatim or empty
    std::optional<AchievementSource> source;
};

// The date part of a stored creation stamp: its first 10 bytes when the text is exactly that long or its
// 11th byte starts a character; "" otherwise.
std::string created_date(std::string_view created);

// The moment a tiered achievement's count first reached one more.
struct ProgressStep {
    std::string date;  // usually YYYY-MM-DD; a trade's day text is copied verbatim
    std::optional<AchievementSource> source;
};

// The dated steps of one tiered achievement's count, never more than `limit` (its gold target).
struct ProgressCounter {
    std::vector<ProgressStep> steps;
    unsigned limit = 1;
};

// Appends steps with this date and source until the counter holds min(count, limit); a count that
// falls or stays adds nothing.
void record_progress(ProgressCounter& counter, std::size_t count, std::string_view date,
                     const std::optional<AchievementSource>& source = std::nullopt);
// The counters of the 11 tiered achievements by id, over the day map of `inputs.goals.trades` and a goal
// context built once over `inputs.goals`.
std::map<std::string, ProgressCounter> achievement_progress(const ShowcaseInputs& inputs, const DayMap& days,
                                                            const GoalContext& goals);
// The same, building the goal context itself.
std::map<std::string, ProgressCounter> achievement_progress(const ShowcaseInputs& inputs, const DayMap& days);

// Every achievement the inputs earn, in catalogue order.
std::vector<EarnedAchievement> build_achievements(const ShowcaseInputs& inputs);

// ---- achievement entries ----

// Catalogue id → (current, target) of the achievement's progress bar; a missing id reads as (0, 1).
using ProgressTable = std::map<std::string, std::pair<std::uint64_t, std::uint64_t>, std::less<>>;
// Stored unlocks by id.
using UnlockedMap = std::map<std::string, UnlockedAchievement, std::less<>>;
// Every trade under the decimal text of its rowIndex.
using TradesByRow = std::map<std::string, const Trade*, std::less<>>;
// (source kind, source reference) → the unlocked ids earned with that source, in earned order.
using BadgesMap = std::map<std::pair<std::string, std::string>, std::vector<std::string>>;

// Indexes the trades by the decimal text of their rowIndex; the map points into `trades`.
TradesByRow trades_by_row(const std::vector<Trade>& trades);
// {kind, reference, label} of what earned `id` (the first earned record with it); null without a source.
Json achievement_source_json(const std::vector<EarnedAchievement>& earned, const TradesByRow& trades,
                             std::string_view id);
// The sources of the unlocked tier objects, in tier order, each with "tier" added last.
std::vector<Json> tier_sources(const Json& tiers);
// The page entry of one catalogue achievement: its texts, tiers, progress, XP, reward and sources.
Json achievement_entries(const AchievementDef& def, const ProgressTable& progress, const UnlockedMap& unlocked,
                         const std::vector<EarnedAchievement>& earned, const TradesByRow& trades);

// ---- card view ----

// A card as the page draws it: its stored members, badges, the trade or period figures and its month;
// none when its trade is gone or its period key does not read. The trade or period figures end with
// the currency of the trades they add up.
std::optional<Json> card_to_json(const ShowcaseCard& card, const BadgesMap& badges, const TradesByRow& trades,
                                 const DayMap& days, const std::vector<Strategy>& strategies,
                                 const RuleBreaks& rule_breaks, const AccountCurrencies& currencies);

// ---- payload ----

// The fully journalled dates of one week (dates of `days`); 0 when any of its trades carries a mistake tag.
std::uint64_t clean_week_days(const DayMap& days, const std::vector<NaiveDate>& week);

// The showcase payload (achievements, cards, new, streak) from the inputs and the stored unlocks.
Json build_showcase(const ShowcaseInputs& inputs, const std::vector<UnlockedAchievement>& unlocked);
// The same with what build_achievements(inputs) answers, when the caller has it already.
Json build_showcase(const ShowcaseInputs& inputs, const std::vector<UnlockedAchievement>& unlocked,
                    std::vector<EarnedAchievement> earned);

// ---- recap card ----

// The trading, discipline and commitment scores of a range of days, as whole numbers; none without data.
struct PeriodScores {
    std::optional<std::int64_t> trading;
    std::optional<std::int64_t> discipline;
    std::optional<std::int64_t> commitment;
};
// The three scores of the days from `start` to `end`, read from the day map and a goal context built
// once over `inputs.goals`.
PeriodScores period_scores(const ShowcaseInputs& inputs, const GoalContext& goals, const DayMap& days, NaiveDate start,
                           NaiveDate end);
// The figures of a week's or a month's card, {period, key, label, start, end, results, process}, each
// compared with the period before; "Recap cards are weekly or monthly" for any other period.
Result<Json> build_recap_card(const ShowcaseInputs& inputs, std::string_view period, std::string_view key);
// read_recap_card(period, periodKey): the inputs loaded as of `now` (over the trades `held` holds, when
// given), then the card.
Result<Json> read_recap_card(Database& db, std::string_view period, std::string_view key, NaiveDateTime now,
                             HeldTrades* held = nullptr);
// The most cards one read_recap_cards call answers for.
inline constexpr std::size_t MAX_RECAP_CARDS = 100;
// read_recap_cards(cards: [{period, periodKey}]): the inputs loaded once as of `now`, then each card as
// read_recap_card answers it, in the order asked; null for a card read_recap_card refuses.
Result<Json> read_recap_cards(Database& db, const Json& cards, NaiveDateTime now, HeldTrades* held = nullptr);

// ---- share images ----

// Saves a PNG data URL under a checked, free name in Downloads: {"success": true, "path"}.
Result<Json> export_image(const std::filesystem::path& downloads, std::string_view file_name, std::string_view data_url);

}  // namespace quillmark
