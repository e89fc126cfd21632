#pragma once
// Journal tags of three kinds (mistakes, market conditions, exit reasons): a built-in catalogue per
// kind followed by the user's custom tags. Trades store tag ids only; labels live here.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/db.h"
#include "quillmark/error.h"
#include "quillmark/json.h"

namespace quillmark {

enum class TagKind { Mistake, Context, Exit };

struct BuiltinTag {
    std::string_view id;  // stored in trades; never changes
    std::string_view label;
};

inline constexpr std::array<BuiltinTag, 8> BUILTIN_MISTAKE_TAGS{{
    {"entered-early", "Entered early"},
    {"chased-entry", "Chased entry"},
    {"moved-stop", "Moved stop"},
    {"oversized", "Oversized"},
    {"exited-early", "Exited early"},
    {"held-too-long", "Held too long"},
    {"revenge-fomo", "Revenge / FOMO"},
    {"outside-session", "Outside session"},
}};
inline constexpr std::array<BuiltinTag, 5> BUILTIN_CONTEXT_TAGS{{
    {"trending", "Trending"},
    {"ranging", "Ranging"},
    {"news-day", "News day"},
    {"high-volatility", "High volatility"},
    {"low-volume", "Low volume"},
}};
inline constexpr std::array<BuiltinTag, 6> BUILTIN_EXIT_TAGS{{
    {"target", "Target hit"},
    {"stop", "Stop hit"},
    {"trailing", "Trailing stop"},
    {"early-fear", "Closed early (fear)"},
    {"early-plan", "Closed early (plan)"},
    {"time", "Time exit"},
}};

// The built-in catalogue of a kind, in its order.
std::vector<BuiltinTag> builtin_tags(TagKind kind);
// "mistake", "context" or "exit".
std::string_view tag_kind_name(TagKind kind);
// Absent or "" is the mistake list; "mistake", "context", "exit" exactly; else "Unknown tag list".
Result<TagKind> parse_tag_kind(const std::optional<std::string>& kind);

struct JournalTag {
    std::string id;  // a built-in id, or "c-" and 12 lowercase hex digits
    std::string label;
    bool custom = false;
    bool archived = false;
};
// {id, label, custom, archived}
Json journal_tag_to_json(const JournalTag& tag);

// Mistake tag id -> label, built-in and custom (archived and hidden ones too), ordered by id.
using MistakeTagLabels = std::map<std::string, std::string>;

// Built-in tags in catalogue order (hidden ones left out), then custom tags oldest first.
Result<std::vector<JournalTag>> load_tag_list(Database& db, TagKind kind);
// The custom tags of a kind, oldest first (ties by id).
Result<std::vector<JournalTag>> load_custom_tags(Database& db, TagKind kind);
// Every built-in id of the kind (hidden ones too), then every custom id stored for it.
Result<std::vector<std::string>> tag_ids_of_kind(Database& db, TagKind kind);
Result<MistakeTagLabels> mistake_labels(Database& db);
// The eight built-in mistake tags, active; needs no database.
std::vector<JournalTag> default_mistake_tags();

// White space runs become one space, ends trimmed; 1 to 32 characters, else "Tag names need 1 to 32 characters".
Result<std::string> normalize_tag_label(std::string_view label);
// None when the normalised label is free in its kind; else the sentence that says why not.
Result<std::optional<std::string>> check_tag_label_free(Database& db, TagKind kind, std::string_view label,
                                                        const std::optional<std::string>& exclude_id);
// Validates, stores and answers a new custom tag.
Result<JournalTag> create_custom_tag(Database& db, TagKind kind, std::string_view label);
// Archives or restores a built-in tag (showing it again) or a custom one.
Status archive_tag(Database& db, TagKind kind, std::string_view id, bool archived);
// Deletes a custom tag or hides a built-in one, only while no trade carries it.
Status delete_custom_tag(Database& db, TagKind kind, std::string_view id);
Status save_builtin_tag_state(Database& db, TagKind kind, std::string_view id, bool archived, bool removed);

// ---- the tag commands ----

// create_journal_tag(label, kind?): the new tag
Result<Json> create_journal_tag(Database& db, std::string_view label, const std::optional<std::string>& kind);
// update_journal_tag(id, label?, archived?, kind?): {"success": true}; rename and archive together or not at all
Result<Json> update_journal_tag(Database& db, std::string_view id, const std::optional<std::string>& label,
                                std::optional<bool> archived, const std::optional<std::string>& kind);
// merge_journal_tags(source, target, kind?): {"success": true, "trades": n}; every trade moves or none
Result<Json> merge_journal_tags(Database& db, std::string_view source, std::string_view target,
                                const std::optional<std::string>& kind);
// delete_journal_tag(id, kind?): {"success": true}
Result<Json> delete_journal_tag(Database& db, std::string_view id, const std::optional<std::string>& kind);

}  // namespace quillmark
