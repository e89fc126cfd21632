#pragma once
// The records of account rules: a rule and its trading windows, the dated versions of each rule kind,
// an account's rule settings, their stored and reply JSON forms, and the account's trading date.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/dates.h"
#include "quillmark/db.h"
#include "quillmark/json.h"

namespace quillmark {

struct Trade;

struct TimeWindow {
    std::string start;  // "HH:MM"
    std::string end;    // "HH:MM"
    bool operator==(const TimeWindow&) const = default;
};

struct Rule {
    std::string kind;
    double limit = 0.0;
    std::string unit = "amount";
    std::string severity = "hard";
    std::string mode;
    std::vector<TimeWindow> windows;
    double buffer = 0.0;
    bool operator==(const Rule&) const = default;
};

struct RuleVersion {
    std::string rule_type;
    std::string effective_from;     // "YYYY-MM-DD", "0000-01-01" for the whole history
    std::optional<Rule> definition;  // none: the kind is switched off from that date
    bool operator==(const RuleVersion&) const = default;
};

struct AccountRuleSettings {
    std::string trading_day_start = "00:00";
    std::string stage = "none";
    std::string reset_from;
    bool operator==(const AccountRuleSettings&) const = default;
};

Rule default_account_rule();
// Reads a rule object; every member optional, unknown members skipped. A member of the wrong kind,
// a duplicate member or a window without start or end fails with the JSON reader's wording.
Result<Rule> read_rule(const Json& value);
// The same from stored text (nothing but white space may follow the object).
Result<Rule> read_rule_text(std::string_view text);
// The stored definition: compact {kind,limit,unit,severity,mode,windows,buffer}.
std::string rule_definition_text(const Rule& rule);
Json rule_json(const Rule& rule);
Json rule_versions_json(const std::vector<RuleVersion>& versions);
Json rule_settings_json(const AccountRuleSettings& settings);

// "HH:MM" (00-23, 00-59, nothing after); fails with "Time must use HH:MM".
Result<TimeOfDay> parse_window_time(std::string_view text);
// The trading date of a local date-time under an account's trading-day start text.
std::string account_trading_date(NaiveDateTime now, std::string_view trading_day_start);

// Appends one broken rule to `violations` (a JSON array) when `condition` holds:
// {date, linkDate, kind, severity, rowIndex, value, limit, symbol}. The link date is the trade's
// trading day, else the date part of its entry time, else of its date.
void push_rule_violation(Json& violations, const Rule& rule, const Trade& trade, std::string_view date, double value,
                         double limit, bool condition);

// The account's rule settings; the defaults without a row.
Result<AccountRuleSettings> read_account_rule_settings(Database& db, std::string_view account_id);
// The account's versions by effective date, then kind.
Result<std::vector<RuleVersion>> read_account_rule_versions(Database& db, std::string_view account_id);

}  // namespace quillmark
