// The process section: how the trader worked in the view. Plan answers by day, the discipline score,
// clean trades against trades with mistakes, each mistake tag's cost, mindset and checklist results.
#include <algorithm>
#include <array>
#include <cmath>

#include "dashboard/sections.h"
#include "quillmark/numbers.h"
#include "quillmark/recap_story.h"
#include "quillmark/text.h"
#include "quillmark/trade_scores.h"
#include "quillmark/trades.h"

namespace quillmark::dashboard {
namespace {

// The smallest group on each side of a comparison that counts as comparable.
constexpr std::size_t MINIMUM_SAMPLE = 10;
// This order is also the order of the rows in `mindset_stats`. A mindset not listed here gets no
// row there, though `mindset_object` still counts it.
constexpr std::array<std::string_view, 4> MINDSETS{"calm", "hesitant", "impulsive", "tilted"};

using Members = std::vector<const TradeWithPnl*>;

Json one_decimal_or_null(std::optional<double> value) {
    return value ? finite_or_null(round_to_decimals(*value, 1)) : Json();
}

// No value for an empty whole, which becomes null in the JSON, so "no data" stays distinct from a
// true 0%. 3 of 8 gives 37.5.
std::optional<double> share(std::size_t part, std::size_t whole) {
    if (whole == 0) return std::nullopt;
    return double(part) / double(whole) * 100.0;
}

// Win rate is taken over wins and losses only, while count, net and average cover all members.
// With 5 wins, 3 losses and 2 other outcomes, the count is 10 and the win rate 62.5.
Json process_group(const Members& members) {
    MoneySum sum;
    std::size_t wins = 0, losses = 0;
    Json rows = Json::array();
    for (const TradeWithPnl* member : members) {
        sum += member->pnl;
        auto outcome = effective_outcome(*member->trade);
        wins += outcome == TradeOutcome::Win;
        losses += outcome == TradeOutcome::Loss;
        rows.push_back(member->trade->row_index);
    }
    Json group = Json::object();
    append(group, "count", members.size());
    append(group, "net", finite_or_null(sum.cents()));
    append(group, "wins", wins);
    append(group, "losses", losses);
    append(group, "winRate", one_decimal_or_null(share(wins, wins + losses)));
    // The empty check comes first because a mean over zero members has no value.
    append(group, "average", members.empty() ? Json() : finite_or_null(sum.mean_cents(members.size())));
    append(group, "rowIndices", std::move(rows));
    return group;
}

// Reads a number back out of built JSON. Null, a missing key, a non-number and a non-object all
// give no value, so callers need one test for every such case.
std::optional<double> number_of(const Json& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(std::string(key));
    if (found == object.end() || !found->is_number()) return std::nullopt;
    return found->get<double>();
}

// `group` must come from `process_group`, which always writes `count`; operator[] on a const
// object needs the key to exist.
std::size_t count_of(const Json& group) { return group["count"].get<std::size_t>(); }

// Tallies plan answers, with partly worth half a yes. 3 yes, 2 partly and 1 no weigh 4.0 over 6
// answered, a score of 66.7. Unanswered trades raise `trades` but not `answered()`, so they don't
// lower the score.
struct PlanCounts {
    std::size_t trades = 0, yes = 0, partly = 0, no = 0;
    std::size_t answered() const { return yes + partly + no; }
    double weighted() const { return double(yes) + 0.5 * double(partly); }
    void add(const std::optional<std::string>& answer) {
        ++trades;
        if (!answer) return;
        // Any answer other than yes or partly lands in `no`, so a new answer value would need its
        // own branch here.
        if (*answer == "yes") ++yes;
        else if (*answer == "partly") ++partly;
        else ++no;
    }
};

// The map yields the days in key order, which the running totals depend on. One yes on the first
// day and three no on the second give scores of 100 and 0, and cumulative values of 100 and 25:
// the running score weighs answers, not days.
Json daily_rows(const std::map<std::string, PlanCounts>& days) {
    Json rows = Json::array();
    std::size_t running_answered = 0;
    double running_weighted = 0.0;
    for (const auto& [key, day] : days) {
        running_answered += day.answered();
        running_weighted += day.weighted();
        Json row = Json::object();
        append(row, "date", key);
        append(row, "trades", day.trades);
        append(row, "answered", day.answered());
        append(row, "yes", day.yes);
        append(row, "partly", day.partly);
        append(row, "no", day.no);
        // A day without answers has a null score, while its `cumulative` repeats the value reached
        // so far, or is null if nothing has been answered yet.
        append(row, "score", one_decimal_or_null(day.answered() ? std::optional(day.weighted() / double(day.answered()) * 100.0)
                                                                : std::nullopt));
        append(row, "cumulative",
               one_decimal_or_null(running_answered ? std::optional(running_weighted / double(running_answered) * 100.0)
                                                    : std::nullopt));
        rows.push_back(std::move(row));
    }
    return rows;
}

// One row per mistake tag, the costliest first.
Json mistake_rows(const TradePnls& list, const MistakeTagLabels& labels, const Json& clean) {
    std::map<std::string, Members> by_tag;
    for (const TradeWithPnl& item : list)
        for (const std::string& id : item.trade->mistakes) {
            Members& members = by_tag[id];
            // A tag repeated on one trade must count once. Trades are visited one at a time, so a
            // repeat can only match the last pointer added, and comparing with back() is enough.
            if (members.empty() || members.back() != &item) members.push_back(&item);
        }
    const std::size_t clean_count = count_of(clean);
    const std::optional<double> clean_rate = number_of(clean, "winRate");
    Json out = Json::array();
    // `rows` is the array inside `out`, not a copy. Filling and sorting it changes `out` directly.
    auto& rows = out.get_ref<Json::array_t&>();
    rows.reserve(by_tag.size());
    for (const auto& [id, members] : by_tag) {
        Json row = process_group(members);
        // Sample sizes here count all trades of the group, not just wins and losses, so a
        // comparable group can still lack a win rate. That's why the gap below also tests both
        // rates.
        const bool comparable = members.size() >= MINIMUM_SAMPLE && clean_count >= MINIMUM_SAMPLE;
        const std::optional<double> rate = number_of(row, "winRate");
        auto label = labels.find(id);
        append(row, "id", id);
        append(row, "label", label != labels.end() ? label->second : id);
        append(row, "comparable", comparable);
        // Both rates were already rounded to one decimal in their groups, and the gap is the
        // difference of those rounded values: 41.7 against 58.3 gives -16.6.
        append(row, "winRateGap", comparable && rate && clean_rate ? one_decimal_or_null(*rate - *clean_rate) : Json());
        rows.push_back(std::move(row));
    }
    // The lowest net comes first, so the tags that lost most lead and profitable ones trail. A
    // null net sorts as 0, and equal nets fall back to label order.
    std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
        const double net_a = number_of(a, "net").value_or(0.0), net_b = number_of(b, "net").value_or(0.0);
        if (net_a != net_b) return net_a < net_b;
        const Json& la = a["label"];
        const Json& lb = b["label"];
        if (!la.is_string() || !lb.is_string()) return !la.is_string() && lb.is_string();
        return la.get_ref<const std::string&>() < lb.get_ref<const std::string&>();
    });
    return out;
}

