// Review insight: groups of the view's trades (strategy, symbol, weekday, session, side, mistake tag)
// whose win rate stands apart from their comparison group by 10 points or more.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "dashboard/sections.h"
#include "quillmark/metrics.h"
#include "quillmark/numbers.h"
#include "quillmark/recap_story.h"
#include "quillmark/text.h"
#include "quillmark/trade_scores.h"
#include "quillmark/trades.h"

namespace quillmark::dashboard {
namespace {

// Applies to decided trades, wins plus losses, on both sides of a comparison. Trades with another
// outcome don't help a group qualify.
constexpr std::size_t MINIMUM_SAMPLE = 10;
constexpr double THRESHOLD = 10.0;
constexpr std::size_t KEPT_FINDINGS = 3;
// Below this many trades the empty result explains the sample size.
constexpr std::size_t FULL_SAMPLE = 20;

using Members = std::vector<const TradeWithPnl*>;

// Counts for one group. `size` takes in every trade, `decided` only wins and losses, and the win
// rate divides by `decided`, so 6 wins, 4 losses and 2 others make a size of 12 and a rate of 60.
struct Tally {
    std::size_t size = 0, decided = 0, wins = 0;
    void add(const Trade& trade) {
        ++size;
        auto outcome = effective_outcome(trade);
        decided += outcome == TradeOutcome::Win || outcome == TradeOutcome::Loss;
        wins += outcome == TradeOutcome::Win;
    }
    // `other` must be counted from trades that are also in this tally; the fields are unsigned, so
    // taking away anything else could wrap round to a huge number.
    Tally minus(const Tally& other) const { return {size - other.size, decided - other.decided, wins - other.wins}; }
    // The 0 for a group without decided trades only avoids a division by zero. `passes` checks
    // `decided` before it compares rates, so that 0 can't produce a finding.
    double win_rate() const { return decided ? double(wins) / double(decided) * 100.0 : 0.0; }
};

Tally tally_of(const Members& members) {
    Tally tally;
    for (const TradeWithPnl* member : members) tally.add(*member->trade);
    return tally;
}

MoneySum net_sum_of(const Members& members) {
    MoneySum net;
    for (const TradeWithPnl* member : members) net += member->pnl;
    return net;
}

double net_of(const Members& members) { return net_sum_of(members).value(); }

// The exact net divided by the group's size and rounded to cents once; null for an empty group.
Json mean_or_null(const Members& members) {
    return members.empty() ? Json(nullptr) : finite_or_null(net_sum_of(members).mean_cents(members.size()));
}

// Compares unrounded rates in either direction, so a weak group qualifies as readily as a strong
// one. 18 of 30 against 22 of 44 is 60 against 50, a gap of exactly 10, and passes.
bool passes(const Tally& group, const Tally& comparison) {
    return group.decided >= MINIMUM_SAMPLE && comparison.decided >= MINIMUM_SAMPLE &&
           std::fabs(group.win_rate() - comparison.win_rate()) >= THRESHOLD;
}

// A win rate as the texts write it: no decimals, an exact half going to the even neighbour.
std::string rate_text(double rate) { return fmt::format("{:.0f}", rate); }

// The sign goes before the dollar sign, so the amount is formatted from its absolute value. Zero
// is written with a plus.
std::string money_text(double amount) { return fmt::format("{}${}", amount < 0 ? "-" : "+", format_amount(std::fabs(amount))); }

// `strength` is the unrounded win-rate gap in points. The final ranking sorts by it and uses `id`
// to settle ties.
struct Finding {
    std::string id;
    double strength = 0.0;
    double win_rate = 0.0;  // of the group, for the two-sided split
    Json object;
};

struct Texts {
    std::string id, kind, subject, title, body;
};

// Builds the JSON for a group that has already passed. `total` is the size of the whole list,
// which can exceed the two groups together when some trades belong to neither.
Finding review_finding(std::size_t total, const Texts& texts, const Members& group, const Members& comparison) {
    const Tally g = tally_of(group), c = tally_of(comparison);
    const double rate = g.win_rate(), comparison_rate = c.win_rate();
    Json rows = Json::array();
    for (const TradeWithPnl* member : group) rows.push_back(member->trade->row_index);
    Json object = Json::object();
    append(object, "status", "ok");
    append(object, "id", texts.id);
    append(object, "kind", texts.kind);
    append(object, "subject", texts.subject);
    append(object, "title", texts.title);
    append(object, "body", texts.body);
    append(object, "sampleSize", g.size);
    append(object, "comparisonSize", c.size);
    append(object, "decided", g.decided);
    append(object, "comparisonDecided", c.decided);
    append(object, "totalTrades", total);
    append(object, "winRate", finite_or_null(round_to_decimals(rate, 1)));
    append(object, "comparisonWinRate", finite_or_null(round_to_decimals(comparison_rate, 1)));
    // Rounded from the exact rates, not from the two rounded ones above. 8 of 12 against 4 of 12
    // shows 66.7 and 33.3 with a difference of 33.3, not 33.4.
    append(object, "difference", finite_or_null(round_to_decimals(rate - comparison_rate, 1)));
    append(object, "netPnl", cents_or_null(net_of(group)));
    append(object, "comparisonNetPnl", cents_or_null(net_of(comparison)));
    append(object, "avgPnl", mean_or_null(group));
    append(object, "comparisonAvgPnl", mean_or_null(comparison));
    append(object, "rowIndices", std::move(rows));
    append(object, "minimumSample", MINIMUM_SAMPLE);
    append(object, "threshold", THRESHOLD);
    // The strength keeps full precision, so two gaps that look equal after rounding still rank in
    // their true order.
    return {texts.id, std::fabs(rate - comparison_rate), rate, std::move(object)};
}

// Title and body of a finding whose comparison group is named by a label.
Texts labelled_texts(std::string kind, const std::string& key, std::string subject, std::string_view comparison_label,
                     const Members& group, const Members& comparison) {
    const Tally g = tally_of(group), c = tally_of(comparison);
    const double net = net_of(group);
    Texts texts;
    // `kind` and `subject` are used in the texts first and moved into the result only at the end;
    // moving them earlier would leave the id and title blank.
    texts.id = fmt::format("{}:{}", kind, key);
    texts.title = fmt::format("{} won {}% of {}", subject, rate_text(g.win_rate()), g.decided);
    // The average divides by all trades of the group, while the percentages refer to decided ones.
    // The division needs a group that isn't empty, which `passes` has ensured by then.
    texts.body = fmt::format(
        "{} in this view won {}% of {}. Net P&L: {} ({} per trade on average). This describes past results only.",
        comparison_label, rate_text(c.win_rate()), c.decided, money_text(net), money_text(net / double(g.size)));
    texts.kind = std::move(kind);
    texts.subject = std::move(subject);
    return texts;
}

using Keyed = std::map<std::string, Members>;

void strategy_findings(const TradePnls& list, std::vector<Finding>& findings) {
    Keyed groups;
    Tally all;
    std::vector<std::string> keys;
    keys.reserve(list.size());
    for (const TradeWithPnl& item : list) {
        all.add(*item.trade);
        // One key per list item, empty ones included, so that `keys[i]` always belongs to
        // `list[i]` when the comparison group is gathered below.
        keys.push_back(trim_unicode(item.trade->setup));
        if (!keys.back().empty()) groups[keys.back()].push_back(&item);
    }
    for (const auto& [key, group] : groups) {
        const Tally g = tally_of(group);
        // Subtracting the group from the overall tally gives the comparison counts cheaply; the
        // member list is built only for groups that pass. The total includes trades without a
        // strategy, so they count among the other trades.
        if (!passes(g, all.minus(g))) continue;
        Members comparison;
        // Must select the same trades as the subtraction above, or the texts would quote other
        // numbers than those tested. Trades with an empty key are therefore included.
        for (std::size_t i = 0; i < list.size(); ++i)
            if (keys[i] != key) comparison.push_back(&list[i]);
        const Tally c = tally_of(comparison);
        const double net = net_of(group);
        Texts texts;
        texts.id = fmt::format("strategy:{}", key);
        texts.kind = "strategy";
        texts.subject = key;
        texts.title = fmt::format("{} won {}% of {} trades", key, rate_text(g.win_rate()), g.decided);
        texts.body = fmt::format(
            "All other trades in this view won {}% of {}. {} net P&L: {} ({} per trade on average). This describes "
            "past results only.",
            rate_text(c.win_rate()), c.decided, key, money_text(net), money_text(net / double(g.size)));
        findings.push_back(review_finding(list.size(), texts, group, comparison));
    }
}

// One kind whose trades without a key take no part: each key against every other key.
template <typename Describe>
void split_findings(const TradePnls& list, const Keyed& groups, std::string_view kind, Describe describe,
                    std::vector<Finding>& findings) {
    // Summed over the groups rather than the whole list, so the tested counts match the comparison
    // built from the other keys.
    Tally all;
    for (const auto& [key, group] : groups)
        for (const TradeWithPnl* member : group) all.add(*member->trade);
    // Kept apart from `findings` so that the two-sided check below sees this kind alone. With
    // exactly two keys each is the other's comparison, so both pass or neither does: with Long at
    // 60% and Short at 45%, only the Short finding remains.
    std::vector<Finding> found;
    for (const auto& [key, group] : groups) {
        const Tally g = tally_of(group);
        if (!passes(g, all.minus(g))) continue;
        Members comparison;
        for (const auto& [other, members] : groups)
            if (other != key) comparison.insert(comparison.end(), members.begin(), members.end());
        const auto [subject, label] = describe(key);
        found.push_back(review_finding(list.size(), labelled_texts(std::string(kind), key, subject, label, group, comparison),
                                       group, comparison));
    }
    // Two keys that both stand out describe one split from its two sides: the weaker side stays.
    if (groups.size() == 2 && found.size() == 2) found.erase(found.begin() + (found[1].win_rate < found[0].win_rate ? 0 : 1));
    for (Finding& finding : found) findings.push_back(std::move(finding));
}

// All tags share one comparison group, the trades without mistakes whose plan answer is yes.
// Untagged trades with another answer count on neither side.
void mistake_findings(const TradePnls& list, const MistakeTagLabels& labels, std::vector<Finding>& findings) {
    Keyed groups;
    Members clean;
    for (const TradeWithPnl& item : list) {
        if (item.trade->mistakes.empty() && trade_plan_answer(*item.trade) == "yes") clean.push_back(&item);
        for (const std::string& tag : item.trade->mistakes) {
            Members& members = groups[tag];
            // The same tag twice on one trade adds the trade once. Its pointer would be the last
            // one in the group, so only back() needs checking.
            if (members.empty() || members.back() != &item) members.push_back(&item);
        }
    }
    const Tally c = tally_of(clean);
    for (const auto& [tag, group] : groups) {
        const Tally g = tally_of(group);
        // No subtraction is needed here: a tagged trade can't be in `clean`, so the two sides
        // never overlap. A trade with two tags does appear in both tags' groups.
        if (!passes(g, c)) continue;
        auto label = labels.find(tag);
        Texts texts;
        texts.id = fmt::format("mistake:{}", tag);
        texts.kind = "mistake";
        texts.subject = label != labels.end() ? label->second : tag;
        texts.title = fmt::format("Trades tagged \u201c{}\u201d won {}% ({} of {})", texts.subject,
                                  rate_text(g.win_rate()), g.wins, g.decided);
        texts.body = fmt::format(
            "Plan-followed trades without mistakes won {}% of {}. Net P&L of the tagged trades: {}. This describes "
            "past results only.",
            rate_text(c.win_rate()), c.decided, money_text(net_of(group)));
        findings.push_back(review_finding(list.size(), texts, group, clean));
    }
}

// Monday must stay at index 0, as the index calculation in `review_insight` expects.
constexpr std::array<const char*, 7> WEEKDAYS{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

}  // namespace

// Gathers findings of every kind, ranks them together and returns the strongest as the top-level
// object, with the kept ones listed under `findings`. When none passes, it returns a status and a
// message instead.
Json review_insight(const TradePnls& list, const MistakeTagLabels& labels, const std::vector<SessionWindow>& windows) {
    std::vector<Finding> findings;
    strategy_findings(list, findings);

    Keyed symbols, weekdays, sessions, sides;
    // One trade can join a group of each kind. Where its symbol, day, session or side can't be
    // determined, it stays out of that kind altogether, including the comparison side.
    for (const TradeWithPnl& item : list) {
        const Trade& trade = *item.trade;
        if (std::string symbol = trim_unicode(trade.symbol); !symbol.empty()) symbols[std::move(symbol)].push_back(&item);
        // iso_encoding runs from 1 for Monday to 7 for Sunday; adding 6 and taking the remainder
        // by 7 turns Monday into 0 and Sunday into 6.
        if (auto day = parse_date(trade_day_key(trade)))
            weekdays[WEEKDAYS[(std::chrono::weekday(*day).iso_encoding() + 6) % 7]].push_back(&item);
        // Sessions are grouped by window name, so windows that share a name form one group.
        if (auto seconds = trade_time_of_day(trade))
            if (auto window = session_window_of(windows, *seconds)) sessions[windows[*window].name].push_back(&item);
        if (std::string side = parse_side(trade.side); !side.empty()) sides[std::move(side)].push_back(&item);
    }
    using Described = std::pair<std::string, std::string>;
    split_findings(list, symbols, "symbol", [](const std::string& k) { return Described{k, "Trades in other symbols"}; },
                   findings);
    split_findings(list, weekdays, "weekday",
                   [](const std::string& k) { return Described{fmt::format("{} trades", k), "Trades on other days"}; },
                   findings);
    split_findings(
        list, sessions, "session",
        [](const std::string& k) { return Described{fmt::format("{} session trades", k), "Trades in other sessions"}; },
        findings);
    // The comparison label names the opposite side, which is right only while `Long` and `Short`
    // are the sole keys.
    split_findings(list, sides, "side",
                   [](const std::string& k) {
                       return Described{fmt::format("{} trades", k),
                                        fmt::format("{} trades", k == "Long" ? "Short" : "Long")};
                   },
                   findings);
    mistake_findings(list, labels, findings);

    // The largest gap comes first whatever its direction or kind. Equal gaps are ordered by id, so
    // the same trades give the same choice when the list is cut.
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        if (a.strength != b.strength) return a.strength > b.strength;
        return a.id < b.id;
    });
    if (findings.size() > KEPT_FINDINGS) findings.resize(KEPT_FINDINGS);

