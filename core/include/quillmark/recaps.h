#pragma once
// Recaps: the trader's written review of a day, an ISO week or a month, in table `recaps`.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quillmark/currencies.h"
#include "quillmark/dates.h"
#include "quillmark/db.h"
#include "quillmark/error.h"
#include "quillmark/journal_tags.h"
#include "quillmark/json.h"
#include "quillmark/trade.h"

namespace quillmark {

class HeldTrades;

struct Recap {
    std::string period;      // "daily", "weekly" or "monthly"
    std::string period_key;  // "2024-03-05", "2024-W10" or "2024-03"
    std::optional<std::int64_t> rating;  // 1..5, daily only
    std::string went_well;
    std::string improve;
    std::string focus;
    std::string notes;  // for a daily recap also the day's journal note
    std::optional<std::string> focus_check;  // "yes", "partly", "no"; none when unanswered
    std::string updated;  // UTC, RFC 3339 with "+00:00"
    std::optional<std::string> written;  // local date of the first save
    bool legacy = false;  // made in memory from a journal day, never stored
    std::string legacy_emotional_state;
};

// {period, periodKey, rating, wentWell, improve, focus, notes, focusCheck, updated, written, legacy,
// legacyEmotionalState}
Json recap_to_json(const Recap& recap);
// Every stored recap, by period then key (text order).
Result<std::vector<Recap>> read_recaps(Database& db);

// A rating, or an answer with text other than white space.
bool recap_has_content(const Recap& recap);
// Has content, or has been written (a recap saved empty is closed).
bool is_closed(const Recap& recap);

// The last day on which writing the recap counts as on time: the period's last day plus 1 day for a daily
// recap, plus 3 days for a weekly or monthly one; none when the key does not fit the period.
std::optional<NaiveDate> recap_due(const Recap& recap);
// Written (a plain "YYYY-MM-DD") after its due day.
bool recap_written_late(const Recap& recap);

// The `recap` argument of save_recap: every member optional; texts must be strings, `rating` an integer
// from 0 to 255 or null, `focusCheck` and `written` strings or null, `legacy` a boolean.
Result<Recap> decode_recap(const Json& value);
// Checks, stamps and stores one recap; `today` is the local calendar date. Answers the stored record.
Result<Recap> upsert_recap(Database& db, const Recap& recap, NaiveDate today);
// The checks upsert_recap makes of the record before it touches the database, in its order; cheap
// enough to make before the command waits its turn.
Status check_recap(const Recap& recap);
// Removes a recap; a daily one also empties that date's journal row. Succeeds when none is stored.
Status remove_recap(Database& db, std::string_view period, std::string_view period_key);

// The stored recaps, then a legacy daily recap for each journal day with text and no stored daily recap.
Result<std::vector<Recap>> read_recaps_with_legacy_days(Database& db);
// The `dailyGoalsWeekends` setting: true only when it is the JSON boolean true.
bool read_daily_goals_weekends(const Json& settings);

// The trades of each day key ("YYYY-MM-DD" of `day`, else of the entry time or date), built once per
// command so that each range is found without a scan of every trade.
class TradeDayIndex {
public:
    explicit TradeDayIndex(const std::vector<Trade>& trades);
    // The trades from `first` to `last` (inclusive), in the order they were loaded.
    std::vector<const Trade*> in_range(NaiveDate first, NaiveDate last) const;

private:
    const std::vector<Trade>* trades_;
    std::vector<std::pair<std::string, std::size_t>> days_;  // day key, position; sorted
};
// The day key a trade is placed by (the statistics' `trade_day_key`); "" when it is not a date.
std::string dated_day_key(const Trade& trade);

// {netPnl, trades, resolved, unresolved, wins, losses, breakeven, winRate, best, worst, topMistake, currency}
// of the given trades (in load order); best and worst end with their trade's currency.
Json period_summary(const std::vector<const Trade*>& trades, const MistakeTagLabels& labels,
                    const AccountCurrencies& currencies);

// The filter and page of list_recaps.
struct RecapListQuery {
    std::optional<std::string> period;  // absent, "", "all" or a period name
    std::optional<std::string> query;   // search text
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> limit;  // 30 when absent; 0 counts as 1, above 200 as 200
};
// The four answers, trimmed, blank ones left out, joined by line feeds.
std::string recap_text(const Recap& recap);
// The non-blank lines of a text, cut to 200 characters with "…".
std::string recap_snippet(std::string_view text);
// {rows, total, offset, hasMore}: closed recaps newest first, filtered, searched and paged; each row ends
// with the currency of its period's trades.
Result<Json> query_recaps(const std::vector<Trade>& trades, const std::vector<Recap>& recaps,
                          const MistakeTagLabels& labels, const RecapListQuery& query,
                          const AccountCurrencies& currencies);
// list_recaps(query?); over the trades `held` holds, when given.
Result<Json> list_recaps(Database& db, const RecapListQuery& query, HeldTrades* held = nullptr);

// The focus the previous trading day's daily recap set for `day_key`: {from, text}, or null. Without
// weekend goals a Monday looks back to the Friday.
Json previous_day_focus(const std::vector<Recap>& recaps, std::string_view day_key, bool daily_goals_weekends);
// The trimmed, non-empty lines of an answer.
std::vector<std::string> answer_lines(std::string_view text);
// Lines written on two or more recaps (case-insensitively), most repeated first: [{text, count}].
Json repeated_lines(const std::vector<const Recap*>& recaps, std::string Recap::*field);

// save_recap(recap): {"success": true, "recap": the stored record}
Result<Json> save_recap(Database& db, const Recap& recap, NaiveDate today);
// delete_recap(period, periodKey): {"success": true}
Result<Json> delete_recap(Database& db, std::string_view period, std::string_view period_key);

}  // namespace quillmark
