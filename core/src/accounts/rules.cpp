// Account rule records: reading and writing a rule, its stored versions and the account's rule settings.
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "accounts/json_reading.h"
#include "quillmark/account_rules.h"
#include "quillmark/text.h"
#include "quillmark/trade.h"

namespace quillmark {

namespace {

using json_reading::invalid_type;

Result<std::string> read_text(const Json& value) {
    if (!value.is_string()) return invalid_type(value, "a string");
    return value.get<std::string>();
}

// Integers pass too, so `5` is read as 5.0, while a quoted "5" is refused.
Result<double> read_number(const Json& value) {
    if (!value.is_number()) return invalid_type(value, "f64");
    return value.get<double>();
}

// Both members are required and looked up in the order start, end, so an object lacking both
// reports `start`. The texts are stored as given: this reader does not check them against HH:MM.
Result<TimeWindow> read_time_window(const Json& value) {
    if (!value.is_object()) return invalid_type(value, "struct TimeWindow");
    TimeWindow window;
    for (const char* field : {"start", "end"}) {
        auto it = value.find(field);
        if (it == value.end()) return fail(CoreError::json(fmt::format("missing field `{}`", field)));
        QM_TRY_ASSIGN(text, read_text(*it));
        (std::string_view(field) == "start" ? window.start : window.end) = std::move(text);
    }
    return window;
}

// Gives -1 for an empty text, more than two characters or any character that is not a digit. One
// digit is enough, so "7" and "07" both give 7; the range is left to the caller.
int two_digits(std::string_view text) {
    if (text.empty() || text.size() > 2) return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

Rule default_account_rule() { return Rule{}; }

// Starts from the default rule and overwrites the members it finds, so an absent member keeps its
// default and an unknown key is skipped. A known key holding null is an error, not a request for
// the default. The first bad member ends the read and the half-filled rule is dropped.
Result<Rule> read_rule(const Json& value) {
    if (!value.is_object()) return invalid_type(value, "struct Rule");
    Rule rule = default_account_rule();
    for (const auto& [key, member] : value.items()) {
        if (key == "kind" || key == "unit" || key == "severity" || key == "mode") {
            QM_TRY_ASSIGN(text, read_text(member));
            (key == "kind" ? rule.kind : key == "unit" ? rule.unit : key == "severity" ? rule.severity : rule.mode) =
                std::move(text);
        } else if (key == "limit" || key == "buffer") {
            QM_TRY_ASSIGN(number, read_number(member));
            (key == "limit" ? rule.limit : rule.buffer) = number;
        } else if (key == "windows") {
            if (!member.is_array()) return invalid_type(member, "a sequence");
            // A given list replaces the default windows instead of extending them, and `[]` leaves
            // the rule with none.
            rule.windows.clear();
            for (const Json& item : member) {
                QM_TRY_ASSIGN(window, read_time_window(item));
                rule.windows.push_back(std::move(window));
            }
        }
    }
    return rule;
}

Result<Rule> read_rule_text(std::string_view text) {
    // The object is read with a check for members given twice, deep nesting and numbers that overflow.
    std::vector<std::set<std::string>> seen;
    Json value;
    // The parser and the callback both report by throwing kinds of Json::exception, so the one
    // catch below turns syntax errors and failed checks into the same json error. Nothing reaches
    // read_rule until the whole text has passed.
    try {
        value = Json::parse(text.begin(), text.end(), [&](int depth, Json::parse_event_t event, Json& parsed) {
            if (depth >= static_cast<int>(MAX_JSON_DEPTH))
                throw Json::other_error::create(501, "recursion limit exceeded", nullptr);
            switch (event) {
                // One set of keys is kept for each open object, with the innermost last. Two
                // windows may therefore each have a `start`, but a second `limit` in the same
                // object fails.
                case Json::parse_event_t::object_start: seen.emplace_back(); break;
                case Json::parse_event_t::object_end: if (!seen.empty()) seen.pop_back(); break;
                case Json::parse_event_t::key:
                    if (!seen.empty() && !seen.back().insert(parsed.get<std::string>()).second)
                        throw Json::other_error::create(
                            501, fmt::format("duplicate field `{}`", parsed.get<std::string>()), nullptr);
                    break;
                case Json::parse_event_t::value:
                    if (parsed.is_number_float() && !std::isfinite(parsed.get<double>()))
                        throw Json::other_error::create(501, "number is out of range", nullptr);
                    break;
                default: break;
            }
            // Returning true keeps the parsed element; false would drop it from the result.
            return true;
        });
    } catch (const Json::exception& e) {
        return fail(CoreError::json(e.what()));
    }
    return read_rule(value);
}

// The keys must stay the ones read_rule looks for: since it skips unknown keys, a name changed
// only here would silently come back as the default.
Json rule_json(const Rule& rule) {
    Json windows = Json::array();
    // Each inner pair starts with a string, which is what makes the library build an object from
    // this brace list and not an array.
    for (const auto& window : rule.windows) windows.push_back(Json{{"start", window.start}, {"end", window.end}});
    return Json{{"kind", rule.kind},     {"limit", finite_or_null(rule.limit)}, {"unit", rule.unit},
                {"severity", rule.severity}, {"mode", rule.mode},             {"windows", std::move(windows)},
                {"buffer", finite_or_null(rule.buffer)}};
}

std::string rule_definition_text(const Rule& rule) { return dump_json(rule_json(rule)); }

// A version without a definition keeps its place in the list with a null `definition`, so the
// output matches the input in length and order.
Json rule_versions_json(const std::vector<RuleVersion>& versions) {
    Json list = Json::array();
    for (const auto& version : versions) {
        list.push_back(Json{{"kind", version.rule_type},
                            {"effectiveFrom", version.effective_from},
                            {"definition", version.definition ? rule_json(*version.definition) : Json(nullptr)}});
    }
    return list;
}

Json rule_settings_json(const AccountRuleSettings& settings) {
    return Json{{"tradingDayStart", settings.trading_day_start},
                {"stage", settings.stage},
                {"resetFrom", settings.reset_from}};
}

// Splits at the first colon, so "9:05" gives 9 * 3600 + 5 * 60 = 32700 seconds. "24:00" is out of
// range, and "09:30:00" fails because "30:00" is longer than two characters.
Result<TimeOfDay> parse_window_time(std::string_view text) {
    auto colon = text.find(':');
    // A missing colon gives the same -1 as bad digits, so the one range check below covers both.
    int hours = colon == std::string_view::npos ? -1 : two_digits(text.substr(0, colon));
    int minutes = colon == std::string_view::npos ? -1 : two_digits(text.substr(colon + 1));
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return validation_error("Time must use HH:MM");
    return TimeOfDay{hours * 3600 + minutes * 60};
}

// A start before noon gives the hours before it to the previous date; a start at noon or later
// gives the hours from it onward to the next date. With "17:00", the 5th at 18:00 counts as the
// 6th; with "06:00", the 5th at 05:59 counts as the 4th. A start of "00:00" or one that cannot be
// read leaves the calendar date.
std::string account_trading_date(NaiveDateTime now, std::string_view trading_day_start) {
    auto day = std::chrono::floor<std::chrono::days>(now);
    auto start = parse_window_time(trading_day_start);
    if (start && start->count() != 0) {
        auto time_of_day = std::chrono::duration_cast<std::chrono::seconds>(now - day);
        if (*start < std::chrono::hours(12) && time_of_day < *start) day -= std::chrono::days(1);
        else if (*start >= std::chrono::hours(12) && time_of_day >= *start) day += std::chrono::days(1);
    }
    // The shift was made on a day count, so this conversion carries it over month and year ends.
    std::chrono::year_month_day ymd{day};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()));
}

// The caller works out `condition`; when it is false nothing is added. `date` is written as passed
// in, while `linkDate` comes from the trade itself: its day, else the start of its entry time,
// else the start of its date. rule_breaking_trades looks for the `severity` and `rowIndex` keys in
// a report's violations.
void push_rule_violation(Json& violations, const Rule& rule, const Trade& trade, std::string_view date, double value,
                         double limit, bool condition) {
    if (!condition) return;
    std::string link_date = !trade.day.empty()          ? trade.day
                            : !trade.entry_time.empty() ? take_chars(trade.entry_time, 10)
                                                        : take_chars(trade.date, 10);
    // Members are appended in their order to a list sized for them: one evaluation may push thousands.
    Json item(Json::value_t::object);
    auto& members = item.get_ref<Json::object_t&>();
    // Eight matches the members appended below, so adding one means raising it to keep a single
    // allocation.
    members.reserve(8);
    members.emplace_back("date", date);
    members.emplace_back("linkDate", std::move(link_date));
    members.emplace_back("kind", rule.kind);
    members.emplace_back("severity", rule.severity);
    members.emplace_back("rowIndex", trade.row_index);
    members.emplace_back("value", finite_or_null(value));
    members.emplace_back("limit", finite_or_null(limit));
    members.emplace_back("symbol", trade.symbol);
    violations.push_back(std::move(item));
}

// An account with no stored row gets default-built settings and no error; only a failed query is
// reported.
Result<AccountRuleSettings> read_account_rule_settings(Database& db, std::string_view account_id) {
    AccountRuleSettings settings;
    QM_TRY(db.query("SELECT trading_day_start,stage,reset_from FROM account_rule_settings WHERE account_id=?1",
                    {account_id}, [&](const Row& row) -> Status {
                        settings = AccountRuleSettings{row.get_text(0), row.get_text(1), row.get_text(2)};
                        return {};
                    }));
    return settings;
}

Result<std::vector<RuleVersion>> read_account_rule_versions(Database& db, std::string_view account_id) {
    std::vector<RuleVersion> versions;
    // The second sort key fixes the order of rules that take effect at the same time, so repeated
    // reads give the same list.
    QM_TRY(db.query("SELECT rule_type,effective_from,definition FROM account_rule_versions WHERE account_id=?1 "
                    "ORDER BY effective_from,rule_type",
                    {account_id}, [&](const Row& row) -> Status {
                        RuleVersion version{row.get_text(0), row.get_text(1), std::nullopt};
                        // A null definition is valid and is kept as a version without a rule,
                        // unlike a definition text that cannot be read.
                        if (!row.is_null(2)) {
                            auto rule = read_rule_text(row.get_text(2));
                            // One unreadable definition fails the whole read, so callers never
                            // work with a list that silently lacks a version. Columns count from
                            // 0, so column 2 is `definition`.
                            if (!rule)
                                return fail(CoreError::database(
                                    fmt::format("conversion error of column 2: {}", rule.error().message())));
                            version.definition = std::move(*rule);
                        }
                        versions.push_back(std::move(version));
                        return {};
                    }));
    return versions;
}

}  // namespace quillmark
