/*
 * Builds the JSON view of one daily, weekly or monthly recap: the recap itself, its date range,
 * trade summary, story and the keys of the neighbouring periods. Reading starts with the account
 * balances and goal inputs from the database, then builds the view from those inputs alone, and
 * last adds what needs more: the equity line for a month, scores for a day, and currencies for
 * each period. An error in a step that can fail ends the read and is passed to the caller.
 */
#include <chrono>
#include <set>

#include "quillmark/accounts.h"
#include "quillmark/analysis.h"
#include "quillmark/numbers.h"
#include "quillmark/periods.h"
#include "quillmark/recap_story.h"
#include "quillmark/recap_view.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

// Stands in when no recap is stored for the period. Fields other than the period and its key keep
// their defaults, so the view code needs no separate path for an unwritten recap.
Recap empty_recap(std::string_view period, std::string_view period_key) {
    Recap recap;
    recap.period = std::string(period);
    recap.period_key = std::string(period_key);
    return recap;
}

// One row of the daily trade list. The outcome is the stored one or null; unlike the summary,
// nothing is computed in its place, so a row can show null while the summary counts the trade as a
// win.
Json recap_trade(const Trade& trade, const AccountCurrencies& currencies) {
    Json entry = Json::object();
    entry["rowIndex"] = trade.row_index;
    entry["time"] = story_trade_entry(trade)["time"];
    entry["symbol"] = trade.symbol;
    entry["side"] = parse_side(trade.side);
    entry["accountId"] = trade.account;
    auto pnl = resolved_trade_pnl(trade);
    entry["pnl"] = pnl ? finite_or_null(round_money(*pnl)) : Json(nullptr);
    entry["outcome"] = trade.outcome ? Json(outcome_text(*trade.outcome)) : Json(nullptr);
    entry["journalled"] = trade_has_journal(trade);
    auto plan = trade_plan_answer(trade);
    entry["plan"] = plan ? Json(*plan) : Json(nullptr);
    entry["currency"] = trade_currency(trade, currencies);
    return entry;
}

// The days with trades up to today, and today: the days a daily recap steps between.
std::pair<Json, Json> neighbour_days(const std::vector<Trade>& trades, NaiveDate day, NaiveDate today) {
    // Days are compared as text in the form format_date gives, so text order is date order.
    std::string key = format_date(day), last = format_date(today);
    std::optional<std::string> previous, next;
    // Keeps the closest day on either side in one pass, whatever the order of the trades. Viewing
    // Wednesday with trades on Monday, Tuesday and Friday, and today a Saturday, gives Tuesday and
    // Friday. The viewed day itself matches neither test.
    auto consider = [&](const std::string& candidate) {
        if (candidate < key && (!previous || candidate > *previous)) previous = candidate;
        if (candidate > key && (!next || candidate < *next)) next = candidate;
    };
    // Today is offered even without trades, so it can be stepped to. Trades dated after it are
    // skipped below.
    consider(last);
    for (const Trade& trade : trades) {
        std::string candidate = dated_day_key(trade);
        if (!candidate.empty() && candidate <= last) consider(candidate);
    }
    auto text = [](const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); };
    return {text(previous), text(next)};
}

}  // namespace

