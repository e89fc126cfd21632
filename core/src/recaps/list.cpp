/*
 * Builds the pageable list of recaps, newest period first, with trade figures and a text snippet
 * on each row. list_recaps loads the inputs and hands them to query_recaps, which filters, sorts,
 * cuts out one page and summarises trades for that page alone. Search and snippet both start from
 * recap_text, so they see the answers in the same order. read_recaps_with_legacy_days supplies
 * recaps in the same shape for days that have journal text but no stored daily recap.
 */
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <set>

#include "quillmark/journal.h"
#include "quillmark/periods.h"
#include "quillmark/goals.h"
#include "quillmark/recaps.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

constexpr std::uint64_t DEFAULT_PAGE = 30;
constexpr std::uint64_t LARGEST_PAGE = 200;
constexpr std::size_t SNIPPET_LENGTH = 200;

// The text without Unicode white space at its end.
std::string trim_end(std::string_view text) {
    // keep is the byte offset just past the last character that is not white space. Malformed
    // bytes give a negative c and count as text, so they stay.
    std::size_t keep = 0;
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) keep = static_cast<std::size_t>(i);
    }
    return std::string(text.substr(0, keep));
}

// Monthly before weekly before daily among recaps that end on the same day.
int period_rank(std::string_view period) { return period == "monthly" ? 0 : period == "weekly" ? 1 : 2; }

}  // namespace

Result<std::vector<Recap>> read_recaps_with_legacy_days(Database& db) {
    QM_TRY_ASSIGN(recaps, read_recaps(db));
    QM_TRY_ASSIGN(days, load_journal_days(db));
    // A stored daily recap takes precedence over the journal text of its day, so these keys are
    // gathered before any journal day is turned into a recap.
    std::set<std::string> daily_keys;
    for (const auto& recap : recaps)
        if (recap.period == "daily") daily_keys.insert(recap.period_key);
    for (auto& day : days) {
        if (daily_keys.contains(day.date) || !parse_date(day.date)) continue;
        if (trim_unicode(day.daily_notes).empty() && trim_unicode(day.emotional_state).empty()) continue;
        Recap legacy;
        legacy.period = "daily";
        legacy.period_key = day.date;
        legacy.notes = std::move(day.daily_notes);
        legacy.legacy = true;
        legacy.legacy_emotional_state = std::move(day.emotional_state);
        // Legacy days go after the stored recaps, so the result as a whole is not in date order.
        // Their written date stays unset, which keeps recap_written_late from calling them late.
        recaps.push_back(std::move(legacy));
    }
    return recaps;
}

// Weekend goals are off unless the setting is a real boolean true; a missing key, a number or a
// string counts as false.
bool read_daily_goals_weekends(const Json& settings) {
    if (!settings.is_object()) return false;
    auto it = settings.find("dailyGoalsWeekends");
    return it != settings.end() && it->is_boolean() && it->get<bool>();
}

std::string recap_text(const Recap& recap) {
    std::string text;
    // This order fixes which answer leads the snippet. Blank answers are skipped, so they leave no
    // empty lines between the others.
    for (const std::string* answer : {&recap.went_well, &recap.improve, &recap.focus, &recap.notes}) {
        std::string trimmed = trim_unicode(*answer);
        if (trimmed.empty()) continue;
        if (!text.empty()) text += '\n';
        text += trimmed;
    }
    return text;
}

std::string recap_snippet(std::string_view text) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
        // A carriage return goes only when a line feed follows it. Otherwise the line is kept as
        // typed, indentation included, since trimming serves just to spot blank lines.
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (!trim_unicode(line).empty()) {
            if (!kept.empty()) kept += '\n';
            kept += line;
        }
        start = next;
    }
    if (char_count(kept) <= SNIPPET_LENGTH) return kept;
    // The ellipsis counts towards the limit: a text of 250 characters is cut to 199, loses any
    // white space at the cut and gains one character, so it never exceeds 200.
    return trim_end(take_chars(kept, SNIPPET_LENGTH - 1)) + "\u2026";
}

