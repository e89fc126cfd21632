// Account rule evaluation: which trades count and on which trading date, the rule in force on each
// date, the day walk of the money limits, the entry-time pass of the counts and trading windows, and
// the status report built from them.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "quillmark/numbers.h"
#include "quillmark/rules.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

// These texts have to equal the stored rule types. A kind spelled differently would find no
// versions and its rule would go unmeasured.
constexpr std::string_view DAILY_LOSS = "dailyLossLimit";
constexpr std::string_view DRAWDOWN = "maxDrawdown";
constexpr std::string_view LOSS_PER_TRADE = "maxLossPerTrade";
constexpr std::string_view TRADES_PER_DAY = "maxTradesPerDay";
constexpr std::string_view LOSS_STREAK = "lossStreak";
constexpr std::string_view TRADING_HOURS = "tradingHours";
constexpr std::string_view PROFIT_TARGET = "profitTarget";
constexpr std::string_view MINIMUM_DAYS = "minimumTradingDays";

// Greatest and least of two values; a value that is not a number gives way to the other.
double greater(double a, double b) {
    // std::max alone would give a result that depends on argument order when one side is not a
    // number. Here greater(NaN, 5) and greater(5, NaN) are both 5; two such values still give NaN.
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}
double lesser(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}

// The starting balance that percent limits and the drawdown floors are measured from.
struct Balance {
    // Stays 0 when no balance is usable, so equity then starts at 0 and a static drawdown of 500
    // has its floor at -500.
    double amount = 0.0;
    bool usable = false;
};

Balance usable_balance(std::optional<double> starting_balance) {
    // Zero, negative and non-finite balances count as not set.
    if (starting_balance && std::isfinite(*starting_balance) && *starting_balance > 0) return {*starting_balance, true};
    return {};
}

// The rule's limit in money: a percent limit is a share of the balance, and has none without one.
std::optional<double> money_limit(const Rule& rule, const Balance& balance) {
    // 5 percent of a balance of 20000 is a limit of 1000. Amounts and counts pass through
    // unchanged, with or without a balance.
    if (rule.unit != "percent") return rule.limit;
    if (!balance.usable) return std::nullopt;
    return rule.limit * balance.amount / 100.0;
}

// The equity below which a drawdown rule is broken.
double drawdown_floor(const Rule& rule, double limit, double balance, double peak, double eod_peak) {
    // With a balance of 10000, a limit of 1000 and a peak of 12000, "trailing" gives 11000,
    // "trailingUntilBuffer" with a buffer of 100 gives 10100 and "trailingUntilBreakeven" gives
    // 10000. The lesser value stops the floor from rising further once it reaches the cap. The eod
    // modes use the peak of closed dates instead.
    const std::string& mode = rule.mode;
    if (mode == "static") return balance - limit;
    if (mode == "trailingUntilBuffer") return lesser(peak - limit, balance + rule.buffer);
    if (mode == "trailingUntilBreakeven") return lesser(peak - limit, balance);
    if (mode == "eodTrailing") return eod_peak - limit;
    if (mode == "eodTrailingUntilBuffer") return lesser(eod_peak - limit, balance + rule.buffer);
    return peak - limit;  // "trailing" and any mode it does not know
}

// The versions of one kind by effective date, looked up by trading date.
class KindHistory {
public:
    // Needs the versions sorted by effective date. Steps keep views and pointers into them, so the
    // versions must outlive the history and stay unchanged.
    KindHistory(std::span<const RuleVersion> sorted_versions, std::string_view kind) {
        for (const auto& version : sorted_versions) {
            if (version.rule_type == kind) {
                // A removal is kept as a step with a null rule. Skipping it would let the older
                // rule carry on after its removal.
                steps_.push_back({version.effective_from, version.definition ? &*version.definition : nullptr});
            }
        }
    }
    const Rule* on(std::string_view date) const {
        // Finds the first step that starts after the date; the one before it is in force. With
        // steps from the 1st and the 10th, the 9th gives the first and the 10th the second. A date
        // before the first step has no rule.
        auto after = std::upper_bound(steps_.begin(), steps_.end(), date,
                                      [](std::string_view d, const Step& step) { return d < step.from; });
        return after == steps_.begin() ? nullptr : std::prev(after)->rule;
    }

private:
    struct Step {
        std::string_view from;
        const Rule* rule;
    };
    std::vector<Step> steps_;
};

