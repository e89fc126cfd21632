// The experience-point ledger, the awards derived from the data, and the level table.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_set>

#include <fmt/format.h>

#include "quillmark/dates.h"
#include "quillmark/day_map.h"
#include "quillmark/duplicate_keys.h"
#include "quillmark/numbers.h"
#include "quillmark/periods.h"
#include "quillmark/settings.h"
#include "quillmark/showcase.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"
#include "quillmark/xp.h"

namespace quillmark {
namespace {

// Derives experience-point events from trades, recaps, achievements and goal ticks, stores them in
// the xp_events table and turns a total into a level. build_xp_events and goal_xp_events take no
// database and rebuild their full list on each call; the insert functions then store just the
// events whose key is not in the table yet. The key is thus an award's identity: if its spelling
// changes, awards already stored no longer match and are granted again. The shown column separates
// storing from announcing, and take_unshown_xp_events hands out waiting events and marks them in
// one step.
constexpr std::string_view XP_EVENT_QUERY = "SELECT key,kind,xp,date,label,reference FROM xp_events";

XpEvent read_event(const Row& row) {
    // Columns are read by their position in XP_EVENT_QUERY, where xp is third; XpEvent holds it
    // last, hence the jump to column 2 at the end.
    return XpEvent{row.get_text(0), row.get_text(1), row.get_text(3), row.get_text(4), row.get_text(5), row.get_int(2)};
}

// T(i): the total at which level i + 2 begins. Worked in 128 bits: the threshold after the highest
// level a 64-bit total reaches lies beyond the 64-bit range.
__int128 level_threshold(std::int64_t i) {
    const __int128 n = i;
    // The product n * (n - 1) is even, so the halving is exact. The first thresholds are T(0) =
    // 50, T(1) = 125, T(2) = 225 and T(3) = 350.
    return 25 * n * (n - 1) / 2 + 50 + 75 * n;
}

// How many thresholds the total reaches: T(i) = 12.5·i² + 62.5·i + 50 solved for i gives the count
// within one or two, and the thresholds around it make it exact.
std::int64_t thresholds_reached(std::int64_t total) {
    // The positive root of the quadratic. A total of 200 gives about 1.77, so the estimate is 2,
    // and the loops keep it because T(1) = 125 is reached and T(2) = 225 is not. Below 50 the root
    // is negative and the count starts at 0.
    const double root = (std::sqrt(50.0 * static_cast<double>(total) + 1406.25) - 62.5) / 25.0;
    std::int64_t reached = root < 0 ? 0 : static_cast<std::int64_t>(root) + 1;
    while (reached > 0 && level_threshold(reached - 1) > total) --reached;
    while (level_threshold(reached) <= total) ++reached;
    return reached;
}

std::string_view rank_of(std::int64_t level) {
    if (level < 5) return "Rookie";
    if (level < 10) return "Apprentice";
    if (level < 15) return "Disciplined";
    if (level < 25) return "Consistent";
    if (level < 40) return "Pro";
    return "Elite";
}

// Replaces each pair of spaces by one, scanning once from the left.
std::string collapse_space_pairs(std::string_view text) {
    // Because a pair is consumed whole, three spaces become two and four also become two; longer
    // runs are not reduced to a single space.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') ++i;
    }
    return out;
}

bool is_journalled_for_xp(const Trade& trade, bool mindset_required) {
    const auto& plan = trade.plan_followed;
    // A risk answer counts whether it is true or false, since having answered is what earns the
    // points. Other plan texts do not count as an answer.
    bool answered = plan == "yes" || plan == "partly" || plan == "no" || trade.risk_followed.has_value();
    return answered && (!mindset_required || trade_mindset(trade).has_value());
}

// A missing number becomes empty text, which keeps it distinct from a real 0 in the award key.
std::string optional_number(const std::optional<double>& value) { return value ? plain_number(*value) : std::string(); }

std::string_view recap_name(std::string_view period) {
    if (period == "daily") return "Daily recap";
    if (period == "weekly") return "Weekly recap";
    // Any other period lands here too, so callers first drop unknown periods through the 0 that
    // recap_xp gives them.
    return "Monthly recap";
}

std::int64_t recap_xp(std::string_view period) {
    if (period == "daily") return 10;
    if (period == "weekly") return 25;
    if (period == "monthly") return 50;
    return 0;
}

}  // namespace

std::int64_t add_xp(std::int64_t total, std::int64_t xp) {
    // Saturates instead of wrapping. A sum can overflow only when both operands have the same
    // sign, so the sign of xp alone tells which limit was passed.
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(total, xp, &sum)) return sum;
    return xp > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

