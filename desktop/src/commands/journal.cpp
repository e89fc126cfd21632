// The journal commands.
#include "commands/commands.h"
#include "handler_helpers.h"
#include "quillmark/journal.h"
#include "quillmark/journal_session.h"
#include "quillmark/journal_tags.h"

namespace quillmark::desktop::commands {

// read_journal: no arguments
void read_journal(CommandRequest req) {
    run_with_database(std::move(req), [](Database& db) { return quillmark::read_journal(db); });
}
// save_daily_journal: dateKey (text), dailyNotes (text), emotionalState (text)
void save_daily_journal(CommandRequest req) {
    // The check is handed to the runner apart from the save, so input it turns down can be refused
    // without the save being called.
    run_checked_with_database(std::move(req), quillmark::check_daily_journal, [](Database& db, const std::string& date_key, const std::string& daily_notes,
                                         const std::string& emotional_state) {
        return quillmark::save_daily_journal(db, date_key, daily_notes, emotional_state);
    }, text("dateKey"), text("dailyNotes"), text("emotionalState"));
}
// save_trade_journal: rowIndex (integer), data (JSON)
void save_trade_journal(CommandRequest req) {
    // Only the kind of rowIndex is settled here. `data` goes on as raw JSON, and reading its
    // members is left to the core function.
    run_with_database(std::move(req), [](Database& db, std::int64_t row_index, const Json& data) {
        return quillmark::save_trade_journal(db, row_index, data);
    }, integer("rowIndex"), json("data"));
}
// journal_session: accountId (text), date (text), mindsetOn (boolean)
void journal_session(CommandRequest req) {
    // mindsetOn comes with each request and is not looked up in the stored settings here, so the
    // caller decides it for this reply.
    run_reading_state(std::move(req), [](AppState::Guarded& guarded, const std::string& account_id,
                                         const std::string& date, bool mindset_on) {
        // `date` is the day asked for, while local_now() is the present moment; the two are
        // separate inputs and may lie on different days. The held trades belong to the guarded
        // state, so the pointer is good for use during this call and must not be kept after it.
        return quillmark::journal_session(guarded.conn, account_id, date, mindset_on, local_now(),
                                          &held_trades(guarded));
    }, text("accountId"), text("date"), boolean("mindsetOn"));
}
// journal_cards: accountId (text), rowIndices (integer list), mindsetOn (boolean)
void journal_cards(CommandRequest req) {
    // The row indices are passed on in the order given, and nothing here removes repeats or treats
    // an empty list apart.
    run_reading_state(std::move(req), [](AppState::Guarded& guarded, const std::string& account_id,
                                         const std::vector<std::int64_t>& row_indices, bool mindset_on) {
        return quillmark::journal_cards(guarded.conn, account_id, row_indices, mindset_on, local_now(),
                                        &held_trades(guarded));
    }, text("accountId"), integer_list("rowIndices"), boolean("mindsetOn"));
}
// journal_preview: accountId (text), rowIndex (integer), setup (text), plan (text), mindset (text),
// mistakes (text list), mindsetOn (boolean)
void journal_preview(CommandRequest req) {
    // Setup, plan, mindset and mistakes are taken from the request and not from the stored entry,
    // so a draft can be previewed before save_trade_journal is called. It runs as a read.
    run_reading_state(std::move(req), [](AppState::Guarded& guarded, const std::string& account_id,
                                         std::int64_t row_index, const std::string& setup, const std::string& plan,
                                         const std::string& mindset, const std::vector<std::string>& mistakes,
                                         bool mindset_on) {
        // The braces fill the draft by position. Setup, plan and mindset are all plain text, so
        // changing their order would compile and mix up the answers.
        return quillmark::journal_preview(guarded.conn, account_id, row_index,
                                          {setup, plan, mindset, mistakes, mindset_on}, &held_trades(guarded));
    }, text("accountId"), integer("rowIndex"), text("setup"), text("plan"), text("mindset"), text_list("mistakes"),
       boolean("mindsetOn"));
}
// quiz_summary: rowIndices (integer list)
void quiz_summary(CommandRequest req) {
    // Takes no account and no held trades: the row indices alone choose what is summed up.
    run_reading_database(std::move(req), [](Database& db, const std::vector<std::int64_t>& row_indices) {
        return quillmark::quiz_summary(db, row_indices);
    }, integer_list("rowIndices"));
}
// create_journal_tag: label (text), kind (text?)
void create_journal_tag(CommandRequest req) {
    // A left-out kind is passed on as none, here and in the other tag commands, so the choice of a
    // default stays in the core.
    run_with_database(std::move(req), [](Database& db, const std::string& label, const std::optional<std::string>& kind) {
        return quillmark::create_journal_tag(db, label, kind);
    }, text("label"), opt_text("kind"));
}
// update_journal_tag: id (text), label (text?), archived (boolean?), kind (text?)
void update_journal_tag(CommandRequest req) {
    // Each change is optional and keeps "not given" apart from a given value. For example, {"id":
    // "a", "archived": false} arrives with label and kind as none and archived holding false.
    run_with_database(std::move(req), [](Database& db, const std::string& id, const std::optional<std::string>& label,
                                         const std::optional<bool>& archived, const std::optional<std::string>& kind) {
        return quillmark::update_journal_tag(db, id, label, archived, kind);
    }, text("id"), opt_text("label"), opt_boolean("archived"), opt_text("kind"));
}
// merge_journal_tags: source (text), target (text), kind (text?)
void merge_journal_tags(CommandRequest req) {
    // Source and target have the same type, so their order must match in the lambda, the core call
    // and the argument list; swapped, the merge would run the other way.
    run_with_database(std::move(req), [](Database& db, const std::string& source, const std::string& target,
                                         const std::optional<std::string>& kind) {
        return quillmark::merge_journal_tags(db, source, target, kind);
    }, text("source"), text("target"), opt_text("kind"));
}
// delete_journal_tag: id (text), kind (text?)
void delete_journal_tag(CommandRequest req) {
    run_with_database(std::move(req), [](Database& db, const std::string& id, const std::optional<std::string>& kind) {
        return quillmark::delete_journal_tag(db, id, kind);
    }, text("id"), opt_text("kind"));
}

}  // namespace quillmark::desktop::commands
