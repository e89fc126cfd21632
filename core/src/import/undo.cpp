// Undo of an import batch: its trades and fill ids go, the open positions it rewrote come back.
#include "quillmark/import.h"
#include "quillmark/text.h"

namespace quillmark {
namespace {

// A row written by another batch whose kept earlier states include one written by batch ?1.
constexpr std::string_view REWRITTEN_LATER =
    "SELECT 1 FROM (SELECT previous FROM pending_fills WHERE batch_id IS NOT ?1 AND json_valid(previous)) p, "
    "json_tree(p.previous) j WHERE j.key='batchId' AND j.atom=?1 LIMIT 1";

}  // namespace

Result<std::int64_t> delete_import_batch(Database& db, std::string_view batch_id) {
    if (batch_id.empty()) return validation_error("Import batch ID required");
    const std::string id(batch_id);
    QM_TRY_ASSIGN(tx, Transaction::begin(db));

    // A later import that rewrote one of this batch's open positions must be undone first, or the
    // positions it carried on from this batch would be left without the fills they came from.
    QM_TRY_ASSIGN(rewritten, db.query_int(REWRITTEN_LATER, {id}));
    if (rewritten)
        return validation_error(
            "A later import continued the open positions of this import. Undo the later import first.");

    QM_TRY_ASSIGN(deleted, db.execute("DELETE FROM trades WHERE import_batch=?1", {id}));
    QM_TRY(db.execute("DELETE FROM import_fill_ids WHERE batch_id=?1", {id}));
    QM_TRY(db.execute("DELETE FROM pending_fills WHERE batch_id=?1 AND previous IS NULL", {id}));
    // Rows whose earlier state was kept whole get it back: fills, the batch that wrote them, and its own
    // earlier state.
    QM_TRY(db.execute(
        "UPDATE pending_fills SET fills=json_extract(previous,'$.fills'), batch_id=json_extract(previous,'$.batchId'), "
        "previous=CASE WHEN json_type(previous,'$.previous') IN ('object','array') "
        "THEN json_extract(previous,'$.previous') END "
        "WHERE batch_id=?1 AND (CASE WHEN json_valid(previous) THEN json_type(previous) END)='object'",
        {id}));
    QM_TRY(db.execute("UPDATE pending_fills SET fills=previous, previous=NULL, batch_id=NULL WHERE batch_id=?1", {id}));
    QM_TRY(db.execute("UPDATE import_receipts SET result=json_set(result,'$.undone',json('true')) WHERE batch_id=?1",
                      {id}));
    QM_TRY(tx.commit());
    return deleted;
}

Result<Json> undo_import_batch(Database& db, const std::filesystem::path& data_dir, std::string_view batch_id) {
    std::vector<std::string> files;
    QM_TRY(db.query(
        "SELECT s.file_name,s.thumb_name FROM trade_screenshots s JOIN trades t ON t.row_index=s.row_index "
        "WHERE t.import_batch=?1",
        {std::string(batch_id)}, [&](const Row& r) -> Status {
            files.push_back(r.get_text(0));
            files.push_back(r.get_text(1));
            return {};
        }));
    QM_TRY_ASSIGN(deleted, delete_import_batch(db, batch_id));
    remove_stored_files(data_dir / "screenshots", files);
    Json reply = Json::object();
    reply["success"] = true;
    reply["deleted"] = deleted;
    return reply;
}

}  // namespace quillmark
