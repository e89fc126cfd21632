// The stored preview: what a commit needs of a preview, as JSON text in table import_previews.
#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "fills/json_scan.h"
#include "import/steps.h"
#include "quillmark/fills.h"
#include "quillmark/import.h"
#include "quillmark/json.h"
#include "quillmark/json_writing.h"
#include "quillmark/large_memory.h"
#include "quillmark/text.h"

namespace quillmark {
namespace {

constexpr std::array<std::string_view, 7> STAGED_MEMBERS{"trades", "fills", "mapping", "headers",
                                                         "broker", "broker_zone", "zone_fixed"};

Result<std::vector<Trade>> trades_from_json(const Json& value) {
    if (!value.is_array()) return fail(json_type_error(value, "a sequence"));
    std::vector<Trade> trades;
    trades.reserve(value.size());
    for (const auto& element : value) {
        QM_TRY_ASSIGN(trade, deserialize_trade(element));
        trades.push_back(std::move(trade));
    }
    return trades;
}

Result<std::string> text_from_json(const Json& value) {
    if (!value.is_string()) return fail(json_type_error(value, "a string"));
    return value.get<std::string>();
}

Result<std::vector<std::string>> texts_from_json(const Json& value) {
    if (!value.is_array()) return fail(json_type_error(value, "a sequence"));
    std::vector<std::string> texts;
    for (const auto& element : value) {
        QM_TRY_ASSIGN(text, text_from_json(element));
        texts.push_back(std::move(text));
    }
    return texts;
}

Status read_member(Staged& staged, std::size_t index, const Json& value) {
    switch (index) {
    case 0: {
        QM_TRY_ASSIGN(trades, trades_from_json(value));
        staged.trades = std::move(trades);
        return {};
    }
    case 1: {
        QM_TRY_ASSIGN(fills, fills_from_json(value));
        staged.fills = std::move(fills);
        return {};
    }
    case 2: staged.mapping = value; return {};
    case 3: {
        QM_TRY_ASSIGN(headers, texts_from_json(value));
        staged.headers = std::move(headers);
        return {};
    }
    case 4: {
        QM_TRY_ASSIGN(text, text_from_json(value));
        staged.broker = std::move(text);
        return {};
    }
    case 5: {
        QM_TRY_ASSIGN(text, text_from_json(value));
        staged.broker_zone = std::move(text);
        return {};
    }
    default:
        if (!value.is_boolean()) return fail(json_type_error(value, "a boolean"));
        staged.zone_fixed = value.get<bool>();
        return {};
    }
}

// The payload in the form serialize_staged writes, read without building a document of the fills:
// the fill list goes straight into records and each other member is parsed on its own. Nothing is
// returned for any other form, which the general reader then takes.
std::optional<Staged> scan_staged(std::string_view payload) {
    // A member's value nests inside the payload's own object: one level of the limit is taken. Deeper
    // text goes to the general reader, which refuses it.
    constexpr std::size_t MEMBER_DEPTH = MAX_JSON_DEPTH - 1;
    JsonScan scan(payload);
    if (!scan.take('{')) return std::nullopt;
    Staged staged;
    std::array<bool, 7> seen{};
    std::string key;
    do {
        if (!scan.string(key) || !scan.take(':')) return std::nullopt;
        auto member = std::find(STAGED_MEMBERS.begin(), STAGED_MEMBERS.end(), key);
        if (member == STAGED_MEMBERS.end()) return std::nullopt;
        const auto index = static_cast<std::size_t>(member - STAGED_MEMBERS.begin());
        if (seen[index]) return std::nullopt;
        seen[index] = true;
        if (index == 1) {
            if (!scan_fill_list(scan, staged.fills)) return std::nullopt;
            continue;
        }
        scan.skip_space();
        const std::size_t start = scan.position();
        if (!scan.skip_value(MEMBER_DEPTH)) return std::nullopt;
        auto value = parse_json_strict(scan.slice(start, scan.position()));
        if (!value || !read_member(staged, index, *value)) return std::nullopt;
    } while (scan.take(','));
    if (!scan.take('}') || !scan.at_end()) return std::nullopt;
    for (std::size_t required : {0u, 2u, 3u})
        if (!seen[required]) return std::nullopt;
    return staged;
}

}  // namespace

Result<std::string> serialize_staged(const Staged& staged) {
    try {
        std::string out;
        // Sized once for the fills, by far the largest part, so the text is not copied as it grows.
        out.reserve(256 + staged.fills.size() * 240);
        advise_large_buffer(out.data(), out.capacity());
        out += "{\"trades\":[";
        for (std::size_t i = 0; i < staged.trades.size(); ++i) {
            if (i) out.push_back(',');
            out += dump_json(serialize_trade(staged.trades[i]));
        }
        out += "],\"fills\":[";
        for (std::size_t i = 0; i < staged.fills.size(); ++i) {
            if (i) out.push_back(',');
            append_fill_json(out, staged.fills[i]);
        }
        out.push_back(']');
        out += ",\"mapping\":";
        out += dump_json(staged.mapping);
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
        return out;
    } catch (const std::exception& e) {
        return fail(CoreError::json(e.what()));
    }
}

Result<Staged> load_staged(std::string_view payload) {
    if (auto staged = scan_staged(payload)) return std::move(*staged);
    QM_TRY_ASSIGN(value, parse_json_strict(payload));
    Staged staged;
    if (value.is_array()) {
        const std::size_t n = value.size();
        // The first, third and fourth members are required; the second may be left off.
        if (n < 4)
            return fail(CoreError::json(
                fmt::format("invalid length {}, expected struct Staged with 7 elements", n == 0 ? 0 : n < 3 ? 2 : 3)));
        if (n > STAGED_MEMBERS.size()) return fail(CoreError::json("trailing characters"));
        for (std::size_t i = 0; i < n; ++i) QM_TRY(read_member(staged, i, value[i]));
        return staged;
    }
    if (!value.is_object()) return fail(json_type_error(value, "struct Staged"));
    std::array<bool, 7> seen{};
    for (auto it = value.begin(); it != value.end(); ++it) {
        for (std::size_t i = 0; i < STAGED_MEMBERS.size(); ++i) {
            if (it.key() != STAGED_MEMBERS[i]) continue;
            seen[i] = true;
            QM_TRY(read_member(staged, i, it.value()));
        }
    }
    for (std::size_t required : {0u, 2u, 3u})
        if (!seen[required])
            return fail(CoreError::json(fmt::format("missing field `{}`", STAGED_MEMBERS[required])));
    return staged;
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

Result<std::string> store_staged_payload(Database& db, std::string_view payload) {
    // The stored preview is one value of one row: a file whose preview would pass the connection's
    // limit is refused in words before anything is written, with the number of parts that would fit.
    // Room is left for the row's id, time and header, which count towards the same limit.
    constexpr std::size_t ROW_ROOM = 1024;
    const std::size_t limit = db.value_limit();
    const std::size_t room = std::max<std::size_t>(1, limit - std::min(limit, ROW_ROOM));
    if (payload.size() > room)
        return fail(CoreError::validation(fmt::format(
            "This file has too many rows to import at once. Split it into {} or more smaller files and import "
            "them one after another.",
            (payload.size() + room - 1) / room)));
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
