#pragma once
// Execution grades of days and trades, and the figures the recap stories tell.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/json.h"
#include "quillmark/trade.h"

namespace quillmark {

// The grade of a trade's execution from the plan answer, the mindset and the mistake tags.
struct DayGrade {
    std::optional<std::int64_t> level;  // 1..5; none without a plan answer
    std::optional<std::int64_t> score;  // 0..100; none without a plan answer
    bool provisional = true;
    std::string hint;
};
// {level, score, provisional, hint}
Json day_grade_to_json(const DayGrade& grade);
// Plan "yes" / "partly" / "no" (exact), mindset "calm" / "hesitant" / "impulsive" / "tilted" or empty.
DayGrade day_grade(std::string_view plan, std::string_view mindset, std::size_t mistake_count, bool mindset_on);
// The plan answer of a trade: `planFollowed` when answered, else the older yes/no risk answer; none without either.
std::optional<std::string> trade_plan_answer(const Trade& trade);
// The grade of a stored trade; none when it has no plan answer.
std::optional<DayGrade> trade_day_grade(const Trade& trade, bool mindset_on);

// The mistake tag whose trades lost the most, summed over trades with a resolved P&L.
struct CostliestMistake {
    std::string tag;
    double pnl = 0;  // rounded to cents
    std::int64_t trades = 0;
};
std::optional<CostliestMistake> costliest_mistake(const std::vector<const Trade*>& trades);
// {tag, pnl, trades}, or null
Json costliest_mistake_json(const std::optional<CostliestMistake>& mistake);

}  // namespace quillmark