Result<Json> build_recap_view(const GoalInputs& inputs, std::string_view period, std::string_view period_key) {
    // A key that does not parse returns its error here, before any other work is done.
    QM_TRY_ASSIGN(range, parse_period_key(period, period_key));
    const Recap* found = nullptr;
    for (const Recap& recap : inputs.recap_list) {
        if (recap.period == period && recap.period_key == period_key) {
            found = &recap;
            break;
        }
    }
    Recap recap = found ? *found : empty_recap(period, period_key);
    bool daily = period == "daily";

    Json previous = nullptr, next = nullptr;
    if (daily) {
        std::tie(previous, next) = neighbour_days(inputs.trades, range.start, inputs.today);
    } else {
        // The qualified name is needed because the parameter period_key hides the function. The
        // day before the start lies in the previous period, which gets a key whether or not it has
        // trades.
        previous = quillmark::period_key(period, range.start - std::chrono::days{1});
        // The next period is offered once its first day has come; until then next stays null.
        NaiveDate after = range.end + std::chrono::days{1};
        if (after <= inputs.today) next = quillmark::period_key(period, after);
    }

    TradeDayIndex days(inputs.trades);
    // Weekly and monthly views keep this array empty, and their trades appear through the summary
    // and the story.
    Json trades = Json::array();
    if (daily)
        for (const Trade* trade : trades_in_range(inputs.trades, range.start, range.end))
            trades.push_back(recap_trade(*trade, inputs.account_currencies));

    Json story = nullptr;
    const auto& labels = inputs.mistake_tag_labels;
    // The week story also takes the range moved back seven days, which is the week before. The
    // last branch takes whatever is neither daily nor weekly, so a new period kind would need its
    // own branch here.
    if (daily) story = build_day_story(inputs.trades, period_key, labels);
    else if (period == "weekly")
        story = build_week_story("weekly", inputs.trades, inputs.recap_list, range.start, range.end,
                                 range.start - std::chrono::days{7}, range.end - std::chrono::days{7}, labels,
                                 inputs.daily_goals_weekends);
    else
        story = build_month_story(inputs.trades, inputs.recap_list, range.start, range.end, labels,
                                  inputs.daily_goals_weekends);

    Json view = Json::object();
    view["late"] = is_closed(recap) && recap_written_late(recap);
    // A daily recap is due the day after, the others three days after their last day: a week
    // ending on Sunday is due on Wednesday.
    view["due"] = format_date(range.end + std::chrono::days{daily ? 1 : 3});
    view["recap"] = recap_to_json(recap);
    view["label"] = period_label(period, period_key);
    view["start"] = format_date(range.start);
    view["end"] = format_date(range.end);
    view["summary"] = period_summary(days.in_range(range.start, range.end), labels, inputs.account_currencies);
    view["trades"] = std::move(trades);
    view["previous"] = std::move(previous);
    view["next"] = std::move(next);
    view["previousFocus"] = daily ? previous_day_focus(inputs.recap_list, period_key, inputs.daily_goals_weekends)
                                  : Json(nullptr);
    view["story"] = std::move(story);
    return view;
}

Result<Json> assemble_recap(std::string_view period, std::string_view period_key,
                            const std::map<std::string, double>& balances, Database& db, const GoalInputs& inputs) {
    QM_TRY_ASSIGN(view, build_recap_view(inputs, period, period_key));
    // A reference into view, so the additions below land in the returned JSON. Replacing
    // view["story"] or view itself would break that link.
    Json& story = view["story"];
    // The view holds its dates as text, so the range is parsed again for the calls below.
    QM_TRY_ASSIGN(range, parse_period_key(period, period_key));
    if (period == "monthly" && story.is_object()) {
        auto balance = sum_starting_balances(inputs.trades, balances);
        // The same optional balance goes into the equity line, so the figure shown and the line
        // start from one value; without a balance the figure is null.
        story["equity"]["startingBalance"] = balance ? finite_or_null(*balance) : Json(nullptr);
        add_month_equity_line(story, inputs.trades, balance, range.start);
    }
    if (period == "daily" && story.is_object()) {
        QM_TRY_ASSIGN(scores, day_scores(db, inputs.trades, period_key));
        story["scores"] = std::move(scores);
    }
    // Comes after the monthly and daily additions, so the story passed here already holds them.
    add_story_currencies(story, inputs.trades, range.start, range.end, inputs.account_currencies);
    return view;
}

Result<Json> read_recap(Database& db, std::string_view period, std::string_view period_key, NaiveDateTime now,
                        HeldTrades* held) {
    QM_TRY_ASSIGN(balances, read_account_balances(db));
    // The balances were read first, so an error there returns before the goal inputs are loaded.
    QM_TRY_ASSIGN(inputs, load_goal_inputs(db, now, held));
    return assemble_recap(period, period_key, balances, db, inputs);
}

}  // namespace quillmark
