/*
 * Turns a list of trades, the journal days and the strategies into the JSON that the dashboard
 * shows. statistics_of walks the trades once, resolving each P&L, writing rows where asked,
 * grouping trades by day key and feeding the counters from which the money, analytics, calendar
 * and breakdown members are written. The day groups and emotion tallies of that same pass then go
 * on to journal_data_of, while strategy_stats works from the full trade list for each strategy.
 * Throughout, null stands for a figure that cannot be computed, such as a win rate without a
 * decided trade, and an amount passes through finite_or_null before it is written as a number.
 */
#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "metrics/metrics_internal.h"
#include "quillmark/journal.h"
#include "quillmark/metrics.h"
#include "quillmark/numbers.h"
#include "quillmark/strategies.h"
#include "quillmark/text.h"
#include "quillmark/trade_scores.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

using metrics::append_member;

// Has no guard against a zero denominator: the callers test the count first and write null or 0
// instead of dividing.
double ratio(double numerator, double denominator) { return numerator / denominator; }

// Adds up the unrounded scores and rounds once at the end, so rounding errors do not build up over
// many trades. An empty list skips the division and writes a default-constructed TradeScores.
Json mean_scores(const TradeRefs& trades) {
    TradeScores sum;
    for (const Trade* trade : trades) {
        TradeScores s = trade_scores(*trade);
        sum.tilt_score += s.tilt_score;
        sum.discipline_score += s.discipline_score;
        sum.overall_score += s.overall_score;
    }
    TradeScores mean;
    if (!trades.empty()) {
        double n = double(trades.size());
        mean.tilt_score = double(round_to_int(sum.tilt_score / n));
        mean.discipline_score = double(round_to_int(sum.discipline_score / n));
        mean.overall_score = double(round_to_int(sum.overall_score / n));
    }
    return trade_scores_json(mean);
}

// Empty input gives nullopt rather than 0, so that trend_of can tell "no trades" from a real mean
// of 0.
std::optional<std::int64_t> mean_overall(const TradeRefs& trades) {
    if (trades.empty()) return std::nullopt;
    double sum = 0.0;
    for (const Trade* trade : trades) sum += trade_scores(*trade).overall_score;
    return round_to_int(sum / double(trades.size()));
}

// Compares means that are already rounded, so the difference agrees with the whole scores on show:
// 70.4 against 69.6 is 70 against 70, and gives null rather than a trend of 1. Null also covers a
// side without trades. "diff" keeps its sign, and "up" repeats it as a flag.
Json trend_of(const TradeRefs& current, const TradeRefs& previous) {
    auto a = mean_overall(current), b = mean_overall(previous);
    if (!a || !b) return nullptr;
    double diff = double(*a) - double(*b);
    if (diff == 0) return nullptr;
    Json trend = Json::object();
    append_member(trend, "diff", round_to_int(diff));
    append_member(trend, "up", diff > 0);
    return trend;
}

// Counts trimmed states in the order they are first met, and the stable sort keeps that order
// among equal counts. For calm, angry, angry, calm both stand at 2 and calm wins. Trades with a
// blank state are left out; if none has a state the result is an empty string.
std::string dominant_emotion(const TradeRefs& trades) {
    std::vector<std::pair<std::string, std::uint64_t>> counts;
    for (const Trade* trade : trades) {
        std::string state = trim_unicode(trade->emotional_state);
        if (state.empty()) continue;
        auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == state; });
        if (found == counts.end()) counts.emplace_back(std::move(state), 1);
        else ++found->second;
    }
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return counts.empty() ? std::string() : counts.front().first;
}

