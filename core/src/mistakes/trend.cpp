// Whether mistakes cost more or less than before, and when they tend to happen.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>

#include "mistakes/sums.h"
#include "quillmark/metrics.h"
#include "quillmark/mistakes.h"
#include "quillmark/numbers.h"
#include "quillmark/recap_story.h"
#include "quillmark/text.h"
#include "quillmark/trade_scores.h"
#include "quillmark/trades.h"

namespace quillmark {
namespace {

using mistakes::compare;
using mistakes::magnitude;

constexpr std::int64_t AFTER_LOSS_MINUTES = 30;
constexpr int TREND_WINDOW_DAYS = 30;
constexpr std::array<const char*, 7> WEEKDAY_NAMES{"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                   "Friday", "Saturday", "Sunday"};

Json kind_only(const char* kind) {
    Json card = Json::object();
    append_member(card, "kind", kind);
    return card;
}

// journalled ÷ mistake trades, halves away from zero, at least 1; null without mistake trades.
Json one_in(const MistakeSummary& summary) {
    if (summary.mistake_trades == 0) return nullptr;
    double ratio = double(summary.journalled) / double(summary.mistake_trades);
    // 10 journalled over 4 mistake trades is 2.5 and gives 3; 1 over 3 rounds to 0 and is raised
    // to 1.
    return std::max<std::int64_t>(round_to_int(ratio), 1);
}

double mistake_share(const MistakeSummary& summary) {
    return summary.journalled ? double(summary.mistake_trades) / double(summary.journalled) : 0.0;
}

bool is_losing(const Trade& trade) { return effective_outcome(trade) == TradeOutcome::Loss; }

// What a losing trade lost, in whole cents; nothing for any other trade.
MoneySum loss_cents(const Trade& trade, double pnl) {
    // The sign is flipped so that a loss counts as a positive amount. Each trade is rounded before
    // it is added, so the bands, weekdays and total that are compared later are built from the
    // same cents.
    return is_losing(trade) ? mistakes::whole_cents_of(-pnl) : MoneySum();
}

// `sum` × `count`, exactly.
MoneySum times(const MoneySum& sum, int count) {
    MoneySum product;
    for (int i = 0; i < count; ++i) product += sum;
    return product;
}

// The entry text read as a moment, only for a trade that has an entry time of day.
std::optional<NaiveDateTime> entry_moment(const Trade& trade) {
    if (!trade_time_of_day(trade)) return std::nullopt;
    std::string_view text = trim_view(trade.entry_time.empty() ? trade.date : trade.entry_time);
    return parse_datetime_any(text);
}

std::optional<NaiveDateTime> loss_moment(const Trade& trade) {
    std::string_view exit = trim_view(trade.exit_time);
    // A bare date such as 2024-03-05 has ten characters, so only a longer exit text is tried as a
    // moment. A short or unreadable one falls back to the entry.
    if (exit.size() > 10)
        if (auto at = parse_datetime_any(exit)) return at;
    return entry_moment(trade);
}

bool is_earlier(const LossTime& a, const LossTime& b) { return a.at < b.at; }

// Gap from the latest loss of another trade at or before `entry`, in whole minutes; the losses are
// sorted by time, so the search is one bisection and a step past the trade's own loss.
std::optional<std::int64_t> minutes_since_loss(NaiveDateTime entry, std::int64_t row_index,
                                               const std::vector<LossTime>& sorted) {
    // upper_bound finds the first loss later than the entry, so a loss at the very moment of entry
    // still counts, with a gap of 0. The row index in the probe plays no part, as is_earlier
    // compares times only.
    auto after = std::upper_bound(sorted.begin(), sorted.end(), LossTime{entry, 0}, is_earlier);
    while (after != sorted.begin()) {
        --after;
        // A losing trade without a usable exit time is listed at its own entry, and would
        // otherwise count as following itself.
        if (after->row_index == row_index) continue;
        auto seconds = std::chrono::floor<std::chrono::seconds>(entry - after->at).count();
        // The loss is not after the entry, so the division rounds down: 9 minutes 50 seconds gives
        // 9.
        return seconds / 60;
    }
    return std::nullopt;
}

// Losses are taken from all trades, but gaps only from the mistake trades. The caller must pass at
// least one mistake trade: with none, the half test passes on an empty list and the median would
// read before its start. mistake_pattern guarantees three.
std::optional<Json> after_loss_pattern(const TradePnls& trades, const TradePnls& mistake_trades) {
    std::vector<std::int64_t> gaps = minutes_after_loss(mistake_trades, loss_times(trades));
    if (2 * gaps.size() < mistake_trades.size()) return std::nullopt;
    std::sort(gaps.begin(), gaps.end());
    std::size_t middle = gaps.size() / 2;
    // With an even count the two middle gaps are averaged and the half minute is dropped: 5 and 12
    // give 8. This needs the sort above.
    std::int64_t median = gaps.size() % 2 ? gaps[middle] : (gaps[middle - 1] + gaps[middle]) / 2;
    Json pattern = Json::object();
    append_member(pattern, "kind", "afterLoss");
    append_member(pattern, "count", gaps.size());
    append_member(pattern, "total", mistake_trades.size());
    append_member(pattern, "minutes", median);
    return pattern;
}

// The two-hour band of the day that holds at least half of the losses.
std::optional<Json> time_pattern(const TradePnls& mistake_trades, const MoneySum& total) {
    std::array<MoneySum, 24> hours{};
    // A trade without a time of day joins no band, yet its loss stays in the total, which makes
    // the half harder to reach.
    for (const auto& [trade, pnl] : mistake_trades)
        if (auto seconds = trade_time_of_day(*trade)) hours[std::clamp(*seconds / 3600, 0, 23)] += loss_cents(*trade, pnl);
    MoneySum best;
    int from = -1;
    // The bands overlap, one starting at each hour, and the last holds hour 23 alone, as bands
    // don't run past midnight. With losses of 50 at 9, 30 at 10 and 20 at 14, the band from 9 wins
    // with 80, a share of 0.8. On a tie the earliest band stays.
    for (int h = 0; h < 24; ++h) {
        MoneySum band = hours[h];
        if (h < 23) band += hours[h + 1];
        if (from < 0 || compare(band, best) > 0) best = band, from = h;
    }
    // Doubling the band instead of halving the total keeps the test exact. The total must be
    // positive, since the share below divides by it.
    if (compare(times(best, 2), total) < 0) return std::nullopt;
    Json pattern = Json::object();
    append_member(pattern, "kind", "time");
    append_member(pattern, "from", from);
    append_member(pattern, "to", std::min(from + 2, 24));
    append_member(pattern, "share", best.value() / total.value());
    return pattern;
}

// The weekday that holds at least 40 % of the losses.
std::optional<Json> weekday_pattern(const TradePnls& mistake_trades, const MoneySum& total) {
    std::array<MoneySum, 7> days{};
    for (const auto& [trade, pnl] : mistake_trades)
        if (auto day = parse_date(trade_day_key(*trade))) {
            // The ISO encoding runs from Monday 1 to Sunday 7; this maps Monday to 0 and Sunday to
            // 6, the order of WEEKDAY_NAMES.
            unsigned monday_first = (std::chrono::weekday{*day}.iso_encoding() + 6) % 7;
            days[monday_first] += loss_cents(*trade, pnl);
        }
    std::size_t best = 0;
    for (std::size_t d = 1; d < days.size(); ++d)
        if (compare(days[d], days[best]) > 0) best = d;
    // 40 % is tested as 10 × day against 4 × total, with no fractions: 40 out of 100 compares 400
    // with 400 and passes.
    if (compare(times(days[best], 10), times(total, 4)) < 0) return std::nullopt;
    Json pattern = Json::object();
    append_member(pattern, "kind", "weekday");
    append_member(pattern, "day", WEEKDAY_NAMES[best]);
    append_member(pattern, "share", days[best].value() / total.value());
    return pattern;
}

// The setup that at least half of the mistake trades carry.
std::optional<Json> strategy_pattern(const TradePnls& mistake_trades) {
    std::map<std::string, std::uint64_t> counts;
    for (const auto& item : mistake_trades) {
        std::string_view setup = trim_view(item.trade->setup);
        if (!setup.empty()) ++counts[std::string(setup)];
    }
    auto best = counts.end();
    // The map runs in name order and only a higher count replaces the best, so the alphabetically
    // first setup wins a tie.
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (best == counts.end() || it->second > best->second) best = it;
    // Trades without a setup still count in the size, so five mistake trades need three with the
    // same setup.
    if (best == counts.end() || 2 * best->second < mistake_trades.size()) return std::nullopt;
    Json pattern = Json::object();
    append_member(pattern, "kind", "strategy");
    append_member(pattern, "name", best->first);
    append_member(pattern, "count", best->second);
    append_member(pattern, "total", mistake_trades.size());
    return pattern;
}

Json pattern_with_total(const char* kind, std::size_t total) {
    Json pattern = kind_only(kind);
    append_member(pattern, "total", total);
    return pattern;
}

}  // namespace

bool is_journalled_trade(const Trade& trade) { return trade_plan_answer(trade).has_value(); }

MistakeSummary mistake_summary(const TradePnls& trades) {
    MistakeSummary summary;
    // The two counts are independent: a trade can add to either, both or neither. The net takes in
    // winning mistake trades too, unlike the losses used for the patterns.
    for (const auto& [trade, pnl] : trades) {
        summary.journalled += is_journalled_trade(*trade);
        if (trade->mistakes.empty()) continue;
        ++summary.mistake_trades;
        summary.mistake_net += pnl;
    }
    return summary;
}

Json mistake_trend_card(const TradePnls& trades, const TradePnls* previous) {
    if (!previous) return kind_only("none");
    const MistakeSummary now = mistake_summary(trades);
    const MistakeSummary before = mistake_summary(*previous);
    if (before.journalled == 0) return kind_only("first");
    // How much more the mistake trades lost than before, in whole cents (negative when less).
    MoneySum more_lost = before.mistake_net.rounded_to_cents();
    // With -50 before and -80 now this gives -50 + 80 = 30, so the card says worse with an amount
    // of 30.
    more_lost -= now.mistake_net.rounded_to_cents();
    Json card = kind_only(more_lost.is_negative() ? "better" : more_lost.is_zero() ? "same" : "worse");
    append_member(card, "amount", magnitude(more_lost).cents());
    append_member(card, "share", mistake_share(now));
    append_member(card, "previousShare", mistake_share(before));
    append_member(card, "oneIn", one_in(now));
    append_member(card, "previousOneIn", one_in(before));
    return card;
}

Json mistake_trend_last_30_days(const TradePnls& trades, std::optional<NaiveDate> first_day, NaiveDate today) {
    using std::chrono::days;
    Json card;
    // The first day must be at least 59 days back, so that both 30-day windows, today included,
    // lie within the history.
    if (!first_day || *first_day > today - days{2 * TREND_WINDOW_DAYS - 1}) {
        card = kind_only("notEnough");
    } else {
        TradePnls current, previous;
        for (const TradeWithPnl& item : trades) {
            auto day = parse_date(trade_day_key(*item.trade));
            if (!day || *day > today) continue;
            // The current window runs from 29 days ago to today, the previous one from 59 to 30
            // days ago. The order of the tests matters, as the second has no upper bound of its
            // own.
            if (*day >= today - days{TREND_WINDOW_DAYS - 1}) current.push_back(item);
            else if (*day >= today - days{2 * TREND_WINDOW_DAYS - 1}) previous.push_back(item);
        }
        card = mistake_trend_card(current, &previous);
        // A previous window without journalled trades is reported like a history that is too
        // short.
        if (card["kind"] == "first") card = kind_only("notEnough");
    }
    append_member(card, "window", "last30");
    return card;
}

// Keeps the order of the trades, not of time; minutes_after_loss sorts its own copy. Losses
// without a readable moment are left out.
std::vector<LossTime> loss_times(const TradePnls& trades) {
    std::vector<LossTime> losses;
    for (const auto& [trade, pnl] : trades) {
        if (!is_losing(*trade)) continue;
        if (auto at = loss_moment(*trade)) losses.push_back({*at, trade->row_index});
    }
    return losses;
}

std::vector<std::int64_t> minutes_after_loss(const TradePnls& mistake_trades, const std::vector<LossTime>& losses) {
    std::vector<LossTime> sorted = losses;
    std::stable_sort(sorted.begin(), sorted.end(), is_earlier);
    std::vector<std::int64_t> minutes;
    for (const auto& item : mistake_trades) {
        auto entry = entry_moment(*item.trade);
        if (!entry) continue;
        auto gap = minutes_since_loss(*entry, item.trade->row_index, sorted);
        // The limit is inclusive and applies to whole minutes, so 30 minutes 59 seconds still
        // counts. Trades that fail leave no entry, so the result can be shorter than the input.
        if (gap && *gap <= AFTER_LOSS_MINUTES) minutes.push_back(*gap);
    }
    return minutes;
}

// The first pattern that holds is returned, so the order of the checks is their priority: after a
// loss, time of day, weekday, setup.
Json mistake_pattern(const TradePnls& trades, const TradePnls& mistake_trades) {
    const std::size_t n = mistake_trades.size();
    if (n < 3) return pattern_with_total("few", n);
    if (auto found = after_loss_pattern(trades, mistake_trades)) return *found;
    MoneySum total;
    for (const auto& [trade, pnl] : mistake_trades) total += loss_cents(*trade, pnl);
    // With a total of zero the threshold tests would compare 0 with 0 and pass, reporting a band
    // at midnight with a share of 0 ÷ 0.
    if (total.is_positive()) {
        if (auto found = time_pattern(mistake_trades, total)) return *found;
        if (auto found = weekday_pattern(mistake_trades, total)) return *found;
    }
    if (auto found = strategy_pattern(mistake_trades)) return *found;
    return pattern_with_total("none", n);
}

}  // namespace quillmark
