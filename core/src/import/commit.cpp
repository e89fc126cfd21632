// The commit of a stored preview: one immediate transaction from the receipt check to the deletion
// of the preview row, so an import is written whole or not at all, and only once.
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "import/preview_memory.h"
#include "import/steps.h"
#include "quillmark/accounts.h"
#include "quillmark/account_costs.h"
#include "quillmark/fills.h"
#include "quillmark/import.h"
#include "quillmark/instruments.h"
#include "quillmark/numbers.h"
#include "quillmark/text.h"
#include "quillmark/timezones.h"
#include "quillmark/trade_text.h"
#include "quillmark/trades.h"
#include "quillmark/xp.h"
#include "trades/fields.h"

namespace quillmark {
namespace {

// The zone the file's times are read in, remembering a chosen one for the format; the accounts that
// receive the file's trades keep it too (`remember_chosen_zone`).
Result<FileZone> settle_zone(Database& db, const Staged& staged, const std::optional<FileZone>& chosen,
                             const std::string& account) {
    const bool broker_zone = !staged.broker.empty() && !staged.broker_zone.empty();
    if (staged.zone_fixed) return parse_file_zone(staged.broker_zone);
    if (chosen) {
        if (broker_zone) QM_TRY(save_import_timezone(db, staged.broker, file_zone_name(*chosen)));
        return *chosen;
    }
    if (broker_zone) {
        QM_TRY_ASSIGN(zone, parse_file_zone(staged.broker_zone));
        QM_TRY(save_import_timezone(db, staged.broker, file_zone_name(zone)));
        return zone;
    }
    QM_TRY_ASSIGN(stored, account_file_zone(db, account));
    auto zone = parse_file_zone(stored.value_or(""));
    return zone ? *zone : FileZone{};
}

// A zone chosen for the file belongs to the accounts that received trades from it, and to no other:
// the target account of a file whose rows name other accounts, and an account whose rows were all
// skipped as duplicates, keep their own zone. Each account that received trades then reads its later
// files in this zone, and its set-up shows the zone rather than offering to convert trades that were
// converted already.
Status remember_chosen_zone(Database& db, const Staged& staged, const std::optional<FileZone>& chosen,
                            const std::set<std::string>& receiving_accounts) {
    if (staged.zone_fixed || !chosen) return {};
    const std::string name = file_zone_name(*chosen);
    for (const std::string& account : receiving_accounts)
        if (!account.empty()) QM_TRY(save_account_file_zone(db, account, name));
    return {};
}

// The answer to the commission question: the rates, checked and keyed by root once, or the choice to
// import before commissions. Empty when the commit brings no answer.
Result<CommissionAnswer> commission_answer(const CommitOptions& options) {
    CommissionAnswer answer;
    if (options.commissions) {
        QM_TRY_ASSIGN(rates, parse_account_costs(resolve_commission_rates(AccountCosts{}, *options.commissions)));
        answer.rates = std::move(rates);
    } else {
        answer.skip = options.skip_commissions;
    }
    return answer;
}

// The import account keeps the answer as the question's fields showed it.
Status save_commission_settings(Database& db, const CommissionAnswer& answer, const std::string& account) {
    if (!answer.rates && !answer.skip) return {};
    QM_TRY_ASSIGN(costs, load_account_costs(db, account));
    return store_account_costs(db, account, answered_import_costs(std::move(costs), answer));
}

// The answered rate that priced a trade of another account, put into `kept`: the rate of the root (of
// its raw symbol, else its symbol) or the default, as the commission step found it in `priced`.
void keep_rate_that_priced(AccountCosts& kept, const AccountCosts& priced, const Trade& trade) {
    for (const std::string* symbol : {trade.symbol_raw.empty() ? &trade.symbol : &trade.symbol_raw, &trade.symbol}) {
        if (instrument_unit(*symbol) == "contract") {
            if (auto rate = priced.per_root.find(symbol_root(*symbol)); rate != priced.per_root.end()) {
                kept.per_root.insert_or_assign(rate->first, rate->second);
                return;
            }
        }
        if (priced.per_contract) {
            kept.per_contract = priced.per_contract;
            return;
        }
    }
}

// Each other account that received trades the question covered (none of its own rates priced them)
// keeps the answered rates that priced them, and only those, so that a recalculation of its rates
// prices them as the import did; its own rates stay as they were. A skip is kept by such an account
// only when it has no rates of its own: the question then spoke for all it knew of its commissions,
// and its next file asks no more. An account with rates of its own keeps its skip flag as it was.
Status save_answer_on_file_accounts(Database& db, const CommissionAnswer& answer, const std::string& account,
                                    std::span<const Trade> trades, const std::vector<bool>& written,
                                    const CostsByAccount& costs) {
    if (!answer.rates && !answer.skip) return {};
    std::map<std::string, AccountCosts> kept;
    for (std::size_t i = 0; i < trades.size(); ++i) {
        const Trade& trade = trades[i];
        if (!written[i] || trade.account == account || !question_covers(trade, account, costs)) continue;
        const ImportCosts& own = costs.at(trade.account);
        AccountCosts& costs_kept = kept.try_emplace(trade.account, own.stored).first->second;
        if (answer.rates) keep_rate_that_priced(costs_kept, own.priced, trade);
        else if (!own.stored.per_contract && own.stored.per_root.empty()) costs_kept.skipped = true;
    }
    for (const auto& [id, rates] : kept)
        if (rates != costs.at(id).stored) QM_TRY(store_account_costs(db, id, rates));
    return {};
}

// The chosen account, checked to exist, keeps the mapping; without one the mapping names or makes it.
Result<std::string> commit_account(Database& db, const std::optional<std::string>& chosen, const Json& mapping) {
    if (chosen) {
        QM_TRY(db.execute("UPDATE accounts SET column_mapping=?1 WHERE account_id=?2", {dump_json(mapping), *chosen}));
        return *chosen;
    }
    Json patch = Json::object();
    patch["columnMapping"] = mapping;
    return upsert_account(db, patch);
}

// The numbers of a stored preview held to the bound a file's cells are read within: one past it reads
// as none, as such a cell does, so a record that another program wrote cannot store 1e300. A net P&L
// so dropped marks its trade as a file's unreadable net does, for the P&L check; a fill whose quantity
// or price is dropped is left out, as its row would be.
void bound_stored_amounts(Staged& staged) {
    for (Trade& trade : staged.trades) {
        for (const auto& field : trades::TRADE_FIELDS) {
            if (const auto* number = std::get_if<trades::NumberField>(&field)) {
                std::optional<double>& value = trade.**number;
                if (!value || within_amount_limit(*value)) continue;
                value.reset();
                if (*number == &Trade::net_pnl &&
                    std::find(trade.flags.begin(), trade.flags.end(), "invalid-broker-net") == trade.flags.end())
                    trade.flags.emplace_back("invalid-broker-net");
            } else if (const auto* quality = std::get_if<trades::QualityField>(&field)) {
                if (!within_amount_limit(trade.**quality)) trade.**quality = 0.0;
            }
        }
    }
    std::erase_if(staged.fills, [](Fill& fill) {
        for (std::optional<double>* value : {&fill.commission, &fill.fees, &fill.swap, &fill.profit, &fill.stop, &fill.target})
            if (*value && !within_amount_limit(**value)) value->reset();
        return !within_amount_limit(fill.qty) || !within_amount_limit(fill.price) || !within_amount_limit(fill.fill_qty);
    });
}

// The stored preview, read in place rather than copied out first: it can be tens of megabytes.
Result<Staged> read_stored_preview(Database& db, const std::string& id) {
    QM_TRY_ASSIGN(read_payload, db.prepare("SELECT payload FROM import_previews WHERE id=?1"));
    QM_TRY(read_payload.bind_text(1, id));
    QM_TRY_ASSIGN(has_row, read_payload.step());
    if (!has_row || read_payload.is_null(0)) return validation_error("Import preview has expired. Preview the file again.");
    QM_TRY_ASSIGN(staged, load_staged(read_payload.text_view(0)));
    bound_stored_amounts(staged);
    return staged;
}

// The import's own account, made by this commit, goes again when no trade or open position went to
// it: every row of the file named its own account.
Status drop_unused_account(Database& db, const std::string& account) {
    QM_TRY_ASSIGN(trade, db.query_int("SELECT 1 FROM trades WHERE account_id=?1 LIMIT 1", {account}));
    QM_TRY_ASSIGN(pending, db.query_int("SELECT 1 FROM pending_fills WHERE account_id=?1 LIMIT 1", {account}));
    if (trade || pending) return {};
    QM_TRY(db.execute("DELETE FROM accounts WHERE account_id=?1", {account}));
    return {};
}

struct InsertCounts {
    std::int64_t count = 0, skipped_duplicates = 0, skipped_possible = 0;
    std::set<std::string> receiving_accounts;  // the accounts of the trades written
    std::vector<bool> written;                  // by trade: written, not left out as a duplicate
};

// Writes the trades under the batch, leaving out the duplicates the dialog skips; an exact
// duplicate keeps the outcome override of the trade it repeats.
Result<InsertCounts> insert_trades(Database& db, std::vector<Trade>& trades, std::span<const TradePairings> pairings,
                                   std::span<const Trade> stored, const CommitOptions& options,
                                   const std::string& batch_id) {
    const auto marks = index_existing_trades(trades, stored, {});
    const auto overrides = index_trades_by_key(stored);
    InsertCounts counts;
    counts.written.assign(trades.size(), false);
    QM_TRY_ASSIGN(inserter, TradeInserter::prepare(db));
    for (std::size_t i = 0; i < trades.size(); ++i) {
        Trade& trade = trades[i];
        if (marks[i] == DuplicateMark::Exact && options.skip_duplicates) {
            ++counts.skipped_duplicates;
            continue;
        }
        if (marks[i] == DuplicateMark::Possible && options.skip_possible) {
            ++counts.skipped_possible;
            continue;
        }
        if (marks[i] == DuplicateMark::Exact && !trade.outcome_override)
            trade.outcome_override = find_by_signature(overrides, trade);
        trade.import_batch = batch_id;
        QM_TRY(inserter.insert(trade, i < pairings.size() ? std::string_view(pairings[i].text) : std::string_view()));
        ++counts.count;
        counts.written[i] = true;
        counts.receiving_accounts.insert(trade.account);
    }
    return counts;
}

}  // namespace

Result<Json> commit_import(Database& db, std::string_view preview_id, const CommitOptions& options) {
    std::optional<FileZone> chosen_zone;
    if (options.timezone) {
        QM_TRY_ASSIGN(zone, parse_file_zone(*options.timezone));
        chosen_zone = std::move(zone);
    }
    const std::optional<std::string> chosen_account = named_account(options.account_id);
    if (chosen_account) {
        QM_TRY_ASSIGN(exists, account_exists(db, *chosen_account));
        if (!exists) return validation_error("That account no longer exists. Choose another account.");
    }

    QM_TRY_ASSIGN(tx, Transaction::begin(db, Transaction::Mode::Immediate));
    // Duplicate marks, outcome overrides and account currencies read no stored fills: they stay as text.
    QM_TRY_ASSIGN(stored_rows, select_trades_with_fills_text(db));
    const std::vector<Trade>& stored = stored_rows.trades;
    const std::string id(preview_id);
    QM_TRY_ASSIGN(receipt, db.query_text("SELECT result FROM import_receipts WHERE preview_id=?1", {id}));
    if (receipt) return parse_json(*receipt);  // committed before: the same answer, nothing written
    // The preview's own build when it is still in memory and nothing was written since; else the
    // stored row, built again.
    QM_TRY_ASSIGN(kept, take_kept_preview(db, id));
    Staged staged;
    if (kept) {
        QM_TRY_ASSIGN(stored_row, db.query_int("SELECT 1 FROM import_previews WHERE id=?1 AND payload IS NOT NULL", {id}));
        if (!stored_row) return validation_error("Import preview has expired. Preview the file again.");
        staged = std::move(kept->staged);
    } else {
        QM_TRY_ASSIGN(read, read_stored_preview(db, id));
        staged = std::move(read);
    }

    QM_TRY(save_import_mapping(db, staged.headers, staged.mapping));
    // Without any account, the import makes its own; it is kept only when a trade goes to it.
    QM_TRY_ASSIGN(first_account, read_first_account(db));
    const bool makes_own_account = !chosen_account && !first_account;
    QM_TRY_ASSIGN(account, commit_account(db, chosen_account, staged.mapping));
    QM_TRY_ASSIGN(zone, settle_zone(db, staged, chosen_zone, account));
    QM_TRY_ASSIGN(answer, commission_answer(options));
    QM_TRY(save_commission_settings(db, answer, account));

    // Only fill files are kept in memory.
    const bool from_fills = kept || !staged.fills.empty();
    std::optional<FillBuild> build;
    std::vector<Trade> trades;
    if (kept && (!kept->needs_account || kept->account == account) && kept->built.size() == kept->build.trades.size()) {
        build = std::move(kept->build);
        trades = std::move(build->trades);
        // The preview's priced trades, set back to what the build made; their memory is reused.
        for (std::size_t i = 0; i < trades.size(); ++i) restore_built_trade(trades[i], std::move(kept->built[i]));
    } else if (from_fills) {
        if (kept) {
            QM_TRY_ASSIGN(read, read_stored_preview(db, id));
            staged.fills = std::move(read.fills);
        }
        QM_TRY_ASSIGN(built, build_fill_trades(db, staged.fills, /*keep_fills=*/false, account, staged.mapping));
        trades = std::move(built.trades);
        build = std::move(built);
    } else {
        trades = std::move(staged.trades);
    }
    for (auto& trade : trades)
        if (trade.account.empty()) trade.account = account;
    const std::span<const TradePairings> pairings = build ? std::span<const TradePairings>(build->pairings)
                                                          : std::span<const TradePairings>();
    // The target account's costs hold the answer already (laying it over again changes nothing); the
    // other accounts' have their gaps filled by it.
    CostsByAccount costs;
    QM_TRY(price_and_convert(db, trades, account, zone, from_fills, costs, answer, pairings));
    QM_TRY_ASSIGN(currencies, resolve_account_currencies(db, trades, stored));

    const std::string batch_id = new_uuid();
    QM_TRY_ASSIGN(counts, insert_trades(db, trades, pairings, stored, options, batch_id));
    QM_TRY(remember_chosen_zone(db, staged, chosen_zone, counts.receiving_accounts));
    QM_TRY(save_answer_on_file_accounts(db, answer, account, trades, counts.written, costs));
    Json result = Json::object();
    result["success"] = true;
    result["count"] = counts.count;
    result["skippedDuplicates"] = counts.skipped_duplicates;
    result["skippedPossibleDuplicates"] = counts.skipped_possible;
    result["batchId"] = batch_id;
    if (build) {
        QM_TRY(save_fill_ids_and_pending_fills(db, *build, batch_id));
        result["openPositions"] = build->open_positions.size();
    }
    if (makes_own_account) QM_TRY(drop_unused_account(db, account));
    // Journal answers that came with the file earn their XP now, without a scene of their own.
    if (counts.count > 0) QM_TRY(store_imported_journal_xp(db, trades));
    if (!currencies["set"].empty()) result["currencySet"] = currencies["set"];
    if (!currencies["mismatch"].empty()) result["currencyMismatch"] = currencies["mismatch"];

    QM_TRY(db.execute("INSERT INTO import_receipts VALUES (?1,?2,?3)", {id, batch_id, dump_json(result)}));
    QM_TRY(delete_stored_previews(db, "DELETE FROM import_previews WHERE id=?1", {id}));
    QM_TRY(tx.commit());
    // A large import leaves a journal of its whole size behind; it is copied into the database and
    // cut back now rather than kept on disk. Readers still at work only make this a partial step.
    (void)db.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
    return result;
}

Result<Json> import_commit(Database& db, std::string_view preview_id, const CommitOptions& options) {
    return commit_import(db, preview_id, options);
}

}  // namespace quillmark
