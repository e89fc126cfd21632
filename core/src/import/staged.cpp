// The stored preview: what a commit needs of a preview, as JSON text in table import_previews.
#include <algorithm>
#include <new>

#include <fmt/format.h>

#include "import/steps.h"
#include "quillmark/fills.h"
#include "quillmark/import.h"
#include "quillmark/json.h"
#include "quillmark/json_writing.h"
#include "quillmark/large_memory.h"
#include "quillmark/test_hooks.h"
#include "quillmark/text.h"
#include "quillmark/trade_text.h"

namespace quillmark {

namespace {

// Writes the record's text into `out`, handing `out` to `written` after each trade, each fill and
// the members around them: a caller that keeps the text lets it grow, one that only measures it
// counts and empties it, so that the size is known without the text being held.
template <class Written>
void write_staged(const Staged& staged, std::string& out, Written&& written) {
    out += "{\"trades\":[";
    written(out);
    for (std::size_t i = 0; i < staged.trades.size(); ++i) {
        if (i) out.push_back(',');
        out.push_back('{');
        append_trade_members(out, staged.trades[i], TradeMemberValues{});
        out.push_back('}');
        written(out);
    }
    out += "],\"fills\":[";
    written(out);
    for (std::size_t i = 0; i < staged.fills.size(); ++i) {
        if (i) out.push_back(',');
        append_fill_json(out, staged.fills[i]);
        written(out);
    }
    out.push_back(']');
    out += ",\"mapping\":";
    append_json_value(out, staged.mapping);
    out += ",\"headers\":[";
    for (std::size_t i = 0; i < staged.headers.size(); ++i) {
        if (i) out.push_back(',');
        append_json_quoted(out, staged.headers[i]);
    }
    out += "],\"broker\":";
    append_json_quoted(out, staged.broker);
    out += ",\"broker_zone\":";
    append_json_quoted(out, staged.broker_zone);
    out += staged.zone_fixed ? ",\"zone_fixed\":true}" : ",\"zone_fixed\":false}";
    written(out);
}

}  // namespace

std::size_t staged_text_size(const Staged& staged) {
    std::string piece;
    std::size_t size = 0;
    write_staged(staged, piece, [&](std::string& text) {
        size += text.size();
        text.clear();
    });
    return size;
}

Result<std::string> serialize_staged(const Staged& staged) { return serialize_staged(staged, staged_text_size(staged)); }

Result<std::string> serialize_staged(const Staged& staged, std::size_t size) {
    try {
        // Memory running out here is what a file too large to store must never reach.
        if (test_hooks::chosen("QUILLMARK_NO_MEMORY_AT", "stored preview text")) throw std::bad_alloc();
        std::string out;
        // Sized once, so the text is never copied as it grows.
        out.reserve(size);
        advise_large_buffer(out.data(), out.capacity());
        write_staged(staged, out, [](const std::string&) {});
        return out;
    } catch (const std::exception& e) {
        return fail(CoreError::json(e.what()));
    }
}

Status delete_stored_previews(Database& db, std::string_view sql, SqlParams params) {
    // A stored preview is a copy of a file the user still has: its pages are freed without first
    // being overwritten with zeros, which would write its whole size again through the journal.
    QM_TRY_ASSIGN(secure, db.query_int("PRAGMA secure_delete"));
    QM_TRY(db.query_int("PRAGMA secure_delete=0"));
    auto deleted = db.execute(sql, params);
    auto restored = db.query_int(secure.value_or(0) ? "PRAGMA secure_delete=1" : "PRAGMA secure_delete=0");
    if (!deleted) return fail(std::move(deleted.error()));
    if (!restored) return fail(std::move(restored.error()));
    return {};
}

Result<std::string> store_staged(Database& db, const Staged& staged) {
    QM_TRY_ASSIGN(payload, serialize_staged(staged));
    return store_staged_payload(db, payload);
}

Status check_staged_size(const Database& db, std::size_t size) {
    // The stored preview is one value of one row: a file whose preview would pass the connection's
    // limit is refused in words, with the number of parts that would fit. Room is left for the row's
    // id, time and header, which count towards the same limit.
    constexpr std::size_t ROW_ROOM = 1024;
    const std::size_t limit = db.value_limit();
    const std::size_t room = std::max<std::size_t>(1, limit - std::min(limit, ROW_ROOM));
    if (size > room)
        return fail(CoreError::validation(fmt::format(
            "This file has too many rows to import at once. Split it into {} or more smaller files and import "
            "them one after another.",
            (size + room - 1) / room)));
    return {};
}

Result<std::string> store_staged_payload(Database& db, std::string_view payload) {
    // Nothing is written for a preview too large to store.
    QM_TRY(check_staged_size(db, payload.size()));
    // Previews that were never committed would otherwise stay for good, each a full copy of its file.
    QM_TRY(delete_stored_previews(db, "DELETE FROM import_previews WHERE julianday(created) < julianday('now','-1 day')", {}));
    std::string id = new_uuid();
    // The payload can be tens of megabytes: SQLite reads it in place instead of taking a copy first.
    QM_TRY_ASSIGN(insert, db.prepare("INSERT INTO import_previews VALUES (?1,?2,?3)"));
    QM_TRY(insert.bind_text(1, id));
    QM_TRY(insert.bind_borrowed_text(2, payload));
    QM_TRY(insert.bind_text(3, utc_now_rfc3339()));
    QM_TRY(insert.run());
    return id;
}

}  // namespace quillmark
