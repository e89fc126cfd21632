// Achievement entries: one catalogue achievement as the achievements and showcase pages draw it.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "quillmark/metrics.h"
#include "quillmark/showcase.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"
#include "quillmark/xp.h"

namespace quillmark {
namespace {

// The plural words that follow a tier's target in the catalogue's hints, with their singular: a target
// of one reads "in 1 week", not "in 1 weeks".
constexpr std::pair<std::string_view, std::string_view> SINGULAR_AFTER_ONE[] = {
    {" weeks", " week"}, {" trades", " trade"}, {" days", " day"}};

// Copies the hint piece by piece and puts the number in place of each "{n}". For a target of one
// it also swaps a listed plural right after the number, so "in {n} weeks" becomes "in 1 week".
std::string with_target(std::string_view hint, std::uint64_t target) {
    std::string out;
    std::string number = fmt::format("{}", target);
    std::size_t from = 0;
    for (std::size_t at = hint.find("{n}"); at != std::string_view::npos; at = hint.find("{n}", from)) {
        out.append(hint.substr(from, at - from));
        out += number;
        // Steps over the three characters of "{n}", so the next search starts behind it.
        from = at + 3;
        if (target != 1) continue;
        for (auto [plural, singular] : SINGULAR_AFTER_ONE) {
            std::string_view rest = hint.substr(from);
            bool word_ends = rest.size() == plural.size() || !std::isalpha(static_cast<unsigned char>(rest[plural.size()]));
            if (rest.starts_with(plural) && word_ends) {
                out += singular;
                from += plural.size();
                break;
            }
        }
    }
    out.append(hint.substr(from));
    return out;
}

// An id without an award counts as 0 points.
std::int64_t award_xp(std::string_view id) {
    auto award = achievement_award(id);
    return award ? award->xp : 0;
}

// An id missing from the table reads as 0 of 1, so the target is never zero for lack of an entry.
std::pair<std::uint64_t, std::uint64_t> progress_of(const ProgressTable& progress, std::string_view id) {
    auto found = progress.find(id);
    return found == progress.end() ? std::pair<std::uint64_t, std::uint64_t>{0, 1} : found->second;
}

Json unlocked_date(const UnlockedMap& unlocked, std::string_view id) {
    auto found = unlocked.find(id);
    return found == unlocked.end() ? Json(nullptr) : Json(found->second.unlocked);
}

Json progress_json(std::uint64_t current, std::uint64_t target) {
    Json out = Json::object();
    out["current"] = current;
    out["target"] = target;
    return out;
}

// Draws an achievement without tiers, with the same keys as habit_entry so both kinds can be read
// alike: the tier list is empty and the tier null.
Json single_entry(const AchievementDef& def, const ProgressTable& progress, const UnlockedMap& unlocked,
                  const std::vector<EarnedAchievement>& earned, const TradesByRow& trades) {
    auto [current, target] = progress_of(progress, def.id);
    bool is_unlocked = unlocked.contains(def.id);
    if (is_unlocked) current = target;  // an unlocked medal always shows full progress
    // The reward is what the medal is worth and is given even while it is locked; "xp" below holds
    // only what has been earned, so it is 0 until then.
    std::int64_t reward = award_xp(def.id);
    Json entry = Json::object();
    entry["id"] = def.id;
    entry["group"] = def.group;
    entry["title"] = def.title;
    entry["hint"] = def.hint;
    entry["tiers"] = Json::array();
    entry["tier"] = nullptr;
    entry["unlocked"] = unlocked_date(unlocked, def.id);
    entry["progress"] = progress_json(current, target);
    entry["xp"] = is_unlocked ? reward : 0;
    entry["reward"] = reward;
    // Looked up whether or not the medal is stored as unlocked, while habit_entry asks only for
    // unlocked tiers. A null source becomes an empty list.
    Json source = achievement_source_json(earned, trades, def.id);
    entry["sources"] = source.is_null() ? Json::array() : Json::array({source});
    return entry;
}

// Builds the three tiers first and then reads the entry's own tier, date, target and sources back
// out of them, so the summary cannot disagree with the list.
Json habit_entry(const AchievementDef& def, const ProgressTable& progress, const UnlockedMap& unlocked,
                 const std::vector<EarnedAchievement>& earned, const TradesByRow& trades) {
    auto [table_current, table_target] = progress_of(progress, def.id);
    // Paired by index with ACHIEVEMENT_TIERS, so both must keep the same order.
    const std::array<std::uint64_t, 3> targets{def.bronze, def.silver, def.gold};
    Json tiers = Json::array();
    std::int64_t xp = 0;
    for (std::size_t i = 0; i < ACHIEVEMENT_TIERS.size(); ++i) {
        // Each tier has its own id, the achievement's id, a dash and the tier's name. Unlocks,
        // awards and earned records are all looked up by it.
        std::string tier_id = fmt::format("{}-{}", def.id, ACHIEVEMENT_TIERS[i]);
        bool is_unlocked = unlocked.contains(tier_id);
        std::int64_t tier_xp = award_xp(tier_id);
        if (is_unlocked) xp += tier_xp;
        Json tier = Json::object();
        tier["tier"] = ACHIEVEMENT_TIERS[i];
        tier["id"] = tier_id;
        tier["target"] = targets[i];
        tier["hint"] = with_target(def.hint, targets[i]);
        tier["unlocked"] = unlocked_date(unlocked, tier_id);
        tier["xp"] = tier_xp;
        tier["source"] = is_unlocked ? achievement_source_json(earned, trades, tier_id) : Json(nullptr);
        tiers.push_back(std::move(tier));
    }

    // The highest stored tier is shown, while the target is the first tier not stored, whatever the count.
    Json highest_tier = nullptr, highest_unlocked = nullptr;
    // Runs from the top tier down, so the first one with a date is the highest, even if a lower
    // tier is not stored.
    for (auto it = tiers.rbegin(); it != tiers.rend(); ++it) {
        if ((*it)["unlocked"].is_null()) continue;
        highest_tier = (*it)["tier"];
        highest_unlocked = (*it)["unlocked"];
        break;
    }
    // Stays at full progress when all tiers are stored, since the loop below then finds no open
    // one.
    std::uint64_t current = table_target, target = table_target;
    for (const Json& tier : tiers) {
        if (!tier["unlocked"].is_null()) continue;
        target = tier["target"].get<std::uint64_t>();
        // The count is capped because the table may already point at a higher tier. With targets
        // 5, 20 and 50, a table count of 35 and silver not stored, this shows 20 of 20. If silver
        // is stored and the count has dropped to 3, it shows 3 of 50.
        current = std::min(table_current, target);
        break;
    }

    Json entry = Json::object();
    entry["id"] = def.id;
    entry["group"] = def.group;
    entry["title"] = def.title;
    entry["hint"] = with_target(def.hint, target);
    entry["tiers"] = tiers;
    entry["tier"] = std::move(highest_tier);
    entry["unlocked"] = std::move(highest_unlocked);
    entry["progress"] = progress_json(current, target);
    entry["xp"] = xp;
    Json sources = Json::array();
    for (Json& source : tier_sources(tiers)) sources.push_back(std::move(source));
    entry["sources"] = std::move(sources);
    return entry;
}

}  // namespace

// Keyed by the row index as text, because achievement sources refer to trades by text. The values
// point into the given vector, which must outlive the map, and the first of equal rows is kept.
TradesByRow trades_by_row(const std::vector<Trade>& trades) {
    TradesByRow rows;
    for (const Trade& trade : trades) rows.emplace(i64_to_string(trade.row_index), &trade);
    return rows;
}

// Gives null when the id has no earned record or the record names no source.
Json achievement_source_json(const std::vector<EarnedAchievement>& earned, const TradesByRow& trades,
                             std::string_view id) {
    auto record = std::ranges::find_if(earned, [&](const EarnedAchievement& e) { return e.id == id; });
    if (record == earned.end() || !record->source) return nullptr;
    const AchievementSource& source = *record->source;
    // Stays null when the trade is no longer among the rows; the kind and reference are still
    // returned.
    Json label = nullptr;
    if (source.kind == "trade") {
        if (auto found = trades.find(source.reference); found != trades.end()) {
            const Trade& trade = *found->second;
            label = fmt::format("{} {} · {}", trade.symbol, parse_side(trade.side), trade_day_key(trade));
        }
    } else {
        // Every kind other than "trade" is treated as a period, with the reference as its key.
        label = period_label(source.kind, source.reference);
    }
    Json out = Json::object();
    out["kind"] = source.kind;
    out["reference"] = source.reference;
    out["label"] = std::move(label);
    return out;
}

// Collects the sources of the tiers that have one, in tier order, and skips the rest.
std::vector<Json> tier_sources(const Json& tiers) {
    std::vector<Json> sources;
    for (const Json& tier : tiers) {
        if (!tier.is_object() || !tier.contains("source") || tier["source"].is_null()) continue;
        // Works on a copy, so adding the tier's name does not change the tier list itself.
        Json source = tier["source"];
        source["tier"] = tier["tier"];
        sources.push_back(std::move(source));
    }
    return sources;
}

Json achievement_entries(const AchievementDef& def, const ProgressTable& progress, const UnlockedMap& unlocked,
                         const std::vector<EarnedAchievement>& earned, const TradesByRow& trades) {
    return def.tiered ? habit_entry(def, progress, unlocked, earned, trades)
                      : single_entry(def, progress, unlocked, earned, trades);
}

}  // namespace quillmark