    // The message depends on the list's size: from 20 trades it says nothing stands out, below
    // that it explains how many trades are needed.
    if (findings.empty()) {
        Json out = Json::object();
        append(out, "status", "insufficient");
        append(out, "sampleSize", list.size());
        append(out, "minimumSample", MINIMUM_SAMPLE);
        append(out, "threshold", THRESHOLD);
        append(out, "message",
               list.size() >= FULL_SAMPLE
                   ? fmt::format("Nothing stands out yet: no strategy, symbol, weekday, session, side or mistake tag "
                                 "differs from its comparison group by {:.0f} or more win-rate points with {}+ trades "
                                 "on each side.",
                                 THRESHOLD, MINIMUM_SAMPLE)
                   : fmt::format("Review insights compare groups of at least {} trades, so they need {} trades with "
                                 "P&L. {} match the current filters.",
                                 MINIMUM_SAMPLE, FULL_SAMPLE, list.size()));
        return out;
    }
    // The first finding's object is copied, not moved, because the loop below moves every object,
    // this one included, into the `findings` array.
    Json out = findings.front().object;
    Json all = Json::array();
    for (Finding& finding : findings) all.push_back(std::move(finding.object));
    append(out, "findings", std::move(all));
    return out;
}

}  // namespace quillmark::dashboard
