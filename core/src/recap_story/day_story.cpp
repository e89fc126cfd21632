/*
 * Builds the story of one day and holds the figures that the weekly and monthly stories share with
 * it. build_day_story picks the day's trades with trades_in_range, which also puts them in time
 * order, and passes that list to helpers that each work out one figure: totals, outcome, best
 * trade, quick re-entries, plan keeping. The helpers take any list of trade pointers, so a day, a
 * week and a month are measured by the same rules. Trades without a P&L are left out of the money
 * figures but still appear as entries.
 */
#include <algorithm>
#include <chrono>
#include <cmath>

#include "quillmark/instruments.h"
#include "quillmark/journal_session.h"
#include "quillmark/metrics.h"
#include "quillmark/numbers.h"
#include "quillmark/recap_story.h"
#include "quillmark/recaps.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

// In UTF-8 the bytes after a character's first have the form 10xxxxxx. A position past the end is
// not one, so a text of exactly 16 bytes passes the check on its end below.
bool is_continuation(const std::string& text, std::size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// "HH:MM" from a "YYYY-MM-DD HH:MM..." text; "" when the text is too short or the cut splits a character.
std::string time_text_of(const std::string& text) {
    if (text.size() < 16 || is_continuation(text, 11) || is_continuation(text, 16)) return "";
    return text.substr(11, 5);
}

std::string time_text(const Trade& trade) { return time_text_of(trade.entry_time.empty() ? trade.date : trade.entry_time); }

// The stored outcome counts only for a trade that carries its own breakeven amount. For the rest
// it is worked out again with default breakeven settings, so a stored outcome is ignored there.
std::optional<TradeOutcome> story_outcome(const Trade& trade) {
    if (trade.breakeven_amount_cents) return trade.outcome;
    return pnl::outcome(trade, BreakevenSettings{});
}

// For showing one trade only. Totals add the unrounded P&L and round at the end, so they need not
// equal the sum of these figures.
std::optional<double> rounded_pnl(const Trade& trade) {
    auto pnl = resolved_trade_pnl(trade);
    if (!pnl) return std::nullopt;
    return round_money(*pnl);
}

Json money(const std::optional<double>& value) { return value ? finite_or_null(*value) : Json(nullptr); }

// Only a journalled trade with a plan answer has a level. The mindset question is always on here,
// so "yes" without a mindset or mistakes gives 70 + 15 = 85, level 4.
std::optional<std::int64_t> grade_level(const Trade& trade) {
    if (!trade_has_journal(trade)) return std::nullopt;
    auto grade = trade_day_grade(trade, true);
    return grade ? grade->level : std::nullopt;
}

// "partly" does not count as followed, and neither does a trade without an answer of either kind.
bool followed_plan(const Trade& trade) {
    if (trade.plan_followed == "yes") return true;
    if (trade.plan_followed == "partly" || trade.plan_followed == "no") return false;
    return trade.risk_followed.value_or(false);
}

// A trade with no time of day has no moment, so that it is not placed at some made-up hour when
// gaps are measured.
std::optional<NaiveDateTime> moment_of(const Trade& trade) {
    if (!trade_time_of_day(trade)) return std::nullopt;
    return parse_datetime_any(trim_unicode(trade.entry_time.empty() ? trade.date : trade.entry_time));
}

}  // namespace

// Both end days are included. The result points into the caller's vector, which must stay alive
// and unchanged while the pointers are in use.
std::vector<const Trade*> trades_in_range(const std::vector<Trade>& trades, NaiveDate from, NaiveDate to) {
    std::string first = format_date(from), last = format_date(to);
    std::vector<const Trade*> kept;
    for (const Trade& trade : trades) {
        std::string key = trade_day_key(trade);
        // Day keys are compared as text, which could let a malformed key fall between the two
        // dates; the parse keeps those out.
        if (parse_date(key) && key >= first && key <= last) kept.push_back(&trade);
    }
    sort_trade_refs_by_time_then_row(kept);
    return kept;
}

Json story_trade_entry(const Trade& trade) {
    Json entry = Json::object();
    entry["rowIndex"] = trade.row_index;
    entry["date"] = trade_day_key(trade);
    entry["time"] = time_text(trade);
    entry["symbol"] = trade.symbol;
    entry["side"] = parse_side(trade.side);
    entry["pnl"] = money(rounded_pnl(trade));
    auto outcome = story_outcome(trade);
    entry["outcome"] = outcome ? Json(outcome_text(*outcome)) : Json(nullptr);
    auto level = grade_level(trade);
    entry["level"] = level ? Json(*level) : Json(nullptr);
    return entry;
}

