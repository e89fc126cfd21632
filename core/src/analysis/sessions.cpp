/*
 * Groups trades by hour, weekday and trading session and returns the statistics as JSON. Stored
 * session settings are first turned into a checked list of windows, with the defaults standing in
 * for an unusable setting. The breakdown then asks for each timed trade which window holds its
 * time, and uses the index it gets back to pick the matching statistics slot. The window list must
 * therefore keep its order while a breakdown runs, and that order also decides overlaps.
 */
#include <array>

#include "metrics/metrics_internal.h"
#include "quillmark/account_rules.h"
#include "quillmark/analysis.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

// Accepts two shapes: an array [name, start, end] with an optional fourth boolean, or an object
// with the same members. A wrong type gives none instead of a partly filled window; a missing
// enabled flag leaves the struct's own default. Whether the times can be parsed is checked later
// by the caller.
std::optional<SessionWindow> read_window(const Json& value) {
    SessionWindow window;
    if (value.is_array()) {
        if (value.size() != 3 && value.size() != 4) return std::nullopt;
        for (std::size_t i = 0; i < 3; ++i)
            if (!value[i].is_string()) return std::nullopt;
        if (value.size() == 4 && !value[3].is_boolean()) return std::nullopt;
        window.name = value[0].get<std::string>();
        window.start = value[1].get<std::string>();
        window.end = value[2].get<std::string>();
        if (value.size() == 4) window.enabled = value[3].get<bool>();
        return window;
    }
    if (!value.is_object()) return std::nullopt;
    for (auto [key, target] : {std::pair{"name", &window.name}, {"start", &window.start}, {"end", &window.end}}) {
        auto found = value.find(key);
        if (found == value.end() || !found->is_string()) return std::nullopt;
        *target = found->get<std::string>();
    }
    if (auto enabled = value.find("enabled"); enabled != value.end()) {
        if (!enabled->is_boolean()) return std::nullopt;
        window.enabled = enabled->get<bool>();
    }
    return window;
}

std::optional<TimeOfDay> window_time(std::string_view text) {
    auto time = parse_window_time(trim_unicode(text));
    if (!time) return std::nullopt;
    return *time;
}

// The start is included and the end is not, so adjoining windows never share a moment. Equal ends
// mean the whole day. A start after the end wraps past midnight: with 22:00 to 07:00, 23:00 passes
// the first test, 03:00 the second, and 07:00 fails both.
bool contains(TimeOfDay start, TimeOfDay end, TimeOfDay t) {
    if (start < end) return start <= t && t < end;
    if (start == end) return true;
    return t >= start || t < end;
}

constexpr std::array<const char*, 7> WEEKDAY_NAMES{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

Json with_member(const GroupStats& stats, const char* key, Json value) {
    Json row = group_stats_json(stats);
    metrics::append_member(row, key, std::move(value));
    return row;
}

}  // namespace

// Sydney and Asia overlap from 00:00 to 07:00. As the first match wins, a trade at 03:00 goes to
// Sydney, and Asia gets only 07:00 to 08:00 while Sydney is enabled.
std::vector<SessionWindow> default_session_windows() {
    return {{"Sydney", "22:00", "07:00", true},
            {"Asia", "00:00", "08:00", true},
            {"London", "08:00", "13:00", true},
            {"New York", "13:00", "22:00", true}};
}

// All or nothing: one unreadable entry, unparsable time or blank name discards the whole setting
// for the defaults, so no index refers to a half-accepted list.
std::vector<SessionWindow> load_session_windows(const std::optional<Json>& setting) {
    if (!setting || !setting->is_array() || setting->empty()) return default_session_windows();
    std::vector<SessionWindow> windows;
    for (const Json& value : *setting) {
        auto window = read_window(value);
        if (!window) return default_session_windows();
        windows.push_back(std::move(*window));
    }
    for (const SessionWindow& window : windows)
        if (!window_time(window.start) || !window_time(window.end) || trim_unicode(window.name).empty())
            return default_session_windows();
    // A list of exactly these three names in this order gains Sydney at the front, where it takes
    // precedence over Asia in their overlap. The user's own times and flags for the three stay as
    // they are.
    if (windows.size() == 3 && windows[0].name == "Asia" && windows[1].name == "London" && windows[2].name == "New York")
        windows.insert(windows.begin(), default_session_windows().front());
    return windows;
}