Json xp_event_to_json(const XpEvent& event) {
    return Json{{"key", event.key},   {"kind", event.kind},   {"xp", event.xp},
                {"date", event.date}, {"label", event.label}, {"reference", event.reference}};
}

namespace {

// Stores every event whose key is new, in the caller's transaction, as shown or not; answers the rows
// inserted.
Result<std::int64_t> insert_new_events(Database& db, const std::vector<XpEvent>& events, std::string_view awarded,
                                       bool shown) {
    // Most keys of a refresh are stored already; looking them up once is cheaper than an insert each.
    std::unordered_set<std::string> stored;
    // Existing rows are never updated: a later change to an event's label or points does not reach
    // an award stored under the same key.
    QM_TRY(db.query("SELECT key FROM xp_events", {}, [&](const Row& row) -> Status {
        stored.emplace(row.text_view(0));
        return {};
    }));
    std::int64_t inserted = 0;
    for (const auto& e : events) {
        // The set is not extended in this loop, so a key repeated within `events` still reaches
        // the insert, where OR IGNORE skips a row that breaks a uniqueness constraint instead of
        // failing the batch.
        if (stored.contains(e.key)) continue;
        QM_TRY_ASSIGN(changed, db.execute("INSERT OR IGNORE INTO xp_events(key,kind,xp,date,label,reference,shown,awarded) "
                                          "VALUES (?1,?2,?3,?4,?5,?6,?7,?8)",
                                          {e.key, e.kind, e.xp, e.date, e.label, e.reference, shown ? 1 : 0, awarded}));
        inserted += changed;
    }
    return inserted;
}

}  // namespace

Result<std::int64_t> insert_xp_events(Database& db, const std::vector<XpEvent>& events, std::string_view awarded) {
    // Opens its own transaction, unlike insert_new_events, and commits after the last insert. The
    // events go in as not shown, so take_unshown_xp_events will find them.
    QM_TRY_ASSIGN(tx, Transaction::begin(db));
    QM_TRY_ASSIGN(inserted, insert_new_events(db, events, awarded, false));
    QM_TRY(tx.commit());
    return inserted;
}

Status store_imported_journal_xp(Database& db, const std::vector<Trade>& imported) {
    // Testing without the mindset is the looser rule: a trade that fails it fails the stricter one
    // as well, so settings and trades need not be loaded.
    if (std::ranges::none_of(imported, [](const Trade& t) { return is_journalled_for_xp(t, false); })) return {};
    QM_TRY_ASSIGN(settings, load_settings(db));
    // All trades are loaded, not just the imported ones, because a day award depends on every
    // trade of that day. Missing awards of older trades are therefore stored here too.
    QM_TRY_ASSIGN(trades, load_trades(db, settings));
    std::vector<XpEvent> journal;
    for (auto& event : build_xp_events(trades, {}, {}, mindset_counted(settings)))
        if (event.kind == "trade" || event.kind == "day") journal.push_back(std::move(event));
    // Marked as shown from the start, so an import does not set off announcements. No transaction
    // is begun here; the inserts belong to the one the caller holds.
    QM_TRY(insert_new_events(db, journal, utc_now_rfc3339(), true));
    return {};
}

Result<std::int64_t> insert_xp_events(Database& db, const std::vector<XpEvent>& events) {
    return insert_xp_events(db, events, utc_now_rfc3339());
}

Result<std::vector<XpEvent>> read_xp_events(Database& db) {
    std::vector<XpEvent> events;
    // The key breaks ties between events of the same date and award time, which keeps the order
    // the same from one read to the next.
    QM_TRY(db.query(fmt::format("{} ORDER BY date, awarded, key", XP_EVENT_QUERY), {}, [&](const Row& row) -> Status {
        events.push_back(read_event(row));
        return {};
    }));
    return events;
}

Result<std::int64_t> stored_xp_total(Database& db) {
    std::int64_t total = 0;
    // Summed row by row through add_xp because SQLite's SUM fails on integer overflow, while this
    // stops at the limit. An empty table gives 0.
    QM_TRY(db.query("SELECT xp FROM xp_events", {}, [&](const Row& row) -> Status {
        total = add_xp(total, row.get_int(0));
        return {};
    }));
    return total;
}