Result<Json> query_recaps(const std::vector<Trade>& trades, const std::vector<Recap>& recaps,
                          const MistakeTagLabels& labels, const RecapListQuery& query,
                          const AccountCurrencies& currencies) {
    std::string period = query.period.value_or("");
    if (period == "all") period.clear();
    if (!period.empty() && period != "daily" && period != "weekly" && period != "monthly")
        return validation_error("Period must be daily, weekly or monthly");
    std::string search = to_lower_unicode(trim_unicode(query.query.value_or("")));

    struct Item {
        PeriodRange range;
        // Points into the caller's vector, so recaps must stay unchanged while items is in use.
        const Recap* recap;
    };
    std::vector<Item> items;
    for (const Recap& recap : recaps) {
        if (!is_closed(recap)) continue;
        if (!period.empty() && recap.period != period) continue;
        // The legacy emotional state is searched too, although it is not part of the snippet, so a
        // row can match on words it does not show.
        if (!search.empty() && to_lower_unicode(recap_text(recap)).find(search) == std::string::npos &&
            to_lower_unicode(recap.legacy_emotional_state).find(search) == std::string::npos)
            continue;
        auto range = parse_period_key(recap.period, recap.period_key);
        if (!range) continue;
        items.push_back({*range, &recap});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        // Periods of different lengths are compared by their last day. When a month, a week and a
        // day end together they come in that order, and full ties keep the input order.
        if (a.range.end != b.range.end) return a.range.end > b.range.end;
        return period_rank(a.recap->period) < period_rank(b.recap->period);
    });

    // No limit gives 30 rows, 0 is raised to 1 and 500 is lowered to 200. The lower bound keeps a
    // page from being empty while recaps remain at its offset.
    std::uint64_t limit = std::clamp<std::uint64_t>(query.limit.value_or(DEFAULT_PAGE), 1, LARGEST_PAGE);
    TradeDayIndex days(trades);
    Json rows = Json::array();
    // An offset at or past the end skips the loop and gives an empty page, not an error.
    for (std::uint64_t i = query.offset; i < items.size() && rows.size() < limit; ++i) {
        const Item& item = items[i];
        Json summary = period_summary(days.in_range(item.range.start, item.range.end), labels, currencies);
        std::string end = format_date(item.range.end);
        Json row = Json::object();
        row["period"] = item.recap->period;
        row["periodKey"] = item.recap->period_key;
        row["label"] = period_label(item.recap->period, item.recap->period_key);
        row["start"] = format_date(item.range.start);
        row["end"] = end;
        // The month comes from the last day: a week from 29 April to 5 May 2024 falls under
        // 2024-05.
        row["month"] = end.substr(0, 7);
        row["netPnl"] = summary["netPnl"];
        row["trades"] = summary["trades"];
        row["rating"] = item.recap->rating ? Json(*item.recap->rating) : Json(nullptr);
        row["snippet"] = recap_snippet(recap_text(*item.recap));
        row["legacy"] = item.recap->legacy;
        row["currency"] = summary["currency"];
        rows.push_back(std::move(row));
    }
    auto total = static_cast<std::uint64_t>(items.size());
    Json reply = Json::object();
    // Counted before rows is moved into the reply, as the count is still needed for hasMore. With
    // 45 matches and offset 30, 15 rows are shown and 30 + 15 < 45 is false.
    std::uint64_t shown = rows.size();
    reply["rows"] = std::move(rows);
    reply["total"] = total;
    reply["offset"] = query.offset;
    reply["hasMore"] = query.offset + shown < total;
    return reply;
}

Result<Json> list_recaps(Database& db, const RecapListQuery& query, HeldTrades* held) {
    // The same loads as every goal and recap read, so that a failing one fails the list too; the list
    // itself needs no "today".
    QM_TRY_ASSIGN(inputs, load_goal_inputs(db, local_now(), held));
    return query_recaps(inputs.trades, inputs.recap_list, inputs.mistake_tag_labels, query,
                        inputs.account_currencies);
}

}  // namespace quillmark
