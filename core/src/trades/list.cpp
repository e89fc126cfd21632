/*
 * Answers requests about stored trades: the list of an account's trades, the risk values of one
 * trade and a summary of chosen ones. The list comes either as a Json value built from a fresh
 * load or as JSON text written straight from a read that may be shared through HeldTrades. Both
 * forms add the resolved flags, the pnl and whether the trade has a time of day.
 */
#include "quillmark/held_trades.h"
#include "quillmark/settings.h"
#include "quillmark/trade_text.h"
#include "quillmark/json_writing.h"
#include "quillmark/trade_scores.h"
#include "quillmark/trades.h"

namespace quillmark {

Result<Json> read_trades(Database& db, const std::optional<std::string>& account_id) {
    QM_TRY_ASSIGN(settings, load_settings(db));
    QM_TRY_ASSIGN(trades, load_trades(db, settings));
    std::string account = account_id.value_or("all");
    Json rows = Json::array();
    for (const Trade& trade : trades) {
        if (account != "all" && trade.account != account) continue;
        Json row = serialize_trade(trade);
        ResolvedPnl resolved = resolve_trade_pnl(trade);
        row["flags"] = json_string_list(resolved.flags);
        // An unresolved pnl goes out as null, so it can't be mistaken for a result of 0.
        row["pnl"] = resolved.pnl ? finite_or_null(*resolved.pnl) : Json(nullptr);
        row["hasTime"] = trade_time_of_day(trade).has_value();
        rows.push_back(std::move(row));
    }
    return rows;
}

Result<std::string> read_trades_text(Database& db, const std::optional<std::string>& account_id, HeldTrades* held) {
    QM_TRY_ASSIGN(held_read, read_every_trade(db, held));
    // `held_read` shares ownership of the trades and must stay in scope for as long as this
    // reference is used.
    const TradesWithFillsText& read = held_read->read;
    const std::string account = account_id.value_or("all");
    std::string out;
    // About the size of a trade's text with its fills, so the text rarely has to grow.
    out.reserve(2 + read.trades.size() * 1024);
    out.push_back('[');
    bool first = true;
    // `trades` and `fills_texts` run in parallel, so the index has to count skipped trades too.
    for (std::size_t i = 0; i < read.trades.size(); ++i) {
        const Trade& trade = read.trades[i];
        if (account != "all" && trade.account != account) continue;
        // The comma depends on what was written, not on `i`: the first trades may belong to
        // another account.
        if (!first) out.push_back(',');
        first = false;
        const ResolvedPnl resolved = resolve_trade_pnl(trade);
        out.push_back('{');
        append_trade_members(out, trade, read.fills_texts[i], &resolved.flags);
        out += ",\"pnl\":";
        append_json_float(out, resolved.pnl);
        out += trade_time_of_day(trade).has_value() ? ",\"hasTime\":true}" : ",\"hasTime\":false}";
    }
    out.push_back(']');
    return out;
}

Result<Json> trade_risk(Database& db, std::int64_t row_index, std::optional<double> stop, std::optional<double> target) {
    QM_TRY_ASSIGN(settings, load_settings(db));
    QM_TRY_ASSIGN(trades, load_trades_by_row(db, std::span(&row_index, 1), settings));
    // A row deleted since the caller listed it gives an empty result, not a failed load.
    if (trades.empty()) return validation_error("Trade no longer exists");
    const Trade& trade = trades.front();
    return trade_r_values_json(trade_r_values(trade.side, trade.entry, trade.exit, stop, target));
}

// Each listed row counts once, in row order; rows that no longer exist are left out.
Result<Json> trade_summary(Database& db, const std::vector<std::int64_t>& row_indices) {
    QM_TRY_ASSIGN(settings, load_settings(db));
    QM_TRY_ASSIGN(trades, load_trades_by_row(db, row_indices, settings));
    // The pointers refer to elements of `trades`, which must not grow or go away before the
    // summary is made.
    std::vector<const Trade*> chosen;
    chosen.reserve(trades.size());
    for (const Trade& trade : trades) chosen.push_back(&trade);
    return summarize_trades(chosen);
}

}  // namespace quillmark