// The map hands over the emotions in name order and the stable sort by count keeps it for ties, so
// the row order does not depend on the order of the trades.
Json emotion_rows(const std::map<std::string, TradeTally>& emotions) {
    std::vector<std::pair<std::uint64_t, Json>> rows;
    for (const auto& [emotion, tally] : emotions) {
        // The win rate leaves out trades that are neither win nor loss: 6 trades with 3 wins and 1
        // loss give a count of 6 and a rate of 75, not 50.
        std::uint64_t decided = tally.wins + tally.losses;
        Json row = Json::object();
        append_member(row, "emotion", emotion);
        append_member(row, "count", tally.count);
        append_member(row, "wins", tally.wins);
        append_member(row, "losses", tally.losses);
        append_member(row, "winRate", decided ? Json(round_to_int(ratio(double(tally.wins), double(decided)) * 100.0))
                                              : Json(nullptr));
        append_member(row, "pnl", format_amount(tally.net));
        append_member(row, "pnlRaw", finite_or_null(tally.net));
        rows.emplace_back(tally.count, std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    Json out = Json::array();
    for (auto& [count, row] : rows) out.push_back(std::move(row));
    return out;
}

}  // namespace

// Narrows the list to the trades that resolve to this strategy's name, then derives every figure
// from that subset, so the same full list can be passed for each strategy.
Json strategy_stats(const Strategy& strategy, const TradeRefs& trades) {
    TradeRefs t = resolved_setup_trades(trades, strategy.name);
    TradeRefs winners, losers, longs, shorts;
    MoneySum gross_profit, gross_loss;
    bool has_conf_data = false;
    for (const Trade* trade : t) {
        auto outcome = effective_outcome(*trade);
        if (outcome == TradeOutcome::Win) winners.push_back(trade);
        else if (outcome == TradeOutcome::Loss) losers.push_back(trade);
        std::string side = parse_side(trade->side);
        if (side == "Long") longs.push_back(trade);
        else if (side == "Short") shorts.push_back(trade);
        // A trade without a resolved P&L counts as 0 here: it moves neither gross sum but still
        // counts in n, and so in the expectancy and the long percentage.
        double pnl = resolved_trade_pnl(*trade).value_or(0.0);
        // gross_loss is kept as a positive amount: a P&L of -50 adds 50 to it.
        if (pnl > 0) gross_profit += pnl;
        else gross_loss -= pnl;
        has_conf_data = has_conf_data || !trade->confluences.empty();
    }
    std::size_t n = t.size(), w = winners.size(), l = losers.size();
    double net = sum_resolved_pnl(t);

    Json s = Json::object();
    append_member(s, "n", std::uint64_t(n));
    append_member(s, "wins", std::uint64_t(w));
    append_member(s, "losses", std::uint64_t(l));
    // Whatever is neither Win nor Loss lands here. A trade enters at most one of the two lists, so
    // the unsigned subtraction cannot go below zero.
    append_member(s, "be", std::uint64_t(n - w - l));
    append_member(s, "netPnl", finite_or_null(net));
    // Profits of 300 against losses of 150 give 2. Without losses there is nothing to divide by,
    // so the member becomes the text "∞" if there was a profit and 0 if not; a reader must accept
    // a number, a text or null.
    append_member(s, "pf", gross_loss > 0   ? finite_or_null(gross_profit / gross_loss)
                           : gross_profit > 0 ? Json("∞")
                                              : Json(0));
    // Null means that no trade was decided, whereas 0 means that all decided ones lost. The
    // averages below use 0 for an empty group instead.
    append_member(s, "wr", w + l ? finite_or_null(ratio(double(w), double(w + l)) * 100.0) : Json(nullptr));
    append_member(s, "avgWin", w ? finite_or_null(sum_resolved_pnl(winners) / double(w)) : Json(0));
    append_member(s, "avgLoss", l ? finite_or_null(std::fabs(sum_resolved_pnl(losers)) / double(l)) : Json(0));
    append_member(s, "expectancy", n ? finite_or_null(net / double(n)) : Json(0));
    // The share is taken of all n trades, including those whose side is neither Long nor Short: 4
    // longs and 2 shorts among 8 trades give 50, and the shorts are not the remaining 50.
    append_member(s, "longPercent", n ? finite_or_null(ratio(double(longs.size()), double(n)) * 100.0) : Json(0));
    append_member(s, "longs", std::uint64_t(longs.size()));
    append_member(s, "shorts", std::uint64_t(shorts.size()));
    append_member(s, "longPnl", finite_or_null(sum_resolved_pnl(longs)));
    append_member(s, "shortPnl", finite_or_null(sum_resolved_pnl(shorts)));
    Json conf_stats = Json::array();
    // Splits the strategy's trades by whether they carry this confluence and compares the two
    // groups. A confluence that no trade carries still gets a row, with count 0.
    for (const std::string& confluence : strategy.confluences) {
        TradeRefs with, without;
        for (const Trade* trade : t) {
            bool has = std::find(trade->confluences.begin(), trade->confluences.end(), confluence) != trade->confluences.end();
            (has ? with : without).push_back(trade);
        }
        // Both groups need a win rate for a lift: rates of 60 with and 45 without give 15, and a
        // group without a rate makes it null, so missing data does not read as "no effect".
        auto with_rate = decided_win_rate(with), without_rate = decided_win_rate(without);
        Json row = Json::object();
        append_member(row, "name", confluence);
        append_member(row, "count", std::uint64_t(with.size()));
        append_member(row, "lift", with_rate && without_rate ? finite_or_null(*with_rate - *without_rate) : Json(nullptr));
        conf_stats.push_back(std::move(row));
    }
    append_member(s, "confStats", std::move(conf_stats));
    // True as soon as one trade carries any confluence, even one that the strategy does not list.
    append_member(s, "hasConfData", has_conf_data);
    return s;
}

namespace metrics {

// by_day must hold the same trades grouped by trade_day_key: the daily scores and the halves of
// the "all" trend come from its keys, while the period and global scores come from the trades.
Json journal_data_of(const TradeRefs& trades, const std::map<std::string, TradeRefs>& by_day,
                     const std::vector<JournalDay>& journal, NaiveDate reference,
                     const std::map<std::string, TradeTally>& emotions) {
    Json daily = Json::object();
    // Members are pairs with a const key, so a growing object copies every value it moves: room first.
    daily.get_ref<Json::object_t&>().reserve(by_day.size() + journal.size());
    for (const auto& [key, day_trades] : by_day) {
        Json day = mean_scores(day_trades);
        append_member(day, "dominantEmotion", dominant_emotion(day_trades));
        append_member(day, "dailyNotes", "");
        append_member(day, "dailyEmotionalState", "");
        append_member(day, "tradeCount", std::uint64_t(day_trades.size()));
        append_member(daily, key, std::move(day));
    }
    // Journal days are merged into the trade days by date. A day without trades first gets a row
    // with zero scores, so its notes still show. If a date occurs twice, the later entry's notes
    // and state replace the earlier ones.
    for (const JournalDay& entry : journal) {
        auto found = daily.find(entry.date);
        if (found == daily.end()) {
            Json day = Json::object();
            append_member(day, "tiltScore", 0);
            append_member(day, "disciplineScore", 0);
            append_member(day, "overallScore", 0);
            append_member(day, "dominantEmotion", "");
            append_member(day, "tradeCount", 0);
            append_member(daily, entry.date, std::move(day));
            // The earlier search ended at end(), so the member just added has to be looked up
            // before the notes can be written through the iterator.
            found = daily.find(entry.date);
        }
        (*found)["dailyNotes"] = entry.daily_notes;
        (*found)["dailyEmotionalState"] = entry.emotional_state;
    }

    Json periods = Json::object();
    std::vector<std::string> all_keys;
    // The keys arrive in ascending map order, which the split into an earlier and a later half
    // below relies on.
    for (const auto& [key, day_trades] : by_day) all_keys.push_back(key);
    for (const char* period : {"all", "30", "90"}) {
        TradeRefs in_period = trades_in_period(trades, period, reference);
        // A set, because many trades share a day: the period lists each of its days once, in
        // ascending order.
        std::set<std::string> keys;
        for (const Trade* trade : in_period) keys.insert(trade_day_key(*trade));
        Json trend;
        // The whole history has no window before it, so its later half of trading days is compared
        // with its earlier half. With 5 days the halves are 2 and 3 days; with a single day the
        // earlier half is empty and the trend is null.
        if (std::string_view(period) == "all") {
            std::size_t half = all_keys.size() / 2;
            TradeRefs earlier = trades_on_days(trades, {all_keys.begin(), all_keys.begin() + half});
            TradeRefs later = trades_on_days(trades, {all_keys.begin() + half, all_keys.end()});
            trend = trend_of(later, earlier);
        } else {
            // The period's text doubles as its length in days, so a new entry in the list above
            // must be a number or get its own branch.
            trend = trend_of(in_period, trades_in_previous_window(trades, std::atoi(period), reference));
        }
        Json entry = Json::object();
        append_member(entry, "scores", mean_scores(in_period));
        append_member(entry, "keys", Json(std::vector<std::string>(keys.begin(), keys.end())));
        append_member(entry, "trend", std::move(trend));
        append_member(periods, period, std::move(entry));
    }

    Json out = Json::object();
    append_member(out, "dailyJournalMap", std::move(daily));
    append_member(out, "emotionStats", emotion_rows(emotions));
    append_member(out, "globalScores", mean_scores(trades));
    append_member(out, "periods", std::move(periods));
    return out;
}

}  // namespace metrics

// For callers that have no day groups yet: builds them with the same key function as statistics_of
// and passes them on.
Json journal_data(const TradeRefs& trades, const std::vector<JournalDay>& journal, NaiveDate reference,
                  const std::map<std::string, TradeTally>& emotions) {
    std::map<std::string, TradeRefs> by_day;
    for (const Trade* trade : trades) by_day[trade_day_key(*trade)].push_back(trade);
    return metrics::journal_data_of(trades, by_day, journal, reference, emotions);
}

namespace {

// Only a reservation, not a limit: an object with more members still works, but copies them as it
// grows.
constexpr std::size_t STATISTICS_MEMBER_ROOM = 64;

}  // namespace

namespace {

// with_rows decides whether trade rows are built and grouped by day. The other members, review
// rows included, are produced either way.
Json statistics_of(const TradeRefs& trades, const std::vector<JournalDay>& journal,
                   const std::vector<Strategy>& strategies, NaiveDate reference, bool with_rows) {
    std::map<std::string, int> decimals = with_rows ? price_decimals_by_symbol(trades) : std::map<std::string, int>();
    CountedTrades counted;
    Json daily_trades = Json::object();
    auto& daily_members = daily_trades.get_ref<Json::object_t&>();
    // A growing object copies its members (their keys are const, so they cannot move): room for every day.
    if (with_rows) daily_members.reserve(trades.size());
    std::unordered_map<std::string, std::size_t> day_slots;  // day key → its place in dailyTrades
    Json review_trades = Json::array();
    std::map<std::string, TradeRefs> by_day;

    for (const Trade* trade : trades) {
        ResolvedPnl resolved = resolve_trade_pnl(*trade);
        std::string key = trade_day_key(*trade);
        if (with_rows) {
            auto [row, review] = metrics::trade_rows(*trade, resolved, key, decimals);
            if (review) review_trades.push_back(std::move(*review));
            // The slot is the index the day would get if it is new. Members are only appended, so
            // an index stays valid: for days A, B, A the slots are 0, 1 and again 0. The map saves
            // a search through the members for each trade.
            auto [slot, added] = day_slots.try_emplace(key, daily_members.size());
            if (added) daily_members.emplace_back(key, Json::array());
            (daily_members.begin() + static_cast<std::ptrdiff_t>(slot->second))->second.push_back(std::move(row));
        } else if (auto review = metrics::review_row_of(*trade, resolved, key)) {
            review_trades.push_back(std::move(*review));
        }
        // Grouped before the checks below, so trades without a P&L or with an unreadable day still
        // reach the journal data, though they are missing from the counted figures.
        by_day[key].push_back(trade);
        if (!resolved.pnl) continue;
        if (auto day = parse_date(key)) metrics::count_trade(counted, *trade, *resolved.pnl, key, *day, reference);
    }

    // Needs the finished counters, so it has to stay after the loop; the analytics and the
    // dayOutcomes member share its result.
    DayOutcomeMap outcomes = day_outcomes(counted);
    std::uint64_t decided = counted.winning.size() + counted.losing.size();

    Json stats = Json::object();
    // Room for these members and for those the dashboard reply adds after them, so that no member is
    // copied when the object grows.
    stats.get_ref<Json::object_t&>().reserve(STATISTICS_MEMBER_ROOM);
    // Rounded to one decimal: 2 wins among 3 decided trades give 66.7.
    append_member(stats, "winRate", decided ? finite_or_null(round_to_decimals(
                                                  ratio(double(counted.winning.size()), double(decided)) * 100.0, 1))
                                            : Json(nullptr));
    Json money = Json::object(), raw = Json::object();
    // Each amount is written twice under the same key, as formatted text in "stats" and as a
    // number in "statsRaw".
    for (auto [key, value] : {std::pair{"total", counted.total}, {"daily", counted.today}, {"weekly", counted.week},
                              {"monthly", counted.month}}) {
        append_member(money, key, format_amount(value));
        append_member(raw, key, finite_or_null(value));
    }
    append_member(stats, "stats", std::move(money));
    append_member(stats, "statsRaw", std::move(raw));
    // The count passed here is that of all trades, including those the loop left out of the
    // counters.
    append_member(stats, "analytics", write_analytics(counted, trades.size(), outcomes));
    Json calendar = Json::object(), day_outcome_json = Json::object();
    for (const auto& [day, pnl] : counted.day_pnl) append_member(calendar, day, finite_or_null(pnl));
    for (const auto& [day, code] : outcomes)
        append_member(day_outcome_json, day, code == 0 ? "win" : code == 1 ? "breakeven" : "loss");
    append_member(stats, "calendarTrades", std::move(calendar));
    append_member(stats, "dayOutcomes", std::move(day_outcome_json));
    // Without rows the member is still present but null, which keeps it distinct from an empty
    // object for a view without trades.
    append_member(stats, "dailyTrades", with_rows ? std::move(daily_trades) : Json(nullptr));
    append_member(stats, "reviewTrades", std::move(review_trades));
    append_member(stats, "breakdowns", write_breakdowns(counted));
    Json strategy_json = Json::object();
    // Assigning by name keeps one entry per name; if two strategies share a name, the later one's
    // figures stay.
    for (const Strategy& strategy : strategies) strategy_json[strategy.name] = strategy_stats(strategy, trades);
    append_member(stats, "strategyStats", std::move(strategy_json));
    append_member(stats, "journalData", metrics::journal_data_of(trades, by_day, journal, reference, counted.emotions));
    return stats;
}

}  // namespace

Json dashboard_statistics(const TradeRefs& trades, const std::vector<JournalDay>& journal,
                          const std::vector<Strategy>& strategies, NaiveDate reference) {
    return statistics_of(trades, journal, strategies, reference, true);
}

// Skips the per-trade rows and the price-decimal scan they need; the figures come from the same
// code as in dashboard_statistics.
Json dashboard_statistics_without_rows(const TradeRefs& trades, const std::vector<JournalDay>& journal,
                                       const std::vector<Strategy>& strategies, NaiveDate reference) {
    return statistics_of(trades, journal, strategies, reference, false);
}

}  // namespace quillmark
