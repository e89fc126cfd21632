/*
 * Builds the preview shown while a trade is being journalled: a grade worked out from the answers
 * given so far, and a tally of how earlier trades like it turned out. journal_preview obtains the
 * trades and build_journal_preview finds the journalled one among them, then similar_trades
 * filters, sorts and counts its look-alikes.
 */
#include <algorithm>
#include <cmath>

#include "quillmark/held_trades.h"
#include "quillmark/settings.h"
#include "quillmark/journal_session.h"
#include "quillmark/numbers.h"
#include "quillmark/recap_story.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

// With fewer look-alikes than this the tally is null.
constexpr std::size_t SIMILAR_MINIMUM = 5;
constexpr std::size_t SIMILAR_KEPT = 10;

// The trade's earlier look-alikes of the same account selection, symbol, side and strategy, or null.
Json similar_trades(const std::vector<Trade>& trades, std::string_view account_id, const Trade& journalled,
                    std::string_view setup_argument) {
    // The strategy comes from the answers and not from the stored trade, so the tally follows a
    // choice that is not saved yet.
    std::string setup = trim_unicode(setup_argument);
    std::string side = parse_side(journalled.side);
    if (setup.empty() || side.empty()) return nullptr;
    std::string symbol = trim_unicode(journalled.symbol);
    std::string key = trade_time_key(journalled);

    struct Candidate {
        std::string key;
        // Points into the caller's vector, which must outlive the candidates.
        const Trade* trade;
        double pnl;
    };
    std::vector<Candidate> candidates;
    for (const Trade& trade : trades) {
        if (trade.row_index == journalled.row_index) continue;
        if (account_id != "all" && trade.account != account_id) continue;
        // Symbols match whatever their ASCII case, but strategies must match exactly once trimmed.
        if (!eq_ignore_ascii_case(trim_unicode(trade.symbol), symbol)) continue;
        if (parse_side(trade.side) != side || trim_unicode(trade.setup) != setup) continue;
        std::string candidate_key = trade_time_key(trade);
        int order = candidate_key.compare(key);
        // Keeps what came before the journalled trade. At an equal time the row index decides: for
        // row 7, row 5 is kept and row 9 skipped.
        if (order > 0 || (order == 0 && trade.row_index > journalled.row_index)) continue;
        auto pnl = resolved_trade_pnl(trade);
        // Trades without a known P&L drop out here, so they do not count towards the minimum
        // either.
        if (!pnl) continue;
        candidates.push_back({std::move(candidate_key), &trade, *pnl});
    }
    if (candidates.size() < SIMILAR_MINIMUM) return nullptr;
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        int order = a.key.compare(b.key);
        if (order != 0) return order < 0;
        return a.trade->row_index < b.trade->row_index;
    });
    // Keeps the latest ones: with 13 candidates the loop starts at index 3 and reads 10. This
    // relies on the ascending sort above.
    std::size_t first = candidates.size() > SIMILAR_KEPT ? candidates.size() - SIMILAR_KEPT : 0;
    std::int64_t count = 0, wins = 0, losses = 0;
    MoneySum pnl;
    for (std::size_t i = first; i < candidates.size(); ++i) {
        ++count;
        if (candidates[i].trade->outcome == TradeOutcome::Win) ++wins;
        if (candidates[i].trade->outcome == TradeOutcome::Loss) ++losses;
        pnl += candidates[i].pnl;
    }
    Json similar = Json::object();
    similar["count"] = count;
    similar["wins"] = wins;
    similar["losses"] = losses;
    // The remainder, so a trade with no outcome lands here as well.
    similar["breakeven"] = count - wins - losses;
    similar["pnl"] = finite_or_null(pnl.cents());
    similar["symbol"] = symbol;
    similar["side"] = side;
    similar["setup"] = setup;
    return similar;
}

}  // namespace

Json build_journal_preview(const std::vector<Trade>& trades, std::string_view account_id, std::int64_t row_index,
                           const JournalAnswers& answers) {
    Json preview = Json::object();
    preview["grade"] = day_grade_to_json(day_grade(answers.plan, answers.mindset, answers.mistakes.size(), answers.mindset_on));
    // Stays null when the row index is not among the trades.
    preview["similar"] = nullptr;
    for (const Trade& trade : trades) {
        if (trade.row_index != row_index) continue;
        preview["similar"] = similar_trades(trades, account_id, trade, answers.setup);
        break;
    }
    return preview;
}

Result<Json> journal_preview(Database& db, std::string_view account_id, std::int64_t row_index,
                             const JournalAnswers& answers, HeldTrades* held) {
    // Asked on every answer the trader changes: the held trades serve it, not a read of the journal.
    QM_TRY_ASSIGN(read, read_every_trade(db, held));
    return build_journal_preview(read->read.trades, account_id, row_index, answers);
}

}  // namespace quillmark
