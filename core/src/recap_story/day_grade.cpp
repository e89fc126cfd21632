/*
 * Grades how well a trade was executed and finds the mistake tag that cost the most. A grade adds
 * points for the plan answer and the mindset, then takes points off for mistake tags;
 * trade_day_grade reads those inputs from a trade and hands them to day_grade, which holds the
 * scale. The costliest mistake is worked out separately, from the P&L of a list of trades. Both
 * results have a function that turns them into JSON, with null where there is nothing to show.
 */
#include <algorithm>
#include <cmath>
#include <map>

#include "quillmark/recap_story.h"
#include "quillmark/numbers.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"

namespace quillmark {

Json day_grade_to_json(const DayGrade& grade) {
    Json object = Json::object();
    object["level"] = grade.level ? Json(*grade.level) : Json(nullptr);
    object["score"] = grade.score ? Json(*grade.score) : Json(nullptr);
    object["provisional"] = grade.provisional;
    object["hint"] = grade.hint;
    return object;
}

// Worked through: "partly" gives 45, "hesitant" 15, and one mistake takes off 10, so the score is
// 50 and the level 2. Without a plan answer there is neither score nor level, only the hint.
DayGrade day_grade(std::string_view plan, std::string_view mindset, std::size_t mistake_count, bool mindset_on) {
    std::int64_t plan_points = 0;
    if (plan == "yes") plan_points = 70;
    else if (plan == "partly") plan_points = 45;
    else if (plan == "no") plan_points = 20;
    else return DayGrade{std::nullopt, std::nullopt, true, "Answer the plan question to see it"};

    // With the mindset question off the full 30 points stand, so leaving it out costs nothing.
    std::int64_t mindset_points = 30;
    bool provisional = false;
    if (mindset_on) {
        if (mindset == "calm") mindset_points = 30;
        else if (mindset == "hesitant") mindset_points = 15;
        else if (mindset == "impulsive") mindset_points = 5;
        else if (mindset == "tilted") mindset_points = 0;
        else {
            // An empty mindset takes 15 points for now and marks the grade provisional; an unknown
            // word gets the same 15 as final.
            mindset_points = 15;
            provisional = mindset.empty();
        }
    }
    // Mistakes beyond the third take off nothing more. The lowest total is 20 + 0 - 30 = -10,
    // which the return below raises to 0.
    std::int64_t total = plan_points + mindset_points - 10 * static_cast<std::int64_t>(std::min<std::size_t>(mistake_count, 3));
    std::int64_t level = total >= 90 ? 5 : total >= 80 ? 4 : total >= 65 ? 3 : total >= 45 ? 2 : 1;
    std::string hint = provisional                        ? "Add mindset to lock it in"
                       : total >= 90                      ? "Clean execution"
                       : plan == "yes" && !mistake_count ? "Mindset held it back"
                       : plan == "yes"                    ? "Mistake tags lower it"
                                                          : "Following your plan fully lifts it";
    return DayGrade{level, std::max<std::int64_t>(total, 0), provisional, std::move(hint)};
}

// The plan answer comes first; risk_followed stands in only when the plan field holds none of the
// three words.
std::optional<std::string> trade_plan_answer(const Trade& trade) {
    const auto& plan = trade.plan_followed;
    if (plan == "yes" || plan == "partly" || plan == "no") return plan;
    if (trade.risk_followed) return std::string(*trade.risk_followed ? "yes" : "no");
    return std::nullopt;
}

std::optional<DayGrade> trade_day_grade(const Trade& trade, bool mindset_on) {
    auto plan = trade_plan_answer(trade);
    if (!plan) return std::nullopt;
    return day_grade(*plan, trade_mindset(trade).value_or(""), trade.mistakes.size(), mindset_on);
}

// A trade with two tags counts in full towards both, and one without a P&L towards neither. Tags
// that end at zero or above are passed over, so there may be no result.
std::optional<CostliestMistake> costliest_mistake(const std::vector<const Trade*>& trades) {
    struct Sum {
        MoneySum pnl;
        std::int64_t trades = 0;
    };
    std::map<std::string, Sum> sums;
    for (const Trade* trade : trades) {
        auto pnl = resolved_trade_pnl(*trade);
        if (!pnl) continue;
        std::vector<const std::string*> seen;
        for (const auto& tag : trade->mistakes) {
            // A tag listed twice on one trade must not add its P&L twice.
            if (std::any_of(seen.begin(), seen.end(), [&](const std::string* s) { return *s == tag; })) continue;
            seen.push_back(&tag);
            Sum& sum = sums[tag];
            sum.pnl += *pnl;
            ++sum.trades;
        }
    }
    const std::pair<const std::string, Sum>* chosen = nullptr;
    // Tags are visited in byte order, so on a full tie the first one seen stays.
    for (const auto& entry : sums) {
        if (!(entry.second.pnl < 0)) continue;
        // At an equal loss the tag with more trades wins: -120 over three trades beats -120 over
        // two.
        if (!chosen || entry.second.pnl < chosen->second.pnl ||
            (entry.second.pnl.value() == chosen->second.pnl.value() && entry.second.trades > chosen->second.trades))
            chosen = &entry;
    }
    if (!chosen) return std::nullopt;
    return CostliestMistake{chosen->first, chosen->second.pnl.cents(), chosen->second.trades};
}

Json costliest_mistake_json(const std::optional<CostliestMistake>& mistake) {
    if (!mistake) return nullptr;
    Json object = Json::object();
    object["tag"] = mistake->tag;
    object["pnl"] = finite_or_null(mistake->pnl);
    object["trades"] = mistake->trades;
    return object;
}

}  // namespace quillmark
