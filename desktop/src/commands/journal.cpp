// The journal commands.
#include "commands/commands.h"
#include "handler_helpers.h"

namespace quillmark::desktop::commands {

// read_journal: no arguments
void read_journal(CommandRequest req) { not_available(std::move(req)); }
// save_daily_journal: dateKey (text), dailyNotes (text), emotionalState (text)
void save_daily_journal(CommandRequest req) {
    not_available(std::move(req), text("dateKey"), text("dailyNotes"), text("emotionalState"));
}
// save_trade_journal: rowIndex (integer), data (JSON)
void save_trade_journal(CommandRequest req) { not_available(std::move(req), integer("rowIndex"), json("data")); }
// journal_session: accountId (text), date (text), mindsetOn (boolean)
void journal_session(CommandRequest req) {
    not_available(std::move(req), text("accountId"), text("date"), boolean("mindsetOn"));
}
// journal_preview: accountId (text), rowIndex (integer), setup (text), plan (text), mindset (text),
// mistakes (text list), mindsetOn (boolean)
void journal_preview(CommandRequest req) {
    not_available(std::move(req), text("accountId"), integer("rowIndex"), text("setup"), text("plan"), text("mindset"),
                  text_list("mistakes"), boolean("mindsetOn"));
}
// quiz_summary: rowIndices (integer list)
void quiz_summary(CommandRequest req) { not_available(std::move(req), integer_list("rowIndices")); }
// create_journal_tag: label (text), kind (text?)
void create_journal_tag(CommandRequest req) { not_available(std::move(req), text("label"), opt_text("kind")); }
// update_journal_tag: id (text), label (text?), archived (boolean?), kind (text?)
void update_journal_tag(CommandRequest req) {
    not_available(std::move(req), text("id"), opt_text("label"), opt_boolean("archived"), opt_text("kind"));
}
// merge_journal_tags: source (text), target (text), kind (text?)
void merge_journal_tags(CommandRequest req) {
    not_available(std::move(req), text("source"), text("target"), opt_text("kind"));
}
// delete_journal_tag: id (text), kind (text?)
void delete_journal_tag(CommandRequest req) { not_available(std::move(req), text("id"), opt_text("kind")); }

}  // namespace quillmark::desktop::commands
