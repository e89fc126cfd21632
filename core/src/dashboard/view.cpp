// The view's trades, the view model's charts, calendar weeks and strategy lists, the calendar days
// and the chart additions.
#include "dashboard/view.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "quillmark/json_writing.h"
#include "quillmark/numbers.h"
#include "quillmark/text.h"
#include "quillmark/trade_scores.h"
#include "quillmark/trades.h"

namespace quillmark::dashboard {
namespace {

using namespace std::chrono;

std::string day_key_of(const Trade& trade) { return trade_day_key(trade); }

// Returns a reference to the trade's own string, so it must not be kept longer than the trade. A
// trade without an entry time falls back to its date.
const std::string& time_text(const Trade& trade) { return trade.entry_time.empty() ? trade.date : trade.entry_time; }

Json point(std::string x, Json y) {
    Json p = Json::object();
    append(p, "x", std::move(x));
    append(p, "y", std::move(y));
    return p;
}

// A missing key, a null and a value of another type all read as 0, so rows without a usable P&L
// sort level with zero.
double number_or_zero(const Json& object, std::string_view key) {
    if (!object.is_object()) return 0.0;
    auto found = object.find(std::string(key));
    return found != object.end() && found->is_number() ? found->get<double>() : 0.0;
}

// Floats in their total order, as integers: -0.0 sorts before +0.0.
std::int64_t total_order_key(double value) {
    // For a negative value the shift yields all ones, and the mask then flips every bit except the
    // sign, which reverses the order of the negatives so that -2.0 sorts below -1.0. -0.0 becomes
    // -1 and +0.0 stays 0.
    auto bits = std::bit_cast<std::int64_t>(value);
    return bits ^ ((bits >> 63) & std::numeric_limits<std::int64_t>::max());
}

// Greatest P&L first; equal P&Ls keep their order.
void sort_by_pnl_desc(std::vector<Json>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
        return total_order_key(number_or_zero(a, "pnl")) > total_order_key(number_or_zero(b, "pnl"));
    });
}

using DayPnl = std::map<std::string, double>;
using DayList = std::vector<std::pair<std::string, double>>;

// Each point shows the total after that day's P&L. With an offset of 100 and days of +20 and -5
// the points are 120 and 115; the offset itself gets no point, so build_charts adds one for the
// equity line.
Json cumulative_points(const DayList& days, double offset) {
    Json points = Json::array();
    MoneySum running = offset;
    for (const auto& [key, pnl] : days) {
        running += pnl;
        points.push_back(point(key, finite_or_null(running.cents())));
    }
    return points;
}

// Guarantees at least two points, so there is a line to draw. An empty series gets two zeros with
// different x texts, and a single point gets a zero before it, which fits because the weekly and
// monthly totals start from 0.
Json pad_period_series(Json points) {
    if (points.empty()) return Json::array({point("", 0), point(" ", 0)});
    if (points.size() == 1) points.insert(points.begin(), point("Start", 0));
    return points;
}

// The values open with a 0, so an empty input still yields one value. The sign comes from the last
// raw number: zero, and also NaN, counts as positive because only a value below 0 makes the test
// fail.
Json spark_of(const std::vector<double>& ys) {
    Json values = Json::array();
    values.push_back(0.0);
    double last = 0.0;
    for (double y : ys) {
        values.push_back(finite_or_null(y));
        last = y;
    }
    Json spark = Json::object();
    append(spark, "values", std::move(values));
    append(spark, "positive", !(last < 0.0));
    return spark;
}

// cumulative_points may have written a null y, which is read back as 0 here.
std::vector<double> ys_of(const Json& points) {
    std::vector<double> ys;
    for (const auto& p : points) ys.push_back(p["y"].is_number() ? p["y"].get<double>() : 0.0);
    return ys;
}