// An empty optional never equals a string, so a trade without a mindset isn't tilted.
bool tilted(const std::optional<std::string>& mindset) {
    return mindset == "impulsive" || mindset == "tilted";
}

Json tilt_group(std::size_t count, std::size_t tilted_count) {
    Json group = Json::object();
    append(group, "count", count);
    append(group, "tiltShare", one_decimal_or_null(share(tilted_count, count)));
    return group;
}

// The counts and overall `tiltShare` cover every dated trade, while the after-loss comparison
// walks only `list`, the trades with P&L. The two sets of totals therefore needn't add up to each
// other.
Json mindset_object(const TradeRefs& dated, const TradePnls& list) {
    std::map<std::string, std::size_t> counts;
    for (const Trade* trade : dated)
        if (auto mindset = trade_mindset(*trade)) ++counts[*mindset];
    std::size_t answered = 0, tilted_count = 0;
    Json counts_json = Json::object();
    for (const auto& [name, count] : counts) {
        append(counts_json, name, count);
        answered += count;
        if (tilted(name)) tilted_count += count;
    }
    std::size_t after = 0, after_tilted = 0, other = 0, other_tilted = 0;
    // Describes the item just before the current one in `list`, so the result depends on the
    // list's order. The first trade counts as otherwise.
    bool after_loss = false;
    for (const TradeWithPnl& item : list) {
        if (auto mindset = trade_mindset(*item.trade)) {
            (after_loss ? after : other) += 1;
            if (tilted(mindset)) (after_loss ? after_tilted : other_tilted) += 1;
        }
        // Updated after the trade is classified, and also for trades without a mindset. In the run
        // loss, unanswered win, impulsive trade, the last falls under otherwise because the win
        // reset the flag.
        after_loss = effective_outcome(*item.trade) == TradeOutcome::Loss;
    }
    Json object = Json::object();
    append(object, "counts", std::move(counts_json));
    append(object, "answered", answered);
    append(object, "tiltShare", one_decimal_or_null(share(tilted_count, answered)));
    append(object, "afterLoss", tilt_group(after, after_tilted));
    append(object, "otherwise", tilt_group(other, other_tilted));
    append(object, "comparable", after >= MINIMUM_SAMPLE && other >= MINIMUM_SAMPLE);
    return object;
}