// A counted trade, placed on its trading date by its exit (else entry, else date) time.
struct Placed {
    // Points into the caller's trades, which must outlive the evaluation.
    const Trade* trade;
    double pnl;
    NaiveDateTime at;
    // The trading date, which can differ from the calendar day of at when the trading day does not
    // start at midnight.
    NaiveDate date;
};

// A counted trade in the entry-time pass.
struct Entered {
    const Trade* trade;
    // Taken from the entry time, else the date. The exit time plays no part here, so a trade can
    // fall on another trading date than in the day walk.
    NaiveDateTime at;
};

// The choice goes by which text is present, not by which can be read: an exit time that does not
// parse is not replaced by the entry time, and counted_trades then leaves the trade out.
const std::string& placing_text(const Trade& trade) {
    if (!trade.exit_time.empty()) return trade.exit_time;
    if (!trade.entry_time.empty()) return trade.entry_time;
    return trade.date;
}

using Micros = std::chrono::microseconds;

// A window holds a time when it lies from the start up to the end; a window whose end is not after its
// start runs past midnight.
struct Window {
    Micros start;
    Micros end;
    bool contains(Micros t) const {
        // From 09:00 to 17:00, 09:00 is inside and 17:00 is outside.
        if (start < end) return start <= t && t < end;
        // From 22:00 to 02:00, both 23:30 and 01:00 are inside and 02:00 is outside. Equal start
        // and end hold the whole day.
        return t >= start || t < end;
    }
};

// If neither time of a window reads, it becomes midnight to midnight and so holds the whole day.
std::vector<Window> read_windows(const Rule& rule) {
    std::vector<Window> windows;
    for (const auto& window : rule.windows) {
        // A time that does not read counts as midnight.
        windows.push_back({parse_window_time(window.start).value_or(TimeOfDay{0}),
                           parse_window_time(window.end).value_or(TimeOfDay{0})});
    }
    return windows;
}

std::string hours_minutes_text(Micros time_of_day) {
    // Seconds are cut off, not rounded: 09:05:59 becomes 09:05.
    auto minutes = std::chrono::duration_cast<std::chrono::minutes>(time_of_day).count();
    return fmt::format("{:02}:{:02}", minutes / 60, minutes % 60);
}

// What the day walk and the entry-time pass leave for today's status items.
struct Measures {
    // Kept apart from total because equity stands still while a drawdown rule cannot be measured,
    // whereas total takes in each counted trade.
    MoneySum equity;
    double peak = 0.0;
    // Follows equity at the close of past trading dates, so today's gains do not raise it.
    double eod_peak = 0.0;
    MoneySum total;
    // The fields for today stay at 0 when today has no counted trade.
    double today_lowest_day_pnl = 0.0;
    double today_largest_loss = 0.0;
    double today_trades = 0.0;
    double today_losses_in_a_row = 0.0;
    // Spans the dates of the whole evaluation, not just today.
    double trading_days = 0.0;
};

// Runs the two passes over the counted trades and keeps what they find. Run each pass once, before
// reading the used amounts, violations or broken kinds: the totals and the violation list add up,
// so a second run would count trades twice. The sorted versions are held as a span and must
// outlive the object.
class Evaluation {
public:
    Evaluation(std::span<const RuleVersion> sorted, std::optional<TimeOfDay> start, const Balance& balance,
               std::string today)
        : sorted_(sorted), start_(start), balance_(balance), today_(std::move(today)) {
        // Equity and both peaks start from the balance, so floors are measured from it before the
        // first trade.
        measures_.equity = measures_.peak = measures_.eod_peak = balance_.amount;
    }

    NaiveDate trading_date_of(NaiveDateTime t) const { return trading_date(t, start_); }

