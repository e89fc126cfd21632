/*
 * Builds two JSON replies for the journal: the session of one account on one date, and the cards
 * for a chosen set of trade rows. Both check the account id, read the trades, load the account
 * rules, and hand the builder a callback that evaluates one account's rules when asked. That
 * evaluation gets the full trade list and the caller's `now`, not just the day or rows requested.
 */
#include <map>

#include <fmt/format.h>

#include "quillmark/settings.h"
#include "quillmark/accounts.h"
#include "quillmark/analysis.h"
#include "quillmark/held_trades.h"
#include "quillmark/journal_session.h"
#include "quillmark/rules.h"
#include "quillmark/trades.h"

namespace quillmark {

Result<Json> journal_session(Database& db, std::string_view account_id, std::string_view date, bool mindset_on,
                             NaiveDateTime now, HeldTrades* held) {
    // No day is named by a longer text: such a date is refused before the trades are read.
    constexpr std::size_t MAX_DATE_BYTES = 64;
    if (date.size() > MAX_DATE_BYTES) return validation_error("A valid local YYYY-MM-DD date is required");
    QM_TRY(check_account_id(db, account_id));
    QM_TRY_ASSIGN(read, read_every_trade(db, held));
    const std::vector<Trade>& trades = read->read.trades;
    QM_TRY_ASSIGN(rules, load_all_account_rules(db, trades));
    // An account with no entry in the loaded rules yields nullopt, so the builder can tell it from
    // one whose rules were evaluated.
    AccountRuleStatus rule_status = [&](const std::string& account) -> std::optional<Json> {
        auto entry = rules.find(account);
        if (entry == rules.end()) return std::nullopt;
        return evaluate_account_rules(account, trades, entry->second, now);
    };
    Json session = build_journal_session(trades, account_id, date, rule_status, now, mindset_on);
    // The scores cover every account; a date that is not a day has none.
    auto day = parse_date(date);
    // The day must format back to the very text given. If the parser accepted "2024-3-5", its day
    // would be written "2024-03-05", the texts would differ and the scores would be null.
    if (day && format_date(*day) == date) {
        QM_TRY_ASSIGN(scores, day_scores(db, trades, date));
        session["scores"] = std::move(scores);
    } else {
        session["scores"] = nullptr;
    }
    return session;
}

Result<Json> journal_cards(Database& db, std::string_view account_id, std::span<const std::int64_t> row_indices,
                           bool mindset_on, NaiveDateTime now, HeldTrades* held) {
    QM_TRY(check_account_id(db, account_id));
    // The limit counts the indices as sent, so a repeated row counts each time. It is checked
    // before the trades are read.
    if (row_indices.size() > MAX_JOURNAL_CARDS)
        return validation_error(fmt::format("Ask for at most {} trades at a time", MAX_JOURNAL_CARDS));
    if (row_indices.empty()) return Json::array();
    QM_TRY_ASSIGN(read, read_every_trade(db, held));
    const std::vector<Trade>& trades = read->read.trades;
    QM_TRY_ASSIGN(rules, load_all_account_rules(db, trades));
    // Each account's rules are evaluated at most once, however many of the days it trades on.
    std::map<std::string, std::optional<Json>> statuses;
    AccountRuleStatus rule_status = [&](const std::string& account) -> std::optional<Json> {
        auto known = statuses.find(account);
        // A stored nullopt is a hit as well, so an account without rules is looked up in `rules`
        // only once.
        if (known != statuses.end()) return known->second;
        auto entry = rules.find(account);
        std::optional<Json> status;
        if (entry != rules.end()) status = evaluate_account_rules(account, trades, entry->second, now);
        return statuses.emplace(account, std::move(status)).first->second;
    };
    return build_journal_cards(trades, account_id, row_indices, rule_status, now, mindset_on);
}

}  // namespace quillmark