Json mindset_stats(const TradePnls& list) {
    std::array<Members, MINDSETS.size()> groups;
    for (const TradeWithPnl& item : list)
        if (auto mindset = trade_mindset(*item.trade))
            for (std::size_t i = 0; i < MINDSETS.size(); ++i)
                if (*mindset == MINDSETS[i]) groups[i].push_back(&item);
    Json rows = Json::array();
    // Every listed mindset gets a row, even with no trades; its count is then 0 and its win rate
    // and average are null.
    for (std::size_t i = 0; i < MINDSETS.size(); ++i) {
        Json row = process_group(groups[i]);
        append(row, "mindset", MINDSETS[i]);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Trades that ticked every item of their strategy's checklist against those that ticked fewer.
Json confluence_object(const TradePnls& list, const std::vector<Strategy>& strategies) {
    // Points at the checklists inside `strategies`. Names are trimmed here and at the lookup, so
    // stray spaces don't part a trade from its strategy. Strategies with an empty checklist stay
    // out, since all_of would call every trade of theirs complete.
    std::map<std::string, const std::vector<std::string>*> checklists;
    for (const Strategy& strategy : strategies)
        if (!strategy.confluences.empty()) checklists[trim_unicode(strategy.name)] = &strategy.confluences;
    Members all, fewer;
    for (const TradeWithPnl& item : list) {
        auto found = checklists.find(trim_unicode(item.trade->setup));
        // A trade whose setup matches no checklist belongs to neither group.
        if (found == checklists.end()) continue;
        const auto& ticked = item.trade->confluences;
        // Only the needed items matter, compared as exact text; extra ticks on the trade don't
        // change the result.
        const bool every = std::all_of(found->second->begin(), found->second->end(), [&](const std::string& needed) {
            return std::find(ticked.begin(), ticked.end(), needed) != ticked.end();
        });
        (every ? all : fewer).push_back(&item);
    }
    Json object = Json::object();
    append(object, "all", process_group(all));
    append(object, "fewer", process_group(fewer));
    append(object, "comparable", all.size() >= MINIMUM_SAMPLE && fewer.size() >= MINIMUM_SAMPLE);
    return object;
}

}  // namespace

// Works from two sets of trades: the dated trades of `view` feed the plan, journal and discipline
// figures, and `list` feeds the groups that need a P&L. `trades` reports the size of the first
// set, so it can differ from the sum of the group counts.
Json process_section(const TradeBook& book, const TradeRefs& view, const TradePnls& list,
                     const MistakeTagLabels& labels, const std::vector<Strategy>& strategies,
                     const RuleBreaks& breaks) {
    TradeRefs dated;
    dated.reserve(view.size());
    std::map<std::string, PlanCounts> days;
    PlanCounts plan;
    std::size_t journalled = 0;
    for (const Trade* trade : view) {
        const TradeFacts& facts = book.of(trade);
        // Undated trades are dropped before anything is tallied, so the daily rows, the plan
        // totals and the discipline score all cover the same trades.
        if (!facts.date) continue;
        dated.push_back(trade);
        const auto answer = trade_plan_answer(*trade);
        plan.add(answer);
        days[facts.day_key].add(answer);
        journalled += trade_has_journal(*trade);
    }

    const Json discipline = discipline_score(dated, strategies, breaks);
    const std::optional<double> score = number_of(discipline, "score");
    const auto parts = discipline.is_object() ? discipline.find("parts") : discipline.end();

    Members clean_members, mistake_members;
    for (const TradeWithPnl& item : list) {
        // Mistakes are tested first: a tagged trade counts as one with mistakes even if its plan
        // answer is yes. A trade without tags and with any other answer, or none, joins neither
        // group.
        if (!item.trade->mistakes.empty())
            mistake_members.push_back(&item);
        else if (trade_plan_answer(*item.trade) == "yes")
            clean_members.push_back(&item);
    }
    Json clean = process_group(clean_members);

    Json plan_json = Json::object();
    append(plan_json, "yes", plan.yes);
    append(plan_json, "partly", plan.partly);
    append(plan_json, "no", plan.no);

    Json out = Json::object();
    append(out, "daily", daily_rows(days));
    append(out, "mindsetStats", mindset_stats(list));
    append(out, "journalled", journalled);
    append(out, "trades", dated.size());
    append(out, "planAnswered", plan.answered());
    append(out, "plan", std::move(plan_json));
    // NAN stands in for a missing score so that finite_or_null can write it as null.
    append(out, "disciplineScore", finite_or_null(score.value_or(NAN)));
    append(out, "disciplineParts", discipline.is_object() && parts != discipline.end() ? *parts : Json());
    // Built before `clean` is moved into `out` on the next line, because the rows read its count
    // and win rate.
    Json mistakes = mistake_rows(list, labels, clean);
    append(out, "clean", std::move(clean));
    append(out, "withMistakes", process_group(mistake_members));
    append(out, "mistakes", std::move(mistakes));
    append(out, "mindset", mindset_object(dated, list));
    append(out, "confluences", confluence_object(list, strategies));
    append(out, "minimumSample", MINIMUM_SAMPLE);
    return out;
}

// Takes the score from the finished section rather than computing it again, so both places show
// the same number; a null score gives no value.
std::optional<double> process_discipline_score(const Json& process) {
    return number_of(process, "disciplineScore");
}

}  // namespace quillmark::dashboard