    // The money limits, trade by trade in order of placing time, one trading date after another.
    void day_walk(const std::vector<Placed>& placed) {
        KindHistory daily_history(sorted_, DAILY_LOSS), drawdown_history(sorted_, DRAWDOWN),
            per_trade_history(sorted_, LOSS_PER_TRADE);
        // Takes one trading date at a time, which works because the trades arrive sorted by date.
        // Out of order, a date would split into several groups and its daily loss would start
        // again in each.
        for (auto group = placed.begin(); group != placed.end();) {
            auto group_end = std::find_if(group, placed.end(), [&](const Placed& p) { return p.date != group->date; });
            const std::string date = format_date(group->date);
            // Looked up once per date, so a changed rule applies to whole trading dates.
            const Rule* daily = daily_history.on(date);
            const Rule* drawdown = drawdown_history.on(date);
            const Rule* per_trade = per_trade_history.on(date);
            const auto daily_limit = daily ? money_limit(*daily, balance_) : std::nullopt;
            const auto drawdown_limit = drawdown ? money_limit(*drawdown, balance_) : std::nullopt;
            const auto per_trade_limit = per_trade ? money_limit(*per_trade, balance_) : std::nullopt;
            MoneySum day_pnl;
            double lowest_day_pnl = 0.0, largest_loss = 0.0;
            for (auto it = group; it != group_end; ++it) {
                const Trade& trade = *it->trade;
                const double p = it->pnl;
                if (daily_limit) {
                    day_pnl += p;
                    // The lowest point of the day is kept even if later trades win it back. With a
                    // limit of 300 and trades of -200, -150 and +100, the running result is -200,
                    // -350, -250: the second trade is flagged and the low stays at -350. Exactly
                    // -300 would not be flagged.
                    lowest_day_pnl = lesser(lowest_day_pnl, day_pnl);
                    flag(*daily, trade, date, day_pnl, -*daily_limit, day_pnl < -*daily_limit);
                }
                // A drawdown rule that cannot be measured (a percent limit without a balance) holds the equity still.
                if (!drawdown || drawdown_limit) {
                    // Equity also moves while no drawdown rule is in force, so a rule that starts
                    // later measures from the account's real path.
                    measures_.equity += p;
                    // The peak rises before the floor is computed. From 10000 with a trailing
                    // limit of 500, +300 lifts the peak to 10300 and the floor to 9800; a
                    // following -600 leaves 9700 and is flagged.
                    measures_.peak = greater(measures_.peak, measures_.equity);
                }
                if (drawdown_limit) {
                    double floor = drawdown_floor(*drawdown, *drawdown_limit, balance_.amount, measures_.peak,
                                                  measures_.eod_peak);
                    flag(*drawdown, trade, date, measures_.equity, floor,
                                        floor > measures_.equity);
                }
                // Tracked as a positive amount whether or not a rule is in force: -120 counts as
                // 120 and a win as 0.
                largest_loss = greater(largest_loss, p < 0 ? -p : 0.0);
                if (per_trade_limit) {
                    // Judges the trade by itself, so a loss equal to the limit passes.
                    flag(*per_trade, trade, date, p, -*per_trade_limit, p < -*per_trade_limit);
                }
                // Added for each trade whatever rules apply, because the profit target is measured
                // from it.
                measures_.total += p;
            }
            // When today has trades they form one group, so these values are stored at most once.
            if (date == today_) {
                measures_.today_lowest_day_pnl = lowest_day_pnl;
                measures_.today_largest_loss = largest_loss;
            }
            // Only closed dates move the end-of-day peak.
            if (date < today_) measures_.eod_peak = greater(measures_.eod_peak, measures_.equity);
            group = group_end;
        }
    }

