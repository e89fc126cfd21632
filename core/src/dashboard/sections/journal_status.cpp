// Journal status: over every trade of the selected account, whatever the view's range and
// strategies, the trades still waiting for their journal and the trading days without a filled
// daily recap.
#include <algorithm>
#include <set>

#include "dashboard/sections.h"
#include "quillmark/trades.h"

namespace quillmark::dashboard {
namespace {

// The days of recent missing recaps: today and the 13 days before it.
constexpr int RECENT_WINDOW_DAYS = 14;

// Falls back to the date when there is no entry time. It returns a reference into the trade, so
// the trade must outlive the result.
const std::string& time_text(const Trade& trade) { return trade.entry_time.empty() ? trade.date : trade.entry_time; }

}  // namespace

Json journal_status(const TradeBook& book, const std::string& selector, const std::vector<Recap>& recaps,
                    NaiveDate today) {
    std::vector<const Trade*> unjournalled;
    // The views point at day keys owned by `book`. The set removes repeated days and keeps them in
    // text order, which also orders the missing lists below.
    std::set<std::string_view> trading_days;
    const std::string* last_journalled = nullptr;
    for (const Trade& trade : book.trades) {
        if (!passes_account(trade, selector)) continue;
        const TradeFacts& facts = book.of(&trade);
        // A trade without a usable date can't be placed on a day, so it is left out of every count
        // here, including the unjournalled ones.
        if (!facts.date) continue;
        trading_days.insert(facts.day_key);
        if (!trade_has_journal(trade))
            unjournalled.push_back(&trade);
        else if (!last_journalled || facts.day_key > *last_journalled)
            last_journalled = &facts.day_key;
    }
    // Oldest first, by day, then time text, then row index. The `oldest` and `newest` members read
    // the front and back of this order.
    std::stable_sort(unjournalled.begin(), unjournalled.end(), [&](const Trade* a, const Trade* b) {
        const std::string &day_a = book.of(a).day_key, &day_b = book.of(b).day_key;
        if (day_a != day_b) return day_a < day_b;
        if (time_text(*a) != time_text(*b)) return time_text(*a) < time_text(*b);
        return a->row_index < b->row_index;
    });

    std::set<std::string_view> recap_days;
    for (const Recap& recap : recaps)
        if (recap.period == "daily" && is_closed(recap)) recap_days.insert(recap.period_key);

    // The window includes today, hence 14 - 1: with today the 14th of a month the cutoff is the
    // 1st, and a trade day equal to the cutoff still counts as recent.
    const std::string cutoff = format_date(today - std::chrono::days(RECENT_WINDOW_DAYS - 1));
    Json missing = Json::array(), recent = Json::array();
    for (std::string_view day : trading_days) {
        if (recap_days.contains(day)) continue;
        missing.push_back(day);
        if (day >= cutoff) recent.push_back(day);
    }
    Json daily = Json::object();
    append(daily, "tradingDays", trading_days.size());
    // The size has to be read before the next statement moves `missing` away.
    append(daily, "missing", missing.size());
    append(daily, "missingDates", std::move(missing));
    append(daily, "recentMissing", std::move(recent));
    append(daily, "windowDays", RECENT_WINDOW_DAYS);

    std::set<std::string_view> unjournalled_days;
    std::int64_t latest = 0;
    Json rows = Json::array();
    for (const Trade* trade : unjournalled) {
        unjournalled_days.insert(book.of(trade).day_key);
        // The first row sets `latest` outright, so the initial 0 never competes with real indices.
        // The highest row index can belong to a different trade than the newest day: rows 9, 4, 7
        // in day order give 9.
        latest = rows.empty() ? trade->row_index : std::max(latest, trade->row_index);
        rows.push_back(trade->row_index);
    }
    Json out = Json::object();
    append(out, "dailyRecaps", std::move(daily));
    append(out, "lastJournalled", last_journalled ? Json(*last_journalled) : Json());
    append(out, "unjournalled", unjournalled.size());
    append(out, "days", unjournalled_days.size());
    append(out, "oldest", unjournalled.empty() ? Json() : Json(book.of(unjournalled.front()).day_key));
    append(out, "newest", unjournalled.empty() ? Json() : Json(book.of(unjournalled.back()).day_key));
    append(out, "latestRowIndex", unjournalled.empty() ? Json() : Json(latest));
    append(out, "rowIndices", std::move(rows));
    return out;
}

}  // namespace quillmark::dashboard