Json build_charts(const DayPnl& day_pnl, const TradeBook& book, const TradeRefs& view, NaiveDate today,
                  std::optional<double> starting_equity, const Json& stats_raw) {
    // c_encoding counts from Sunday as 0, so adding 6 modulo 7 gives the days since Monday: Monday
    // 0, Wednesday 2, Sunday 6. A Sunday thus belongs to the week that began six days earlier.
    const NaiveDate monday = today - days((weekday(today).c_encoding() + 6) % 7);
    const year_month_day today_ymd(today);
    DayList all(day_pnl.begin(), day_pnl.end()), week, month;
    for (const auto& [key, pnl] : day_pnl) {
        auto date = parse_date(key);
        // A key that is not a date cannot be placed in a week or month, but it stays in the full
        // series and in the monthly totals.
        if (!date) continue;
        if (*date >= monday) week.emplace_back(key, pnl);
        year_month_day ymd(*date);
        // The year is compared too, or the same month of earlier years would be added in.
        if (ymd.year() == today_ymd.year() && ymd.month() == today_ymd.month()) month.emplace_back(key, pnl);
    }

    Json equity = Json::array();
    if (starting_equity) {
        equity = cumulative_points(all, *starting_equity);
        // The equity line opens with the starting balance, dated one day before the first day with
        // a P&L: a first day of 2024-03-01 puts the start on 2024-02-29. Without a starting equity
        // the series stays empty.
        if (!day_pnl.empty())
            if (auto first = parse_date(day_pnl.begin()->first)) {
                Json start = point(format_date(*first - days(1)), finite_or_null(*starting_equity));
                append(start, "start", true);
                equity.insert(equity.begin(), std::move(start));
            }
    }

    const std::string today_text = format_date(today);
    // One running total per trade of today, in the order of the view, so the spark is only right
    // if the view is already sorted by time. Trades without a P&L add no step.
    std::vector<double> today_totals;
    MoneySum running;
    for (const Trade* trade : view) {
        const TradeFacts& facts = book.of(trade);
        if (facts.day_key != today_text || !facts.pnl) continue;
        running += *facts.pnl;
        today_totals.push_back(running.cents());
    }

    // The unpadded points are kept for the sparks, since spark_of puts in its own leading zero;
    // padding happens only where the charts are stored.
    Json week_points = cumulative_points(week, 0.0);
    Json month_points = cumulative_points(month, 0.0);
    Json sparks = Json::object();
    append(sparks, "daily", spark_of(today_totals));
    append(sparks, "weekly", spark_of(ys_of(week_points)));
    append(sparks, "monthly", spark_of(ys_of(month_points)));

    std::map<std::string, MoneySum> month_totals;
    // The first seven characters of a day key are its year and month, so 2024-03-15 adds to
    // 2024-03.
    for (const auto& [key, pnl] : day_pnl) month_totals[take_chars(key, 7)] += pnl;
    Json bars = Json::object();
    for (const auto& [key, total] : month_totals) append(bars, key, finite_or_null(total.value()));

    Json return_percent = nullptr;
    // A percentage needs a positive base, so a zero, negative or unknown starting equity leaves
    // null. A total of 250 on 10000 gives 2.5.
    if (starting_equity && *starting_equity > 0.0)
        return_percent = finite_or_null(number_or_zero(stats_raw, "total") / *starting_equity * 100.0);

    Json charts = Json::object();
    append(charts, "pnl", cumulative_points(all, 0.0));
    append(charts, "equity", std::move(equity));
    // Left empty here; add_chart_details replaces it with today's trades.
    append(charts, "today", Json::array());
    append(charts, "weekly", pad_period_series(week_points));
    append(charts, "monthly", pad_period_series(month_points));
    append(charts, "sparks", std::move(sparks));
    append(charts, "monthlyBars", std::move(bars));
    append(charts, "returnPercent", std::move(return_percent));
    return charts;
}

// Sums the three scores over the week's trades and rounds each mean to a whole number: 70, 72 and
// 75 average 72.33 and give 72. A week without trades scores 0 instead of dividing by zero.
Json week_object(const std::vector<std::string>& day_keys, double pnl, const std::vector<const Trade*>& trades) {
    TradeScores sum;
    for (const Trade* trade : trades) {
        TradeScores scores = trade_scores(*trade);
        sum.tilt_score += scores.tilt_score;
        sum.discipline_score += scores.discipline_score;
        sum.overall_score += scores.overall_score;
    }
    auto average = [&](double total) {
        return trades.empty() ? 0.0 : double(round_to_int(total / double(trades.size())));
    };
    Json week = Json::object();
    append(week, "days", day_keys);
    append(week, "pnl", finite_or_null(pnl));
    append(week, "tradeCount", trades.size());
    append(week, "scores", trade_scores_json({average(sum.tilt_score), average(sum.discipline_score),
                                              average(sum.overall_score)}));
    return week;
}