double sum_net_pnl(const std::vector<const Trade*>& trades) {
    MoneySum sum;
    for (const Trade* trade : trades)
        if (auto pnl = resolved_trade_pnl(*trade)) sum += *pnl;
    return sum.cents();
}

// Breakeven trades count in the average trade but in neither won nor lost. With +100, -40 and a
// breakeven +1, won is 100, lost 40 and avgTrade 61 / 3 = 20.33. The total lost is shown as a
// positive number, while avgLoss keeps its minus sign.
void append_won_lost(Json& story, const std::vector<const Trade*>& trades) {
    MoneySum won, lost, net;
    std::uint64_t wins = 0, losses = 0, resolved = 0;
    for (const Trade* trade : trades) {
        auto pnl = resolved_trade_pnl(*trade);
        if (!pnl) continue;
        net += *pnl;
        ++resolved;
        auto outcome = story_outcome(*trade);
        if (outcome == TradeOutcome::Win) {
            won += *pnl;
            ++wins;
        } else if (outcome == TradeOutcome::Loss) {
            lost += *pnl;
            ++losses;
        }
    }
    story["won"] = finite_or_null(won.cents());
    story["lost"] = finite_or_null(0.0 - lost.cents());  // never a negative zero
    story["avgWin"] = wins ? finite_or_null(won.mean_cents(wins)) : Json(nullptr);
    story["avgLoss"] = losses ? finite_or_null(lost.mean_cents(losses)) : Json(nullptr);
    story["avgTrade"] = resolved ? finite_or_null(net.mean_cents(resolved)) : Json(nullptr);
}

// Counts trades opened within five minutes of the losing trade just before them. Only neighbours
// in time order are compared, and the sort works on a copy, so the caller's list keeps its order.
std::int64_t count_quick_reentries(const std::vector<const Trade*>& trades) {
    std::vector<const Trade*> ordered = trades;
    sort_trades_by_time(ordered);
    std::int64_t count = 0;
    for (std::size_t i = 1; i < ordered.size(); ++i) {
        const Trade& before = *ordered[i - 1];
        if (story_outcome(before) != TradeOutcome::Loss) continue;
        std::optional<NaiveDateTime> ended;
        std::string exit = trim_unicode(before.exit_time);
        // A bare "YYYY-MM-DD" has 10 characters and tells no time, so only a longer text is read
        // as the exit. Without a usable exit, the losing trade's entry is the moment to measure
        // from.
        if (exit.size() > 10) ended = parse_datetime_any(exit);
        if (!ended) ended = moment_of(before);
        auto started = moment_of(*ordered[i]);
        if (!ended || !started) continue;
        std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(*started - *ended).count();
        // Division drops the part minute: 359 seconds are 5 minutes and count, 360 are 6 and do
        // not. A start up to 59 seconds before the exit also comes to 0 and counts.
        std::int64_t minutes = seconds / 60;
        if (seconds >= -59 && minutes >= 0 && minutes <= 5) ++count;
    }
    return count;
}

// Judges the total in whole cents against the smallest breakeven amount among the trades. With
// amounts of 500 and 200 the band is 200, so a total of 150 is breakeven and -250 a loss. One
// trade without an amount counts as 0 and brings a band of positive amounts down to 0. An empty
// list is breakeven.
std::string_view group_outcome(const std::vector<const Trade*>& trades) {
    std::int64_t cents = cents_of(sum_net_pnl(trades));
    std::optional<std::int64_t> band;
    for (const Trade* trade : trades) {
        std::int64_t own = trade->breakeven_amount_cents.value_or(0);
        band = band ? std::min(*band, own) : own;
    }
    std::int64_t within = band.value_or(0);
    if (cents >= 0) return cents <= within || cents == 0 ? "breakeven" : "win";
    return -cents > within ? "loss" : "breakeven";
}

// Only trades whose outcome is a win are considered, so the result is null when there is none. On
// equal P&L the first in the list stays.
Json best_winning_trade(const std::vector<const Trade*>& trades) {
    const Trade* best_trade = nullptr;
    double best_pnl = 0;
    for (const Trade* trade : trades) {
        auto pnl = resolved_trade_pnl(*trade);
        if (pnl && story_outcome(*trade) == TradeOutcome::Win && (!best_trade || *pnl > best_pnl)) {
            best_trade = trade;
            best_pnl = *pnl;
        }
    }
    if (!best_trade) return nullptr;
    Json entry = story_trade_entry(*best_trade);
    Json best = Json::object();
    // Taken from the shared entry, so the best trade shows the same texts and rounded P&L as its
    // row in the list.
    for (const char* key : {"rowIndex", "date", "time", "symbol", "side", "pnl"}) best[key] = entry[key];
    best["qty"] = money(best_trade->qty);
    auto unit = instrument_unit(best_trade->symbol);
    best["sizeUnit"] = unit ? Json(std::string(*unit)) : Json(nullptr);
    best["entry"] = money(best_trade->entry);
    best["exit"] = money(best_trade->exit);
    best["exitTime"] = time_text_of(best_trade->exit_time);
    best["level"] = entry["level"];
    return best;
}

