// The currency each figure of a recap story shows in, added once the story is built.
#include <algorithm>
#include <chrono>
#include <map>

#include "quillmark/metrics.h"
#include "quillmark/recap_story.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

// The pointer leads into the story itself, so writing through it changes the story in place. A
// value that is not an object and a missing key both give null, which the code below skips.
Json* member(Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::string text_member(const Json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

// Works on a finished daily, weekly or monthly story: each section is looked up by key and passed
// over when the story lacks it or holds null there. The dates must be the range the story was
// built for, since the trades behind each figure are picked again here.
void add_story_currencies(Json& story, const std::vector<Trade>& trades, NaiveDate from, NaiveDate to,
                          const AccountCurrencies& currencies) {
    if (!story.is_object()) return;
    std::vector<const Trade*> range = trades_in_range(trades, from, to);
    std::map<std::int64_t, const Trade*> by_row;
    // When two trades share a row index, emplace keeps the first, and the range comes sorted by
    // time.
    for (const Trade* trade : range) by_row.emplace(trade->row_index, trade);

    auto days_between = [&](const std::string& first, const std::string& last) {
        std::vector<const Trade*> kept;
        for (const Trade* trade : range) {
            std::string key = trade_day_key(*trade);
            if (key >= first && key <= last) kept.push_back(trade);
        }
        return shared_currency(kept, currencies);
    };
    auto stamp_trade = [&](Json* entry) {
        if (!entry || !entry->is_object()) return;
        auto row = entry->find("rowIndex");
        if (row == entry->end() || !row->is_number_integer()) return;
        auto found = by_row.find(row->get<std::int64_t>());
        // A row that is not in the range leaves the entry without a currency key, not with a null
        // one.
        if (found != by_row.end()) (*entry)["currency"] = trade_currency(*found->second, currencies);
    };
    auto stamp_day = [&](Json* day) {
        if (!day || !day->is_object()) return;
        std::string date = text_member(*day, "date");
        (*day)["currency"] = days_between(date, date);
    };
    auto stamp_mistake = [&](Json* mistake) {
        if (!mistake || !mistake->is_object()) return;
        std::string tag = text_member(*mistake, "tag");
        std::vector<const Trade*> tagged;
        for (const Trade* trade : range)
            if (std::find(trade->mistakes.begin(), trade->mistakes.end(), tag) != trade->mistakes.end())
                tagged.push_back(trade);
        (*mistake)["currency"] = shared_currency(tagged, currencies);
    };

    // In a daily story "trades" is the list of entries, but in a weekly or monthly one it is a
    // plain count and the entries stand under "tradeList". The array test passes over the count.
    for (const char* list : {"trades", "tradeList"})
        if (Json* entries = member(story, list); entries && entries->is_array())
            for (Json& entry : *entries) stamp_trade(&entry);
    stamp_trade(member(story, "bestTrade"));
    if (Json* days = member(story, "days"); days && days->is_array())
        for (Json& day : *days) stamp_day(&day);
    // The best and worst day are copies of entries in "days", so stamping that list does not reach
    // them.
    stamp_day(member(story, "bestDay"));
    stamp_day(member(story, "worstDay"));
    if (Json* weeks = member(story, "weeks"); weeks && weeks->is_array())
        for (Json& week : *weeks)
            if (week.is_object()) week["currency"] = days_between(text_member(week, "start"), text_member(week, "end"));
    stamp_mistake(member(story, "topMistake"));
    stamp_mistake(member(story, "costliestMistake"));
    if (Json* equity = member(story, "equity"); equity && equity->is_object()) {
        // With a starting balance the line adds the balance of every account that has a trade, as the
        // dashboard's equity does, and every P&L before the month; without one, the month's P&L from 0
        // beside last month's.
        auto balance = equity->find("startingBalance");
        bool with_balance = balance != equity->end() && balance->is_number();
        // The day before the range picks the month to start at: for a range from 1 March it falls
        // in February, so the first day is 1 February.
        std::chrono::year_month_day month{from - std::chrono::days{1}};
        std::string first = format_date(std::chrono::sys_days{month.year() / month.month() / 1});
        std::string last = format_date(to);
        std::string month_first = format_date(from);
        std::vector<const Trade*> added, last_month;
        for (const Trade& trade : trades) {
            std::string key = trade_day_key(trade);
            bool dated = parse_date(key).has_value();
            // With a balance, even a trade after the range or one whose day does not parse is
            // added, because its account's balance is part of the line.
            if (with_balance || (dated && key >= first && key <= last)) added.push_back(&trade);
            if (dated && key >= first && key < month_first) last_month.push_back(&trade);
        }
        (*equity)["currency"] = shared_currency(added, currencies);
        // Last month's P&L on its own adds last month's trades only.
        (*equity)["previousCurrency"] = shared_currency(last_month, currencies);
    }
    story["currency"] = shared_currency(range, currencies);
}

}  // namespace quillmark