void build_calendar_weeks(Json& reply, const DayPnl& day_pnl, const TradeBook& book, const TradeRefs& view,
                          NaiveDate today) {
    // The current month is always present, even when the view has no trade in it. The set also
    // keeps the months in date order and free of duplicates.
    std::set<year_month> months{year_month_day(today).year() / year_month_day(today).month()};
    std::unordered_map<std::string, std::vector<const Trade*>> by_day;
    for (const Trade* trade : view) {
        const TradeFacts& facts = book.of(trade);
        if (!facts.date) continue;
        year_month_day ymd(*facts.date);
        months.insert(ymd.year() / ymd.month());
        // Trades are appended in view order, so each day's list, and later each week's, keeps that
        // order.
        by_day[facts.day_key].push_back(trade);
    }

    Json weeks = Json::object();
    Json groups = Json::object();
    for (const year_month& ym : months) {
        // Week numbers restart at 1 in every month.
        int number = 1;
        std::vector<std::string> day_keys;
        MoneySum pnl;
        std::vector<const Trade*> trades;
        const sys_days first = ym / 1, last = ym / std::chrono::last;
        for (sys_days day = first; day <= last; day += days(1)) {
            std::string key = format_date(day);
            // Only days with an entry in day_pnl are listed in the week, while the trades of a day
            // are collected below whether or not it has one.
            if (auto entry = day_pnl.find(key); entry != day_pnl.end()) {
                day_keys.push_back(key);
                pnl += entry->second;
            }
            if (auto found = by_day.find(key); found != by_day.end())
                trades.insert(trades.end(), found->second.begin(), found->second.end());
            // A week closes on Sunday or on the last day of the month, so a calendar week that
            // spans two months is split between them. June 2024 began on a Saturday, so 2024-06:1
            // holds only the 1st and 2nd. When the last day is itself a Sunday, the week still
            // closes just once.
            if (weekday(day) != Sunday && day != last) continue;
            Json week = week_object(day_keys, pnl, trades);
            std::string joined;
            // The group key is the week's listed days joined by commas, such as
            // 2024-06-03,2024-06-05. Weeks without any listed day share the empty key, where the
            // latest one stays.
            for (const auto& k : day_keys) joined += (joined.empty() ? "" : ",") + k;
            // This copy has to come before the next statement, which moves the week away.
            groups[joined] = week;
            append(weeks, fmt::format("{:04}-{:02}:{}", int(ym.year()), unsigned(ym.month()), number), std::move(week));
            ++number;
            // The collectors are reused, so they must be emptied or the next week would include
            // this one's days, P&L and trades.
            day_keys.clear();
            pnl = MoneySum();
            trades.clear();
        }
    }
    append(reply, "calendarWeeks", std::move(weeks));
    append(reply, "weekGroups", std::move(groups));
}

