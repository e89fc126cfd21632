/*
 * Builds the journal view of a trading day as JSON: a row per trade with its flags, plus the day's
 * totals, outcome and day-wide flags. build_journal_session picks one day of an account and
 * build_journal_cards finds the days of the asked trades; both hand a day's trades to
 * session_of_day. That function sorts them by time, gathers broken rules through a callback per
 * account, then walks the trades once. The sort has to come first, because streaks, positions and
 * re-entries after a loss depend on the trades before.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "quillmark/numbers.h"
#include "quillmark/journal_session.h"
#include "quillmark/recap_story.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

struct RuleLabel {
    std::string_view kind;
    std::string_view label;
    bool day_flag;  // a broken rule of this kind is also a flag of the whole day
};
// A loss limit per trade concerns one trade, so it marks the row and not the day. Kinds missing
// here, such as tradingHours, can still flag a row but never the day.
constexpr RuleLabel RULE_LABELS[] = {
    {"dailyLossLimit", "Daily loss limit", true},   {"maxDrawdown", "Max drawdown", true},
    {"maxTradesPerDay", "Max trades per day", true}, {"lossStreak", "Losses in a row", true},
    {"maxLossPerTrade", "Max loss per trade", false},
};

// Returns null for a kind that is not in the table, so callers must check before using the label.
const RuleLabel* rule_label(std::string_view kind) {
    for (const auto& entry : RULE_LABELS)
        if (entry.kind == kind) return &entry;
    return nullptr;
}

// The trading day a session selects trades by.
std::string session_day(const Trade& trade) {
    // The stored day wins. Otherwise the first ten characters of the entry time are taken, or of
    // the date when there is no entry time: "2024-03-05 09:31" gives "2024-03-05".
    if (!trade.day.empty()) return trade.day;
    return take_chars(trade.entry_time.empty() ? trade.date : trade.entry_time, 10);
}

// The entry moment of a trade that has a time of day.
std::optional<NaiveDateTime> entry_moment(const Trade& trade) {
    // A trade with a bare date gives nothing, so no gap or holding time is measured from a made-up
    // midnight.
    if (!trade_time_of_day(trade)) return std::nullopt;
    return parse_datetime_any(trim_unicode(trade.entry_time.empty() ? trade.date : trade.entry_time));
}

// The exit moment, from an exit time that holds more than a date.
std::optional<NaiveDateTime> exit_moment(const Trade& trade) {
    std::string text = trim_unicode(trade.exit_time);
    // A YYYY-MM-DD date alone is ten characters, so anything shorter than eleven has no time of
    // day.
    if (char_count(text) < 11) return std::nullopt;
    return parse_datetime_any(text);
}

// Negative when `to` is earlier than `from`; fractions are cut towards zero.
std::int64_t whole_seconds(NaiveDateTime from, NaiveDateTime to) {
    return std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

Json flag(std::string_view kind) {
    Json object = Json::object();
    object["kind"] = kind;
    return object;
}

Json finite_number(const std::optional<double>& value) { return value ? finite_or_null(*value) : Json(nullptr); }

std::string time_text(const Trade& trade) {
    auto seconds = trade_time_of_day(trade);
    if (!seconds) return "";
    // 34260 seconds gives hour 9 and 571 % 60 = 31, so "09:31"; leftover seconds are dropped.
    return fmt::format("{:02}:{:02}", *seconds / 3600, *seconds / 60 % 60);
}

bool is_canonical_date(std::string_view text) {
    auto date = parse_date(text);
    return date && format_date(*date) == text;
}

}  // namespace

// Text that sorts by time. Turning T into a space lets "2024-03-05T09:31" and "2024-03-05 09:31"
// compare as equal, and a bare date sorts before the timed trades of its day.
std::string trade_time_key(const Trade& trade) {
    std::string key = trim_unicode(trade.entry_time.empty() ? trade.date : trade.entry_time);
    std::replace(key.begin(), key.end(), 'T', ' ');
    return key;
}

// Equal times fall back to the row index, which keeps the order the same from run to run.
bool trade_time_is_less(const Trade& a, const Trade& b) {
    int order = trade_time_key(a).compare(trade_time_key(b));
    if (order != 0) return order < 0;
    return a.row_index < b.row_index;
}

// Reorders the pointers and leaves the trades where they are.
void sort_trades_by_time(std::vector<const Trade*>& trades) {
    // Keys are made once per trade rather than once per comparison.
    std::vector<std::pair<std::string, const Trade*>> keyed;
    keyed.reserve(trades.size());
    for (const Trade* trade : trades) keyed.emplace_back(trade_time_key(*trade), trade);
    // Must keep to the same order as trade_time_is_less: time key first, then row index.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        int order = a.first.compare(b.first);
        if (order != 0) return order < 0;
        return a.second->row_index < b.second->row_index;
    });
    for (std::size_t i = 0; i < trades.size(); ++i) trades[i] = keyed[i].second;
}

std::string ordinal(std::int64_t n) {
    std::int64_t tens = n % 100;
    std::string_view suffix = "th";
    // 11 to 13 keep "th" whatever their last digit: 112 leaves 12 and gives "112th", while 122
    // leaves 22 and gives "122nd".
    if (tens < 11 || tens > 13) {
        switch (n % 10) {
            case 1: suffix = "st"; break;
            case 2: suffix = "nd"; break;
            case 3: suffix = "rd"; break;
            default: break;
        }
    }
    return fmt::format("{}{}", n, suffix);
}

namespace {

bool in_account(const Trade& trade, std::string_view account_id) {
    return account_id == "all" || trade.account == account_id;
}

// The session of one day from the day's trades of the account (any order); `date` is canonical or the
// list is empty.
Json session_of_day(std::vector<const Trade*> day, std::string_view date, const AccountRuleStatus& rule_status,
                    NaiveDateTime now, bool mindset_on) {
    NaiveDate today_date = std::chrono::floor<std::chrono::days>(now);
    bool today = date == format_date(today_date);
    bool recent = false;
    // The check also guards the dereference below, as an invalid date would parse to nothing.
    if (is_canonical_date(date)) {
        NaiveDate parsed = *parse_date(date);
        // True for today and yesterday; a future date is not recent.
        recent = parsed <= today_date && parsed >= today_date - std::chrono::days{1};
    }
    sort_trades_by_time(day);

    // Broken rules: each account of the day evaluated once; kinds recorded per trade in first-seen order.
    std::unordered_map<std::int64_t, std::vector<std::string>> rule_kinds;
    // Giving each trade of the day an entry up front lets the lookup below drop violations that
    // belong to other days.
    for (const Trade* trade : day) rule_kinds.try_emplace(trade->row_index);
    std::vector<std::string> day_rule_notes;
    // The set asks for an account's status once however many trades it has, and in sorted order,
    // which fixes the order of the notes.
    std::set<std::string> accounts;
    for (const Trade* trade : day) accounts.insert(trade->account);
    for (const auto& account : accounts) {
        auto status = rule_status(account);
        if (!status || !status->is_object() || !status->contains("violations")) continue;
        const Json& violations = (*status)["violations"];
        if (!violations.is_array()) continue;
        for (const Json& violation : violations) {
            if (!violation.is_object()) continue;
            auto row = violation.find("rowIndex");
            auto kind = violation.find("kind");
            if (row == violation.end() || !row->is_number_integer() || kind == violation.end() || !kind->is_string())
                continue;
            auto severity = violation.find("severity");
            // A missed goal is not shown as a broken rule. A violation without a severity is.
            if (severity != violation.end() && severity->is_string() && severity->get_ref<const std::string&>() == "goal")
                continue;
            auto kinds = rule_kinds.find(row->get<std::int64_t>());
            if (kinds == rule_kinds.end()) continue;
            const auto& kind_text = kind->get_ref<const std::string&>();
            if (std::find(kinds->second.begin(), kinds->second.end(), kind_text) == kinds->second.end())
                kinds->second.push_back(kind_text);
            const RuleLabel* label = rule_label(kind_text);
            if (label && label->day_flag) {
                std::string note = fmt::format("Broke a rule: {}", label->label);
                // The note does not name the account, so two accounts breaking the same rule yield
                // one note.
                if (std::find(day_rule_notes.begin(), day_rule_notes.end(), note) == day_rule_notes.end())
                    day_rule_notes.push_back(std::move(note));
            }
        }
    }

    Json rows = Json::array();
    Json day_flags = Json::array();
    std::int64_t streak = 0, longest = 0, journalled = 0, clean = 0;
    MoneySum pnl_sum;
    std::optional<std::int64_t> band;
    const Trade* previous = nullptr;
    for (std::size_t i = 0; i < day.size(); ++i) {
        const Trade& trade = *day[i];
        auto position = static_cast<std::int64_t>(i + 1);
        // A breakeven trade neither extends nor ends the run: loss, breakeven, loss makes 2. A win
        // or a trade with no outcome resets it.
        if (trade.outcome == TradeOutcome::Loss) longest = std::max(longest, ++streak);
        else if (trade.outcome != TradeOutcome::Breakeven) streak = 0;
        auto pnl = resolved_trade_pnl(trade);
        if (pnl) {
            pnl_sum += *pnl;
            std::int64_t cents = trade.breakeven_amount_cents.value_or(0);
            // The day's band is the smallest breakeven amount among trades with a known P&L, a
            // missing one counting as 0. Amounts of 500 and 200 cents give 200; one trade without
            // an amount brings it down to 0.
            band = band ? std::min(*band, cents) : cents;
        }

        Json flags = Json::array();
        auto entry = entry_moment(trade);
        // Looks at the trade directly before in time order, so a win or breakeven in between
        // clears the flag.
        if (previous && entry && previous->outcome == TradeOutcome::Loss) {
            auto previous_end = exit_moment(*previous);
            // Without an exit time the gap is measured from the previous entry instead.
            if (!previous_end) previous_end = entry_moment(*previous);
            if (previous_end) {
                std::int64_t seconds = whole_seconds(*previous_end, *entry);
                std::int64_t minutes = seconds / 60;
                // An entry up to 59 seconds before the recorded exit still counts, as 0 minutes:
                // an exit at 10:00:30 and an entry noted as 10:00 give -30 seconds. The upper end
                // reaches 15 minutes 59 seconds, since minutes are cut down.
                if (seconds >= -59 && minutes <= 15) {
                    Json after = flag("afterLoss");
                    after["minutes"] = minutes;
                    after["label"] = fmt::format("{} min after a loss", minutes);
                    flags.push_back(std::move(after));
                    if (minutes <= 5) {
                        Json quick = flag("quickReentry");
                        quick["rowIndex"] = trade.row_index;
                        // A gap of 0 minutes is worded as "within 1 min", while the row's own
                        // label keeps the 0.
                        quick["label"] = fmt::format("{} trade within {} min of a loss", ordinal(position),
                                                     std::max<std::int64_t>(minutes, 1));
                        day_flags.push_back(std::move(quick));
                    }
                }
            }
        }
        // Counted over the trades passed in, so with all accounts selected the position runs
        // across them.
        if (position >= 4) {
            Json count = flag("tradeCount");
            count["label"] = fmt::format("{} trade {}", ordinal(position), today ? "today" : "of the day");
            flags.push_back(std::move(count));
        }
        for (const auto& kind : rule_kinds[trade.row_index]) {
            Json rule = flag("rule");
            rule["rule"] = kind;
            const RuleLabel* label = rule_label(kind);
            // An unlisted kind is shown by its raw name.
            rule["label"] = kind == "tradingHours" ? std::string("Outside your trading hours")
                                                   : fmt::format("Broke a rule: {}", label ? label->label : kind);
            flags.push_back(std::move(rule));
        }

        std::optional<std::int64_t> held;
        if (auto exit = exit_moment(trade); entry && exit) {
            std::int64_t seconds = whole_seconds(*entry, *exit);
            // An exit before the entry leaves the holding time null instead of negative.
            if (seconds >= 0) held = seconds;
        }
        bool has_journal = trade_has_journal(trade);
        auto plan = trade_plan_answer(trade);
        if (has_journal) {
            ++journalled;
            // Counts journalled trades that followed the plan and list no mistakes.
            if (plan == "yes" && trade.mistakes.empty()) ++clean;
        }
        std::optional<DayGrade> grade = has_journal ? trade_day_grade(trade, mindset_on) : std::nullopt;

        Json row = Json::object();
        row["rowIndex"] = trade.row_index;
        row["time"] = time_text(trade);
        row["symbol"] = trade.symbol;
        row["side"] = parse_side(trade.side);
        row["account"] = trade.account;
        row["pnl"] = finite_number(pnl);
        row["outcome"] = trade.outcome ? Json(outcome_text(*trade.outcome)) : Json(nullptr);
        row["outcomeOverride"] = trade.outcome_override ? Json(*trade.outcome_override) : Json(nullptr);
        row["entry"] = finite_number(trade.entry);
        row["exit"] = finite_number(trade.exit);
        row["qty"] = finite_number(trade.qty);
        row["heldSeconds"] = held ? Json(*held) : Json(nullptr);
        row["journalled"] = has_journal;
        row["plan"] = plan ? Json(*plan) : Json(nullptr);
        row["mistakes"] = json_string_list(trade.mistakes);
        row["grade"] = grade ? day_grade_to_json(*grade) : Json(nullptr);
        row["flags"] = std::move(flags);
        rows.push_back(std::move(row));
        // Set last, so the checks above still see the trade before. The pointer aims at the
        // caller's trade, not at loop storage.
        previous = &trade;
    }
    // Comes from the outcomes themselves, apart from any limit on losses the account's rules may
    // set.
    if (longest >= 3) {
        Json streak_flag = flag("lossStreak");
        streak_flag["label"] = fmt::format("{} losses in a row", longest);
        day_flags.push_back(std::move(streak_flag));
    }
    for (const auto& note : day_rule_notes) {
        Json rule = flag("rule");
        rule["label"] = note;
        day_flags.push_back(std::move(rule));
    }

    // Whole cents compare with the band; the day's P&L is shown from the exact sum.
    std::int64_t cents = pnl_sum.whole_cents();
    std::int64_t within = band.value_or(0);
    const double pnl = pnl_sum.cents();
    // With a band of 200 cents, -150 is breakeven, 250 a win and -201 a loss. A day with no known
    // P&L sums to 0 and so reads as breakeven.
    bool breakeven = cents == 0 || (cents <= within && cents >= -within);
    std::string_view outcome = breakeven ? "breakeven" : cents > 0 ? "win" : "loss";

    Json session = Json::object();
    session["date"] = date;
    session["today"] = today;
    session["recent"] = recent;
    session["pnl"] = std::isfinite(pnl) ? Json(pnl) : Json(nullptr);
    session["outcome"] = outcome;
    session["count"] = static_cast<std::int64_t>(day.size());
    session["journalled"] = journalled;
    session["clean"] = clean;
    session["costliestMistake"] = costliest_mistake_json(costliest_mistake(day));
    session["trades"] = std::move(rows);
    session["flags"] = std::move(day_flags);
    return session;
}

}  // namespace

// A date that is not canonical selects no trades, which gives an empty session with count 0 rather
// than an error.
Json build_journal_session(const std::vector<Trade>& trades, std::string_view account_id, std::string_view date,
                           const AccountRuleStatus& rule_status, NaiveDateTime now, bool mindset_on) {
    std::vector<const Trade*> day;
    if (is_canonical_date(date))
        for (const Trade& trade : trades)
            if (in_account(trade, account_id) && session_day(trade) == date) day.push_back(&trade);
    return session_of_day(std::move(day), date, rule_status, now, mindset_on);
}

// The reply follows row_indices one for one, with null where a trade is unknown, in another
// account or without a valid day.
Json build_journal_cards(const std::vector<Trade>& trades, std::string_view account_id,
                         std::span<const std::int64_t> row_indices, const AccountRuleStatus& rule_status,
                         NaiveDateTime now, bool mindset_on) {
    // The days of the asked trades, then every trade of those days in one pass: each day's session is
    // built once however many of its trades were asked for.
    std::unordered_set<std::int64_t> asked(row_indices.begin(), row_indices.end());
    std::map<std::string, std::vector<const Trade*>> days;
    for (const Trade& trade : trades) {
        if (!asked.contains(trade.row_index) || !in_account(trade, account_id)) continue;
        std::string day = session_day(trade);
        if (is_canonical_date(day)) days.try_emplace(std::move(day));
    }
    // Trades nobody asked for are gathered too, because positions, streaks and re-entry flags need
    // the whole day.
    for (const Trade& trade : trades) {
        if (!in_account(trade, account_id)) continue;
        auto day = days.find(session_day(trade));
        if (day != days.end()) day->second.push_back(&trade);
    }
    std::unordered_map<std::int64_t, Json> cards;
    for (auto& [date, day_trades] : days) {
        // The trade list is moved out, but the map key stays alive, and the session's date is a
        // view of it.
        Json session = session_of_day(std::move(day_trades), date, rule_status, now, mindset_on);
        for (Json& row : session["trades"]) {
            // Read before the row is moved into the cards, which would leave nothing to read.
            std::int64_t row_index = row["rowIndex"].get<std::int64_t>();
            if (asked.contains(row_index)) cards.emplace(row_index, std::move(row));
        }
    }
    Json reply = Json::array();
    for (std::int64_t row_index : row_indices) {
        auto card = cards.find(row_index);
        // Copied rather than moved, so an index asked for twice gets its card both times.
        reply.push_back(card == cards.end() ? Json(nullptr) : card->second);
    }
    return reply;
}

}  // namespace quillmark