Result<std::vector<XpEvent>> take_unshown_xp_events(Database& db, const std::vector<std::string>& kinds) {
    // Read and marked in one transaction, so marking by kind marks exactly the events read.
    QM_TRY_ASSIGN(tx, Transaction::begin(db));
    std::vector<XpEvent> taken;
    QM_TRY(db.query(fmt::format("{} WHERE shown=0 ORDER BY date, awarded, key", XP_EVENT_QUERY), {},
                    [&](const Row& row) -> Status {
                        XpEvent event = read_event(row);
                        // An empty list of kinds means every kind, both here and in the update
                        // below.
                        if (kinds.empty() || std::ranges::find(kinds, event.kind) != kinds.end())
                            taken.push_back(std::move(event));
                        return {};
                    }));
    // Nothing was changed at this point, so the transaction is left without a commit.
    if (taken.empty()) return taken;
    if (kinds.empty()) QM_TRY(db.execute("UPDATE xp_events SET shown=1 WHERE shown=0"));
    for (const auto& kind : kinds) QM_TRY(db.execute("UPDATE xp_events SET shown=1 WHERE shown=0 AND kind=?1", {kind}));
    // The commit comes before the events are returned: if it fails the caller gets the error, not
    // events whose marks were not saved.
    QM_TRY(tx.commit());
    return taken;
}

Json xp_level_summary(std::int64_t total) {
    const std::int64_t t = std::max<std::int64_t>(total, 0);
    // Level 1 is the state before any threshold. A total of 200 has reached two, so it is level 3,
    // running from 125 to 225, with 75 into it, 25 to go and a progress of 0.75.
    const std::int64_t level = thresholds_reached(t) + 1;
    const std::int64_t level_start = level == 1 ? 0 : static_cast<std::int64_t>(level_threshold(level - 2));
    // A level whose next threshold lies beyond the largest total is the last: it ends at that total.
    constexpr std::int64_t LARGEST = std::numeric_limits<std::int64_t>::max();
    const std::int64_t next_at = static_cast<std::int64_t>(std::min<__int128>(level_threshold(level - 1), LARGEST));
    // Rounded to three decimals, so in a wide level the progress can read 1 shortly before the
    // end: 4998 of 5000 gives 0.9996, which rounds to 1. Use toNext to tell whether the level is
    // complete.
    double progress = std::round(static_cast<double>(t - level_start) / static_cast<double>(next_at - level_start) * 1000.0) / 1000.0;
    Json summary{{"total", t},           {"level", level},   {"rank", rank_of(level)},
                 {"levelStart", level_start}, {"nextAt", next_at}, {"into", t - level_start},
                 {"toNext", next_at - t}};
    summary["progress"] = std::isfinite(progress) ? Json(progress) : Json(nullptr);
    return summary;
}

std::optional<AchievementAward> achievement_award(std::string_view id) {
    for (const auto& def : ACHIEVEMENTS) {
        if (!def.tiered) {
            if (id == def.id) return AchievementAward{def.group == "start" ? 20 : 50, std::string(def.title)};
            continue;
        }
        // A tiered id is the definition's id, a dash and the tier. The length is checked before
        // the dash is indexed, and an id that merely shares the prefix moves on to the next
        // definition.
        if (!id.starts_with(def.id) || id.size() <= def.id.size() || id[def.id.size()] != '-') continue;
        std::string_view tier = id.substr(def.id.size() + 1);
        std::int64_t xp = tier == "gold" ? 150 : tier == "bronze" ? 25 : tier == "silver" ? 75 : 0;
        // An unknown tier ends the search at once, so no later definition may have an id that
        // begins with a tiered one's id and a dash.
        if (xp == 0) return std::nullopt;
        std::string name(tier);
        name[0] = ascii_upper(name[0]);
        return AchievementAward{xp, fmt::format("{} {}", def.title, name)};
    }
    return std::nullopt;
}

std::string trade_award_key(const Trade& trade) {
    auto account = trim_view(trade.account);
    // The identifiers are tried from strongest to weakest, each scoped by account so that equal
    // numbers in two accounts stay apart. The middle word of the key keeps an id from colliding
    // with an equal ticket.
    if (auto id = trim_view(trade.trade_id); !id.empty()) return fmt::format("trade:id:{}:{}", account, id);
    if (auto ticket = trim_view(trade.ticket); !ticket.empty()) return fmt::format("trade:ticket:{}:{}", account, ticket);
    std::string time(trim_view(!trade.entry_time.empty() ? trade.entry_time : trade.date));
    // Both spellings of a date and time must give one key, so "2024-03-05T09:30" and "2024-03-05
    // 09:30" match.
    std::ranges::replace(time, 'T', ' ');
    // Without an id or ticket the content is the identity: editing one of these fields yields a
    // new key, and two trades alike in all of them share one award.
    return fmt::format("trade:{}:{}:{}:{}:{}:{}", account, time, to_upper_unicode(trim_view(trade.symbol)),
                       to_lower_unicode(trim_view(trade.side)), optional_number(trade.entry), optional_number(trade.qty));
}

