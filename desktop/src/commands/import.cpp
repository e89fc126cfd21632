// The import commands.
#include "commands/commands.h"
#include "glue.h"

namespace quillmark::desktop::commands {

// import_read_file: name (text), data (text), sheet (text?)
void import_read_file(CommandRequest req) {
    not_available(std::move(req), text("name"), text("data"), opt_text("sheet"));
}
// import_fields: no arguments
void import_fields(CommandRequest req) { not_available(std::move(req)); }
// import_preview: csvText (text), mapping (JSON?), accountId (text?), timezone (text?),
// commissions (CommissionRates?), skipCommissions (boolean?)
void import_preview(CommandRequest req) {
    not_available(std::move(req), text("csvText"), opt_json("mapping"), opt_text("accountId"), opt_text("timezone"),
                  opt_record("commissions", "CommissionRates"), opt_boolean("skipCommissions"));
}
// import_commit: previewId (text), skipDuplicates (boolean), skipPossible (boolean?), accountId (text?),
// timezone (text?), commissions (CommissionRates?), skipCommissions (boolean?)
void import_commit(CommandRequest req) {
    not_available(std::move(req), text("previewId"), boolean("skipDuplicates"), opt_boolean("skipPossible"),
                  opt_text("accountId"), opt_text("timezone"), opt_record("commissions", "CommissionRates"),
                  opt_boolean("skipCommissions"));
}
// undo_import_batch: batchId (text)
void undo_import_batch(CommandRequest req) { not_available(std::move(req), text("batchId")); }
// get_import_context: no arguments
void get_import_context(CommandRequest req) { not_available(std::move(req)); }

}  // namespace quillmark::desktop::commands
