#pragma once
// Import of a read statement: the preview (stored under an id), the commit of a preview as one
// import batch with a receipt, the undo of a batch, and the small import commands.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/db.h"
#include "quillmark/error.h"
#include "quillmark/fill.h"
#include "quillmark/instruments.h"
#include "quillmark/json.h"
#include "quillmark/trade.h"

namespace quillmark {

// ---- what the commands take ----

struct PreviewOptions {
    std::optional<std::string> account_id;
    std::optional<std::string> timezone;
    std::optional<CommissionRates> commissions;
    bool skip_commissions = false;
};

struct CommitOptions {
    std::optional<std::string> account_id;
    std::optional<std::string> timezone;
    bool skip_duplicates = false;
    bool skip_possible = false;
    std::optional<CommissionRates> commissions;
    bool skip_commissions = false;
};

// The `commissions` argument: none for null, else {default, perRoot} or [default, perRoot]. The error
// text is the reason of the command layer's invalid-argument error for `commissions`.
Result<std::optional<CommissionRates>> decode_commission_rates(const Json& value);
// A map of root to rate from a JSON object of numbers.
Result<std::map<std::string, double>> decode_rate_map(const Json& value);

// ---- the stored preview ----

// What a commit needs of a preview, kept as JSON text in table import_previews.
struct Staged {
    std::vector<Trade> trades;  // read from the file, before costs and time zones; empty for fill files
    std::vector<Fill> fills;    // the file's fills; the commit builds trades from them again
    Json mapping;               // the mapping in force
    std::vector<std::string> headers;
    std::string broker;       // statement format id on the format path, else ""
    std::string broker_zone;  // the zone the format's times were read in, else ""
    bool zone_fixed = false;  // the file states its own zone
};

Result<std::string> serialize_staged(const Staged& staged);
Result<Staged> load_staged(std::string_view payload);
// Stores a preview under a new id and removes stored previews older than a day; answers the id.
Result<std::string> store_staged(Database& db, const Staged& staged);

// ---- commit and undo ----

// Commits a stored preview as one import batch, or answers the receipt of an earlier commit.
Result<Json> commit_import(Database& db, std::string_view preview_id, const CommitOptions& options);
// Takes a batch back out in one transaction; answers the number of trades deleted.
Result<std::int64_t> delete_import_batch(Database& db, std::string_view batch_id);

// ---- the commands (each answers its exact reply) ----

// {fields, fillFields, patterns}
Result<Json> import_fields();
// The preview reply; the preview is stored for import_commit.
Result<Json> import_preview(Database& db, std::string_view csv_text, const std::optional<Json>& mapping,
                            const PreviewOptions& options);
// The same reply as compact JSON text, written one trade at a time instead of held as a document.
Result<std::string> import_preview_text(Database& db, std::string_view csv_text, const std::optional<Json>& mapping,
                                        const PreviewOptions& options);
// The same, taking the file's text over: it is let go once its table is read, so a large file is
// not held beside the preview it becomes.
Result<std::string> import_preview_text_taking(Database& db, std::string csv_text, const std::optional<Json>& mapping,
                                               const PreviewOptions& options);
// The commit's result (success, count, skippedDuplicates, skippedPossibleDuplicates, batchId, ...).
Result<Json> import_commit(Database& db, std::string_view preview_id, const CommitOptions& options);
// {success, deleted}; the batch's screenshot files go from `data_dir`/screenshots after the commit.
Result<Json> undo_import_batch(Database& db, const std::filesystem::path& data_dir, std::string_view batch_id);
// {account, settings}
Result<Json> get_import_context(Database& db);

}  // namespace quillmark
