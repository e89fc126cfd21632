// The recap card of a week or a month: what the period made and how it was traded, each figure set
// against the period before.
#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "quillmark/analysis.h"
#include "quillmark/currencies.h"
#include "quillmark/numbers.h"
#include "quillmark/recap_story.h"
#include "quillmark/showcase.h"
#include "quillmark/trade_scores.h"
#include "quillmark/trades.h"

namespace quillmark {
namespace {

// Builds a recap card as one JSON object from a single load of the inputs. The period key becomes
// a date range, the trades are grouped by day, and one day map then serves both the period and the
// one before it. The figures split into results, for money and outcomes, and process, for habits,
// mindset and scores; parts of both are copied from the week or month story. A null mostly marks a
// figure with nothing to rest on, which keeps it apart from a real zero. The list reader shares
// one load among all its cards.
Json optional_json(const std::optional<double>& value) { return value ? finite_or_null(*value) : Json(nullptr); }

// The division is unguarded, so whole must be above zero; the callers test their count first. 2 of
// 3 gives 66.67 and reads 67.
std::int64_t whole_percent(std::int64_t part, std::int64_t whole) {
    return round_to_int(static_cast<double>(part) / static_cast<double>(whole) * 100.0);
}

// A member of the story copied as it is; null when the story lacks it.
Json story_member(const Json& story, const char* key) {
    auto found = story.find(key);
    return found == story.end() ? Json(nullptr) : *found;
}

// An infinite or NaN R counts as no R, so a caller gets either a finite number or nothing.
std::optional<double> realized_r(const Trade& trade) {
    auto r = trade_r_values_of(trade).realized_r;
    if (r && !std::isfinite(*r)) return std::nullopt;
    return r;
}

// The story's best trade with the realized R of the loaded trade it names, then its currency.
Json best_trade(const Json& story, const std::vector<Trade>& trades) {
    Json best = story_member(story, "bestTrade");
    // A missing or null best trade goes back as it is, since it names no row to look up.
    if (!best.is_object()) return best;
    auto row = best.find("rowIndex");
    if (row == best.end() || !row->is_number_integer()) return best;
    std::int64_t row_index = row->get<std::int64_t>();
    // The search runs over the whole list it is given, which is every loaded trade and not just
    // the period's. A row index that matches none still gets the realizedR key, with null in it.
    auto trade = std::ranges::find(trades, row_index, &Trade::row_index);
    best["realizedR"] = trade == trades.end() ? Json(nullptr) : optional_json(realized_r(*trade));
    if (auto currency = best.find("currency"); currency != best.end()) {
        // The value is copied out first because erase ends the life of the iterator. Adding the
        // key again puts it after realizedR in an object that keeps insertion order.
        Json code = *currency;
        best.erase(currency);
        best["currency"] = std::move(code);
    }
    return best;
}

// The equity before the period's first day: starting balances plus everything resolved before it.
// Accounts of several currencies add up to no one amount, so they have no equity to measure a return by.
std::optional<double> equity_before(const ShowcaseInputs& inputs, NaiveDate start) {
    auto balances = sum_starting_balances(inputs.goals.trades, inputs.balances);
    if (!balances) return std::nullopt;
    std::vector<const Trade*> all;
    all.reserve(inputs.goals.trades.size());
    for (const Trade& trade : inputs.goals.trades) all.push_back(&trade);
    // Every loaded trade takes part in this test, also those on or after start, so a second
    // currency that turns up later removes the percentage for earlier periods too.
    if (shared_currency(all, inputs.goals.account_currencies).is_null()) return std::nullopt;
    MoneySum equity = *balances;
    for (const Trade& trade : inputs.goals.trades) {
        auto day = trade_day_of(trade);
        // A trade without a day cannot be placed before start and is left out. The comparison is
        // strict: with a start on the 8th, a trade of the 7th counts towards the equity and one of
        // the 8th belongs to the period.
        if (!day || *day >= start) continue;
        if (auto pnl = resolved_trade_pnl(trade)) equity += *pnl;
    }
    return equity.value();
}

// One walk over the period's trades gathers the counts and the exact sums, while the net and the
// overall outcome come from shared helpers over the same list. The story supplies only the best
// trade, the days and the equity.
Json results_json(const ShowcaseInputs& inputs, const std::vector<const Trade*>& trades, const Json& story,
                  NaiveDate start) {
    std::int64_t resolved = 0, wins = 0, losses = 0, r_trades = 0;
    MoneySum won, lost, net;
    double r_total = 0;
    std::int64_t won_count = 0, lost_count = 0;
    for (const Trade* trade : trades) {
        auto outcome = effective_outcome(*trade);
        if (outcome == TradeOutcome::Win) ++wins;
        if (outcome == TradeOutcome::Loss) ++losses;
        if (auto pnl = resolved_trade_pnl(*trade)) {
            ++resolved;
            net += *pnl;
            // A resolved trade that is neither win nor loss still entered net and resolved above,
            // so it weighs on winRate and avgTrade but leaves won and lost alone. The counts kept
            // here grow only together with an amount, which is what the averages must divide by.
            if (outcome == TradeOutcome::Win) {
                won += *pnl;
                ++won_count;
            } else if (outcome == TradeOutcome::Loss) {
                lost += *pnl;
                ++lost_count;
            }
        }
        // R has its own count, so a trade without one is left out of rTrades instead of entering
        // the total as a zero.
        if (auto r = trade_r_values_of(*trade).realized_r) {
            r_total += *r;
            ++r_trades;
        }
    }
    double pnl = sum_net_pnl(trades);
    std::optional<double> pct;
    // Equity of zero or less gives no percentage, as it would divide by zero or turn the sign.
    // Equity of 10,000 and a net of 250 read 2.5.
    if (auto equity = equity_before(inputs, start); equity && *equity > 0)
        pct = round_to_decimals(pnl / *equity * 100.0, 2);

    Json days = story_member(story, "days");
    // Stays 0 when the story has no list of days. The object test is needed because value() throws
    // on other types; its null default makes a day without an outcome simply not match.
    std::int64_t green_days = 0;
    if (days.is_array())
        for (const Json& day : days)
            if (day.is_object() && day.value("outcome", Json()) == "win") ++green_days;

    Json results = Json::object();
    results["pnl"] = finite_or_null(pnl);
    results["outcome"] = group_outcome(trades);
    results["trades"] = static_cast<std::int64_t>(trades.size());
    results["resolved"] = resolved;
    results["wins"] = wins;
    results["losses"] = losses;
    // The base is the resolved trades, not all trades: 3 wins among 4 resolved trades read 75,
    // even if a fifth is still unresolved.
    results["winRate"] = resolved > 0 ? Json(whole_percent(wins, resolved)) : Json(nullptr);
    // Exact sums rounded once, as the net is, so won − lost reads the net of the period's wins and losses.
    results["won"] = finite_or_null(won.cents());
    results["lost"] = finite_or_null(0.0 - lost.cents());  // never a negative zero
    results["avgWin"] = won_count > 0 ? finite_or_null(won.mean_cents(won_count)) : Json(nullptr);
    // Unlike lost, the mean keeps its sign: losses of −30 and −20 give a lost of 50 and an avgLoss
    // of −25.
    results["avgLoss"] = lost_count > 0 ? finite_or_null(lost.mean_cents(lost_count)) : Json(nullptr);
    results["avgTrade"] = resolved > 0 ? finite_or_null(net.mean_cents(static_cast<std::uint64_t>(resolved))) : Json(nullptr);
    results["rTotal"] = r_trades > 0 ? finite_or_null(round_to_decimals(r_total, 2)) : Json(nullptr);
    results["rTrades"] = r_trades;
    results["pct"] = optional_json(pct);
    results["best"] = best_trade(story, inputs.goals.trades);
    // The move empties the local value, so it has to come after the green days were counted.
    results["days"] = std::move(days);
    results["equity"] = story_member(story, "equity");
    results["greenDays"] = green_days;
    results["currency"] = shared_currency(trades, inputs.goals.account_currencies);
    return results;
}

// The previous period's top mistake, repeated or avoided now; or this period's top mistake as new.
Json mistake_json(const MistakeTagLabels& labels, const std::vector<const Trade*>& trades,
                  const std::vector<const Trade*>& previous_trades) {
    auto previous = top_mistake_tag(previous_trades);
    auto current = top_mistake_tag(trades);
    Json mistake = Json::object();
    // No tagged mistake in either period gives null in place of an object, so below this line at
    // least one of the two is set.
    if (!previous && !current) return nullptr;
    if (!previous) {
        mistake["status"] = "new";
        mistake["label"] = mistake_label_for(labels, current->first);
        mistake["count"] = current->second;
        mistake["previous"] = 0;
        return mistake;
    }
    const std::string& tag = previous->first;
    // Looks for the tag anywhere in a trade's list, so last period's top mistake counts as
    // repeated even when another one leads now. If it stood at 4 before and one trade carries it
    // now, the card reads repeated, count 1, previous 4.
    auto carries = [&](const Trade* trade) { return std::ranges::find(trade->mistakes, tag) != trade->mistakes.end(); };
    auto repeated = static_cast<std::int64_t>(std::ranges::count_if(trades, carries));
    mistake["status"] = repeated > 0 ? "repeated" : "avoided";
    mistake["label"] = mistake_label_for(labels, tag);
    mistake["count"] = repeated;
    mistake["previous"] = previous->second;
    return mistake;
}

// Both percentages are shares of the trades that have a mindset, so trades without one do not
// dilute them. With two tired trades and one calm one, top is tired, share is 67 and calm is 33.
Json mindset_json(const std::vector<const Trade*>& trades) {
    std::map<std::string, std::int64_t> counts;
    std::int64_t total = 0;
    for (const Trade* trade : trades)
        if (auto mindset = trade_mindset(*trade)) {
            ++counts[*mindset];
            ++total;
        }
    // Leaving here keeps the code below from reading the first entry of an empty map and from
    // dividing by zero.
    if (total == 0) return nullptr;
    auto top = counts.begin();  // text order, so the first of equal counts stays
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > top->second) top = it;
    auto calm = counts.find("calm");
    Json mindset = Json::object();
    mindset["top"] = top->first;
    mindset["share"] = whole_percent(top->second, total);
    mindset["calm"] = calm == counts.end() ? 0 : whole_percent(calm->second, total);
    return mindset;
}

}  // namespace

