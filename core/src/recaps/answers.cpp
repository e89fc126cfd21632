/*
 * Draws on the free text of recaps in two ways: previous_day_focus finds the focus to carry into a
 * day, and repeated_lines ranks the lines that recur across recaps. Both work on trimmed text,
 * which repeated_lines gets by splitting answers with answer_lines. Neither reports an error: an
 * unusable day gives null, and a lack of repeats gives an empty array.
 */
#include <algorithm>
#include <chrono>
#include <map>

#include "quillmark/recaps.h"
#include "quillmark/text.h"

namespace quillmark {

Json previous_day_focus(const std::vector<Recap>& recaps, std::string_view day_key, bool daily_goals_weekends) {
    auto day = parse_date(day_key);
    if (!day) return nullptr;
    NaiveDate bound = *day - std::chrono::days{1};
    if (!daily_goals_weekends) {
        // For Monday 2024-03-11 without weekend goals the window opens on Friday the 8th, so a
        // recap from Friday, Saturday or Sunday can supply the focus.
        while (std::chrono::weekday{bound} == std::chrono::Saturday || std::chrono::weekday{bound} == std::chrono::Sunday)
            bound -= std::chrono::days{1};
    }
    std::string from = format_date(bound);
    const Recap* latest = nullptr;
    for (const Recap& recap : recaps) {
        if (recap.period != "daily" || recap.period_key < from || recap.period_key >= day_key) continue;
        if (!latest || recap.period_key >= latest->period_key) latest = &recap;
    }
    if (!latest) return nullptr;
    // The latest recap alone decides: a blank focus there gives null, with no step back to an
    // earlier day.
    std::string focus = trim_unicode(latest->focus);
    if (focus.empty()) return nullptr;
    Json result = Json::object();
    result["from"] = latest->period_key;
    result["text"] = std::move(focus);
    return result;
}

std::vector<std::string> answer_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The last line sets start to size + 1, which ends the loop; an empty text passes through once
    // and adds nothing.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line = trim_unicode(text.substr(start, end - start));
        if (!line.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

Json repeated_lines(const std::vector<const Recap*>& recaps, std::string Recap::*field) {
    struct Entry {
        std::string text;
        std::int64_t count = 0;
    };
    std::vector<Entry> entries;
    std::map<std::string, std::size_t> by_key;
    for (const Recap* recap : recaps) {
        std::vector<std::string> lines = answer_lines(recap->*field);
        std::vector<std::string> distinct;
        for (auto& line : lines)
            if (std::find(distinct.begin(), distinct.end(), line) == distinct.end()) distinct.push_back(std::move(line));
        for (auto& line : distinct) {
            // The map holds positions in entries, so nothing may be erased or reordered until
            // counting is over. The first spelling met is the one shown.
            auto [it, added] = by_key.try_emplace(to_lower_unicode(line), entries.size());
            if (added) entries.push_back({std::move(line), 1});
            else ++entries[it->second].count;
        }
    }
    std::erase_if(entries, [](const Entry& e) { return e.count < 2; });
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.count != b.count) return a.count > b.count;
        return a.text < b.text;
    });
    Json result = Json::array();
    for (const auto& entry : entries) result.push_back(Json{{"text", entry.text}, {"count", entry.count}});
    return result;
}

}  // namespace quillmark