// Reads breakdowns.sm from the reply, so that member must be in place before the call. The summary
// has one row per configured strategy, while the overview lists the entries of sm, including names
// that no strategy carries.
void build_strategy_lists(Json& reply, const std::vector<Strategy>& strategies) {
    // Stands in when the reply has no usable sm object or a strategy has no entry in it; such
    // strategies still get a row, with zeros and a null wr.
    static const Json NO_BREAKDOWNS = Json::object();
    const Json* sm = &NO_BREAKDOWNS;
    if (auto breakdowns = reply.find("breakdowns"); breakdowns != reply.end() && breakdowns->is_object())
        if (auto found = breakdowns->find("sm"); found != breakdowns->end() && found->is_object()) sm = &*found;

    std::vector<Json> rows;
    MoneySum total_pnl;
    double total_trades = 0.0, total_wins = 0.0, total_losses = 0.0;
    for (const Strategy& strategy : strategies) {
        auto found = sm->find(strategy.name);
        const Json& breakdown = found != sm->end() ? *found : NO_BREAKDOWNS;
        Json row = Json::object();
        append(row, "name", strategy.name);
        append(row, "color", strategy.color.empty() ? std::string("#8e8e93") : strategy.color);
        double values[4];
        const char* keys[4] = {"pnl", "trades", "wins", "losses"};
        for (int i = 0; i < 4; ++i) {
            values[i] = number_or_zero(breakdown, keys[i]);
            append(row, keys[i], finite_or_null(values[i]));
        }
        auto wr = breakdown.is_object() ? breakdown.find("wr") : breakdown.end();
        append(row, "wr", breakdown.is_object() && wr != breakdown.end() ? *wr : Json(nullptr));
        total_pnl += values[0];
        total_trades += values[1];
        total_wins += values[2];
        total_losses += values[3];
        rows.push_back(std::move(row));
    }
    // Must come before the loop below, which takes the first suitable row as the best.
    sort_by_pnl_desc(rows);

    Json best = nullptr;
    // Starts at 1, so maxAbs is never below 1 and can serve as a divisor even when all P&Ls are
    // zero.
    double max_abs = 1.0;
    for (const Json& row : rows) {
        // The rows run from the highest P&L down, so the first one with trades is the best.
        // Strategies that were never traded are passed over, and if none was traded best stays
        // null.
        if (best.is_null() && number_or_zero(row, "trades") > 0.0) best = row;
        max_abs = std::max(max_abs, std::fabs(number_or_zero(row, "pnl")));
    }
    // Negative totals and NaN become 0 and fractions are cut off, so the divisor of the overall
    // rate cannot be negative. 7 wins and 3 losses give 70; with neither the rate is null.
    auto whole = [](double v) { return v > 0.0 ? std::trunc(v) : 0.0; };
    const double w = whole(total_wins), l = whole(total_losses);
    Json summary = Json::object();
    append(summary, "rows", Json(std::move(rows)));
    append(summary, "totalPnl", finite_or_null(total_pnl.value()));
    append(summary, "totalTrades", finite_or_null(total_trades));
    append(summary, "totalWins", finite_or_null(total_wins));
    append(summary, "totalLosses", finite_or_null(total_losses));
    append(summary, "overallWr", w + l > 0.0 ? finite_or_null(w / (w + l) * 100.0) : Json(nullptr));
    append(summary, "best", std::move(best));
    append(summary, "maxAbs", finite_or_null(max_abs));
    append(reply, "strategySummary", std::move(summary));

    std::vector<Json> overview;
    for (const auto& [name, breakdown] : sm->items()) {
        Json item = breakdown;
        // Only an object can take a name; any other entry is passed on unchanged and sorts as a
        // P&L of 0.
        if (item.is_object()) item["name"] = name;
        overview.push_back(std::move(item));
    }
    sort_by_pnl_desc(overview);
    append(reply, "strategyOverview", Json(std::move(overview)));
}

// Writes the same members in the same order as append_trade_point_series writes as text, so a
// change to one belongs in the other too. The running total is rounded to cents, while the trade's
// own P&L is not.
Json trade_point(const Trade& trade, const TradeFacts& facts, double pnl, double running) {
    Json p = Json::object();
    append(p, "x", time_text(trade));
    append(p, "date", facts.day_key);
    append(p, "y", cents_or_null(running));
    append(p, "pnl", finite_or_null(pnl));
    append(p, "outcome", outcome_json(trade));
    append(p, "rowIndex", trade.row_index);
    append(p, "symbol", trade.symbol);
    append(p, "side", parse_side(trade.side));
    append(p, "setup", trim_unicode(trade.setup));
    append(p, "accountId", trade.account);
    return p;
}

// "ES 09:31": the symbol and the first five characters after the first space of the time text.
std::string today_label(const Trade& trade) {
    const std::string& text = time_text(trade);
    auto space = text.find(' ');
    // A time text without a space holds no separate time, so the label becomes just the symbol
    // once the trailing space is trimmed.
    std::string time = space == std::string::npos ? std::string() : take_chars(text.substr(space + 1), 5);
    return trim_unicode(trade.symbol + " " + time);
}

}  // namespace

// Works out the day, date and P&L of each trade once, so the later passes over the book need not
// parse them again. The facts are in the same order as the trades. An unreadable day key leaves
// the date empty, and the functions below use that to skip the trade.
TradeBook make_trade_book(const std::vector<Trade>& trades) {
    TradeBook book{trades, {}};
    book.facts.reserve(trades.size());
    for (const Trade& trade : trades) {
        TradeFacts facts;
        facts.day_key = day_key_of(trade);
        facts.date = parse_date(facts.day_key);
        facts.pnl = resolved_trade_pnl(trade);
        book.facts.push_back(std::move(facts));
    }
    return book;
}