    // The counts and windows, trade by trade in order of entry time. Entry times only grow, so the
    // trading dates come one after another and each date's counts start afresh.
    void entry_pass(const std::vector<Entered>& entered) {
        KindHistory days_history(sorted_, MINIMUM_DAYS), trades_history(sorted_, TRADES_PER_DAY),
            streak_history(sorted_, LOSS_STREAK), hours_history(sorted_, TRADING_HOURS);
        // Default breakeven settings, used for trades without a stored outcome.
        const BreakevenSettings built_in_breakeven;
        for (auto group = entered.begin(); group != entered.end();) {
            const NaiveDate day = trading_date_of(group->at);
            // Groups by the trading date of the entry. A trade entered on Monday and closed on
            // Tuesday counts toward Monday here and toward Tuesday in the day walk.
            auto group_end = std::find_if(group, entered.end(), [&](const Entered& e) { return trading_date_of(e.at) != day; });
            const std::string date = format_date(day);
            const Rule* minimum_days = days_history.on(date);
            const Rule* trades_per_day = trades_history.on(date);
            const Rule* streak = streak_history.on(date);
            const Rule* hours = hours_history.on(date);
            const std::vector<Window> windows = hours ? read_windows(*hours) : std::vector<Window>{};
            // Counts the date once however many trades it has. Dates on which no minimum days rule
            // was in force add nothing.
            if (minimum_days) measures_.trading_days += 1;
            double count = 0.0, losses_in_a_row = 0.0;
            for (auto it = group; it != group_end; ++it) {
                const Trade& trade = *it->trade;
                if (trades_per_day) {
                    count += 1;
                    // The limit itself is allowed: with a limit of 3, the fourth trade and those
                    // after it on that date are flagged.
                    flag(*trades_per_day, trade, date, count, trades_per_day->limit,
                                        count > trades_per_day->limit);
                }
                if (streak) {
                    auto outcome = trade.outcome ? trade.outcome : pnl::outcome(trade, built_in_breakeven);
                    // A breakeven or undecided trade leaves the run as it is, so loss, loss,
                    // breakeven, loss makes 3.
                    if (outcome == TradeOutcome::Win) losses_in_a_row = 0;
                    else if (outcome == TradeOutcome::Loss) losses_in_a_row += 1;
                    // Reaching the limit is already a break, unlike the trade count. The test runs
                    // on each trade, so a breakeven after the third loss is flagged too while the
                    // run stands at 3.
                    flag(*streak, trade, date, losses_in_a_row, streak->limit,
                                        losses_in_a_row >= streak->limit);
                }
                if (hours) {
                    // Time since calendar midnight, which is what the windows are written in; the
                    // account's day start does not shift it.
                    const Micros t = it->at - std::chrono::floor<std::chrono::days>(it->at);
                    if (std::none_of(windows.begin(), windows.end(), [&](const Window& w) { return w.contains(t); })) {
                        flag(*hours, trade, date, std::chrono::duration<double>(t).count(), 0.0, true);
                        // Relies on flag having just appended its entry with condition true. The
                        // seconds passed there are replaced by a readable time such as "09:05".
                        violations_.back()["value"] = hours_minutes_text(t);
                    }
                }
            }
            if (date == today_) {
                measures_.today_trades = count;
                measures_.today_losses_in_a_row = losses_in_a_row;
            }
            group = group_end;
        }
    }

    // Today's used amount of a rule in force today that has a money limit.
    double used(std::string_view kind, const Rule& rule, double limit) const {
        // The lowest day result is 0 or below, so a low of -350 is reported as 350 used.
        if (kind == DAILY_LOSS) return 0.0 - measures_.today_lowest_day_pnl;  // 0.0 - x keeps a calm day at +0
        if (kind == DRAWDOWN) {
            // Measures how much of the room above the floor is gone. With a trailing limit of 500,
            // a peak of 10300 and equity of 10000, the floor is 9800, 200 is left and 300 is used.
            // Where the floor is capped, equity can lie further above it than the limit, and the
            // result is held at 0.
            double floor = drawdown_floor(rule, limit, balance_.amount, measures_.peak, measures_.eod_peak);
            return greater(0.0, limit - (measures_.equity - floor));
        }
        if (kind == LOSS_PER_TRADE) return measures_.today_largest_loss;
        if (kind == TRADES_PER_DAY) return measures_.today_trades;
        if (kind == LOSS_STREAK) return measures_.today_losses_in_a_row;
        if (kind == MINIMUM_DAYS) return measures_.trading_days;
        // An overall loss shows as no progress instead of a negative amount.
        if (kind == PROFIT_TARGET) return greater(0.0, measures_.total);
        return 0.0;  // trading hours: the page draws them from the windows and violations
    }

