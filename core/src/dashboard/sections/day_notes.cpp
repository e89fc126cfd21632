// Day notes: the view's trading days, newest first, each with its net P&L, its outcome against the
// day's breakeven band and the day's journal note.
#include "dashboard/sections.h"
#include "quillmark/numbers.h"
#include "quillmark/text.h"

namespace quillmark::dashboard {
namespace {

constexpr std::size_t SHOWN_DAYS = 14;

struct DayGroup {
    std::size_t trades = 0;
    MoneySum pnl;
    std::int64_t band = std::numeric_limits<std::int64_t>::max();  // the smallest breakeven band of the day
};

}  // namespace

Json day_notes(const TradeBook& book, const TradeRefs& view, const std::vector<JournalDay>& journal) {
    std::map<std::string_view, DayGroup> days;
    for (const Trade* trade : view) {
        const TradeFacts& facts = book.of(trade);
        if (!facts.date) continue;
        DayGroup& day = days[facts.day_key];
        ++day.trades;
        day.pnl += facts.pnl.value_or(0.0);
        day.band = std::min(day.band, trade->breakeven_amount_cents.value_or(0));
    }
    // The last journal entry of a date wins.
    std::map<std::string_view, const std::string*> notes;
    for (const JournalDay& entry : journal) notes[entry.date] = &entry.daily_notes;

    static constexpr const char* OUTCOMES[] = {"win", "breakeven", "loss"};
    Json rows = Json::array();
    std::size_t with_notes = 0;
    for (auto it = days.rbegin(); it != days.rend(); ++it) {
        const auto& [key, day] = *it;
        auto found = notes.find(key);
        std::string note = found != notes.end() ? trim_unicode(*found->second) : std::string();
        with_notes += !note.empty();
        if (rows.size() >= SHOWN_DAYS) continue;
        Json row = Json::object();
        append(row, "date", key);
        append(row, "trades", day.trades);
        append(row, "pnl", finite_or_null(day.pnl.cents()));
        append(row, "outcome", OUTCOMES[day_outcome_code(day.pnl.whole_cents(), day.band)]);
        append(row, "note", std::move(note));
        rows.push_back(std::move(row));
    }
    Json out = Json::object();
    append(out, "days", days.size());
    append(out, "withNotes", with_notes);
    append(out, "rows", std::move(rows));
    return out;
}

}  // namespace quillmark::dashboard
