// The experience-point, achievement and showcase card commands: each write comes first, the refresh builds the reply.
#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "quillmark/control_characters.h"
#include "quillmark/day_map.h"
#include "quillmark/held_trades.h"
#include "quillmark/periods.h"
#include "quillmark/settings.h"
#include "quillmark/showcase_progress.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"

namespace quillmark {
namespace {

// Serves the page's reads and card edits on top of the database. The card commands check their
// input, write one row of showcase_cards and answer with the refreshed payload, so a reply
// reflects the write just made. The experience-point reads add up events and pass the totals
// through xp_level_summary. A failing step ends a command early through the QM_TRY macros, while
// refusals a user can cause come back as validation errors. The optional HeldTrades pointer is
// handed on to the reads and refreshes.
constexpr std::size_t NOTE_LIMIT = 500;
constexpr const char* CARD_GONE = "This card is no longer in your Showcase";
constexpr const char* CARD_NOT_SAVED = "The card could not be saved";

// Adds with add_xp, as the other totals here do, so they all follow the same arithmetic. An empty
// list gives 0.
std::int64_t xp_total(const std::vector<XpEvent>& events) {
    std::int64_t total = 0;
    for (const auto& event : events) total = add_xp(total, event.xp);
    return total;
}

// A missing key and a value that is not an object both give null, so read_achievements can fill
// its reply without checking the payload first.
Json member_or_null(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found != object.end() ? *found : Json(nullptr);
}

// The limit counts characters, not bytes: 500 pass and 501 are refused. Callers hand in the note
// before trimming it, so surrounding white space counts too.
Status note_within_limit(std::string_view note) {
    if (char_count(note) > NOTE_LIMIT) return validation_error(fmt::format("Keep the note under {} characters", NOTE_LIMIT));
    if (holds_control_beyond_line_breaks(note)) return validation_error("Notes cannot hold control characters");
    return {};
}

}  // namespace

// Sums the events per date, then lays them out as a gapless list of days, with 0 where a day has
// no events, and adds the total since Monday. The week is looked up by comparing date texts, so
// event dates must have the form format_date writes and sort in calendar order.
Json xp_activity(const std::vector<XpEvent>& events, NaiveDate today) {
    std::map<std::string, std::int64_t, std::less<>> by_date;
    for (const auto& event : events) {
        auto& sum = by_date[event.date];
        sum = add_xp(sum, event.xp);
    }
    Json days = Json::array();
    // Counting back from 363 to 0 gives 364 days, exactly 52 weeks, with the oldest first and
    // today last.
    for (int back = 363; back >= 0; --back) {
        std::string date = format_date(today - std::chrono::days{back});
        auto found = by_date.find(date);
        days.push_back(Json{{"date", date}, {"xp", found != by_date.end() ? found->second : 0}});
    }
    // c_encoding numbers Sunday 0 and Monday 1, so adding 6 modulo 7 gives the days since Monday:
    // Monday 0, Wednesday (3 + 6) % 7 = 2, Sunday 6.
    auto since_monday = (std::chrono::weekday{today}.c_encoding() + 6) % 7;
    std::string monday = format_date(today - std::chrono::days{since_monday});
    std::string last = format_date(today);
    std::int64_t week = 0;
    // The upper bound keeps events dated after today out of the week's sum.
    for (auto it = by_date.lower_bound(monday); it != by_date.end() && it->first <= last; ++it) week = add_xp(week, it->second);
    return Json{{"days", std::move(days)}, {"week", week}};
}

// Progress is stored before the events and the total are read, so both reads see whatever that
// step wrote.
Result<Json> sync_xp(Database& db, const std::vector<std::string>& kinds, const ShowcaseClock& clock,
                     HeldTrades* held) {
    QM_TRY(store_showcase_progress(db, clock, held));
    QM_TRY_ASSIGN(fresh, take_unshown_xp_events(db, kinds));
    QM_TRY_ASSIGN(total, stored_xp_total(db));
    Json fresh_list = Json::array();
    for (const auto& event : fresh) fresh_list.push_back(xp_event_to_json(event));
    return Json{{"xp", xp_level_summary(total)},
                {"before", xp_level_summary(add_xp(total, -xp_total(fresh)))},
                {"fresh", std::move(fresh_list)}};
}

// The total, the recent list and the activity all come from one read of the events, made after the
// refresh, so they agree with each other. The activity ends on the day the refresh used.
Result<Json> read_achievements(Database& db, const ShowcaseClock& clock, HeldTrades* held) {
    QM_TRY_ASSIGN(refreshed, refresh_showcase(db, clock, held));
    QM_TRY_ASSIGN(events, read_xp_events(db));
    Json recent = Json::array();
    // Walks from the end of the list, so its last event comes first, and stops after eight.
    for (auto it = events.rbegin(); it != events.rend() && recent.size() < 8; ++it) recent.push_back(xp_event_to_json(*it));
    const Json& payload = refreshed.payload;
    return Json{{"achievements", member_or_null(payload, "achievements")},
                {"new", member_or_null(payload, "new")},
                {"streak", member_or_null(payload, "streak")},
                {"xp", xp_level_summary(xp_total(events))},
                {"recent", std::move(recent)},
                {"activity", xp_activity(events, refreshed.today)}};
}

// All updates share one transaction and take effect together at the commit. An id without a row
// changes nothing and is no error, and an empty list succeeds.
Result<Json> mark_achievements_seen(Database& db, const std::vector<std::string>& ids) {
    QM_TRY_ASSIGN(tx, Transaction::begin(db));
    for (const auto& id : ids) QM_TRY(db.execute("UPDATE showcase_achievements SET seen=1 WHERE id=?1", {id}));
    QM_TRY(tx.commit());
    return Json{{"success", true}};
}

Result<Json> read_showcase(Database& db, const ShowcaseClock& clock, HeldTrades* held) {
    QM_TRY_ASSIGN(payload, refresh_showcase_progress(db, clock, held));
    QM_TRY_ASSIGN(total, stored_xp_total(db));
    payload["xp"] = xp_level_summary(total);
    return payload;
}

// Saves a trade as a plain card or as a lesson. All checks run before the write, so a refused
// request leaves the table untouched. The note is checked for both kinds but stored only for a
// lesson.
Result<Json> add_to_showcase(Database& db, std::int64_t row_index, std::string_view kind, const Json& settings,
                             std::string_view note, const ShowcaseClock& clock, HeldTrades* held) {
    QM_TRY_ASSIGN(stored_settings, load_settings(db));
    // Only the card's trade is read; its outcome needs nothing of the other trades.
    QM_TRY_ASSIGN(trades, load_trades_by_row(db, std::span(&row_index, 1), stored_settings));
    if (trades.empty()) return validation_error("This trade no longer exists");
    const Trade* trade = &trades.front();
    if (kind != "trade" && kind != "lesson") return validation_error("Choose a trade or a lesson card");
    if (kind == "lesson" && trade->outcome != TradeOutcome::Loss)
        return validation_error("Only losing trades can be saved as a Lesson");
    QM_TRY(note_within_limit(note));

    std::string reference = i64_to_string(row_index);
    // The id depends on the trade alone, not on the kind, so a trade has one card: saving row 42
    // as a lesson turns an existing "trade-42" trade card into the lesson.
    std::string id = "trade-" + reference;
    // Must be read before the upsert, which overwrites the auto and removed flags that decide the
    // creation time.
    QM_TRY_ASSIGN(existing, get_showcase_card(db, id));
    // A card the user keeps keeps its place in the showcase; an automatic or removed one starts anew.
    std::string created = existing && !existing->auto_added && !existing->removed ? existing->created : clock.utc;
    // On a conflict pinned is not among the updated columns, so saving a pinned card again leaves
    // it pinned.
    QM_TRY(db.execute("INSERT INTO showcase_cards(id,kind,style,reference,settings,note,pinned,auto,removed,created) "
                      "VALUES (?1,?2,'',?3,?4,?5,0,0,0,?6) ON CONFLICT(id) DO UPDATE SET kind=excluded.kind,"
                      "settings=excluded.settings,note=excluded.note,auto=0,removed=0,created=excluded.created",
                      {id, kind, reference, settings.dump(), kind == "lesson" ? trim_unicode(note) : std::string(),
                       created}));
    QM_TRY_ASSIGN(saved, get_showcase_card(db, id));
    if (!saved) return validation_error(CARD_NOT_SAVED);
    return refresh_showcase_progress(db, clock, held);
}

// Puts one day's results on a card. The key is parsed first, and a malformed one ends the command
// before any trade is read.
Result<Json> add_day_to_showcase(Database& db, std::string_view date, const ShowcaseClock& clock, HeldTrades* held) {
    QM_TRY_ASSIGN(range, parse_period_key("daily", date));
    {
        // Let go before the card is written: the payload's read then brings the held trades up to date
        // in place.
        QM_TRY_ASSIGN(read, read_every_trade(db, held));
        // Compares parsed days, so a trade whose day cannot be parsed never matches.
        if (std::ranges::none_of(read->read.trades, [&](const Trade& t) { return trade_day_of(t) == range.start; }))
            return validation_error("This day has no trades to put on a card");
    }
    std::string day = format_date(range.start);
    std::string id = "daily-results-" + day;
    // An existing card only loses its auto and removed flags. Its settings, note, pin and creation
    // time stay, unlike in add_to_showcase, which replaces the settings and the note.
    QM_TRY(db.execute("INSERT INTO showcase_cards(id,kind,style,reference,settings,note,pinned,auto,removed,created) "
                      "VALUES (?1,'daily','results',?2,?3,'',0,0,0,?4) ON CONFLICT(id) DO UPDATE SET auto=0,removed=0",
                      {id, day, Json{{"hideMoney", false}}.dump(), clock.utc}));
    QM_TRY_ASSIGN(saved, get_showcase_card(db, id));
    if (!saved) return validation_error(CARD_NOT_SAVED);
    return refresh_showcase_progress(db, clock, held);
}

// Changes only what the request holds: an absent pin, note or settings value is filled from the
// stored card, because the UPDATE writes all three columns. A removed card is refused like an
// unknown one.
Result<Json> update_showcase_card(Database& db, std::string_view id, const CardChanges& changes,
                                  const ShowcaseClock& clock, HeldTrades* held) {
    QM_TRY_ASSIGN(card, get_showcase_card(db, id));
    if (!card || card->removed) return validation_error(CARD_GONE);
    bool pinned = changes.pinned.value_or(card->pinned);
    std::string note = card->note;
    if (changes.note) {
        QM_TRY(note_within_limit(*changes.note));
        note = trim_unicode(*changes.note);
    }
    const Json& settings = changes.settings ? *changes.settings : card->settings;
    QM_TRY(db.execute("UPDATE showcase_cards SET pinned=?2,note=?3,settings=?4 WHERE id=?1",
                      {id, pinned, note, settings.dump()}));
    // An UPDATE that matches no row is not an error by itself, so the card is read back to notice
    // that it has gone.
    QM_TRY_ASSIGN(saved, get_showcase_card(db, id));
    if (!saved) return validation_error(CARD_GONE);
    return refresh_showcase_progress(db, clock, held);
}

// The row stays with removed=1 instead of being deleted, which lets the add commands revive it
// through their upsert. The pin is cleared here, so a revived card comes back unpinned.
Result<Json> remove_showcase_card(Database& db, std::string_view id, const ShowcaseClock& clock, HeldTrades* held) {
    QM_TRY_ASSIGN(changed, db.execute("UPDATE showcase_cards SET removed=1,pinned=0 WHERE id=?1", {id}));
    if (changed == 0) return validation_error(CARD_GONE);
    return refresh_showcase_progress(db, clock, held);
}

}  // namespace quillmark
