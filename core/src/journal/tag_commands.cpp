/*
 * Carries out the tag commands of the journal: create, rename or archive, merge and delete. Each
 * one first turns the optional kind text into a TagKind, which selects both the table of custom
 * tags and the trade field involved. Update and merge make several writes, so they run in a
 * transaction that is committed last, and an early return leaves before that commit.
 */
#include <algorithm>

#include <fmt/format.h>

#include "journal/tag_store.h"
#include "quillmark/journal_tags.h"
#include "quillmark/trades.h"
#include "trades/row_updates.h"

namespace quillmark {

namespace {

Json success_reply() {
    Json reply = Json::object();
    reply["success"] = true;
    return reply;
}

// The list with the source replaced by the target, each id kept once at its first place.
std::vector<std::string> merged_tag_list(const std::vector<std::string>& ids, std::string_view source,
                                         std::string_view target) {
    // With source b and target a, [b, c, a] becomes [a, c]: b turns into a at the first place, and
    // the later a is dropped as already present.
    std::vector<std::string> merged;
    for (const auto& id : ids) {
        std::string kept = id == source ? std::string(target) : id;
        if (std::find(merged.begin(), merged.end(), kept) == merged.end()) merged.push_back(std::move(kept));
    }
    return merged;
}

}  // namespace

Result<Json> create_journal_tag(Database& db, std::string_view label, const std::optional<std::string>& kind) {
    QM_TRY_ASSIGN(tag_kind, parse_tag_kind(kind));
    QM_TRY_ASSIGN(tag, create_custom_tag(db, tag_kind, label));
    return journal_tag_to_json(tag);
}

Result<Json> update_journal_tag(Database& db, std::string_view id, const std::optional<std::string>& label,
                                std::optional<bool> archived, const std::optional<std::string>& kind) {
    QM_TRY_ASSIGN(tag_kind, parse_tag_kind(kind));
    // A rename and an archive change land together or not at all.
    QM_TRY_ASSIGN(tx, Transaction::begin(db));
    if (label) {
        QM_TRY_ASSIGN(normalised, normalize_tag_label(*label));
        // The tag's own id is left out of the clash check, so a rename may change only the case of
        // its label.
        QM_TRY_ASSIGN(clash, check_tag_label_free(db, tag_kind, normalised, std::string(id)));
        if (clash) return validation_error(*clash);
        QM_TRY_ASSIGN(changed, db.execute(fmt::format("UPDATE {} SET label=?2 WHERE id=?1", tag_store(tag_kind).table),
                                          {id, normalised}));
        // Built-in tags have no row in this table, so renaming one, or an unknown id, changes
        // nothing and ends here.
        if (changed == 0) return validation_error("Only custom tags can be renamed");
    }
    // Unlike a rename, this also works on built-in tags. An absent value leaves the flag as it is.
    if (archived) QM_TRY(archive_tag(db, tag_kind, id, *archived));
    QM_TRY(tx.commit());
    return success_reply();
}

Result<Json> merge_journal_tags(Database& db, std::string_view source, std::string_view target,
                                const std::optional<std::string>& kind) {
    QM_TRY_ASSIGN(tag_kind, parse_tag_kind(kind));
    // Merging a tag into itself would leave the trades unchanged and then delete the row they
    // refer to.
    if (source == target) return validation_error("Choose a different tag to merge into");
    const auto& table = tag_store(tag_kind).table;
    QM_TRY_ASSIGN(tx, Transaction::begin(db));
    // Looking only in the custom table refuses a built-in source, whose id could not be deleted
    // below.
    QM_TRY_ASSIGN(found, db.query_text(fmt::format("SELECT id FROM {} WHERE id=?1", table), {source}));
    if (!found) return validation_error("Only custom tags can be merged into another tag");
    // The target may be built-in or custom, but it must belong to the same kind as the source.
    QM_TRY_ASSIGN(known, tag_ids_of_kind(db, tag_kind));
    if (std::find(known.begin(), known.end(), target) == known.end())
        return validation_error("Unknown tag to merge into");
    QM_TRY_ASSIGN(trades, select_trades_carrying_tag(db, tag_kind, source));
    std::int64_t moved = 0;
    for (Trade& trade : trades) {
        // The copy must be taken before the switch edits the trade, because the update is given
        // both the new and the stored form.
        const Trade stored = trade;
        switch (tag_kind) {
            case TagKind::Mistake: trade.mistakes = merged_tag_list(trade.mistakes, source, target); break;
            case TagKind::Context: trade.context = merged_tag_list(trade.context, source, target); break;
            // A trade has a single exit reason, so it is replaced outright with no duplicates to
            // drop.
            case TagKind::Exit: trade.exit_reason = std::string(target); break;
        }
        QM_TRY(update_changed_trade_columns(db, trade, stored));
        ++moved;
    }
    // The source row goes only after the trades carrying it have been rewritten, within the same
    // transaction.
    QM_TRY(db.execute(fmt::format("DELETE FROM {} WHERE id=?1", table), {source}));
    QM_TRY(tx.commit());
    Json reply = success_reply();
    reply["trades"] = moved;
    return reply;
}

Result<Json> delete_journal_tag(Database& db, std::string_view id, const std::optional<std::string>& kind) {
    QM_TRY_ASSIGN(tag_kind, parse_tag_kind(kind));
    QM_TRY(delete_custom_tag(db, tag_kind, id));
    return success_reply();
}

}  // namespace quillmark
