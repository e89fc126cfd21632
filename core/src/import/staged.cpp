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

// The stored preview read in one pass over its text, for every text the scan above leaves: each failure
// names where reading stopped, as " at line {} column {}" of the last character read (column 0 before
// the first character of a line). The members are found here; each member's value is read by the
// general reader.
class StagedReader {
public:
    explicit StagedReader(std::string_view text) : text_(text), scan_(text) {}

    Result<Staged> read() {
        Staged staged;
        scan_.skip_space();
        if (scan_.at_end()) return failure("EOF while parsing a value", text_.size());
        if (scan_.at('{')) {
            QM_TRY(read_object(staged));
        } else if (scan_.at('[')) {
            QM_TRY(read_array(staged));
        } else {
            QM_TRY_ASSIGN(value, read_value(MAX_JSON_DEPTH));
            return failure(json_type_error(value, "struct Staged").message(), value_end_);
        }
        if (!scan_.at_end()) return failure("trailing characters", scan_.position() + 1);
        return staged;
    }

private:
    // `read` is how many characters have been read: the position is that of the last of them.
    std::unexpected<CoreError> failure(std::string_view message, std::size_t read) const {
        read = std::min(read, text_.size());
        const std::size_t line_start = text_.rfind('\n', read == 0 ? std::string_view::npos : read - 1);
        const std::size_t column_from = line_start == std::string_view::npos ? 0 : line_start + 1;
        const auto line = 1 + std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(column_from), '\n');
        return fail(CoreError::json(fmt::format("{} at line {} column {}", message, line, read - column_from)));
    }

    // One value from the next character on, with its own nesting limit.
    Result<Json> read_value(std::size_t max_depth) {
        scan_.skip_space();
        const std::size_t start = scan_.position();
        if (!scan_.skip_value(max_depth)) {
            if (scan_.position() < text_.size()) return failure("recursion limit exceeded", scan_.position() + 1);
            return failure("EOF while parsing a value", text_.size());
        }
        std::string_view slice = scan_.slice(start, scan_.position());
        while (!slice.empty() && std::string_view(" \t\n\r").contains(slice.back())) slice.remove_suffix(1);
        value_end_ = start + slice.size();
        auto value = parse_json_strict(slice);
        if (value) return std::move(*value);
        // A fault of the text is placed where the reader met it; one of the value (a member named
        // twice inside it) at the value's end.
        SyntaxFault fault;
        Json::sax_parse(slice.begin(), slice.end(), &fault);
        if (fault.description.empty()) return failure(value.error().message(), value_end_);
        // The library counts the end of the text as a character read.
        return failure(fault.description, start + std::min(fault.read, slice.size()));
    }

    Status read_known_member(Staged& staged, std::size_t index) {
        // A member's value nests inside the record: one level of the limit is taken.
        QM_TRY_ASSIGN(value, read_value(MAX_JSON_DEPTH - 1));
        auto done = read_member(staged, index, value);
        if (!done) return failure(done.error().message(), value_end_);
        return {};
    }

    // The separator after a member or element: true when another one follows.
    Result<bool> another(char close, std::string_view inside) {
        if (scan_.take(',')) return true;
        if (scan_.take(close)) return false;
        if (scan_.at_end()) return failure(fmt::format("EOF while parsing {}", inside), text_.size());
        return failure(fmt::format("expected `,` or `{}`", close), scan_.position() + 1);
    }

    Status read_object(Staged& staged) {
        scan_.take('{');
        std::array<bool, STAGED_MEMBERS.size()> seen{};
        bool more = !scan_.take('}');
        while (more) {
            if (scan_.at_end()) return failure("EOF while parsing an object", text_.size());
            if (!scan_.at('"')) return failure("key must be a string", scan_.position() + 1);
            QM_TRY_ASSIGN(name, read_value(0));
            const std::size_t name_end = scan_.position();
            if (!scan_.take(':')) {
                if (scan_.at_end()) return failure("EOF while parsing an object", text_.size());
                return failure("expected `:`", scan_.position() + 1);
            }
            auto member = std::find(STAGED_MEMBERS.begin(), STAGED_MEMBERS.end(), name.get_ref<const std::string&>());
            if (member == STAGED_MEMBERS.end()) {
                QM_TRY(read_value(MAX_JSON_DEPTH - 1));
            } else {
                const auto index = static_cast<std::size_t>(member - STAGED_MEMBERS.begin());
                if (seen[index]) return failure(fmt::format("duplicate field `{}`", *member), name_end);
                seen[index] = true;
                QM_TRY(read_known_member(staged, index));
            }
            QM_TRY_ASSIGN(next, another('}', "an object"));
            more = next;
        }
        for (std::size_t required : {0u, 2u, 3u})
            if (!seen[required]) return failure(fmt::format("missing field `{}`", STAGED_MEMBERS[required]), scan_.position());
        return {};
    }

    Status read_array(Staged& staged) {
        scan_.take('[');
        std::size_t count = 0;
        bool more = !scan_.take(']');
        while (more) {
            if (count == STAGED_MEMBERS.size()) {
                scan_.skip_space();
                return failure("trailing characters", scan_.position() + 1);
            }
            QM_TRY(read_known_member(staged, count));
            ++count;
            QM_TRY_ASSIGN(next, another(']', "a list"));
            more = next;
        }
        // The first, third and fourth members are required; the second may be left off.
        if (count < 4)
            return failure(fmt::format("invalid length {}, expected struct Staged with 7 elements",
                                       count == 0 ? 0 : count < 3 ? 2 : 3),
                           scan_.position());
        return {};
    }

    // Where and why the general reader stops on a text that is not JSON; nothing for a text that is.
    struct SyntaxFault : nlohmann::json_sax<Json> {
        std::size_t read = 0;
        std::string description;
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(number_integer_t) override { return true; }
        bool number_unsigned(number_unsigned_t) override { return true; }
        bool number_float(number_float_t, const string_t&) override { return true; }
        bool string(string_t&) override { return true; }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override { return true; }
        bool key(string_t&) override { return true; }
        bool end_object() override { return true; }
        bool start_array(std::size_t) override { return true; }
        bool end_array() override { return true; }
        bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
            read = position;
            // The library's text without its own tag and position: "syntax error while parsing ...".
            std::string_view text = e.what();
            if (auto tag_end = text.find("] "); text.starts_with("[json.exception.") && tag_end != text.npos)
                text.remove_prefix(tag_end + 2);
            if (auto place_end = text.find(": "); text.starts_with("parse error") && place_end != text.npos)
                text.remove_prefix(place_end + 2);
            description = text;
            return false;
        }
    };

    std::string_view text_;
    JsonScan scan_;
    std::size_t value_end_ = 0;  // where the last value read ends
};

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
    return StagedReader(payload).read();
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
