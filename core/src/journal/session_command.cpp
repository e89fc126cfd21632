#include "quillmark/journal_session.h"
#include "quillmark/analysis.h"
#include "quillmark/rules.h"
#include "quillmark/trades.h"

namespace quillmark {

Result<Json> journal_session(Database& db, std::string_view account_id, std::string_view date, bool mindset_on,
                             NaiveDateTime now) {
    QM_TRY_ASSIGN(trades, load_trades(db));
    QM_TRY_ASSIGN(rules, load_all_account_rules(db));
    AccountRuleStatus rule_status = [&](const std::string& account) -> std::optional<Json> {
        auto entry = rules.find(account);
        if (entry == rules.end()) return std::nullopt;
        return evaluate_account_rules(account, trades, entry->second, now);
    };
    Json session = build_journal_session(trades, account_id, date, rule_status, now, mindset_on);
    // The day's effect on the 30-day scores always covers every account.
    QM_TRY_ASSIGN(scores, day_scores(db, trades, date));
    session["scores"] = std::move(scores);
    return session;
}

}  // namespace quillmark