// Blank names are dropped, so a list made up only of blanks gives an empty set, which
// trade_matches_strategies takes as no filter at all.
StrategySet strategy_set(const std::vector<std::string>& names) {
    StrategySet set;
    for (const auto& name : names)
        if (std::string trimmed = trim_unicode(name); !trimmed.empty()) set.insert(std::move(trimmed));
    return set;
}

// An empty set lets every trade through. Otherwise a trade with a blank setup passes only if the
// set holds the marker __untagged__, and the others need their trimmed setup in it.
bool trade_matches_strategies(const Trade& trade, const StrategySet& set) {
    if (set.empty()) return true;
    std::string setup = trim_unicode(trade.setup);
    return setup.empty() ? set.contains("__untagged__") : set.contains(setup);
}

bool passes_account(const Trade& trade, const std::string& selector) {
    return selector == "all" || trade.account == selector;
}

Selection select_view_trades(const TradeBook& book, const std::string& selector, const StrategySet& set,
                             const DayRange& range, const std::map<std::string, double>& balances) {
    Selection selection;
    for (const Trade& trade : book.trades) {
        if (!passes_account(trade, selector)) continue;
        // Counted before the strategy and date filters, so this is the number of trades in the
        // chosen account or accounts, not in the view.
        ++selection.account_trades;
        if (!trade_matches_strategies(trade, set)) continue;
        const TradeFacts& facts = book.of(&trade);
        if (range) {
            // An undated trade cannot be placed inside a range, so it is dropped here; without a
            // range it stays in the view.
            if (!facts.date) continue;
            if (*facts.date < range->first) {
                // Trades before the range are not shown, but their P&L is carried into the equity
                // at the start of the range. One without a P&L adds 0.
                selection.prior_pnl += facts.pnl.value_or(0.0);
                continue;
            }
            // Both ends of the range belong to it.
            if (*facts.date > range->second) continue;
        }
        // The view points into the book's trades, so the book must stay alive and unchanged while
        // the selection is in use.
        selection.view.push_back(&trade);
    }
    std::stable_sort(selection.view.begin(), selection.view.end(), [&](const Trade* a, const Trade* b) {
        // Orders by day, then time text, then row index. The running totals built from the view
        // depend on this order, and the row index settles trades that share the same time.
        if (int order = book.of(a).day_key.compare(book.of(b).day_key); order != 0) return order < 0;
        if (int order = time_text(*a).compare(time_text(*b)); order != 0) return order < 0;
        return a->row_index < b->row_index;
    });

    if (selector != "all") {
        selection.accounts.push_back(selector);
    } else {
        // With all accounts selected, the list comes from every trade in the book, including those
        // the filters removed. The set drops duplicates and sorts the ids.
        std::set<std::string> ids;
        for (const Trade& trade : book.trades) ids.insert(trade.account);
        selection.accounts.assign(ids.begin(), ids.end());
    }
    for (const auto& id : selection.accounts) {
        auto found = balances.find(id);
        if (found == balances.end())
            selection.missing_accounts.push_back(id);
        else
            selection.starting_balance += found->second;
    }
    // The balance is known only if every account has one; an empty account list, as with an empty
    // book and all accounts selected, does not count as known.
    selection.balance_known = !selection.accounts.empty() && selection.missing_accounts.empty();
    if (selection.balance_known) {
        // A balance of 10000 and 250 earned before the range put the start of the equity line at
        // 10250.
        MoneySum equity_start = selection.starting_balance;
        equity_start += selection.prior_pnl;
        selection.equity_start = equity_start.value();
    } else {
        // Discards the partial sum, so that the balances of only some accounts are not taken for
        // the whole.
        selection.starting_balance = MoneySum();
    }
    return selection;
}

// Unlike select_view_trades, this applies no date range and does not sort: the trades keep the
// book's order, undated ones included.
TradeRefs scoped_trades(const TradeBook& book, const std::string& selector, const StrategySet& set) {
    TradeRefs scoped;
    for (const Trade& trade : book.trades)
        if (passes_account(trade, selector) && trade_matches_strategies(trade, set)) scoped.push_back(&trade);
    return scoped;
}