// Takes seconds since midnight and returns the index of the first enabled window holding them.
// None means the time falls outside them all.
std::optional<std::size_t> session_window_of(const std::vector<SessionWindow>& windows, int seconds) {
    const TimeOfDay t{seconds};
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (!windows[i].enabled) continue;
        auto start = window_time(windows[i].start), end = window_time(windows[i].end);
        if (start && end && contains(*start, *end, t)) return i;
    }
    return std::nullopt;
}

Json time_session_breakdown(const TradePnls& trades, const std::vector<SessionWindow>& windows) {
    std::array<GroupStats, 24> hours{};
    std::array<GroupStats, 7> weekdays{};
    // Runs parallel to windows, disabled ones included, so the index from session_window_of fits
    // directly.
    std::vector<GroupStats> sessions(windows.size());
    GroupStats outside;
    std::uint64_t without_time = 0;

    for (const auto& [trade, pnl] : trades) {
        if (auto day = parse_date(trade_day_key(*trade))) {
            // ISO numbers Monday 1 to Sunday 7; the shift gives Monday (1 + 6) % 7 = 0 and Sunday
            // (7 + 6) % 7 = 6, matching WEEKDAY_NAMES.
            unsigned monday_first = (std::chrono::weekday{*day}.iso_encoding() + 6) % 7;
            group_stats_add(weekdays[monday_first], *trade, pnl);
        }
        auto seconds = trade_time_of_day(*trade);
        // The weekday was already counted above, so a trade without a time still shows there but
        // in no hour, session or outside group.
        if (!seconds) {
            ++without_time;
            continue;
        }
        // 52200 seconds (14:30) gives hour 14; the clamp keeps a value such as 86400, which would
        // give 24, inside the array.
        group_stats_add(hours[std::clamp(*seconds / 3600, 0, 23)], *trade, pnl);
        auto window = session_window_of(windows, *seconds);
        group_stats_add(window ? sessions[*window] : outside, *trade, pnl);
    }

    Json out = Json::object();
    Json hour_rows = Json::array();
    for (int h = 0; h < 24; ++h) hour_rows.push_back(with_member(hours[h], "hour", h));
    Json weekday_rows = Json::array();
    for (int d = 0; d < 7; ++d) weekday_rows.push_back(with_member(weekdays[d], "day", WEEKDAY_NAMES[d]));
    Json session_rows = Json::array(), window_rows = Json::array();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const SessionWindow& w = windows[i];
        // Leaving out a disabled window's row loses no trades, since session_window_of never picks
        // one. The window itself is still listed under "windows".
        if (w.enabled) {
            Json row = group_stats_json(sessions[i]);
            metrics::append_member(row, "name", w.name);
            metrics::append_member(row, "start", w.start);
            metrics::append_member(row, "end", w.end);
            session_rows.push_back(std::move(row));
        }
        Json window = Json::object();
        metrics::append_member(window, "name", w.name);
        metrics::append_member(window, "start", w.start);
        metrics::append_member(window, "end", w.end);
        metrics::append_member(window, "enabled", w.enabled);
        window_rows.push_back(std::move(window));
    }
    metrics::append_member(out, "hours", std::move(hour_rows));
    metrics::append_member(out, "weekdays", std::move(weekday_rows));
    metrics::append_member(out, "sessions", std::move(session_rows));
    metrics::append_member(out, "outside", group_stats_json(outside));
    metrics::append_member(out, "windows", std::move(window_rows));
    metrics::append_member(out, "withoutTime", without_time);
    return out;
}

}  // namespace quillmark