// Called once for the period and once for the one before, with the same goals and day map, so both
// sides of a comparison are worked out alike. The commitment score takes the full range it is
// given, a month as well as a week.
PeriodScores period_scores(const ShowcaseInputs& inputs, const GoalContext& goals, const DayMap& days, NaiveDate start,
                           NaiveDate end) {
    auto trades = trades_between(days, start, end);
    auto scores = discipline_and_trading(trades, inputs.strategies, inputs.rule_breaks);
    PeriodScores out;
    out.discipline = scores.discipline;
    // Anything but an integer, such as a null score, leaves out.trading at its initial value.
    if (const Json& trading = scores.trading["score"]; trading.is_number_integer())
        out.trading = trading.get<std::int64_t>();
    out.commitment = week_goal_score(goals, start, end).score;
    return out;
}

Result<Json> build_recap_card(const ShowcaseInputs& inputs, std::string_view period, std::string_view key) {
    // The choice of story below treats whatever is not weekly as a month, so other periods must be
    // turned away first.
    if (period != "weekly" && period != "monthly") return validation_error("Recap cards are weekly or monthly");
    QM_TRY_ASSIGN(range, parse_period_key(period, key));
    PeriodRange previous = previous_period_range(period, range.start, range.end);
    const GoalInputs& goal_inputs = inputs.goals;

    // The map holds pointers to trades, not copies, so the inputs must stay unchanged while it and
    // the lists cut from it are in use.
    DayMap days = trades_by_day(goal_inputs.trades);
    auto trades = trades_between(days, range.start, range.end);
    auto previous_trades = trades_between(days, previous.start, previous.end);
    Json story = period == "weekly"
                     ? build_week_story_at(goal_inputs.trades, goal_inputs.recap_list, range.start, range.end,
                                           goal_inputs.mistake_tag_labels, goal_inputs.daily_goals_weekends)
                     : build_month_story(goal_inputs.trades, goal_inputs.recap_list, range.start, range.end,
                                         goal_inputs.mistake_tag_labels, goal_inputs.daily_goals_weekends);
    // Changes the story in place, so it has to run before results_json copies the story's parts
    // into the card.
    add_story_currencies(story, goal_inputs.trades, range.start, range.end, goal_inputs.account_currencies);

    GoalContext goals = build_goal_context(goal_inputs);
    QM_TRY_ASSIGN(goal_counts, count_period_goals(goals, period, key));
    PeriodScores scores = period_scores(inputs, goals, days, range.start, range.end);
    PeriodScores previous_scores = period_scores(inputs, goals, days, previous.start, previous.end);

    std::int64_t journalled_days = 0, trading_days = 0;
    // Days without trades have no entry and so do not count towards the total. A day is journalled
    // only if all its trades are: of five trading days, one with a single unjournalled trade makes
    // it 4 of 5.
    for (auto it = days.lower_bound(range.start); it != days.end() && it->first <= range.end; ++it) {
        ++trading_days;
        if (std::ranges::all_of(it->second, [](const Trade* t) { return trade_has_journal(*t); })) ++journalled_days;
    }

    Json process = Json::object();
    // The walk starts at the period's last trading day: the latest day map entry up to its last date.
    process["journalStreak"] = journal_streak_days(days, range.end);
    process["journalled"] = {{"days", journalled_days}, {"total", trading_days}};
    process["goals"] = {{"done", goal_counts.first}, {"total", goal_counts.second}};
    process["execution"] = {{"now", optional_json(average_grade_level(trades))},
                            {"previous", optional_json(average_grade_level(previous_trades))}};
    process["mistake"] = mistake_json(goal_inputs.mistake_tag_labels, trades, previous_trades);
    process["mindset"] = mindset_json(trades);
    process["clean"] = story_member(story, "clean");
    process["scores"] = {{"trading", comparison_json(scores.trading, previous_scores.trading)},
                         {"discipline", comparison_json(scores.discipline, previous_scores.discipline)},
                         {"commitment", comparison_json(scores.commitment, previous_scores.commitment)}};

    Json card = Json::object();
    card["period"] = std::string(period);
    card["key"] = std::string(key);
    card["label"] = period_label(period, key);
    card["start"] = format_date(range.start);
    card["end"] = format_date(range.end);
    card["results"] = results_json(inputs, trades, story, range.start);
    card["process"] = std::move(process);
    return card;
}