// Keeps only trades that have both a date and a P&L, in view order, so code that works on the list
// can use the P&L without checking it.
TradePnls view_trade_list(const TradeBook& book, const TradeRefs& view) {
    TradePnls list;
    list.reserve(view.size());
    for (const Trade* trade : view) {
        const TradeFacts& facts = book.of(trade);
        if (facts.date && facts.pnl) list.push_back({trade, *facts.pnl});
    }
    return list;
}

Json cents_or_null(double value) { return finite_or_null(round_money(value)); }

Json outcome_json(const Trade& trade) {
    auto outcome = effective_outcome(trade);
    return outcome ? Json(outcome_text(*outcome)) : Json(nullptr);
}

// Expects calendarTrades, statsRaw and breakdowns in the reply already. A missing one does not
// stop the build: the day totals are then empty, the return is worked out from a total of 0, and
// the strategy rows hold zeros.
void build_dashboard_view(Json& reply, const TradeBook& book, const TradeRefs& view,
                          const std::vector<Strategy>& strategies, NaiveDate today,
                          std::optional<double> starting_equity) {
    DayPnl day_pnl;
    if (auto calendar = reply.find("calendarTrades"); calendar != reply.end() && calendar->is_object())
        for (const auto& [key, value] : calendar->items()) day_pnl[key] = value.is_number() ? value.get<double>() : 0.0;
    static const Json NONE = nullptr;
    auto stats_raw = reply.find("statsRaw");
    append(reply, "charts",
           build_charts(day_pnl, book, view, today, starting_equity, stats_raw != reply.end() ? *stats_raw : NONE));
    build_calendar_weeks(reply, day_pnl, book, view, today);
    build_strategy_lists(reply, strategies);
}

CalendarDays calendar_days(const TradeBook& book, const TradeRefs& view) {
    struct Day {
        MoneySum pnl;
        std::uint64_t trades = 0, resolved = 0, wins = 0, losses = 0, breakeven = 0, journalled = 0;
        // The smallest breakeven amount among the day's trades with a P&L.
        std::optional<std::int64_t> band;
    };
    std::map<std::string, Day> days_by_key;
    for (const Trade* trade : view) {
        const TradeFacts& facts = book.of(trade);
        if (!facts.date) continue;
        Day& day = days_by_key[facts.day_key];
        // All dated trades count here and towards journalled, but the P&L, the band and the
        // outcomes below cover only trades with a P&L.
        ++day.trades;
        if (trade_has_journal(*trade)) ++day.journalled;
        if (!facts.pnl) continue;
        ++day.resolved;
        day.pnl += *facts.pnl;
        // A trade without its own amount counts as 0, so amounts of 500 and none give the day a
        // band of 0.
        std::int64_t band = trade->breakeven_amount_cents.value_or(0);
        if (!day.band || band < *day.band) day.band = band;
        auto outcome = effective_outcome(*trade);
        // Whatever is neither a win nor a loss, including a trade without an outcome, counts as
        // breakeven, so the three counts add up to resolved.
        if (outcome == TradeOutcome::Win)
            ++day.wins;
        else if (outcome == TradeOutcome::Loss)
            ++day.losses;
        else
            ++day.breakeven;
    }
    CalendarDays result;
    for (const auto& [key, day] : days_by_key) {
        // A day whose trades all lack a P&L has no result to show and is left out.
        if (day.resolved == 0) continue;
        const std::int64_t cents = day.pnl.whole_cents(), band = day.band.value_or(0);
        // The day is judged by its total, not by its count of wins. With a band of 500 cents, a
        // total from -500 to 500 is breakeven, 501 is a win and -501 a loss.
        const char* outcome = cents < -band ? "loss" : (cents > band && cents != 0) ? "win" : "breakeven";
        const std::uint64_t decided = day.wins + day.losses;
        Json object = Json::object();
        append(object, "pnl", finite_or_null(day.pnl.value()));
        append(object, "trades", day.trades);
        append(object, "resolved", day.resolved);
        append(object, "wins", day.wins);
        append(object, "losses", day.losses);
        append(object, "breakeven", day.breakeven);
        append(object, "winRate",
               decided ? Json(round_to_decimals(double(day.wins) / double(decided) * 100.0, 1)) : Json(nullptr));
        append(object, "journalled", day.journalled);
        append(object, "outcome", outcome);
        result.emplace(key, std::move(object));
    }
    return result;
}