    // Returned as a mutable reference so the report can move the list out once both passes are
    // done.
    Json& violations() { return violations_; }
    // True when the kind was broken on any date.
    bool broken(std::string_view kind) const { return broken_kinds_.contains(kind); }
    // True when a rule that is not a goal was broken.
    bool breached() const { return breached_; }
    const Balance& balance() const { return balance_; }

private:
    void flag(const Rule& rule, const Trade& trade, std::string_view date, double value, double limit, bool condition) {
        if (!condition) return;
        // Adds one entry per trade that breaks a rule, so a rule can appear several times for one
        // date.
        push_rule_violation(violations_, rule, trade, date, value, limit, true);
        // Stores the kind written in the rule, while broken() is asked with the version's rule
        // type. The two must agree, which saving a rule enforces.
        broken_kinds_.insert(rule.kind);
        // Reaching a goal is no breach, so goal severity does not touch the overall status.
        if (rule.severity != "goal") breached_ = true;
    }

    std::span<const RuleVersion> sorted_;
    std::optional<TimeOfDay> start_;
    Balance balance_;
    std::string today_;
    Measures measures_;
    Json violations_ = Json::array();
    // The transparent comparison lets broken() look up a string_view without building a string.
    std::set<std::string, std::less<>> broken_kinds_;
    bool breached_ = false;
};

// Keeps the trades of this account that have a resolved result, a readable time and a trading date
// not before the reset. Whatever is dropped here takes part in neither pass.
std::vector<Placed> counted_trades(std::string_view account_id, std::span<const Trade> trades,
                                   const AccountRuleSettings& settings, const Evaluation& evaluation) {
    std::vector<Placed> placed;
    for (const Trade& trade : trades) {
        if (trade.account != account_id) continue;
        auto pnl = resolved_trade_pnl(trade);
        if (!pnl) continue;
        auto at = parse_datetime_any(placing_text(trade));
        if (!at) continue;
        NaiveDate date = evaluation.trading_date_of(*at);
        // The reset date itself still counts. An empty reset date means that no reset is set.
        if (!settings.reset_from.empty() && format_date(date) < settings.reset_from) continue;
        placed.push_back({&trade, *pnl, *at, date});
    }
    // day_walk needs this order, because running totals and peaks depend on it. The row index
    // settles equal times, so the result does not hinge on the order of the input.
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        if (a.date != b.date) return a.date < b.date;
        if (a.at != b.at) return a.at < b.at;
        return a.trade->row_index < b.trade->row_index;
    });
    return placed;
}

// Starts from the already filtered trades, so the account and reset tests need no repeating.
std::vector<Entered> entered_trades(const std::vector<Placed>& placed) {
    std::vector<Entered> entered;
    entered.reserve(placed.size());
    for (const auto& p : placed) {
        const std::string& text = p.trade->entry_time.empty() ? p.trade->date : p.trade->entry_time;
        // A trade whose entry text does not read is missing from the counts and windows, but the
        // day walk still has its money.
        if (auto at = parse_datetime_any(text)) entered.push_back({p.trade, *at});
    }
    std::sort(entered.begin(), entered.end(), [](const Entered& a, const Entered& b) {
        if (a.at != b.at) return a.at < b.at;
        return a.trade->row_index < b.trade->row_index;
    });
    return entered;
}

bool counts_toward_near_limit(std::string_view kind) {
    // For a goal, coming close to the limit is progress and no warning. Trading hours has no used
    // amount to compare.
    return kind != MINIMUM_DAYS && kind != PROFIT_TARGET && kind != TRADING_HOURS;
}

}  // namespace

// Expects versions sorted by date and takes the last one that fits, so a removal as the latest
// entry gives null instead of the older rule. The returned pointer leads into the caller's
// versions.
const Rule* rule_in_force(std::span<const RuleVersion> sorted_versions, std::string_view kind, std::string_view date) {
    const RuleVersion* found = nullptr;
    for (const auto& version : sorted_versions) {
        if (version.rule_type == kind && version.effective_from <= date) found = &version;
    }
    if (!found || !found->definition) return nullptr;
    return &*found->definition;
}

