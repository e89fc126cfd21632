#pragma once
// The journal session (one trading day reviewed trade by trade, with flags and grades) and the live
// preview of a trade being journalled; both recomputed from the stored trades on every call.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/dates.h"
#include "quillmark/db.h"
#include "quillmark/json.h"
#include "quillmark/trade.h"

namespace quillmark {

class HeldTrades;

// The entry time text (else the date text), trimmed, with every "T" read as a space.
std::string trade_time_key(const Trade& trade);
// By time key (bytes), then row index.
bool trade_time_is_less(const Trade& a, const Trade& b);
// Stable sort of trade references by trade_time_is_less.
void sort_trades_by_time(std::vector<const Trade*>& trades);
// "1st", "2nd", "3rd", "4th", "11th", "21st", "112th".
std::string ordinal(std::int64_t n);

// The rule status object of an account (with its `violations` list), or none when the account has no
// rule entry. Called at most once per account of the day.
using AccountRuleStatus = std::function<std::optional<Json>(const std::string& account_id)>;

// The session of one day without `scores`: {date, today, recent, pnl, outcome, count, journalled, clean,
// costliestMistake, trades, flags}. `trades` is every loaded trade; an unreadable date is an empty day.
Json build_journal_session(const std::vector<Trade>& trades, std::string_view account_id, std::string_view date,
                           const AccountRuleStatus& rule_status, NaiveDateTime now, bool mindset_on);

// journal_session(accountId, date, mindsetOn): every trade and every account's rules loaded once, the
// rules evaluated at `now` for the accounts of the day only, and `scores` (every account) appended;
// the trades are those `held` holds, when given.
Result<Json> journal_session(Database& db, std::string_view account_id, std::string_view date, bool mindset_on,
                             NaiveDateTime now, HeldTrades* held = nullptr);

// Each asked trade's entry of its day's session (the `trades` member of build_journal_session), in the
// order asked; null for a trade that is not loaded, not in the account or has no readable day.
Json build_journal_cards(const std::vector<Trade>& trades, std::string_view account_id,
                         std::span<const std::int64_t> row_indices, const AccountRuleStatus& rule_status,
                         NaiveDateTime now, bool mindset_on);

// The most trades one journal_cards call answers for.
inline constexpr std::size_t MAX_JOURNAL_CARDS = 200;

// journal_cards(accountId, rowIndices, mindsetOn): build_journal_cards over every stored trade, with the
// trades and the rules read once for all the asked trades (no day scores). With `held`, the settings
// and the trades are taken from it when it holds them at the current data version.
Result<Json> journal_cards(Database& db, std::string_view account_id, std::span<const std::int64_t> row_indices,
                           bool mindset_on, NaiveDateTime now, HeldTrades* held = nullptr);

// The answers typed so far for one trade.
struct JournalAnswers {
    std::string setup;
    std::string plan;
    std::string mindset;
    std::vector<std::string> mistakes;
    bool mindset_on = true;
};
// {grade, similar}: the grade of the answers, and the trade's earlier look-alikes (null under 5).
Json build_journal_preview(const std::vector<Trade>& trades, std::string_view account_id, std::int64_t row_index,
                           const JournalAnswers& answers);
// journal_preview(accountId, rowIndex, setup, plan, mindset, mistakes, mindsetOn) over every stored trade
// (those `held` holds, when given)
Result<Json> journal_preview(Database& db, std::string_view account_id, std::int64_t row_index,
                             const JournalAnswers& answers, HeldTrades* held = nullptr);

}  // namespace quillmark
