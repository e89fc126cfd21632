#pragma once
// The breakeven rule: how close to zero a result must be to count as breakeven.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/error.h"
#include "quillmark/json.h"

namespace quillmark {

enum class BreakevenMode { Dollar, R };

struct BreakevenRule {
    BreakevenMode mode = BreakevenMode::Dollar;
    double amount = 0.0;
    double r = 0.1;
    bool operator==(const BreakevenRule&) const = default;
};

struct BreakevenSettings {
    BreakevenRule default_rule;
    std::map<std::string, BreakevenRule> accounts;  // by account id, byte order
    // The account's own rule, else the default.
    const BreakevenRule& rule_for(std::string_view account_id) const;
};

// Reads the `breakeven` setting from the settings object; never fails (defaults on anything unusable).
BreakevenSettings load_breakeven_settings(const Json& settings);
// Decodes one rule as the page sends it; errors in the JSON library's wording.
Result<BreakevenRule> decode_breakeven_rule(const Json& value);
// The sentence that refuses an invalid rule, or none when it is valid.
std::optional<std::string> breakeven_rule_problem(const BreakevenRule& rule);
// {mode, amount, r}
Json serialize_breakeven_rule(const BreakevenRule& rule);
// {default, accounts}
Json serialize_breakeven_settings(const BreakevenSettings& settings);

}  // namespace quillmark
