/*
 * Reads trades from the database and fills in the fields that depend on settings: outcome,
 * breakeven amount and trading day. The loaders differ in which rows they select, then pass them
 * through the same derivation, so a trade reads alike whichever way it was loaded. The strict date
 * and clock parsers at the top serve the trading day and the time of day. The helpers at the end
 * order trades and interpret their time and journal fields.
 */
#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "quillmark/dates.h"
#include "quillmark/goals.h"
#include "quillmark/metrics.h"
#include "quillmark/trade_text.h"
#include "quillmark/settings.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"
#include "trades/timestamps.h"

namespace quillmark {

namespace trades {

namespace {

// Reads 1 or 2 digits (as a pattern's %H, %M, %S, %m, %d do); advances `pos`.
std::optional<int> read_number(std::string_view text, std::size_t& pos, std::size_t max_digits) {
    std::size_t start = pos;
    int value = 0;
    // Stops at `max_digits` without failing; a surplus digit is left for the caller to trip over.
    // In "123:00" the hour reads as 12 and the missing ':' then rejects the text.
    while (pos < text.size() && pos - start < max_digits && text[pos] >= '0' && text[pos] <= '9')
        value = value * 10 + (text[pos++] - '0');
    if (pos == start) return std::nullopt;
    return value;
}

bool read_char(std::string_view text, std::size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// "H:M" or "H:M:S" from `pos` to the end of the text (seconds optional when allowed).
std::optional<int> read_clock(std::string_view text, std::size_t& pos, bool seconds) {
    auto h = read_number(text, pos, 2);
    if (!h || *h > 23 || !read_char(text, pos, ':')) return std::nullopt;
    auto m = read_number(text, pos, 2);
    if (!m || *m > 59) return std::nullopt;
    int s = 0;
    if (seconds) {
        if (!read_char(text, pos, ':')) return std::nullopt;
        auto sec = read_number(text, pos, 2);
        // Second 60 is let through as a leap second, so 23:59:60 gives 86400, one more than the
        // last ordinary second of a day.
        if (!sec || *sec > 60) return std::nullopt;
        s = *sec;
    }
    return *h * 3600 + *m * 60 + s;
}

}  // namespace

// Leaves `pos` just after the day, so that a caller can go on with the separator and the clock.
// Digits may be fewer than usual ("2024-3-5").
std::optional<std::chrono::year_month_day> parse_calendar_date(std::string_view text, std::size_t& pos) {
    auto y = read_number(text, pos, 4);
    if (!y || !read_char(text, pos, '-')) return std::nullopt;
    auto m = read_number(text, pos, 2);
    if (!m || !read_char(text, pos, '-')) return std::nullopt;
    auto d = read_number(text, pos, 2);
    if (!d) return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year{*y}, std::chrono::month{static_cast<unsigned>(*m)},
                                     std::chrono::day{static_cast<unsigned>(*d)}};
    // The ranges of month and day are checked only here, together with the length of the month:
    // 2023-02-30 is refused.
    if (!date.ok()) return std::nullopt;
    return date;
}

std::optional<int> parse_time_of_day(std::string_view text) {
    // Each try starts over at 0 and must use up the whole text. "09:30" fails the first for want
    // of a second colon and passes the other as 34200.
    for (bool seconds : {true, false}) {
        std::size_t pos = 0;
        auto t = read_clock(text, pos, seconds);
        if (t && pos == text.size()) return t;
    }
    return std::nullopt;
}

std::optional<Timestamp> parse_timestamp(std::string_view text) {
    // Tries both separators, each with and without seconds; anything left after the clock, such as
    // a zone, makes the text unreadable here.
    for (char separator : {' ', 'T'}) {
        for (bool seconds : {true, false}) {
            std::size_t pos = 0;
            auto date = parse_calendar_date(text, pos);
            if (!date || !read_char(text, pos, separator)) continue;
            auto t = read_clock(text, pos, seconds);
            if (t && pos == text.size()) return Timestamp{*date, *t};
        }
    }
    return std::nullopt;
}

std::string format_calendar_date(std::chrono::year_month_day date) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

}  // namespace trades

namespace {

// `tradingDayStart` as seconds after midnight; none when unset, unreadable or midnight.
std::optional<int> trading_day_start(const Json& settings) {
    if (!settings.is_object()) return std::nullopt;
    auto it = settings.find("tradingDayStart");
    if (it == settings.end() || !it->is_string()) return std::nullopt;
    const auto& text = it->get_ref<const std::string&>();
    // The parser below would also take "06:00:00".
    if (std::count(text.begin(), text.end(), ':') != 1) return std::nullopt;  // hours and minutes only
    auto start = trades::parse_time_of_day(text);
    // With a day that starts at midnight the calendar date is already the trading day, so there is
    // nothing to shift.
    if (!start || *start == 0) return std::nullopt;
    return start;
}

std::string trading_day(const Trade& trade, int start) {
    std::string_view view = trim_view(trade.entry_time.empty() ? trade.date : trade.entry_time);
    // 19 bytes hold "2024-03-05T09:30:15"; a fraction or zone after them is dropped. The cut is
    // made only where it doesn't split a UTF-8 character, that is, when byte 19 is no continuation
    // byte.
    if (view.size() > 19 && (static_cast<unsigned char>(view[19]) & 0xC0) != 0x80) view = view.substr(0, 19);
    auto moment = trades::parse_timestamp(view);
    // A date without a clock ends here too, with an empty day.
    if (!moment) return "";
    std::chrono::sys_days day{moment->date};
    // A start before noon means the day runs on past midnight: with 06:00, a trade at 02:00 on the
    // 5th belongs to the 4th. A start from noon on means the next day opens the evening before:
    // with 18:00, a trade at 18:30 on the 5th belongs to the 6th. Counting in sys_days carries the
    // step over month and year ends.
    if (start < 12 * 3600) {
        if (moment->seconds < start) day -= std::chrono::days{1};
    } else if (moment->seconds >= start) {
        day += std::chrono::days{1};
    }
    return trades::format_calendar_date(std::chrono::year_month_day{day});
}

}  // namespace

namespace {

// The outcome, breakeven amount and trading day of each trade, from the stored settings.
void derive_trade_fields(std::vector<Trade>& trades, const Json& settings) {
    BreakevenSettings breakeven = load_breakeven_settings(settings);
    for (Trade& trade : trades) {
        trade.outcome = pnl::outcome(trade, breakeven);
        trade.breakeven_amount_cents = cents_of(breakeven.rule_for(trade.account).amount);
    }
    // Without a start, `day` is left as it was read.
    if (auto start = trading_day_start(settings)) {
        for (Trade& trade : trades) trade.day = trading_day(trade, *start);
    }
}

}  // namespace

Result<std::vector<Trade>> load_trades(Database& db, const Json& settings) {
    QM_TRY_ASSIGN(trades, select_trades(db));
    derive_trade_fields(trades, settings);
    return trades;
}

Result<std::vector<Trade>> load_trades_by_row(Database& db, std::span<const std::int64_t> row_indices,
                                              const Json& settings) {
    QM_TRY_ASSIGN(trades, select_trades_by_row(db, row_indices));
    derive_trade_fields(trades, settings);
    return trades;
}

Result<std::vector<Trade>> load_trades_of_days(Database& db, const Json& settings, NaiveDate first, NaiveDate last) {
    // The trading day comes from the date texts alone, so those two columns pick the rows; a row whose
    // texts are stored as another type is read in full and kept, as its day is only known then.
    std::optional<int> start = trading_day_start(settings);
    std::vector<std::int64_t> rows;
    QM_TRY(db.query("SELECT row_index,date_time,entry_time FROM trades", {}, [&](const Row& row) -> Status {
        SqlValue date = row.get_value(1), entry_time = row.get_value(2);
        auto* date_text = std::get_if<std::string>(&date);
        auto* entry_text = std::get_if<std::string>(&entry_time);
        if (date_text && entry_text) {
            // A scratch trade carrying just the two texts, so the day is worked out by the same
            // functions as for a full trade.
            Trade dated;
            dated.date = std::move(*date_text);
            dated.entry_time = std::move(*entry_text);
            if (start) dated.day = trading_day(dated, *start);
            auto day = parse_date(trade_day_key(dated));
            // Both ends of the range are included. A row whose day can't be read is skipped, and
            // the query goes on.
            if (!day || *day < first || *day > last) return {};
        }
        rows.push_back(row.get_int(0));
        return {};
    }));
    return load_trades_by_row(db, rows, settings);
}

namespace {

// The derived fields with the day key as well: these trades are read for replies, never changed.
void derive_reply_fields(std::vector<Trade>& trades, const Json& settings) {
    derive_trade_fields(trades, settings);
    // Comes after the derivation, so the key is made with the shifted `day` in place.
    for (Trade& trade : trades) trade.day_key = trade_day_key(trade);
}

}  // namespace

Result<TradesWithFillsText> load_trades_with_fills_text(Database& db, const Json& settings) {
    QM_TRY_ASSIGN(read, select_trades_with_fills_text(db));
    derive_reply_fields(read.trades, settings);
    return read;
}

// HeldTrades patches its list from this result: a listed row that no longer exists must simply be
// absent, and the order must be by row index.
Result<TradesWithFillsText> load_trades_with_fills_text(Database& db, const Json& settings,
                                                        std::span<const std::int64_t> row_indices) {
    QM_TRY_ASSIGN(read, select_trades_with_fills_text(db, row_indices));
    derive_reply_fields(read.trades, settings);
    return read;
}

void sort_trade_refs_by_time_then_row(std::vector<const Trade*>& trades) {
    // Times are compared as text, which matches time order only for zero-padded forms: "2024-3-5"
    // would sort after "2024-12-01".
    auto key = [](const Trade* t) -> const std::string& { return t->entry_time.empty() ? t->date : t->entry_time; };
    std::stable_sort(trades.begin(), trades.end(), [&](const Trade* a, const Trade* b) {
        int order = key(a).compare(key(b));
        if (order != 0) return order < 0;
        return a->row_index < b->row_index;
    });
}

std::optional<int> trade_time_of_day(const Trade& trade) {
    const std::string_view text = trim_view(trade.entry_time.empty() ? trade.date : trade.entry_time);
    // The clock starts at byte 11, after a ten-character date and its separator. Shorter texts
    // have no clock.
    if (text.size() < 12 || (static_cast<unsigned char>(text[11]) & 0xC0) == 0x80) return std::nullopt;
    auto time = trades::parse_time_of_day(text.substr(11));
    if (!time) return std::nullopt;
    // Midnight on a manual entry counts as no time given. From other sources it is returned as 0,
    // so callers must test for a value, not for nonzero.
    if (trade.pnl_source.starts_with("manual-") && *time == 0) return std::nullopt;
    return time;
}

bool trade_has_journal(const Trade& trade) {
    if (!trade.plan_followed.empty() || !trade.mindset.empty()) return true;
    // Text made up of whitespace alone doesn't count as an entry.
    for (const std::string* text : {&trade.emotional_state, &trade.thesis, &trade.entry_thesis, &trade.exit_thesis,
                                    &trade.execution, &trade.notes})
        if (!trim_unicode(*text).empty()) return true;
    // An answer of false to `risk_followed` is still an answer; quality counts only above 0.
    return trade.entry_quality > 0 || trade.exit_quality > 0 || trade.risk_followed.has_value();
}

std::optional<std::string> trade_mindset(const Trade& trade) {
    // A recognised mindset wins. Otherwise the older emotional state is translated, matching case
    // exactly once trimmed: " FOMO " gives "impulsive", "fomo" gives none.
    for (const char* m : {"calm", "hesitant", "tilted", "impulsive"})
        if (trade.mindset == m) return trade.mindset;
    static const std::pair<const char*, const char*> OLDER_STATES[] = {
        {"Calm", "calm"},           {"Focused", "calm"},          {"Anxious", "hesitant"}, {"Revenge", "tilted"},
        {"Frustrated", "tilted"},   {"FOMO", "impulsive"},        {"Overconfident", "impulsive"},
    };
    std::string state = trim_unicode(trade.emotional_state);
    for (const auto& [older, mindset] : OLDER_STATES)
        if (state == older) return std::string(mindset);
    return std::nullopt;
}

}  // namespace quillmark