// The rate is a share of the journalled trades, not of all trades: 2 out of 3 give 67. It is null
// when none is journalled, which also avoids dividing by zero.
Json clean_trade_counts(const std::vector<const Trade*>& trades) {
    std::int64_t journalled = 0, clean = 0;
    for (const Trade* trade : trades) {
        if (!trade_has_journal(*trade)) continue;
        ++journalled;
        if (followed_plan(*trade) && trade->mistakes.empty()) ++clean;
    }
    Json counts = Json::object();
    counts["clean"] = clean;
    counts["journalled"] = journalled;
    counts["rate"] = journalled == 0 ? Json(nullptr)
                                     : Json(static_cast<std::int64_t>(std::round(static_cast<double>(clean) / static_cast<double>(journalled) * 100)));
    return counts;
}

// A tag without a label of its own is shown as it is.
std::string mistake_label_for(const MistakeTagLabels& labels, const std::string& tag) {
    auto found = labels.find(tag);
    return found == labels.end() ? tag : found->second;
}

// "yes" scores 1, "partly" a half and "no" nothing; trades without an answer are not counted at
// all. Two "yes" and one "no" make 66.666..., and the steps with 10 keep one decimal, 66.7.
std::optional<double> plan_kept_percent(const std::vector<const Trade*>& trades) {
    double points = 0;
    std::int64_t counted = 0;
    for (const Trade* trade : trades) {
        const std::string& plan = trade->plan_followed;
        if (plan == "yes") points += 1;
        else if (plan == "partly") points += 0.5;
        else if (plan == "no") points += 0;
        else if (trade->risk_followed) points += *trade->risk_followed ? 1 : 0;
        else continue;
        ++counted;
    }
    if (counted == 0) return std::nullopt;
    return std::round(points / static_cast<double>(counted) * 100 * 10) / 10;
}

// Averages the levels of the graded trades only, and a half rounds up: levels 3 and 4 give 4.
std::optional<std::int64_t> trades_grade_level(const std::vector<const Trade*>& trades) {
    std::int64_t sum = 0, count = 0;
    for (const Trade* trade : trades) {
        if (auto level = grade_level(*trade)) {
            sum += *level;
            ++count;
        }
    }
    if (count == 0) return std::nullopt;
    return static_cast<std::int64_t>(std::round(static_cast<double>(sum) / static_cast<double>(count)));
}

Json build_day_story(const std::vector<Trade>& trades, std::string_view day_key, const MistakeTagLabels& labels) {
    auto day = parse_date(day_key);
    if (!day) return nullptr;
    std::vector<const Trade*> day_trades = trades_in_range(trades, *day, *day);

    Json entries = Json::array();
    Json best_execution = nullptr;
    std::optional<std::int64_t> best_level;
    std::int64_t impulsive = 0;
    for (const Trade* trade : day_trades) {
        entries.push_back(story_trade_entry(*trade));
        auto level = grade_level(*trade);
        // Only a strictly higher level replaces the earlier find, so the day's earliest trade wins
        // a tie.
        if (level && (!best_level || *level > *best_level)) {
            best_level = level;
            best_execution = Json{{"rowIndex", trade->row_index}, {"time", time_text(*trade)}, {"symbol", trade->symbol},
                                  {"side", parse_side(trade->side)}, {"level", *level}};
        }
        auto mindset = trade_mindset(*trade);
        if (mindset == "tilted" || mindset == "impulsive") ++impulsive;
    }

    Json costliest = costliest_mistake_json(costliest_mistake(day_trades));
    // The label is added here because the search knows only tags; with no costliest mistake the
    // value is null and stays so.
    if (costliest.is_object()) costliest["label"] = mistake_label_for(labels, costliest["tag"].get<std::string>());
    Json counts = clean_trade_counts(day_trades);

    Json story = Json::object();
    story["period"] = "daily";
    story["trades"] = std::move(entries);
    story["pnl"] = finite_or_null(sum_net_pnl(day_trades));
    story["outcome"] = group_outcome(day_trades);
    story["bestExecution"] = std::move(best_execution);
    story["bestTrade"] = best_winning_trade(day_trades);
    story["costliestMistake"] = std::move(costliest);
    story["clean"] = counts["clean"];
    story["journalled"] = counts["journalled"];
    story["quickReentries"] = count_quick_reentries(day_trades);
    story["impulsive"] = impulsive;
    append_won_lost(story, day_trades);
    return story;
}

}  // namespace quillmark
