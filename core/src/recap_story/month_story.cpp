/*
 * Builds the story of one month and, as a separate later step, the points of its equity line.
 * build_month_story has build_week_story work out the shared figures over the month, then adds the
 * weeks, the P&L before and during last month, and the answers of the weekly recaps.
 * add_month_equity_line must run after it, since it writes into the "equity" object made there.
 * The balance it takes can come from sum_starting_balances.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include "quillmark/metrics.h"
#include "quillmark/numbers.h"
#include "quillmark/periods.h"
#include "quillmark/recap_story.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

bool has_text(const std::string& text) { return !trim_view(text).empty(); }

NaiveDate monday_of(NaiveDate day) {
    // The encoding has Sunday as 0, so adding 6 modulo 7 counts the days since Monday: Monday
    // gives 0 and Sunday 6.
    unsigned from_monday = (std::chrono::weekday{day}.c_encoding() + 6) % 7;
    return day - std::chrono::days{from_monday};
}

// Only closed weekly recaps count. Their keys are matched as text against the ones month_weeks
// makes, so both must have the same form.
std::set<std::string> recapped_weeks(const std::vector<Recap>& recaps) {
    std::set<std::string> keys;
    for (const Recap& recap : recaps)
        if (recap.period == "weekly" && is_closed(recap)) keys.insert(recap.period_key);
    return keys;
}

// One entry for each Monday-to-Sunday week that has trades in the month, in order. The trades
// passed in must already be limited to the month.
Json month_weeks(const std::vector<const Trade*>& month_trades, const std::vector<Recap>& recaps, NaiveDate start,
                 NaiveDate end) {
    std::set<std::string> recapped = recapped_weeks(recaps);
    Json weeks = Json::array();
    for (NaiveDate monday = monday_of(start); monday <= end; monday += std::chrono::days{7}) {
        // A week that crosses the month's edge is cut to the days inside it. In a month that
        // starts on a Friday, the first entry runs from that Friday to Sunday.
        NaiveDate from = std::max(monday, start), to = std::min(monday + std::chrono::days{6}, end);
        std::string first = format_date(from), last = format_date(to);
        std::vector<const Trade*> week;
        for (const Trade* trade : month_trades) {
            std::string key = trade_day_key(*trade);
            if (key >= first && key <= last) week.push_back(trade);
        }
        if (week.empty()) continue;
        Json entry = Json::object();
        // The key comes from the real Monday, not from the cut start, so it still matches the
        // recap of the whole week, even when that Monday lies in the month before.
        std::string key = period_key("weekly", monday);
        entry["key"] = key;
        entry["start"] = first;
        entry["end"] = last;
        entry["pnl"] = finite_or_null(sum_net_pnl(week));
        entry["outcome"] = group_outcome(week);
        entry["trades"] = static_cast<std::int64_t>(week.size());
        auto level = trades_grade_level(week);
        entry["level"] = level ? Json(*level) : Json(nullptr);
        entry["recap"] = recapped.contains(key);
        auto kept = plan_kept_percent(week);
        entry["discipline"] = kept ? Json(static_cast<std::int64_t>(std::round(*kept))) : Json(nullptr);
        weeks.push_back(std::move(entry));
    }
    return weeks;
}

// "before" takes in each dated trade earlier than the month, last month's included. "previous"
// holds one P&L for each trading day of last month, not a running total.
Json month_equity(const std::vector<Trade>& trades, NaiveDate start, NaiveDate previous_start, NaiveDate previous_end) {
    std::string first = format_date(start);
    MoneySum before;
    for (const Trade& trade : trades) {
        std::string key = trade_day_key(trade);
        // The key is compared as text, so one that is not a date could sort before the month; it
        // is dropped first.
        if (!parse_date(key) || key >= first) continue;
        if (auto pnl = resolved_trade_pnl(trade)) before += *pnl;
    }
    std::map<std::string, std::vector<const Trade*>> days;
    // The map sorts by day key, which puts the figures in date order.
    for (const Trade* trade : trades_in_range(trades, previous_start, previous_end))
        days[trade_day_key(*trade)].push_back(trade);
    Json previous = Json::array();
    // The month's P&L adds the trades' own amounts and rounds once, as the month's total does elsewhere;
    // adding the days' rounded figures could land a cent off it.
    MoneySum previous_pnl;
    for (const auto& [key, day] : days) {
        previous.push_back(finite_or_null(sum_net_pnl(day)));
        for (const Trade* trade : day)
            if (auto pnl = resolved_trade_pnl(*trade)) previous_pnl += *pnl;
    }
    Json equity = Json::object();
    equity["before"] = finite_or_null(before.cents());
    equity["previous"] = std::move(previous);
    equity["previousPnl"] = finite_or_null(previous_pnl.cents());
    return equity;
}

// The answered weekly recaps whose week's Thursday lies in the month, by their Monday.
Json month_answers(const std::vector<Recap>& recaps, NaiveDate start, NaiveDate end) {
    std::vector<std::pair<NaiveDate, const Recap*>> found;
    for (const Recap& recap : recaps) {
        if (recap.period != "weekly") continue;
        if (!has_text(recap.went_well) && !has_text(recap.improve) && !has_text(recap.focus)) continue;
        auto range = parse_period_key("weekly", recap.period_key);
        if (!range) continue;
        // A week has one Thursday, so it belongs to exactly one month, the one with at least four
        // of its days. If the month starts on a Friday, the week around that Friday goes to the
        // month before.
        NaiveDate thursday = range->start + std::chrono::days{3};
        if (thursday < start || thursday > end) continue;
        found.emplace_back(range->start, &recap);
    }
    // A stable sort keeps recaps with the same Monday in the order they were given.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json answers = Json::array();
    for (const auto& [monday, recap] : found) {
        Json answer = Json::object();
        answer["week"] = recap->period_key;
        answer["date"] = format_date(monday);
        // The rating and focusKept stay null here; the keys are set so that a weekly answer has
        // the fields of the daily ones in the week story.
        answer["rating"] = nullptr;
        Json went_well = Json::array(), improve = Json::array();
        for (auto& line : answer_lines(recap->went_well)) went_well.push_back(std::move(line));
        for (auto& line : answer_lines(recap->improve)) improve.push_back(std::move(line));
        answer["wentWell"] = std::move(went_well);
        answer["improve"] = std::move(improve);
        std::string focus = trim_unicode(recap->focus);
        answer["focus"] = focus.empty() ? Json(nullptr) : Json(std::move(focus));
        answer["focusKept"] = nullptr;
        answers.push_back(std::move(answer));
    }
    return answers;
}

}  // namespace

// The start must be the first day of the month: the day before it is taken as the end of last
// month, and that day's own month gives last month's first day.
Json build_month_story(const std::vector<Trade>& trades, const std::vector<Recap>& recaps, NaiveDate month_start,
                       NaiveDate month_end, const MistakeTagLabels& labels, bool daily_goals_weekends) {
    NaiveDate previous_end = month_start - std::chrono::days{1};
    std::chrono::year_month_day previous_day{previous_end};
    NaiveDate previous_start = std::chrono::sys_days{previous_day.year() / previous_day.month() / 1};

    Json story = build_week_story("monthly", trades, recaps, month_start, month_end, previous_start, previous_end,
                                  labels, daily_goals_weekends);
    std::vector<const Trade*> month_trades = trades_in_range(trades, month_start, month_end);
    story["weeks"] = month_weeks(month_trades, recaps, month_start, month_end);
    story["equity"] = month_equity(trades, month_start, previous_start, previous_end);
    // Replaces the answers of the daily recaps that build_week_story put under the same key.
    story["answers"] = month_answers(recaps, month_start, month_end);
    return story;
}

// Leaves the story untouched when it has no "equity" object, as in a daily or weekly story.
void add_month_equity_line(Json& story, const std::vector<Trade>& trades, std::optional<double> balance,
                           NaiveDate month_start) {
    if (!story.is_object() || !story.contains("equity") || !story["equity"].is_object()) return;
    NaiveDate previous_end = month_start - std::chrono::days{1};
    std::chrono::year_month_day previous_day{previous_end};
    NaiveDate previous_start = std::chrono::sys_days{previous_day.year() / previous_day.month() / 1};
    std::chrono::year_month_day month{month_start};
    // Asking the calendar for the last day covers months of 28 to 31 days.
    NaiveDate month_end = std::chrono::sys_days{month.year() / month.month() / std::chrono::last};

    // Without a balance the line is the month's P&L from 0.
    MoneySum start;
    // With a balance the line starts at that amount plus the P&L of each dated trade before the
    // month, whatever its account.
    if (balance) {
        start += *balance;
        std::string first = format_date(month_start);
        for (const Trade& trade : trades) {
            std::string key = trade_day_key(trade);
            if (!parse_date(key) || key >= first) continue;
            if (auto pnl = resolved_trade_pnl(trade)) start += *pnl;
        }
    }
    // Gives the running total at the end of each trading day. From a start of 1000, days of +50
    // and -20 give 1050 and 1030. Both months are run from the same start, so the two lines can be
    // laid over each other.
    auto closes = [&](NaiveDate from, NaiveDate to) {
        std::map<std::string, MoneySum> days;
        for (const Trade* trade : trades_in_range(trades, from, to)) {
            // The day is entered before its P&L is looked up, so a day whose trades have none
            // still gets a point, equal to the close before it.
            MoneySum& day = days[trade_day_key(*trade)];
            if (auto pnl = resolved_trade_pnl(*trade)) day += *pnl;
        }
        MoneySum running = start;
        Json list = Json::array();
        // The running total keeps the unrounded amounts and only the listed figure is rounded, so
        // rounding does not build up from day to day.
        for (const auto& [key, day] : days) {
            running += day;
            list.push_back(finite_or_null(running.cents()));
        }
        return list;
    };
    Json& equity = story["equity"];
    equity["start"] = finite_or_null(start.cents());
    equity["closes"] = closes(month_start, month_end);
    equity["previousCloses"] = closes(previous_start, previous_end);
}

// Adds the balance of each account once, however many trades it has. One account without a known
// balance gives no sum at all, because a partial one would set the line too low or too high; no
// trades give none either.
std::optional<double> sum_starting_balances(const std::vector<Trade>& trades,
                                            const std::map<std::string, double>& balances) {
    std::set<std::string> accounts;
    for (const Trade& trade : trades) accounts.insert(trade.account);
    if (accounts.empty()) return std::nullopt;
    MoneySum sum = MoneySum::from_negative_zero();
    for (const auto& account : accounts) {
        auto found = balances.find(account);
        if (found == balances.end()) return std::nullopt;
        sum += found->second;
    }
    return sum.value();
}

}  // namespace quillmark
