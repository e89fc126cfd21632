#pragma once
// The steps that the preview and the commit share: the import account, trades from fills, pricing,
// duplicate marks, saved mappings and time zones, and account currencies.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quillmark/account_costs.h"
#include "quillmark/db.h"
#include "quillmark/fills.h"
#include "quillmark/import.h"
#include "quillmark/json.h"
#include "quillmark/timezones.h"
#include "quillmark/trade.h"

namespace quillmark {

// ---- the stored preview ----

// The size of the text serialize_staged writes for the record, found without holding that text.
std::size_t staged_text_size(const Staged& staged);
// serialize_staged for a record whose text is known to take `size` bytes.
Result<std::string> serialize_staged(const Staged& staged, std::size_t size);
// Refuses a preview whose text of `size` bytes is too large to store, with a sentence that says into
// how many files to split it.
Status check_staged_size(const Database& db, std::size_t size);
// Deletes stored previews (`sql` with its parameters), without overwriting their freed pages.
Status delete_stored_previews(Database& db, std::string_view sql, SqlParams params);
// Stores a preview already written out by serialize_staged, as store_staged does; answers the id.
Result<std::string> store_staged_payload(Database& db, std::string_view payload);

// ---- account and trades ----

// The account the dialog names: trimmed, and none for "" and "all".
std::optional<std::string> named_account(const std::optional<std::string>& account_id);
// Builds trades from fills and finishes them (stored symbol form, stops and targets of opening
// fills), each trade's pairings written as text beside it. Without `keep_fills`, the list is taken
// over when no fill carries a stop or a target.
Result<FillBuild> build_fill_trades(Database& db, std::vector<Fill>& fills, bool keep_fills, const std::string& account,
                                    const Json& mapping);

// ---- pricing ----

// The dialog's answer to the commission question: the rates it sent (its fields, keyed by root), or its
// choice to import before commissions. An empty one answers nothing.
struct CommissionAnswer {
    std::optional<AccountCosts> rates;  // the default and the per-root rates
    bool skip = false;
};
// The import account's costs under the answer. The question shows this account's own rates in its
// fields, so the fields as answered are its rates: each answered rate replaces its own, and rates
// answered clear an earlier skip; a skip marks it as importing before commissions.
AccountCosts answered_import_costs(AccountCosts own, const CommissionAnswer& answer);
// Another account's costs under the answer. The question covers only those of its trades that its own
// rates do not price, so the answered rates fill only its gaps: the roots it has no rate for, and the
// default while it has none (with a default of its own, its rates price every trade). Its skip flag is
// its own: a skip answered for the import changes nothing here.
AccountCosts answered_other_costs(AccountCosts own, const CommissionAnswer& answer);

// An account's costs as stored, and as the import prices its trades with them under the answer.
struct ImportCosts {
    AccountCosts stored;
    AccountCosts priced;
};
using CostsByAccount = std::unordered_map<std::string, ImportCosts>;
// The costs of `account` in `costs`; missing ones are loaded into it, with the answer laid over them:
// as the import account's when `account` is `import_account`, else as another account's.
Result<const ImportCosts*> costs_of_account(Database& db, CostsByAccount& costs, const std::string& import_account,
                                            const std::string& account, const CommissionAnswer& answer);
// Whether the commission question covers a trade: the file gave it no commission (its source ends
// ":rate" or ":none") and it goes to the import account (whose rates the question shows), or to an
// account whose own stored rates price nothing of it. Its account's costs must be in `costs`.
bool question_covers(const Trade& trade, const std::string& import_account, const CostsByAccount& costs);

// The point value of a symbol: the account's own for its root, else the futures table's.
std::optional<double> symbol_point_value(const std::map<std::string, double>& point_values, std::string_view symbol);
// Settles the stored symbol, point value, gross and net P&L, commission and P&L source of an imported
// trade. A trade built from fills is priced on the quantity its pairings add up to: those in its
// `fills`, or `written_pairings` when they were written as text beside it.
void trade_pnl_source(Trade& trade, const AccountCosts& costs, bool from_fills,
                      const TradePairings* written_pairings = nullptr);
// Prices each trade with the costs of its account (`account` for trades without one; missing ones
// are loaded into `costs`, with `answer` laid over them) and converts its times from the file's zone.
// `pairings`, when given, are the trades' pairings written as text, one per trade.
Status price_and_convert(Database& db, std::span<Trade> trades, const std::string& account, const FileZone& zone,
                         bool from_fills, CostsByAccount& costs, const CommissionAnswer& answer,
                         std::span<const TradePairings> pairings = {});

// ---- duplicates ----

enum class DuplicateMark { New = 0, Exact = 1, Possible = 2 };

// Marks built trades against stored ones of the same account: same ticket or fingerprint (exact, also
// within the file), or close in time, size and prices (possible). A built trade without an account
// goes to `import_account`.
std::vector<DuplicateMark> index_existing_trades(std::span<const Trade> built, std::span<const Trade> stored,
                                                std::string_view import_account);
// The preview rows: each trade's object with lots, _isDupe, _possibleDupe and resolvedPnl.
Json mark_duplicates(std::span<const Trade> built, std::span<const DuplicateMark> marks);
// One row of the reply's `trades`: the trade's object with its size, duplicate marks and resolved P&L.
Json duplicate_row(const Trade& trade, DuplicateMark mark);
// Appends the same row as compact text, byte for byte as dump_json writes duplicate_row; a non-empty
// `fills_text` (in written form) stands for the trade's fills.
void append_duplicate_row(std::string& out, const Trade& trade, DuplicateMark mark, std::string_view fills_text = {});
// "ticket:{}" and "sig:{}" keys (within the trade's account) of stored trades with an outcome
// override, first trade first.
std::unordered_map<std::string, std::string> index_trades_by_key(std::span<const Trade> stored);
// "ticket:{}" of a trade with a ticket, else "".
std::string ticket_key(const Trade& trade);
// The override of the stored trade that a duplicate repeats: by ticket first, then by fingerprint.
std::optional<std::string> find_by_signature(const std::unordered_map<std::string, std::string>& overrides,
                                             const Trade& trade);

// ---- saved mappings and zones ----

// The key a column mapping is saved under: the header cells trimmed and lower-cased, as a JSON array.
std::string header_signature(std::span<const std::string> headers);
// The mapping saved in `importMappings` for this header row, else null.
Json saved_import_mapping(const Json& settings, std::span<const std::string> headers);
// Saves the mapping in `importMappings` under its header row.
Status save_import_mapping(Database& db, std::span<const std::string> headers, const Json& mapping);
// The zone remembered for a statement format in `importTimezones`.
std::optional<std::string> saved_import_timezone(const Json& settings, std::string_view format_id);
// Sets the zone remembered for a statement format in `importTimezones`.
Status save_import_timezone(Database& db, std::string_view format_id, std::string_view zone_text);

// ---- account currencies ----

// Sets the default currency of accounts from the file's trades; fills trades without a currency.
// Answers {set, mismatch}.
Result<Json> resolve_account_currencies(Database& db, std::vector<Trade>& trades, std::span<const Trade> stored);

}  // namespace quillmark
