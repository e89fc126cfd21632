// Changes to an account's rules: saving or removing one rule kind, the rule settings, and the reset.
#include <algorithm>
#include <array>
#include <cmath>

#include "quillmark/accounts.h"
#include "quillmark/numbers.h"
#include "quillmark/rules.h"

namespace quillmark {

namespace {

// Measured in bytes, as size() counts them, not in characters.
constexpr std::size_t MAX_KIND_BYTES = 40;
constexpr double MAX_COUNT = 100000;
// Percent limits may go above 100; exactly 1000 is still accepted.
constexpr double MAX_PERCENT = 1000;
constexpr std::size_t MAX_WINDOWS = 12;
// Effective dates are compared as text, and this one sorts before ordinary trading dates, so an
// entry carrying it is in force from the start of the history.
constexpr std::string_view WHOLE_HISTORY = "0000-01-01";

// The group picks the checks: Money may be a percentage, Count must be whole, and Time is judged
// by its windows, with its limit merely required to be finite.
enum class KindGroup { Money, Count, Time };

struct RuleKind {
    std::string_view kind;
    KindGroup group;
    // Binds the kind to the severity in both directions: a goal kind must have "goal" severity and
    // the other kinds must not.
    bool goal;
};

// A rule can be saved if its kind is listed here. The array size has to match the rows, because a
// spare element would have an empty kind and match an empty text.
constexpr std::array<RuleKind, 8> RULE_KINDS{{
    {"dailyLossLimit", KindGroup::Money, false},
    {"maxDrawdown", KindGroup::Money, false},
    {"maxLossPerTrade", KindGroup::Money, false},
    {"maxTradesPerDay", KindGroup::Count, false},
    {"lossStreak", KindGroup::Count, false},
    {"tradingHours", KindGroup::Time, false},
    {"profitTarget", KindGroup::Money, true},
    {"minimumTradingDays", KindGroup::Count, true},
}};

// The evaluation turns these texts into floors and treats one it does not know as "trailing", so a
// mode added here also needs its own branch in drawdown_floor.
constexpr std::array<std::string_view, 6> DRAWDOWN_MODES{"static",
                                                         "trailing",
                                                         "eodTrailing",
                                                         "trailingUntilBuffer",
                                                         "trailingUntilBreakeven",
                                                         "eodTrailingUntilBuffer"};
constexpr std::array<std::string_view, 5> STAGES{"none", "personal", "challenge", "verification", "funded"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& texts, std::string_view text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The sentence that refuses a rule saved under `kind`, checked in a fixed order, or none.
std::optional<std::string> rule_problem(const Rule& rule, std::string_view kind) {
    if (rule.kind != kind) return "Rule type does not match the selected account rule";
    auto known = std::find_if(RULE_KINDS.begin(), RULE_KINDS.end(), [&](const RuleKind& k) { return k.kind == kind; });
    if (known == RULE_KINDS.end()) return "Unknown account rule type";
    if (rule.severity != "hard" && rule.severity != "soft" && rule.severity != "goal") return "Unknown rule severity";
    if (known->goal && rule.severity != "goal") return "Goal rules must use Goal severity";
    if (!known->goal && rule.severity == "goal") return "Only profit target and minimum trading days can be goals";
    if (known->group == KindGroup::Time) {
        // The page sends 1 and any finite number is kept, but a number that is not finite would be
        // stored as null and make every later read of the account's rules fail.
        if (!std::isfinite(rule.limit)) return "Rule limit must be a positive amount";
    } else {
        // Written as a negation so that a limit that is not a number, for which each comparison is
        // false, is refused too.
        if (!(rule.limit > 0 && within_amount_limit(rule.limit))) {
            return "Rule limit must be a positive amount";
        }
        // 2.5 fails the whole number test; 100000 passes and 100001 does not.
        if (known->group == KindGroup::Count && (rule.limit != std::trunc(rule.limit) || rule.limit > MAX_COUNT)) {
            return "Count limits must be whole numbers";
        }
    }
    if (rule.unit != "amount" && rule.unit != "percent") return "Unknown rule unit";
    if (known->group != KindGroup::Money && rule.unit != "amount") {
        return "This rule uses a count or time window, not a percentage";
    }
    if (known->group == KindGroup::Money && rule.unit == "percent" && rule.limit > MAX_PERCENT) {
        return "Percentage limit is too large";
    }
    // The mode is required for maxDrawdown alone. Other kinds may carry whatever text they have,
    // though one ending in "UntilBuffer" still brings the buffer check below.
    if (kind == "maxDrawdown" && !one_of(DRAWDOWN_MODES, rule.mode)) return "Choose a drawdown mode";
    // The suffix covers "trailingUntilBuffer" and "eodTrailingUntilBuffer".
    // "trailingUntilBreakeven" ends differently, so its buffer merely has to be finite.
    if (rule.mode.ends_with("UntilBuffer")) {
        if (!(rule.buffer >= 0 && within_amount_limit(rule.buffer))) {
            return "The buffer must be zero or a positive amount";
        }
    } else if (!std::isfinite(rule.buffer)) {
        return "The buffer must be zero or a positive amount";  // stored as null it would not read back
    }
    if (known->group == KindGroup::Time) {
        if (rule.windows.empty() || rule.windows.size() > MAX_WINDOWS) return "Add between one and twelve trading windows";
        for (const auto& window : rule.windows) {
            if (auto start = parse_window_time(window.start); !start) return start.error().message();
            if (auto end = parse_window_time(window.end); !end) return end.error().message();
            // An end earlier than the start is accepted, since the evaluation runs such a window
            // past midnight: 22:00 to 02:00 passes. Equal times would be read there as the whole
            // day, so 09:00 to 09:00 is refused.
            if (window.start == window.end) return "Trading windows cannot start and end at the same time";
        }
    }
    return std::nullopt;
}

// Deletes and inserts in one transaction, because a failure between the two steps must not commit
// the delete alone and lose the rule's history. Without an insert date the kind is left with no
// entries.
Status write_rule_version(Database& db, std::string_view account_id, std::string_view kind, bool delete_history,
                          std::optional<std::string_view> insert_date, const std::optional<Rule>& rule) {
    QM_TRY_ASSIGN(transaction, Transaction::begin(db, Transaction::Mode::Immediate));
    if (delete_history) {
        QM_TRY(db.execute("DELETE FROM account_rule_versions WHERE account_id=?1 AND rule_type=?2", {account_id, kind}));
    }
    if (insert_date) {
        // A missing rule is stored as a null definition, which marks the kind as removed from that
        // date on while older entries still govern older dates.
        std::optional<std::string> definition;
        if (rule) definition = rule_definition_text(*rule);
        // A second change on the same effective date overwrites the first, so a kind has at most
        // one entry per date.
        QM_TRY(db.execute("INSERT INTO account_rule_versions(account_id,rule_type,effective_from,definition) "
                          "VALUES (?1,?2,?3,?4) ON CONFLICT(account_id,rule_type,effective_from) "
                          "DO UPDATE SET definition=excluded.definition",
                          {account_id, kind, *insert_date, definition}));
    }
    return transaction.commit();
}

}  // namespace

// Saves a rule, or removes it when rule is empty. A change takes effect from the account's current
// trading date, unless it is for the whole history or is the first of its kind; then it replaces
// the whole history.
Result<Json> save_account_rule(Database& db, std::string_view account_id, std::string_view kind,
                               const std::optional<Rule>& rule, bool apply_all_history, NaiveDateTime now) {
    QM_TRY_ASSIGN(settings, read_account_rule_settings(db, account_id));
    // The trading date depends on the account's day start, so it can differ from the calendar date
    // of now.
    const std::string today = account_trading_date(now, settings.trading_day_start);
    QM_TRY_ASSIGN(acceptable_account, is_acceptable_account_id(db, account_id));
    // When removing, rule_problem does not run, so this length test and the search for existing
    // entries are what check the kind.
    if (!acceptable_account || kind.size() > MAX_KIND_BYTES || !parse_date(today)) {
        return validation_error("Invalid account rule");
    }
    if (rule) {
        if (auto problem = rule_problem(*rule, kind)) return validation_error(std::move(*problem));
    }
    // Removal entries count as well. A kind that was removed from some date on therefore still has
    // entries, and saving it again starts today instead of rewriting the past.
    QM_TRY_ASSIGN(has_entries, db.query_int("SELECT EXISTS(SELECT 1 FROM account_rule_versions WHERE account_id=?1 "
                                            "AND rule_type=?2)",
                                            {account_id, kind}));
    const bool kind_has_entries = has_entries.value_or(0) != 0;
    if (!rule && !kind_has_entries) return validation_error("Account rule does not exist");

    // The first rule of a kind, and any change for the whole history, replace every entry of the kind.
    const bool whole_history = apply_all_history || !kind_has_entries;
    // A view of the constant or of today, so today must stay alive and unchanged until the result
    // is built.
    const std::string_view effective_from = whole_history ? WHOLE_HISTORY : std::string_view(today);
    std::optional<std::string_view> insert_date;
    // Removing for the whole history inserts nothing, since the delete is enough. Removing from
    // today on needs a null entry, or the older rule would stay in force.
    if (rule || !whole_history) insert_date = effective_from;
    QM_TRY(write_rule_version(db, account_id, kind, whole_history, insert_date, rule));

    return Json{{"success", true},
                {"rule", Json{{"kind", kind},
                              {"effectiveFrom", effective_from},
                              {"definition", rule ? rule_json(*rule) : Json(nullptr)}}}};
}

// Leaves the reset date alone: the update does not name that column, and the value read beforehand
// is returned with the new settings.
Result<Json> save_account_rule_settings(Database& db, std::string_view account_id,
                                        std::string_view trading_day_start, std::string_view stage) {
    QM_TRY_ASSIGN(current, read_account_rule_settings(db, account_id));
    QM_TRY(check_account_id(db, account_id));
    // Called for its check; the parsed time is dropped and the text is stored as given.
    QM_TRY(parse_window_time(trading_day_start));
    if (!one_of(STAGES, stage)) return validation_error("Unknown account stage");
    QM_TRY(db.execute("INSERT INTO account_rule_settings(account_id,trading_day_start,stage) VALUES (?1,?2,?3) "
                      "ON CONFLICT(account_id) DO UPDATE SET trading_day_start=excluded.trading_day_start,"
                      "stage=excluded.stage",
                      {account_id, trading_day_start, stage}));
    AccountRuleSettings saved{std::string(trading_day_start), std::string(stage), current.reset_from};
    return Json{{"success", true}, {"settings", rule_settings_json(saved)}};
}

// Sets the date from which trades count, or clears it with undo. Rules and trades are not deleted,
// so undoing a reset brings the earlier trades back into the evaluation.
Result<Json> reset_account_rules(Database& db, std::string_view account_id, bool undo, NaiveDateTime now) {
    // Left empty for undo, which the evaluation reads as no reset. The date check below lets the
    // empty text through for that reason.
    std::string reset_from;
    if (!undo) {
        QM_TRY_ASSIGN(settings, read_account_rule_settings(db, account_id));
        reset_from = account_trading_date(now, settings.trading_day_start);
    }
    QM_TRY_ASSIGN(acceptable_account, is_acceptable_account_id(db, account_id));
    if (!acceptable_account || (!reset_from.empty() && !parse_date(reset_from))) {
        return validation_error("Invalid account rules reset");
    }
    // Names the reset column alone, so an existing row keeps its day start and stage.
    QM_TRY(db.execute("INSERT INTO account_rule_settings(account_id,reset_from) VALUES (?1,?2) "
                      "ON CONFLICT(account_id) DO UPDATE SET reset_from=excluded.reset_from",
                      {account_id, reset_from}));
    // Evaluated after the write, so the returned status already reflects the new reset date.
    return account_rule_status(db, account_id, now);
}

}  // namespace quillmark
