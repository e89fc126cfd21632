// The import commands.
#include "commands/commands.h"
#include "commands/records.h"
#include "glue.h"
#include "quillmark/import.h"
#include "quillmark/sources.h"

namespace quillmark::desktop::commands {

// import_read_file: name (text), data (text), sheet (text?)
void import_read_file(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("name"), text("data"), opt_text("sheet"));
    if (!args) return req.fail(args.error());
    auto& [name, data, sheet] = *args;
    // The file is read under the lock like every import command, though it touches no stored data.
    with_database(req, **state, [&](Database&) { return quillmark::import_read_file(name, data, sheet); });
}

// import_fields: no arguments
void import_fields(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    with_database(req, **state, [&](Database&) { return quillmark::import_fields(); });
}

// import_preview: csvText (text), mapping (JSON?), accountId (text?), timezone (text?),
// commissions (CommissionRates?), skipCommissions (boolean?)
void import_preview(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("csvText"), opt_json("mapping"), opt_text("accountId"), opt_text("timezone"),
                       Arg<std::optional<CommissionRates>>{"commissions"}, opt_boolean("skipCommissions"));
    if (!args) return req.fail(args.error());
    auto& [csv_text, mapping, account_id, timezone, commissions, skip_commissions] = *args;
    PreviewOptions options{account_id, timezone, commissions, skip_commissions.value_or(false)};
    with_database(req, **state, [&](Database& db) { return quillmark::import_preview(db, csv_text, mapping, options); });
}

// import_commit: previewId (text), skipDuplicates (boolean), skipPossible (boolean?), accountId (text?),
// timezone (text?), commissions (CommissionRates?), skipCommissions (boolean?)
void import_commit(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("previewId"), boolean("skipDuplicates"), opt_boolean("skipPossible"),
                       opt_text("accountId"), opt_text("timezone"), Arg<std::optional<CommissionRates>>{"commissions"},
                       opt_boolean("skipCommissions"));
    if (!args) return req.fail(args.error());
    auto& [preview_id, skip_duplicates, skip_possible, account_id, timezone, commissions, skip_commissions] = *args;
    CommitOptions options{account_id,       timezone, skip_duplicates, skip_possible.value_or(false),
                          commissions, skip_commissions.value_or(false)};
    with_database(req, **state, [&](Database& db) { return quillmark::import_commit(db, preview_id, options); });
}

// undo_import_batch: batchId (text)
void undo_import_batch(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("batchId"));
    if (!args) return req.fail(args.error());
    with_state(req, **state, [&](AppState::Guarded& g) {
        return quillmark::undo_import_batch(g.conn, g.data_dir, std::get<0>(*args));
    });
}

// get_import_context: no arguments
void get_import_context(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    with_database(req, **state, [&](Database& db) { return quillmark::get_import_context(db); });
}

}  // namespace quillmark::desktop::commands
