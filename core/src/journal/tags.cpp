/*
 * Keeps the tags of three kinds: mistakes, context and exit reasons. Built-in tags are defined in
 * code, and the database holds only their archived and removed flags; custom tags are rows in one
 * table per kind. Listing joins the two sources, and creating a tag passes its label through
 * normalising and a clash check before a random id is drawn. Deleting first searches the trades,
 * since a tag still in use has to be archived or merged instead.
 */
#include <sys/random.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "journal/tag_store.h"
#include "quillmark/control_characters.h"
#include "quillmark/journal_tags.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

// Counted in characters by char_count, not in bytes. The error text in normalize_tag_label repeats
// the number, so change both together.
constexpr std::size_t TAG_LABEL_LIMIT = 32;

// Every run of Unicode white space becomes one space; the ends are trimmed.
std::string collapse_white_space(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    while (i < length) {
        std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // Malformed UTF-8 gives a negative `c`. It is not treated as white space, and its bytes
        // are copied through unchanged.
        if (c >= 0 && u_isUWhiteSpace(c)) {
            // The space is only noted here and written when a later character arrives. For "  late
            // \t entry " the leading run is dropped because `out` is empty, the middle run becomes
            // one space before "entry", and the last run is never written.
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out.push_back(' ');
        pending_space = false;
        out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

// Looks only at the tags defined in code, so a built-in tag marked as removed still counts as
// built-in.
bool is_builtin_id(TagKind kind, std::string_view id) {
    auto tags = builtin_tags(kind);
    return std::any_of(tags.begin(), tags.end(), [&](const BuiltinTag& tag) { return tag.id == id; });
}

// The twelve hex digits of a custom id come from the system's random source; when it fails no id is made.
std::optional<std::string> random_custom_id(const RandomSource& random) {
    std::array<unsigned char, 6> bytes{};
    if (!random(bytes.data(), bytes.size())) return std::nullopt;
    static constexpr char HEX[] = "0123456789abcdef";
    std::string id = "c-";
    // Each byte gives two digits, high half first: 0x3F becomes "3f". Six bytes make twelve
    // digits, so an id has 14 characters with its prefix, all of them accepted by
    // written_unescaped.
    for (unsigned char byte : bytes) {
        id.push_back(HEX[byte >> 4]);
        id.push_back(HEX[byte & 0x0F]);
    }
    return id;
}

}  // namespace

bool system_random_bytes(unsigned char* out, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        // getrandom may return fewer bytes than asked, so the loop continues after the part
        // already filled. A call interrupted by a signal is simply repeated; any other error fails
        // the whole request.
        ssize_t got = getrandom(out + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

// The table names are fixed text from here, which matters because callers format them into SQL: a
// bound parameter cannot stand for a table name. The statics live for the whole program, so the
// returned reference stays valid.
const TagKindStore& tag_store(TagKind kind) {
    static const TagKindStore MISTAKE{"mistake", "journal_tags"};
    static const TagKindStore CONTEXT{"context", "context_tags"};
    static const TagKindStore EXIT{"exit", "exit_reason_tags"};
    switch (kind) {
        case TagKind::Context: return CONTEXT;
        case TagKind::Exit: return EXIT;
        case TagKind::Mistake: break;
    }
    return MISTAKE;
}

std::vector<BuiltinTag> builtin_tags(TagKind kind) {
    switch (kind) {
        case TagKind::Context: return {BUILTIN_CONTEXT_TAGS.begin(), BUILTIN_CONTEXT_TAGS.end()};
        case TagKind::Exit: return {BUILTIN_EXIT_TAGS.begin(), BUILTIN_EXIT_TAGS.end()};
        case TagKind::Mistake: break;
    }
    return {BUILTIN_MISTAKE_TAGS.begin(), BUILTIN_MISTAKE_TAGS.end()};
}

std::string_view tag_kind_name(TagKind kind) { return tag_store(kind).name; }

Result<TagKind> parse_tag_kind(const std::optional<std::string>& kind) {
    // A missing or empty kind means the mistake list. The match is exact, so "Mistake" with a
    // capital is refused.
    if (!kind || kind->empty() || *kind == "mistake") return TagKind::Mistake;
    if (*kind == "context") return TagKind::Context;
    if (*kind == "exit") return TagKind::Exit;
    return validation_error("Unknown tag list");
}

Json journal_tag_to_json(const JournalTag& tag) {
    Json object = Json::object();
    object["id"] = tag.id;
    object["label"] = tag.label;
    object["custom"] = tag.custom;
    object["archived"] = tag.archived;
    return object;
}

Result<std::vector<JournalTag>> load_custom_tags(Database& db, TagKind kind) {
    std::vector<JournalTag> tags;
    // Ordering by id as well keeps the list stable when two tags share a creation time.
    QM_TRY(db.query(fmt::format("SELECT id,label,archived FROM {} ORDER BY created,id", tag_store(kind).table), {},
                    [&](const Row& row) -> Status {
                        tags.push_back({row.get_text(0), row.get_text(1), true, row.get_int(2) != 0});
                        return {};
                    }));
    return tags;
}

// Built-in tags come first in their defined order, then custom tags by creation. Archived tags
// stay in the list with their flag set, while removed built-in tags are left out.
Result<std::vector<JournalTag>> load_tag_list(Database& db, TagKind kind) {
    struct State {
        bool archived = false;
        bool removed = false;
    };
    std::map<std::string, State> states;
    QM_TRY(db.query("SELECT id,archived,removed FROM builtin_tag_state WHERE kind=?1", {tag_kind_name(kind)},
                    [&](const Row& row) -> Status {
                        states[row.get_text(0)] = {row.get_int(1) != 0, row.get_int(2) != 0};
                        return {};
                    }));
    std::vector<JournalTag> tags;
    for (const BuiltinTag& builtin : builtin_tags(kind)) {
        auto it = states.find(std::string(builtin.id));
        // A built-in tag without a saved row is neither archived nor removed.
        State state = it == states.end() ? State{} : it->second;
        if (state.removed) continue;
        tags.push_back({std::string(builtin.id), std::string(builtin.label), false, state.archived});
    }
    QM_TRY_ASSIGN(custom, load_custom_tags(db, kind));
    for (auto& tag : custom) tags.push_back(std::move(tag));
    return tags;
}

// Reads no archived or removed flags, so the ids of such tags are included too.
Result<std::vector<std::string>> tag_ids_of_kind(Database& db, TagKind kind) {
    std::vector<std::string> ids;
    for (const BuiltinTag& builtin : builtin_tags(kind)) ids.emplace_back(builtin.id);
    QM_TRY(db.query(fmt::format("SELECT id FROM {}", tag_store(kind).table), {}, [&](const Row& row) -> Status {
        ids.push_back(row.get_text(0));
        return {};
    }));
    return ids;
}

Result<MistakeTagLabels> mistake_labels(Database& db) {
    MistakeTagLabels labels;
    for (const BuiltinTag& builtin : BUILTIN_MISTAKE_TAGS) labels.emplace(builtin.id, builtin.label);
    QM_TRY_ASSIGN(custom, load_custom_tags(db, TagKind::Mistake));
    // insert_or_assign lets a custom label replace a built-in one under the same id; emplace would
    // keep the first.
    for (auto& tag : custom) labels.insert_or_assign(std::move(tag.id), std::move(tag.label));
    return labels;
}

std::vector<JournalTag> default_mistake_tags() {
    std::vector<JournalTag> tags;
    for (const BuiltinTag& builtin : BUILTIN_MISTAKE_TAGS)
        tags.push_back({std::string(builtin.id), std::string(builtin.label), false, false});
    return tags;
}

Result<std::string> normalize_tag_label(std::string_view label) {
    // Collapsing must come before the control character test: tabs and line breaks are white space
    // and turn into spaces here, where the test would otherwise refuse them. A label of white
    // space alone becomes empty and fails the length check below.
    std::string normalised = collapse_white_space(label);
    // White space is collapsed above; any control character left is refused for what it is.
    if (holds_control_character(normalised))
        return validation_error("Tag names cannot hold control characters");
    std::size_t length = char_count(normalised);
    if (length == 0 || length > TAG_LABEL_LIMIT) return validation_error("Tag names need 1 to 32 characters");
    return normalised;
}

// Returns the message to show when the label is taken, or an empty optional when it is free; an
// error result means that the check itself failed. Labels are compared in lower case, so "Late"
// clashes with "late", but only within one kind. Built-in labels stay reserved even when the tag
// is archived or removed.
Result<std::optional<std::string>> check_tag_label_free(Database& db, TagKind kind, std::string_view label,
                                                        const std::optional<std::string>& exclude_id) {
    std::string key = to_lower_unicode(label);
    for (const BuiltinTag& builtin : builtin_tags(kind))
        if (to_lower_unicode(builtin.label) == key) return std::optional<std::string>("That name matches a built-in tag");
    QM_TRY_ASSIGN(custom, load_custom_tags(db, kind));
    for (const JournalTag& tag : custom) {
        if (exclude_id && tag.id == *exclude_id) continue;
        if (to_lower_unicode(tag.label) != key) continue;
        if (tag.archived)
            return std::optional<std::string>(
                fmt::format("An archived tag is already called \"{}\". Restore it instead", tag.label));
        return std::optional<std::string>(fmt::format("A tag called \"{}\" already exists", tag.label));
    }
    return std::optional<std::string>();
}

Result<JournalTag> create_custom_tag(Database& db, TagKind kind, std::string_view label, const RandomSource& random) {
    QM_TRY_ASSIGN(normalised, normalize_tag_label(label));
    QM_TRY_ASSIGN(clash, check_tag_label_free(db, kind, normalised, std::nullopt));
    if (clash) return validation_error(*clash);
    auto id = random_custom_id(random);
    if (!id) return validation_error("A new tag could not be made. Please try again");
    // The values go in by column position: id, label, the archived flag as 0, and the creation
    // time that load_custom_tags sorts by. A change to the table's columns must be matched here.
    QM_TRY(db.execute(fmt::format("INSERT INTO {} VALUES (?1,?2,0,?3)", tag_store(kind).table),
                      {*id, normalised, utc_now_rfc3339()}));
    return JournalTag{*id, normalised, true, false};
}

Result<JournalTag> create_custom_tag(Database& db, TagKind kind, std::string_view label) {
    return create_custom_tag(db, kind, label, system_random_bytes);
}

// Writes both flags every time, so a caller cannot change one and keep the other.
Status save_builtin_tag_state(Database& db, TagKind kind, std::string_view id, bool archived, bool removed) {
    QM_TRY(db.execute("INSERT INTO builtin_tag_state(kind,id,archived,removed) VALUES (?1,?2,?3,?4) "
                      "ON CONFLICT(kind,id) DO UPDATE SET archived=?3, removed=?4",
                      {tag_kind_name(kind), id, archived, removed}));
    return {};
}

Status archive_tag(Database& db, TagKind kind, std::string_view id, bool archived) {
    // Passing false for `removed` means that archiving or restoring a removed built-in tag also
    // brings it back into the list.
    if (is_builtin_id(kind, id)) return save_builtin_tag_state(db, kind, id, archived, false);
    QM_TRY_ASSIGN(changed, db.execute(fmt::format("UPDATE {} SET archived=?2 WHERE id=?1", tag_store(kind).table),
                                      {id, archived}));
    if (changed == 0) return validation_error("Only custom tags can be archived");
    return {};
}

bool trade_carries_tag(const Trade& trade, TagKind kind, std::string_view id) {
    switch (kind) {
        case TagKind::Mistake: return std::find(trade.mistakes.begin(), trade.mistakes.end(), id) != trade.mistakes.end();
        case TagKind::Context: return std::find(trade.context.begin(), trade.context.end(), id) != trade.context.end();
        case TagKind::Exit: return trade.exit_reason == id;
    }
    return false;
}

namespace {
// An id that every JSON writer stores as it is, so a row whose list holds it holds its text.
bool written_unescaped(std::string_view id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return is_ascii_letter(c) || is_digit(c) || c == '-' || c == '_' || c == '.' || c == ':';
    });
}
}  // namespace

Result<std::vector<Trade>> select_trades_carrying_tag(Database& db, TagKind kind, std::string_view id) {
    // The store picks the few rows that may hold the id; the exact test runs on the rows read.
    std::string_view candidates;
    switch (kind) {
        // instr finds any substring, so a search for "late" also picks a list holding only
        // "late-entry". The exact test at the end drops such rows.
        case TagKind::Mistake: candidates = "SELECT row_index FROM trades WHERE instr(mistakes,?1)>0"; break;
        case TagKind::Context: candidates = "SELECT row_index FROM trades WHERE instr(context,?1)>0"; break;
        case TagKind::Exit: candidates = "SELECT row_index FROM trades WHERE exit_reason=?1"; break;
    }
    std::vector<Trade> trades;
    // An exit reason is compared as a whole column, so its spelling does not matter. For the two
    // lists, an id that might be stored escaped falls back to reading every trade, which is slower
    // but misses none.
    if (kind == TagKind::Exit || written_unescaped(id)) {
        std::vector<std::int64_t> rows;
        QM_TRY(db.query(candidates, {id}, [&](const Row& row) -> Status {
            rows.push_back(row.get_int(0));
            return {};
        }));
        QM_TRY_ASSIGN(read, select_trades_by_row(db, rows));
        trades = std::move(read);
    } else {
        QM_TRY_ASSIGN(read, select_trades(db));
        trades = std::move(read);
    }
    std::erase_if(trades, [&](const Trade& trade) { return !trade_carries_tag(trade, kind, id); });
    return trades;
}

Status delete_custom_tag(Database& db, TagKind kind, std::string_view id) {
    // The use check comes first and covers built-in tags too, so no trade found here loses the tag
    // it refers to.
    QM_TRY_ASSIGN(carrying, select_trades_carrying_tag(db, kind, id));
    const std::size_t uses = carrying.size();
    if (uses > 0) return validation_error(fmt::format("This tag is used on {} trades. Archive or merge it instead", uses));
    // A built-in tag has no row to delete, so it is marked as removed and load_tag_list then skips
    // it. archive_tag can undo this.
    if (is_builtin_id(kind, id)) return save_builtin_tag_state(db, kind, id, false, true);
    QM_TRY_ASSIGN(deleted, db.execute(fmt::format("DELETE FROM {} WHERE id=?1", tag_store(kind).table), {id}));
    if (deleted == 0) return validation_error("Only custom tags can be deleted");
    return {};
}

}  // namespace quillmark
