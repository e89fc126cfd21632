// The detail object of one group of trades on the Strategies page.
#include <algorithm>
#include <array>
#include <chrono>
#include <map>

#include <fmt/format.h>

#include "quillmark/account_rules.h"
#include "quillmark/json_writing.h"
#include "quillmark/numbers.h"
#include "quillmark/strategy_page.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"
#include "strategy_page/trade_texts.h"

namespace quillmark {
namespace {

using strategy_page::append_point_head;
using strategy_page::date_text;
using strategy_page::outcome_json;

// The caps apply after sorting or from the newest end, so what falls off is the least traded
// symbols and the oldest trades.
constexpr std::size_t LISTED_SYMBOLS = 5;
constexpr std::size_t RECENT_TRADES = 10;
constexpr std::array<const char*, 7> WEEKDAY_KEYS{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::size_t WORKDAYS = 5;

// Turns the statistics into their JSON object and adds one identifying member, such as "side" or
// "key", that tells the page which group it is.
Json group_with(const GroupStats& stats, const char* member, Json value) {
    Json group = group_stats_json(stats);
    append_member(group, member, std::move(value));
    return group;
}

Json optional_number(const std::optional<double>& value) { return value ? finite_or_null(*value) : Json(nullptr); }

// Both sides are listed even with no trades, long first. A trade whose side parses to neither text
// is left out, so the two counts can add up to less than the whole group.
Json side_groups(const TradePnls& pairs) {
    GroupStats long_side, short_side;
    for (const auto& [trade, pnl] : pairs) {
        std::string side = parse_side(trade->side);
        if (side == "Long") group_stats_add(long_side, *trade, pnl);
        else if (side == "Short") group_stats_add(short_side, *trade, pnl);
    }
    Json sides = Json::array();
    sides.push_back(group_with(long_side, "side", "Long"));
    sides.push_back(group_with(short_side, "side", "Short"));
    return sides;
}

// Trades whose date does not parse are skipped here, though they still count in the overall
// figures.
Json weekday_groups(const TradePnls& pairs) {
    std::array<GroupStats, 7> days{};
    for (const auto& [trade, pnl] : pairs)
        if (auto day = parse_date(date_text(*trade))) {
            // The ISO encoding runs from Monday 1 to Sunday 7, while the array starts at Monday 0:
            // Monday gives (1 + 6) % 7 = 0 and Sunday (7 + 6) % 7 = 6.
            unsigned monday_first = (std::chrono::weekday{*day}.iso_encoding() + 6) % 7;
            group_stats_add(days[monday_first], *trade, pnl);
        }
    Json weekdays = Json::array();
    // Monday to Friday appear even when empty, so the row keeps its shape; Saturday and Sunday
    // appear only once they hold a trade.
    for (std::size_t d = 0; d < days.size(); ++d)
        if (d < WORKDAYS || days[d].trades > 0) weekdays.push_back(group_with(days[d], "key", WEEKDAY_KEYS[d]));
    return weekdays;
}

// The parsed form of one session window. When usable is false, start and end hold no meaning and
// must not be compared.
struct WindowBounds {
    bool usable = false;
    TimeOfDay start{}, end{};
};

// A disabled window, or one with an unreadable start or end, gives unusable bounds. It keeps its
// place in the list and simply matches no trade.
WindowBounds bounds_of(const SessionWindow& window) {
    if (!window.enabled) return {};
    auto start = parse_window_time(trim_view(window.start));
    auto end = parse_window_time(trim_view(window.end));
    if (!start || !end) return {};
    return {true, *start, *end};
}

// The start is inside and the end is outside, so adjoining windows do not share a minute. A window
// whose start is after its end runs over midnight: 22:00 to 02:00 holds 23:30 and 01:59 but not
// 02:00. Equal start and end cover the whole day.
bool in_window(const WindowBounds& window, TimeOfDay time) {
    if (window.start < window.end) return window.start <= time && time < window.end;
    if (window.start == window.end) return true;
    return time >= window.start || time < window.end;
}

// Bounds and sessions run parallel to windows, so index i means the same window in all three. Each
// window is listed, even if disabled or empty.
Json session_groups(const TradePnls& pairs, const std::vector<SessionWindow>& windows) {
    std::vector<WindowBounds> bounds;
    for (const SessionWindow& window : windows) bounds.push_back(bounds_of(window));
    std::vector<GroupStats> sessions(windows.size());
    GroupStats outside;
    for (const auto& [trade, pnl] : pairs) {
        auto seconds = trade_time_of_day(*trade);
        // A trade without a time belongs to no session, nor to the outside group.
        if (!seconds) continue;
        GroupStats* group = &outside;
        // The first matching window takes the trade, so where windows overlap their order decides
        // and no trade is counted twice.
        for (std::size_t i = 0; i < bounds.size(); ++i)
            if (bounds[i].usable && in_window(bounds[i], TimeOfDay{*seconds})) {
                group = &sessions[i];
                break;
            }
        group_stats_add(*group, *trade, pnl);
    }
    Json list = Json::array();
    for (std::size_t i = 0; i < windows.size(); ++i) list.push_back(group_with(sessions[i], "key", windows[i].name));
    if (outside.trades > 0) list.push_back(group_with(outside, "key", "Outside sessions"));
    return list;
}

Json symbol_groups(const TradePnls& pairs) {
    std::map<std::string, GroupStats> groups;
    for (const auto& [trade, pnl] : pairs) {
        std::string_view symbol = trim_view(trade->symbol);
        // Symbols are grouped by their trimmed text, case kept. Blank ones share a dash as their
        // key, so they still show up as a group.
        group_stats_add(groups[symbol.empty() ? std::string("—") : std::string(symbol)], *trade, pnl);
    }
    auto entries = group_stats_entries(std::move(groups));
    // The busiest symbols come first. A stable sort leaves ties in the order group_stats_entries
    // gave them, which keeps the cut at the limit repeatable.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second.trades > b.second.trades; });
    Json list = Json::array();
    for (std::size_t i = 0; i < entries.size() && i < LISTED_SYMBOLS; ++i)
        list.push_back(group_with(entries[i].second, "key", entries[i].first));
    return list;
}

Json recent_trades(const TradePnls& pairs) {
    Json recent = Json::array();
    for (std::size_t i = 0; i < pairs.size() && i < RECENT_TRADES; ++i) {
        // Counts back from the end, so the newest trade comes first when pairs run oldest to
        // newest. The loop condition keeps the index from going below zero.
        const auto& [trade, pnl] = pairs[pairs.size() - 1 - i];
        auto seconds = trade_time_of_day(*trade);
        Json row = Json::object();
        append_member(row, "rowIndex", trade->row_index);
        append_member(row, "date", date_text(*trade));
        // Seconds of the day become hours and minutes, dropping the rest: 34299 gives 34299 / 3600
        // = 9 and 34299 / 60 % 60 = 31, written "09:31".
        append_member(row, "time",
                      seconds ? Json(fmt::format("{:02}:{:02}", *seconds / 3600, *seconds / 60 % 60)) : Json(nullptr));
        append_member(row, "symbol", trade->symbol);
        append_member(row, "side", parse_side(trade->side));
        append_member(row, "pnl", finite_or_null(pnl));
        append_member(row, "outcome", outcome_json(*trade));
        append_member(row, "realizedR", optional_number(trade_r_values_of(*trade).realized_r));
        append_member(row, "journalled", trade_has_journal(*trade));
        recent.push_back(std::move(row));
    }
    return recent;
}

}  // namespace

// Pairs must come in chronological order: the running net, the first and last dates and the recent
// list all rely on it. A null strategy means that the group's name has no stored definition; the
// figures are still built, with "defined" false and an empty colour.
Json build_strategy_detail(std::string_view name, const Strategy* strategy, const TradePnls& pairs,
                           const MistakeTagLabels& labels, const std::vector<SessionWindow>& windows) {
    GroupStats overall;
    MoneySum sum;
    double r_sum = 0.0;
    std::uint64_t r_trades = 0;
    std::optional<double> best, worst;
    // The running net and one point per trade, written as text: the lists are as long as the group.
    std::string series = "[", points = "[";
    // Rough sizes per trade that spare repeated regrowth; longer entries still fit, as the strings
    // grow when needed.
    series.reserve(2 + pairs.size() * 12);
    points.reserve(2 + pairs.size() * 160);
    for (const auto& [trade, pnl] : pairs) {
        group_stats_add(overall, *trade, pnl);
        sum += pnl;
        // The first trade seeds both values, not zero, so a group of losses at -50 and -20 reports
        // best -20 and worst -50.
        if (!best || pnl > *best) best = pnl;
        if (!worst || pnl < *worst) worst = pnl;
        if (auto r = trade_r_values_of(*trade).realized_r) {
            r_sum += *r;
            ++r_trades;
        }
        // Taken once and written to both lists, so the series and the points agree at every trade.
        const double cumulative = sum.cents();
        // Only the opening bracket has been written at this point, so no comma may go before the
        // entry.
        const bool first = points.size() == 1;
        if (!first) series.push_back(',');
        append_json_float(series, cumulative);
        append_point_head(points, *trade, first);
        points += ",\"symbol\":";
        append_json_quoted(points, trade->symbol);
        points += ",\"side\":";
        append_json_quoted(points, parse_side(trade->side));
        points += ",\"pnl\":";
        append_json_float(points, pnl);
        points += ",\"outcome\":";
        if (auto outcome = effective_outcome(*trade)) append_json_quoted(points, outcome_text(*outcome));
        else points += "null";
        points += ",\"cumulative\":";
        append_json_float(points, cumulative);
        points.push_back('}');
    }
    series.push_back(']');
    points.push_back(']');

    Json detail = group_stats_json(overall);
    append_member(detail, "name", std::string(name));
    append_member(detail, "defined", strategy != nullptr);
    append_member(detail, "color", strategy ? strategy->color : std::string());
    append_member(detail, "net", finite_or_null(sum.cents()));
    append_member(detail, "expectancy",
                  pairs.empty() ? Json(nullptr) : finite_or_null(sum.mean_cents(pairs.size())));
    append_member(detail, "best", optional_number(best));
    append_member(detail, "worst", optional_number(worst));
    // Averages over the trades that have an R value, not the whole group: 1.5, -1 and 0.5 among
    // ten trades give 1 / 3, written 0.33. With none it is null rather than zero.
    append_member(detail, "avgR",
                  r_trades ? finite_or_null(round_to_decimals(r_sum / double(r_trades), 2)) : Json(nullptr));
    append_member(detail, "rTrades", r_trades);
    append_member(detail, "firstDate", pairs.empty() ? Json(nullptr) : Json(date_text(*pairs.front().trade)));
    append_member(detail, "lastDate", pairs.empty() ? Json(nullptr) : Json(date_text(*pairs.back().trade)));
    // The finished text is moved into the document, so series and points must not be used after
    // these two lines.
    append_member(detail, "series", written_json(std::move(series)));
    append_member(detail, "points", written_json(std::move(points)));
    append_member(detail, "sides", side_groups(pairs));
    append_member(detail, "weekdays", weekday_groups(pairs));
    append_member(detail, "sessions", session_groups(pairs, windows));
    append_member(detail, "symbols", symbol_groups(pairs));
    // Gets all the pairs and picks out the journalled ones itself, so its percentages have a
    // different base from the figures above.
    add_strategy_journal_figures(detail, strategy, pairs, labels);
    append_member(detail, "recent", recent_trades(pairs));
    return detail;
}

}  // namespace quillmark
