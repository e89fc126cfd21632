/*
 * Builds the JSON rows of a trade: a full one, and a short one for review. Both take the resolved
 * P&L and the flag list, which gains "invalid-date" when the day key does not parse. The full row
 * is made in two ways, full_row editing a Json object and append_trade_row_members writing text
 * directly; they add the same members in the same order, so a change to one belongs in the other.
 * price_decimals_by_symbol has to run beforehand, as both look up its map.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "metrics/metrics_internal.h"
#include "quillmark/json_writing.h"
#include "quillmark/metrics.h"
#include "quillmark/text.h"
#include "quillmark/trade_scores.h"
#include "quillmark/trade_text.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

// Digits after the point in the shortest plain decimal text that reads back as the same double.
int price_decimals(double price) {
    // Large enough for the longest fixed text of a finite double, tiny values with over 300
    // decimals included. 1.0850 prints as "1.085" and gives 3; 4500 has no point and gives 0.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, price, std::chars_format::fixed);
    if (ec != std::errc{}) return 0;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::size_t point = text.find('.');
    return point == std::string_view::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

// Works on a copy, so `resolved` keeps its own flags, and adds "invalid-date" just once even if
// resolving the P&L already set it.
std::vector<std::string> flag_list(const ResolvedPnl& resolved, const std::string& day_key) {
    std::vector<std::string> flags = resolved.flags;
    if (!parse_date(day_key) && std::find(flags.begin(), flags.end(), "invalid-date") == flags.end())
        flags.emplace_back("invalid-date");
    return flags;
}

Json pnl_json(const ResolvedPnl& resolved) { return metrics::number_or_null(resolved.pnl); }

// Where serialize_trade puts the members that a row replaces; the positions never change.
struct RowSlots {
    // Indexes into the member list of a serialized trade, not iterators, so they hold for any row
    // and survive a reallocation.
    std::size_t outcome, flags, date, side, thesis;
};

// Measured once on an empty trade and reused for all rows. That works as long as serialize_trade
// writes the same members in the same order whatever the trade holds.
const RowSlots& row_slots() {
    static const RowSlots slots = [] {
        Json sample = serialize_trade(Trade{});
        const auto& members = sample.get_ref<const Json::object_t&>();
        auto at = [&](std::string_view key) {
            auto found = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == key; });
            // All five names must exist in the serialized trade; a missing one would give the
            // index just past the last member.
            return static_cast<std::size_t>(found - members.begin());
        };
        return RowSlots{at("outcome"), at("flags"), at("date"), at("side"), at("thesis")};
    }();
    return slots;
}

Json full_row(const Trade& trade, const ResolvedPnl& resolved, const std::vector<std::string>& flags,
              const std::map<std::string, int>& price_decimals) {
    Json row = serialize_trade(trade);
    auto& members = row.get_ref<Json::object_t&>();
    members.reserve(members.size() + 12);  // the eleven below and the dashboard's `accountId`
    const RowSlots& slots = row_slots();
    auto outcome = effective_outcome(trade);
    // Looks the position up from begin() on each call, because the reserve above may have moved
    // the members.
    auto member = [&](std::size_t slot) -> Json& { return (members.begin() + static_cast<std::ptrdiff_t>(slot))->second; };
    member(slots.outcome) = outcome ? Json(std::string(outcome_text(*outcome))) : Json(nullptr);
    member(slots.flags) = json_string_list(flags);
    // The full entry time is kept here, clock time included, whereas the short row shows the day
    // key.
    member(slots.date) = trade.entry_time.empty() ? trade.date : trade.entry_time;
    member(slots.side) = parse_side(trade.side);
    // The slot keeps the trade's own thesis when there is one; the entry thesis is just a
    // fallback.
    if (trade.thesis.empty()) member(slots.thesis) = trade.entry_thesis;

    TradeRValues r_values = trade_r_values_of(trade);
    // The symbol is trimmed because the map's keys are; an untrimmed one would miss its entry and
    // fall back to 2 decimals.
    auto decimals = price_decimals.find(trim_unicode(trade.symbol));
    // These are appended without checking for an existing name, so none may match a member that
    // serialize_trade writes.
    members.emplace_back("pnl", pnl_json(resolved));
    members.emplace_back("size", metrics::number_or_null(trade.qty));
    members.emplace_back("entryPrice", metrics::number_or_null(trade.entry));
    members.emplace_back("exitPrice", metrics::number_or_null(trade.exit));
    members.emplace_back("scores", trade_scores_json(trade_scores(trade)));
    members.emplace_back("journalled", trade_has_journal(trade));
    members.emplace_back("hasTime", trade_time_of_day(trade).has_value());
    members.emplace_back("realizedR", metrics::number_or_null(r_values.realized_r));
    members.emplace_back("plannedRR", metrics::number_or_null(r_values.planned_rr));
    members.emplace_back("stopWarning", r_values.stop_warning ? Json(*r_values.stop_warning) : Json(nullptr));
    members.emplace_back("priceDecimals", decimals == price_decimals.end() ? 2 : decimals->second);
    return row;
}

Json short_row(const Trade& trade, const ResolvedPnl& resolved, const std::string& day_key,
               const std::vector<std::string>& flags) {
    Json row = Json::object();
    metrics::append_member(row, "rowIndex", trade.row_index);
    metrics::append_member(row, "symbol", trade.symbol);
    // The key goes out as it is, even when it does not parse, so a row flagged "invalid-date"
    // shows the text at fault.
    metrics::append_member(row, "date", day_key);
    metrics::append_member(row, "flags", json_string_list(flags));
    metrics::append_member(row, "pnl", pnl_json(resolved));
    return row;
}

}  // namespace

std::map<std::string, int> price_decimals_by_symbol(const TradeRefs& trades) {
    std::map<std::string, int> decimals;
    for (const Trade* trade : trades) {
        int most = 0;
        // Missing and non-finite prices are passed over, leaving the symbol's count as it was.
        for (const auto* price : {&trade->entry, &trade->exit, &trade->initial_stop, &trade->target})
            if (*price && std::isfinite(**price)) most = std::max(most, price_decimals(**price));
        auto [entry, added] = decimals.try_emplace(trim_unicode(trade->symbol), 2);
        // The count can only grow from trade to trade and stays within 2 to 5: 1.1 followed by
        // 1.08505 gives 5, 0.1234567 is held at 5, and whole prices stay at 2.
        entry->second = std::clamp(std::max(entry->second, most), 2, 5);
    }
    return decimals;
}

// Returns a row even when there are no flags, unlike review_row_of, which then returns nothing.
Json review_row(const Trade& trade) {
    ResolvedPnl resolved = resolve_trade_pnl(trade);
    std::string key = trade_day_key(trade);
    return short_row(trade, resolved, key, flag_list(resolved, key));
}

// The map parameter hides the function of the same name that counts a price's digits.
Json trade_row(const Trade& trade, const std::map<std::string, int>& price_decimals) {
    ResolvedPnl resolved = resolve_trade_pnl(trade);
    return full_row(trade, resolved, flag_list(resolved, trade_day_key(trade)), price_decimals);
}

// Appends to `out` and leaves the object open: the closing brace is up to the caller. The added
// members start with a comma because append_trade_members has written others before them.
void append_trade_row_members(std::string& out, const Trade& trade, const std::map<std::string, int>& price_decimals,
                              std::string_view fills_text) {
    const ResolvedPnl resolved = resolve_trade_pnl(trade);
    const std::vector<std::string> flags = flag_list(resolved, trade_day_key(trade));
    const std::optional<TradeOutcome> outcome = effective_outcome(trade);
    const std::string side = parse_side(trade.side);
    // Holds pointers to the locals above and to fields of the trade, so these must stay alive
    // until append_trade_members returns. A null thesis pointer is the case where full_row leaves
    // the thesis slot alone.
    TradeMemberValues values{.fills_text = fills_text, .flags = &flags,
                             .date = trade.entry_time.empty() ? &trade.date : &trade.entry_time, .side = &side,
                             .thesis = trade.thesis.empty() ? &trade.entry_thesis : nullptr, .outcome = &outcome};
    append_trade_members(out, trade, values);

    const TradeRValues r_values = trade_r_values_of(trade);
    const TradeScores scores = trade_scores(trade);
    auto decimals = price_decimals.find(trim_unicode(trade.symbol));
    auto number = [&](std::string_view member, const std::optional<double>& value) {
        out += member;
        append_json_float(out, value);
    };
    number(",\"pnl\":", resolved.pnl);
    number(",\"size\":", trade.qty);
    number(",\"entryPrice\":", trade.entry);
    number(",\"exitPrice\":", trade.exit);
    // Opens the nested scores object, which the brace at the start of the "journalled" text
    // closes; nothing else may be written between the three scores and that text.
    number(",\"scores\":{\"tiltScore\":", scores.tilt_score);
    number(",\"disciplineScore\":", scores.discipline_score);
    number(",\"overallScore\":", scores.overall_score);
    out += trade_has_journal(trade) ? "},\"journalled\":true" : "},\"journalled\":false";
    out += trade_time_of_day(trade) ? ",\"hasTime\":true" : ",\"hasTime\":false";
    number(",\"realizedR\":", r_values.realized_r);
    number(",\"plannedRR\":", r_values.planned_rr);
    out += ",\"stopWarning\":";
    if (r_values.stop_warning) append_json_quoted(out, *r_values.stop_warning);
    else out += "null";
    out += ",\"priceDecimals\":";
    // Same fallback of 2 as in full_row for a symbol that is not in the map.
    append_json_integer(out, decimals == price_decimals.end() ? 2 : decimals->second);
}

namespace metrics {

// Both rows of a trade whose P&L and day key the caller already worked out; the review row only
// when the flag list is not empty.
std::pair<Json, std::optional<Json>> trade_rows(const Trade& trade, const ResolvedPnl& resolved,
                                                const std::string& day_key,
                                                const std::map<std::string, int>& price_decimals) {
    // One flag list serves both rows, so a review row exists exactly when the full row's flags are
    // not empty.
    std::vector<std::string> flags = flag_list(resolved, day_key);
    std::optional<Json> review;
    if (!flags.empty()) review = short_row(trade, resolved, day_key, flags);
    return {full_row(trade, resolved, flags, price_decimals), std::move(review)};
}

// Spares the caller the cost of a full row; `day_key` should be the trade's own key, since the
// date flag is judged from it.
std::optional<Json> review_row_of(const Trade& trade, const ResolvedPnl& resolved, const std::string& day_key) {
    std::vector<std::string> flags = flag_list(resolved, day_key);
    if (flags.empty()) return std::nullopt;
    return short_row(trade, resolved, day_key, flags);
}

}  // namespace metrics

}  // namespace quillmark
