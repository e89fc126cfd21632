// One showcase card as the page draws it, with figures computed fresh from the loaded trades.
#include <chrono>

#include "quillmark/periods.h"
#include "quillmark/recap_story.h"
#include "quillmark/showcase.h"
#include "quillmark/text.h"
#include "quillmark/trade_scores.h"

namespace quillmark {
namespace {

// UTF-8 continuation bytes have 10 as their top two bits, which the 0xC0 mask isolates. The end of
// the text counts as a boundary and is tested first, so text[at] is never read out of range.
bool begins_character(std::string_view text, std::size_t at) {
    return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// "YYYY-MM" as the first 7 bytes of a date text; none when the text is shorter or the cut splits a character.
std::optional<std::string> month_prefix(std::string_view text) {
    // "2024-03-05" gives "2024-03"; the bytes are not checked to be a date.
    if (text.size() < 7 || !begins_character(text, 7)) return std::nullopt;
    return std::string(text.substr(0, 7));
}

Json optional_number(std::optional<double> value) { return value ? finite_or_null(*value) : Json(nullptr); }

Json trade_json(const Trade& trade, const AccountCurrencies& currencies) {
    // The story's trade entry already reads the day, the time of day and the rounded P&L the same way.
    Json entry = story_trade_entry(trade);
    Json out = Json::object();
    out["symbol"] = trade.symbol;
    out["side"] = entry["side"];
    out["date"] = entry["date"];
    out["time"] = entry["time"];
    out["pnl"] = entry["pnl"];
    out["outcome"] = trade.outcome ? Json(outcome_text(*trade.outcome)) : Json(nullptr);
    out["setup"] = trim_unicode(trade.setup);
    out["realizedR"] = optional_number(trade_r_values_of(trade).realized_r);
    out["currency"] = trade_currency(trade, currencies);
    return out;
}

// A week belongs to the month of its start plus three days: one from 2024-01-29 to 2024-02-04
// gives 2024-02-01 and so "2024-02". A day is cut to its month, or kept whole if it cannot be cut,
// and any other kind returns its key unchanged.
std::string period_month(std::string_view kind, std::string_view reference, const PeriodRange& range) {
    if (kind == "weekly") return format_date(range.start + std::chrono::days{3}).substr(0, 7);  // its Thursday
    if (kind == "daily") return month_prefix(reference).value_or(std::string(reference));
    return std::string(reference);
}

Json recap_json(std::string_view kind, std::string_view reference, const PeriodRange& range,
                const std::vector<const Trade*>& trades, const AccountCurrencies& currencies) {
    Json out = Json::object();
    out["label"] = period_label(kind, reference);
    out["start"] = format_date(range.start);
    out["end"] = format_date(range.end);
    out["pnl"] = finite_or_null(sum_net_pnl(trades));
    out["outcome"] = group_outcome(trades);
    out["trades"] = trades.size();
    out["currency"] = shared_currency(trades, currencies);
    return out;
}

Json process_json(std::string_view kind, const PeriodRange& range, const std::vector<const Trade*>& trades,
                  const DayMap& days, const std::vector<Strategy>& strategies, const RuleBreaks& rule_breaks) {
    // The same score is taken over the period just before, so the change compares like with like.
    // It is null unless both periods have a score: 72 after 65 gives 7, and 72 after a period
    // without a score gives null, not 72.
    PeriodRange previous = previous_period_range(kind, range.start, range.end);
    auto discipline = discipline_score_of_window(trades, strategies, rule_breaks);
    auto before = discipline_score_of_window(trades_between(days, previous.start, previous.end), strategies, rule_breaks);
    Json out = Json::object();
    // Counting back from the period's last date starts at its latest trading day, or before the period.
    out["journalStreak"] = journal_streak_days(days, range.end);
    out["execution"] = optional_number(average_grade_level(trades));
    out["discipline"] = discipline ? Json(*discipline) : Json(nullptr);
    out["disciplineChange"] = discipline && before ? Json(*discipline - *before) : Json(nullptr);
    return out;
}

}  // namespace

// Returns none when the card's trade is not among the loaded ones or its period key does not
// parse, so the caller must expect cards to drop out.
std::optional<Json> card_to_json(const ShowcaseCard& card, const BadgesMap& badges, const TradesByRow& trades,
                                 const DayMap& days, const std::vector<Strategy>& strategies,
                                 const RuleBreaks& rule_breaks, const AccountCurrencies& currencies) {
    Json out = showcase_card_to_json(card);
    bool trade_card = card.kind == "trade" || card.kind == "lesson";
    // Lesson cards look up their badges under "trade", so a lesson and a trade card with the same
    // reference show the same badges.
    auto badge_list = badges.find(std::pair<std::string, std::string>{trade_card ? "trade" : card.kind, card.reference});
    out["badges"] = badge_list == badges.end() ? Json::array() : Json(badge_list->second);

    if (trade_card) {
        auto found = trades.find(card.reference);
        if (found == trades.end()) return std::nullopt;
        Json trade = trade_json(*found->second, currencies);
        // The month must be read before `trade` is moved into the reply on the next line. get_ref
        // throws if the date is not a JSON string, so trade_json has to keep it one.
        auto month = month_prefix(trade["date"].get_ref<const std::string&>());
        out["trade"] = std::move(trade);
        out["month"] = month ? Json(*month) : Json(nullptr);
        return out;
    }

    auto range = parse_period_key(card.kind, card.reference);
    if (!range) return std::nullopt;
    // The recap and process blocks share this one list of trades, so their figures cover the same
    // trades. A period without trades still yields a card.
    auto period_trades = trades_between(days, range->start, range->end);
    out["recap"] = recap_json(card.kind, card.reference, *range, period_trades, currencies);
    if (card.style == "process")
        out["process"] = process_json(card.kind, *range, period_trades, days, strategies, rule_breaks);
    out["month"] = period_month(card.kind, card.reference, *range);
    return out;
}

}  // namespace quillmark
