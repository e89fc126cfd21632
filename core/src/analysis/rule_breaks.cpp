/*
 * Gathers what the discipline score needs from the account rules: the date from which each account
 * has a rule that is not a goal, and the rows that broke one. Each such account is evaluated
 * against the full trade list, and its goal violations are dropped. An account without such a rule
 * gets no entry.
 */
#include <algorithm>

#include "quillmark/analysis.h"
#include "quillmark/rules.h"

namespace quillmark {

RuleBreaks rule_breaking_trades(std::span<const Trade> trades, const AllAccountRules& accounts, const Json& settings,
                                NaiveDateTime now) {
    RuleBreaks breaks;
    if (auto fields = settings.find("journalCardFields"); fields != settings.end() && fields->is_object())
        if (auto confluences = fields->find("confluences"); confluences != fields->end())
            breaks.checklist_off = confluences->is_boolean() && !confluences->get<bool>();

    for (const auto& [account_id, inputs] : accounts) {
        // Points to the earliest start, found by comparing the dates as text. Versions without a
        // definition do not count.
        const std::string* first = nullptr;
        for (const RuleVersion& version : inputs.versions)
            if (version.definition && version.definition->severity != "goal" &&
                (!first || version.effective_from < *first))
                first = &version.effective_from;
        if (!first) continue;
        breaks.rules_from.emplace(account_id, *first);
        Json report = evaluate_account_rules(account_id, trades, inputs, now);
        auto violations = report.find("violations");
        if (violations == report.end() || !violations->is_array()) continue;
        for (const Json& violation : *violations) {
            if (!violation.is_object()) continue;
            if (auto severity = violation.find("severity"); severity != violation.end() && *severity == "goal") continue;
            // Violations without an integer row index cannot be tied to a trade and are skipped.
            auto row = violation.find("rowIndex");
            if (row != violation.end() && row->is_number_integer()) breaks.broken_rows.insert(row->get<std::int64_t>());
        }
    }
    return breaks;
}

}  // namespace quillmark