// A bad period or key comes back as an error here, whereas the list version answers null for that
// card.
Result<Json> read_recap_card(Database& db, std::string_view period, std::string_view key, NaiveDateTime now,
                             HeldTrades* held) {
    QM_TRY_ASSIGN(inputs, load_showcase_inputs(db, now, held));
    return build_recap_card(inputs, period, key);
}

// The whole list is checked before anything is loaded, so one malformed entry rejects the request
// without touching the database.
Result<Json> read_recap_cards(Database& db, const Json& cards, NaiveDateTime now, HeldTrades* held) {
    if (!cards.is_array()) return validation_error("Cards are a list of periods and keys");
    if (cards.size() > MAX_RECAP_CARDS)
        return validation_error(fmt::format("Ask for at most {} cards at a time", MAX_RECAP_CARDS));
    for (const Json& card : cards) {
        // An entry that is not an object gets end() for both iterators, and the next test stops at
        // is_object before either is dereferenced.
        auto period = card.is_object() ? card.find("period") : card.end();
        auto key = card.is_object() ? card.find("periodKey") : card.end();
        if (!card.is_object() || period == card.end() || !period->is_string() || key == card.end() || !key->is_string())
            return validation_error("Cards are a list of periods and keys");
    }
    if (cards.empty()) return Json::array();
    QM_TRY_ASSIGN(inputs, load_showcase_inputs(db, now, held));
    Json reply = Json::array();
    for (const Json& card : cards) {
        // get_ref throws on a value that is not a string, so these calls lean on the type checks
        // of the first loop.
        auto figures = build_recap_card(inputs, card["period"].get_ref<const std::string&>(),
                                        card["periodKey"].get_ref<const std::string&>());
        // A card that fails becomes null and keeps its place, so the reply matches the request
        // position by position.
        reply.push_back(figures ? std::move(*figures) : Json(nullptr));
    }
    return reply;
}

}  // namespace quillmark
