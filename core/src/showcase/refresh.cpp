// The progress refresh: new unlocks with their automatic cards, then experience points, then the payload.
#include <array>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "quillmark/settings.h"
#include "quillmark/showcase_progress.h"
#include "quillmark/text.h"

namespace quillmark {
namespace {

// Brings the stored progress up to date and answers with the showcase payload. store_progress
// loads the inputs once, works out what they earn, lets new_progress compare that with what is
// stored and writes only the difference. Experience points follow, built from the unlocks as read
// back from the database, and refresh_showcase reads the cards again before it builds the payload.
// That order matters: points need the stored unlocks, and the payload needs the stored cards.
// Callers that want no payload stop after the storing step.
constexpr std::array<std::string_view, 2> PERIOD_CARD_PERIODS{"monthly", "weekly"};
// Every closed recap can bring one card in each style, so a single month can add two.
constexpr std::array<std::string_view, 2> PERIOD_CARD_STYLES{"results", "process"};

// Leaves note, pinned and removed at the struct's own defaults; store_evaluation does not read
// them and writes an empty note and zeros itself.
ShowcaseCard automatic_card(std::string id, std::string_view kind, std::string_view style, std::string reference,
                            Json settings, std::string_view created) {
    ShowcaseCard card;
    card.id = std::move(id);
    card.kind = std::string(kind);
    card.style = std::string(style);
    card.reference = std::move(reference);
    card.settings = std::move(settings);
    card.auto_added = true;
    card.created = std::string(created);
    return card;
}

// Stores the evaluation in one transaction; nothing is opened when it holds nothing.
Status store_evaluation(Database& db, const ProgressEvaluation& evaluation) {
    if (evaluation.unlocks.empty() && evaluation.cards.empty()) return {};
    // A failed insert returns before commit is reached, so unlocks are not committed without the
    // cards that belong to them.
    QM_TRY_ASSIGN(tx, Transaction::begin(db));
    // OR IGNORE passes over a row that breaks a uniqueness rule, so an achievement already stored
    // keeps its date and its seen flag.
    for (const auto& unlock : evaluation.unlocks)
        QM_TRY(db.execute("INSERT OR IGNORE INTO showcase_achievements(id,unlocked,seen) VALUES (?1,?2,0)",
                          {unlock.id, unlock.unlocked}));
    for (const auto& card : evaluation.cards)
        QM_TRY(db.execute("INSERT OR IGNORE INTO showcase_cards(id,kind,style,reference,settings,note,pinned,auto,removed,"
                          "created) VALUES (?1,?2,?3,?4,?5,'',0,1,0,?6)",
                          {card.id, card.kind, card.style, card.reference, card.settings.dump(), card.created}));
    return tx.commit();
}

}  // namespace

// The local time goes to the loading of the inputs, while the UTC text stamps new cards and is
// handed on with the experience points.
ShowcaseClock showcase_clock_now() { return {local_now(), utc_now_rfc3339()}; }

// Only compares lists and writes nothing, so it can also serve callers that just want to know what
// a refresh would add.
ProgressEvaluation new_progress(const std::vector<EarnedAchievement>& earned,
                                const std::vector<UnlockedAchievement>& unlocked, const std::vector<Recap>& recaps,
                                const std::vector<ShowcaseCard>& cards, std::string_view refresh_time) {
    std::set<std::string, std::less<>> unlocked_ids;
    for (const auto& unlock : unlocked) unlocked_ids.insert(unlock.id);

    ProgressEvaluation evaluation;
    // The new unlock takes the achievement's own date, not the refresh time, and starts out
    // unseen.
    for (const auto& achievement : earned)
        if (!unlocked_ids.contains(achievement.id)) evaluation.unlocks.push_back({achievement.id, achievement.date, false});

    // A stored card of the same kind, style and reference, removed or not, keeps its automatic twin away.
    std::set<std::tuple<std::string_view, std::string_view, std::string_view>> stored_periods;
    std::set<std::string, std::less<>> trade_references;
    for (const auto& card : cards) {
        // The tuples hold views into the cards' strings, so the list must not change while the set
        // is in use.
        stored_periods.emplace(card.kind, card.style, card.reference);
        if (card.kind == "trade" || card.kind == "lesson") trade_references.insert(card.reference);
    }
    // Recaps that are not closed are already filtered out by recaps_by_start. Months come before
    // weeks, each by start date.
    for (auto period : PERIOD_CARD_PERIODS)
        for (const auto& [recap, start] : recaps_by_start(recaps, period))
            for (auto style : PERIOD_CARD_STYLES) {
                // Each style is tested by itself: if only the results card of a recap is stored,
                // the process card is still added.
                if (stored_periods.contains({period, style, recap->period_key})) continue;
                // The id is made of the same three parts as the test above, so a later refresh
                // would build the same id again and not a second card under a new one.
                evaluation.cards.push_back(automatic_card(fmt::format("{}-{}-{}", period, style, recap->period_key), period,
                                                          style, recap->period_key, Json{{"hideMoney", false}},
                                                          refresh_time));
            }
    // A trade kept by hand (as a trade or a lesson, shown or removed) gets no automatic trade card.
    for (const auto& achievement : earned) {
        if (!achievement.source || achievement.source->kind != "trade") continue;
        const std::string& reference = achievement.source->reference;
        // The insert both tests and records the trade, so two achievements earned by the same
        // trade in one run give one card, not two.
        if (!trade_references.insert(reference).second) continue;
        evaluation.cards.push_back(automatic_card(
            "trade-" + reference, "trade", "", reference,
            Json{{"details", true}, {"journal", true}, {"shot", true}, {"hideMoney", false}}, refresh_time));
    }
    return evaluation;
}

// Compares with the cards held in the inputs, so a card stored after they were loaded is not
// noticed.
ProgressEvaluation evaluate_period_achievements(const ShowcaseInputs& inputs,
                                                const std::vector<UnlockedAchievement>& unlocked,
                                                std::string_view refresh_time) {
    return new_progress(build_achievements(inputs), unlocked, inputs.goals.recap_list, inputs.cards, refresh_time);
}

// Reads the unlocks fresh from the database but stores nothing.
Result<ProgressEvaluation> evaluate_achievements(Database& db, const ShowcaseInputs& inputs, std::string_view refresh_time) {
    QM_TRY_ASSIGN(unlocked, read_showcase_achievements(db));
    return evaluate_period_achievements(inputs, unlocked, refresh_time);
}

// Replaces the cards in the caller's inputs with the stored ones, so the caller sees the fresh
// list afterwards too.
Result<Json> showcase_payload(Database& db, ShowcaseInputs& inputs, const std::vector<UnlockedAchievement>& unlocked) {
    QM_TRY_ASSIGN(cards, list_showcase_cards(db));
    inputs.cards = std::move(cards);
    return build_showcase(inputs, unlocked);
}

namespace {

// What a refresh stored, kept for the payload that most callers answer.
struct StoredProgress {
    ShowcaseInputs inputs;
    // Read after the evaluation was stored, so this refresh's own unlocks are among them.
    std::vector<UnlockedAchievement> unlocked;
    // What the inputs earn. The refresh stores only automatic cards, which no rule counts, so the
    // payload's cards read again earn the same.
    std::vector<EarnedAchievement> earned;
};

Result<StoredProgress> store_progress(Database& db, const ShowcaseClock& clock, HeldTrades* held = nullptr) {
    // Trades, goals, recaps, strategies and settings are read once: only unlocks and cards change between phases.
    QM_TRY_ASSIGN(inputs, load_showcase_inputs(db, clock.local, held));
    QM_TRY_ASSIGN(stored_unlocks, read_showcase_achievements(db));
    std::vector<EarnedAchievement> earned = build_achievements(inputs);
    const ProgressEvaluation evaluation =
        new_progress(earned, stored_unlocks, inputs.goals.recap_list, inputs.cards, clock.utc);
    QM_TRY(store_evaluation(db, evaluation));

    // Experience points see the unlocks just stored.
    QM_TRY_ASSIGN(unlocked, read_showcase_achievements(db));
    QM_TRY_ASSIGN(ticks, read_done_goal_checks(db));
    std::vector<XpEvent> events = build_xp_events(inputs.goals.trades, inputs.goals.recap_list, unlocked,
                                                  mindset_counted(inputs.settings));
    std::vector<XpEvent> goal_events = goal_xp_events(inputs.goals.goal_list, ticks);
    events.insert(events.end(), std::make_move_iterator(goal_events.begin()), std::make_move_iterator(goal_events.end()));
    // The events are built from everything loaded, not just from what is new. If this insert
    // fails, the unlocks are already committed, and the next refresh offers their events again.
    QM_TRY(insert_xp_events(db, events, clock.utc));
    return StoredProgress{std::move(inputs), std::move(unlocked), std::move(earned)};
}

}  // namespace

Status store_showcase_progress(Database& db, const ShowcaseClock& clock, HeldTrades* held) {
    QM_TRY(store_progress(db, clock, held));
    return {};
}

Result<RefreshedShowcase> refresh_showcase(Database& db, const ShowcaseClock& clock, HeldTrades* held) {
    QM_TRY_ASSIGN(stored, store_progress(db, clock, held));
    QM_TRY_ASSIGN(cards, list_showcase_cards(db));
    // The loaded list dates from before the store and lacks the automatic cards just added.
    stored.inputs.cards = std::move(cards);
    // The earned list is given away here, but the inputs are only lent, because the next line
    // still reads today from them.
    Json payload = build_showcase(stored.inputs, stored.unlocked, std::move(stored.earned));
    return RefreshedShowcase{std::move(payload), stored.inputs.goals.today};
}

Result<Json> refresh_showcase_progress(Database& db, const ShowcaseClock& clock, HeldTrades* held) {
    QM_TRY_ASSIGN(refreshed, refresh_showcase(db, clock, held));
    // A member of a local is not moved by a plain return, so without the explicit move the whole
    // payload would be copied.
    return std::move(refreshed.payload);
}

}  // namespace quillmark