// Runs on the charts that build_charts made: it attaches the day details to their points and sets
// the trade series and today's series.
void add_chart_details(Json& charts, const CalendarDays& days_by_key, const TradeBook& book, const TradePnls& list,
                       const DayRange& range, std::optional<double> equity_start, NaiveDate today,
                       bool with_trade_series) {
    for (const char* member : {"pnl", "equity", "weekly", "monthly"}) {
        auto series = charts.find(member);
        if (series == charts.end() || !series->is_array()) continue;
        for (Json& p : *series) {
            if (!p.is_object()) continue;
            auto x = p.find("x");
            if (x == p.end() || !x->is_string()) continue;
            // The x of these points is a day key, except for the padding points, whose texts such
            // as "Start" match no day and so get no details.
            if (auto day = days_by_key.find(x->get_ref<const std::string&>()); day != days_by_key.end())
                p["day"] = day->second;
        }
    }
    // One point per trade of the view: written as text, not built node by node.
    auto trade_series = [&](double start) {
        std::string text;
        text.reserve(2 + list.size() * 200);
        append_trade_point_series(text, book, list, start, range);
        return written_json(std::move(text));
    };
    append(charts, "tradePnl", with_trade_series ? trade_series(0.0) : Json());
    // Null means the trade series were not asked for, while an empty array means they were but the
    // starting equity is unknown.
    append(charts, "tradeEquity",
           !with_trade_series ? Json() : equity_start ? trade_series(*equity_start) : Json::array());

    const std::string today_text = format_date(today);
    auto fixed_point = [](const char* x) {
        Json p = point(x, 0);
        append(p, "start", true);
        return p;
    };
    Json today_series = Json::array({fixed_point("Start")});
    MoneySum running;
    // The list was already cleared of trades without a date or P&L, so each one of today adds a
    // point. The total starts from 0, in line with the Start point.
    for (const auto& [trade, pnl] : list) {
        const TradeFacts& facts = book.of(trade);
        if (facts.day_key != today_text) continue;
        running += pnl;
        Json p = trade_point(*trade, facts, pnl, running.cents());
        // Replaces the full time text set by trade_point with the short label.
        p["x"] = today_label(*trade);
        today_series.push_back(std::move(p));
    }
    // A day without trades gets a second zero point, so the series still forms a flat line.
    if (today_series.size() == 1) today_series.push_back(fixed_point("End"));
    charts["today"] = std::move(today_series);
}

// Appends to the text already in out. An empty list yields an empty array without a Start point;
// otherwise the Start point comes first, so each trade after it can begin with a comma.
void append_trade_point_series(std::string& out, const TradeBook& book, const TradePnls& list, double start,
                               const DayRange& range) {
    if (list.empty()) {
        out += "[]";
        return;
    }
    out += "[{\"x\":\"Start\",\"date\":";
    // The line starts on the first day of the range or, without a range, on the day of the first
    // trade. Reading the front of the list needs the empty check above.
    append_json_quoted(out, range ? format_date(range->first) : book.of(list.front().trade).day_key);
    out += ",\"y\":";
    append_json_float(out, round_money(start));
    out += ",\"start\":true}";
    // Sums from the start as given, not from the rounded figure just written, so that rounding
    // does not carry into the later points.
    MoneySum running = start;
    for (const auto& [trade, pnl] : list) {
        running += pnl;
        out += ",{\"x\":";
        append_json_quoted(out, time_text(*trade));
        out += ",\"date\":";
        append_json_quoted(out, book.of(trade).day_key);
        out += ",\"y\":";
        append_json_float(out, running.cents());
        out += ",\"pnl\":";
        append_json_float(out, pnl);
        out += ",\"outcome\":";
        if (auto outcome = effective_outcome(*trade)) append_json_quoted(out, outcome_text(*outcome));
        else out += "null";
        out += ",\"rowIndex\":";
        append_json_integer(out, trade->row_index);
        out += ",\"symbol\":";
        append_json_quoted(out, trade->symbol);
        out += ",\"side\":";
        append_json_quoted(out, parse_side(trade->side));
        out += ",\"setup\":";
        append_json_quoted(out, trim_unicode(trade->setup));
        out += ",\"accountId\":";
        append_json_quoted(out, trade->account);
        out.push_back('}');
    }
    out.push_back(']');
}

}  // namespace quillmark::dashboard