Json evaluate_account_rules(std::string_view account_id, std::span<const Trade> trades,
                            std::optional<double> starting_balance, const AccountRuleSettings& settings,
                            std::span<const RuleVersion> versions, NaiveDateTime now) {
    // A sorted copy that the evaluation, its histories and the map of current rules all point
    // into. It must not change until the report is complete.
    std::vector<RuleVersion> sorted(versions.begin(), versions.end());
    // The stable sort keeps the given order for versions of the same date, and the later of them
    // wins.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const RuleVersion& a, const RuleVersion& b) { return a.effective_from < b.effective_from; });
    // A start that does not read counts as midnight.
    auto start = parse_window_time(settings.trading_day_start);
    std::optional<TimeOfDay> day_start = start ? std::optional<TimeOfDay>(*start) : std::nullopt;
    // Today means the trading date, so with a day start after midnight the early hours can still
    // belong to the previous date.
    const std::string today = format_date(trading_date(now, day_start));
    Evaluation evaluation(sorted, day_start, usable_balance(starting_balance), today);

    // Ordered by kind text, which also fixes the order of the items in the report.
    std::map<std::string_view, const Rule*> current;
    for (const auto& version : sorted) {
        if (version.effective_from > today) continue;
        // Replays the versions in date order: a rule set on the 1st and removed on the 5th is gone
        // from the map when today is the 7th.
        if (version.definition) current[version.rule_type] = &*version.definition;
        else current.erase(version.rule_type);
    }

    Json report = Json::object();
    report["accountId"] = std::string(account_id);
    report["status"] = nullptr;
    report["rules"] = Json::array();
    report["violations"] = Json::array();
    // Without a rule in force today the trades are not evaluated, so the status stays null and the
    // violations stay empty even if earlier rules once applied.
    if (!current.empty()) {
        auto placed = counted_trades(account_id, trades, settings, evaluation);
        // Money violations come first in the report and those of the entry-time pass follow, each
        // group in its own time order.
        evaluation.day_walk(placed);
        evaluation.entry_pass(entered_trades(placed));

        bool has_goal = false, goals_met = true, near_limit = false;
        Json& items = report["rules"];
        for (const auto& [kind, rule] : current) {
            std::optional<double> progress;
            // Without a balance a percent rule has no limit to measure, so progress stays unset. A
            // goal in this state counts as not met.
            if (rule->unit == "percent" && !evaluation.balance().usable) {
                items.push_back(Json{{"kind", kind},
                                     {"rule", rule_json(*rule)},
                                     {"status", "needsStartingBalance"},
                                     {"message", "Set a starting balance"},
                                     {"progress", nullptr}});
            } else {
                // money_limit is empty just in the case the branch above handles, so there is a
                // value here.
                const double limit = *money_limit(*rule, evaluation.balance());
                const double used = evaluation.used(kind, *rule, limit);
                // 240 used of 300 gives 80. Going over, such as 350 of 300, is held at 100, and a
                // limit of 0 or less gives 0 instead of a division.
                double share = limit > 0 ? used / limit * 100.0 : 0.0;
                share = std::isnan(share) ? 0.0 : std::clamp(share, 0.0, 100.0);
                progress = share;
                // The used amount of a daily rule is today's, while breached covers each counted
                // date. A daily loss limit broken last week can therefore show nothing used today
                // and still be breached.
                items.push_back(Json{{"kind", kind},
                                     {"rule", rule_json(*rule)},
                                     {"used", finite_or_null(used)},
                                     {"limit", finite_or_null(limit)},
                                     {"progress", share},
                                     {"breached", evaluation.broken(kind)}});
            }
            if (rule->severity == "goal") {
                has_goal = true;
                // One goal below 100, or without progress, is enough to keep the account from
                // passing.
                if (!progress || *progress < 100.0) goals_met = false;
            }
            if (progress && *progress >= 80.0 && counts_toward_near_limit(kind)) near_limit = true;
        }
        // The order sets precedence: a breach outweighs goals that are met, and met goals outweigh
        // a limit that is close.
        report["status"] = evaluation.breached()   ? "breached"
                           : has_goal && goals_met ? "passed"
                           : near_limit            ? "nearLimit"
                                                   : "onTrack";
        // Empties the list inside the evaluation, so it must come after the last use of the
        // violations.
        report["violations"] = std::move(evaluation.violations());
    }
    // Lists the full sorted set, including removals and versions that start after today.
    report["versions"] = rule_versions_json(sorted);
    report["settings"] = rule_settings_json(settings);
    return report;
}

Json evaluate_account_rules(std::string_view account_id, std::span<const Trade> trades,
                            const AccountRuleInputs& inputs, NaiveDateTime now) {
    return evaluate_account_rules(account_id, trades, inputs.starting_balance, inputs.settings, inputs.versions, now);
}

}  // namespace quillmark
