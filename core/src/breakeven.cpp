/*
 * Turns break-even rules from JSON into settings and writes them back. load_breakeven_settings
 * passes the stored value to decode_settings, which hands each rule to decode_breakeven_rule and
 * from there to the mode and number decoders. Decoding checks shape only; breakeven_rule_problem
 * checks ranges afterwards, and load uses its answer to replace bad rules. The serializers write
 * the object form under the same keys the decoders look up, so a key changed on one side must
 * change on the other.
 */
#include "quillmark/breakeven.h"

#include <cmath>

#include <fmt/format.h>

namespace quillmark {

namespace {

// Accepts a plain string or an object with one key and a null value, so "r" and {"r": null} give
// the same mode. Names must match exactly, in lower case.
Result<BreakevenMode> decode_mode(const Json& value) {
    auto by_name = [](const std::string& name) -> Result<BreakevenMode> {
        if (name == "dollar") return BreakevenMode::Dollar;
        if (name == "r") return BreakevenMode::R;
        return fail(CoreError::json(fmt::format("unknown variant `{}`, expected `dollar` or `r`", shortened_text(name))));
    };
    if (value.is_string()) return by_name(value.get<std::string>());
    if (value.is_object()) {
        if (value.size() != 1)
            return fail(CoreError::json(fmt::format("invalid length {}, expected map with a single key", value.size())));
        auto member = value.begin();
        // The key is decoded before its value is looked at, so {"x": 1} reports an unknown
        // variant, not a wrong value type.
        QM_TRY_ASSIGN(mode, by_name(member.key()));
        if (!member.value().is_null()) return fail(json_type_error(member.value(), "unit"));
        return mode;
    }
    return fail(json_type_error(value, "enum BreakevenMode"));
}

// Whole numbers pass as well as fractions and come back as double; null and numbers written as
// strings are type errors.
Result<double> decode_number(const Json& value) {
    if (!value.is_number()) return fail(json_type_error(value, "f64"));
    return value.get<double>();
}

Result<BreakevenSettings> decode_settings(const Json& value) {
    BreakevenSettings settings;
    // A null pointer means the part is absent and keeps its default. A JSON null that is present
    // is not absent: it goes to the checks below and fails there.
    const Json* default_rule = nullptr;
    const Json* accounts = nullptr;
    if (value.is_object()) {
        if (auto it = value.find("default"); it != value.end()) default_rule = &*it;
        if (auto it = value.find("accounts"); it != value.end()) accounts = &*it;
    } else if (value.is_array()) {
        // The array form is positional, default rule first and accounts second. Shorter arrays are
        // accepted, so [] yields the defaults, while three elements fail.
        if (value.size() > 2)
            return fail(CoreError::json(fmt::format("invalid length {}, expected fewer elements in array", value.size())));
        if (value.size() > 0) default_rule = &value[0];
        if (value.size() > 1) accounts = &value[1];
    } else {
        return fail(json_type_error(value, "struct BreakevenSettings"));
    }
    if (default_rule) {
        QM_TRY_ASSIGN(rule, decode_breakeven_rule(*default_rule));
        settings.default_rule = rule;
    }
    if (accounts) {
        if (!accounts->is_object()) return fail(json_type_error(*accounts, "a map"));
        for (const auto& [account_id, rule_value] : accounts->items()) {
            // One account with an undecodable rule fails the whole decode, including accounts
            // already read.
            QM_TRY_ASSIGN(rule, decode_breakeven_rule(rule_value));
            settings.accounts[account_id] = rule;
        }
    }
    return settings;
}

}  // namespace

// The result refers into this object, either the account's entry or default_rule, so the settings
// must outlive it.
const BreakevenRule& BreakevenSettings::rule_for(std::string_view account_id) const {
    auto it = accounts.find(std::string(account_id));
    return it == accounts.end() ? default_rule : it->second;
}

// Takes an object by key or an array in the order mode, amount, r. For example, ["r", 5] sets the
// mode and the amount and leaves r at its default. Unknown object keys are ignored, and ranges are
// left to breakeven_rule_problem.
Result<BreakevenRule> decode_breakeven_rule(const Json& value) {
    BreakevenRule rule;
    const Json* mode = nullptr;
    const Json* amount = nullptr;
    const Json* r = nullptr;
    if (value.is_object()) {
        if (auto it = value.find("mode"); it != value.end()) mode = &*it;
        if (auto it = value.find("amount"); it != value.end()) amount = &*it;
        if (auto it = value.find("r"); it != value.end()) r = &*it;
    } else if (value.is_array()) {
        if (value.size() > 3)
            return fail(CoreError::json(fmt::format("invalid length {}, expected fewer elements in array", value.size())));
        if (value.size() > 0) mode = &value[0];
        if (value.size() > 1) amount = &value[1];
        if (value.size() > 2) r = &value[2];
    } else {
        return fail(json_type_error(value, "struct BreakevenRule"));
    }
    if (mode) {
        QM_TRY_ASSIGN(decoded, decode_mode(*mode));
        rule.mode = decoded;
    }
    if (amount) {
        QM_TRY_ASSIGN(decoded, decode_number(*amount));
        rule.amount = decoded;
    }
    if (r) {
        QM_TRY_ASSIGN(decoded, decode_number(*r));
        rule.r = decoded;
    }
    return rule;
}

// Both numbers are checked whatever the mode, so a dollar rule with r = 2 is still refused. The
// limits themselves, 0 and 1'000'000 or 0 and 1, pass. The finite test is needed because
// comparisons with NaN are false and would let it through.
std::optional<std::string> breakeven_rule_problem(const BreakevenRule& rule) {
    if (!std::isfinite(rule.amount) || rule.amount < 0 || rule.amount > 1'000'000)
        return "The breakeven amount must be zero or more";
    if (!std::isfinite(rule.r) || rule.r < 0 || rule.r > 1) return "The breakeven R must be between 0 and 1";
    return std::nullopt;
}

// Has no error result: a missing or undecodable record gives default settings throughout, while a
// decoded rule that is merely out of range is replaced alone.
BreakevenSettings load_breakeven_settings(const Json& settings) {
    if (!settings.is_object()) return {};
    auto stored = settings.find("breakeven");
    if (stored == settings.end()) return {};
    auto decoded = decode_settings(*stored);
    if (!decoded) return {};
    BreakevenSettings record = std::move(*decoded);
    if (breakeven_rule_problem(record.default_rule)) record.default_rule = BreakevenRule{};
    // The entry stays in the map with a freshly built rule, so rule_for returns that one for the
    // account and not the record's default_rule.
    for (auto& [account_id, rule] : record.accounts)
        if (breakeven_rule_problem(rule)) rule = BreakevenRule{};
    return record;
}

Json serialize_breakeven_rule(const BreakevenRule& rule) {
    Json json = Json::object();
    json["mode"] = rule.mode == BreakevenMode::R ? "r" : "dollar";
    json["amount"] = finite_or_null(rule.amount);
    json["r"] = finite_or_null(rule.r);
    return json;
}

Json serialize_breakeven_settings(const BreakevenSettings& settings) {
    // Starts as an empty object so that settings without accounts write {}, which decode_settings
    // accepts; it refuses a null here.
    Json accounts = Json::object();
    for (const auto& [account_id, rule] : settings.accounts) accounts[account_id] = serialize_breakeven_rule(rule);
    Json json = Json::object();
    json["default"] = serialize_breakeven_rule(settings.default_rule);
    json["accounts"] = std::move(accounts);
    return json;
}

}  // namespace quillmark