std::string trade_award_label(const Trade& trade) {
    // When the side comes out empty the template leaves two spaces before "journalled", which are
    // reduced to one.
    return collapse_space_pairs(fmt::format("{} {} journalled", trim_view(trade.symbol), parse_side(trade.side)));
}

std::vector<XpEvent> build_xp_events(const std::vector<Trade>& trades, const std::vector<Recap>& recaps,
                                     const std::vector<UnlockedAchievement>& unlocks, bool mindset_required) {
    std::vector<XpEvent> events;
    std::map<std::string, bool> day_all_journalled;
    for (const auto& trade : trades) {
        auto date = trade_day_of(trade);
        // A trade without a readable day earns nothing and does not stand in the way of a day
        // award either.
        if (!date) continue;
        auto day = format_date(*date);
        bool journalled = is_journalled_for_xp(trade, mindset_required);
        auto [slot, fresh] = day_all_journalled.try_emplace(day, true);
        // One unjournalled trade turns the day false for good. Three trades with two journalled
        // earn 2 × 5 = 10; with all three it is 15 plus 10 for the day.
        slot->second = slot->second && journalled;
        if (journalled)
            events.push_back({trade_award_key(trade), "trade", day, trade_award_label(trade), i64_to_string(trade.row_index), 5});
    }
    for (const auto& [day, all_journalled] : day_all_journalled)
        if (all_journalled) events.push_back({"day:" + day, "day", day, fmt::format("Every trade on {} journalled", day), day, 10});

    for (const auto& recap : recaps) {
        std::int64_t xp = recap_xp(recap.period);
        // Only closed recaps of a known period count.
        if (xp == 0 || !is_closed(recap)) continue;
        std::string date = recap_unlock_date(recap);
        std::string reference = fmt::format("{}:{}", recap.period, recap.period_key);
        events.push_back({"recap:" + reference, "recap", date,
                          fmt::format("{}: {}", recap_name(recap.period), period_label(recap.period, recap.period_key)),
                          reference, xp});
    }

    std::optional<std::string> latest_start;
    bool all_started = true;
    for (const auto& def : ACHIEVEMENTS) {
        if (def.group != "start") continue;
        auto unlock = std::ranges::find(unlocks, def.id, &UnlockedAchievement::id);
        if (unlock == unlocks.end()) {
            all_started = false;
            break;
        }
        // The bonus is dated by the last starter achievement to be unlocked. The comparison is on
        // text, so it relies on dates whose text order is their time order.
        if (!latest_start || unlock->unlocked > *latest_start) latest_start = unlock->unlocked;
    }
    // latest_start stays empty if no definition is in the start group, and then there is no bonus.
    if (all_started && latest_start)
        events.push_back({"bonus:getting-started", "bonus", *latest_start, "Getting started complete", "getting-started", 50});

    // Unlocks whose id matches no definition or tier are passed over.
    for (const auto& unlock : unlocks)
        if (auto award = achievement_award(unlock.id))
            events.push_back({"achievement:" + unlock.id, "achievement", unlock.unlocked, award->label, unlock.id, award->xp});
    return events;
}

std::vector<XpEvent> goal_xp_events(const std::vector<PersonalGoal>& goals, const std::vector<DoneGoalCheck>& ticks) {
    std::map<std::string, std::vector<std::string>> labels_by_day;
    for (const auto& tick : ticks) {
        // Ticks whose goal is no longer in the list, or is not a daily one, earn nothing.
        auto goal = std::ranges::find_if(goals, [&](const PersonalGoal& g) { return g.id == tick.goal_id && g.period == "daily"; });
        if (goal == goals.end()) continue;
        auto day = parse_date(tick.period_key);
        // The tick's own date is the date part of its stamp.
        auto ticked = parse_date(created_date(tick.updated));
        // Ticking is accepted up to one day late: for 5 March a stamp of 6 March counts and one of
        // 7 March does not. A date that cannot be read drops the tick.
        if (!day || !ticked || *ticked > *day + std::chrono::days{1}) continue;
        labels_by_day[tick.period_key].push_back(goal->label);
    }
    // The key holds the position in the day's list, not the goal. Swapping one ticked goal for
    // another therefore reuses a stored key and earns nothing more, and a day gives at most 5 × 5
    // = 25 points.
    std::vector<XpEvent> events;
    for (const auto& [day, labels] : labels_by_day)
        for (std::size_t n = 0; n < labels.size() && n < 5; ++n)
            events.push_back({fmt::format("goal:{}:{}", day, n), "goal", day, "Goal done: " + labels[n], day, 5});
    return events;
}

}  // namespace quillmark
