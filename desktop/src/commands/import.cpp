// The import commands.
#include "commands/commands.h"
#include "commands/records.h"
#include "handler_helpers.h"
#include "text_reply.h"
#include "quillmark/import.h"
#include "quillmark/sources.h"

namespace quillmark::desktop::commands {

// Reading a file, previewing it and committing it can take seconds on a large export, so these three run
// on a worker thread and answer from there; the window keeps painting meanwhile. They take the same
// database lock as every other command.

// import_read_file: name (text), data (text), sheet (text?)
void import_read_file(CommandRequest req) {
    run_as_task(std::move(req), [](CommandRequest req) {
        // The file is read under the lock like every import command, though it touches no stored data.
        run_with_database(std::move(req), [](Database&, const std::string& name, const std::string& data,
                                             const std::optional<std::string>& sheet) {
            return quillmark::import_read_file(name, data, sheet);
        }, text("name"), text("data"), opt_text("sheet"));
    });
}

// import_fields: no arguments
void import_fields(CommandRequest req) {
    run_with_database(std::move(req), [](Database&) { return quillmark::import_fields(); });
}

// import_preview: csvText (text), mapping (JSON?), accountId (text?), timezone (text?),
// commissions (CommissionRates?), skipCommissions (boolean?)
void import_preview(CommandRequest req) {
    run_as_task(std::move(req), [](CommandRequest req) {
        // The decoded values are this call's own: moved into the options and the preview, so a long one
        // is never copied, and the file's text goes once its table is read. The preview is kept in
        // memory for its commit and stores nothing in the journal: it runs as a read, so memory running
        // out while it builds says nothing was changed.
        run_reading_database_text(std::move(req), [](Database& db, std::string& csv_text, const std::optional<Json>& mapping,
                                                std::optional<std::string>& account_id,
                                                std::optional<std::string>& timezone,
                                                std::optional<CommissionRates>& commissions,
                                                const std::optional<bool>& skip_commissions) {
            PreviewOptions options{std::move(account_id), std::move(timezone), std::move(commissions),
                                   skip_commissions.value_or(false)};
            return quillmark::import_preview_text_taking(db, std::move(csv_text), mapping, options);
        }, text("csvText"), opt_json("mapping"), opt_text("accountId"), opt_text("timezone"),
           Arg<std::optional<CommissionRates>>{"commissions"}, opt_boolean("skipCommissions"));
    });
}

// import_commit: previewId (text), skipDuplicates (boolean), skipPossible (boolean?), accountId (text?),
// timezone (text?), commissions (CommissionRates?), skipCommissions (boolean?)
void import_commit(CommandRequest req) {
    run_as_task(std::move(req), [](CommandRequest req) {
        run_with_database(std::move(req), [](Database& db, const std::string& preview_id, bool skip_duplicates,
                                             const std::optional<bool>& skip_possible,
                                             const std::optional<std::string>& account_id,
                                             const std::optional<std::string>& timezone,
                                             const std::optional<CommissionRates>& commissions,
                                             const std::optional<bool>& skip_commissions) {
            CommitOptions options{account_id,  timezone, skip_duplicates, skip_possible.value_or(false),
                                  commissions, skip_commissions.value_or(false)};
            return quillmark::import_commit(db, preview_id, options);
        }, text("previewId"), boolean("skipDuplicates"), opt_boolean("skipPossible"), opt_text("accountId"),
           opt_text("timezone"), Arg<std::optional<CommissionRates>>{"commissions"}, opt_boolean("skipCommissions"));
    });
}

// undo_import_batch: batchId (text)
void undo_import_batch(CommandRequest req) {
    run_with_state(std::move(req), [](AppState::Guarded& g, const std::string& batch_id) {
        return quillmark::undo_import_batch(g.conn, g.data_dir, batch_id);
    }, text("batchId"));
}

// get_import_context: no arguments
void get_import_context(CommandRequest req) {
    run_with_database(std::move(req), [](Database& db) { return quillmark::get_import_context(db); });
}

}  // namespace quillmark::desktop::commands
