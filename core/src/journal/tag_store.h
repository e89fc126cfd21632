#pragma once
// Inside the journal module: where each tag kind is stored, and the random source of custom ids.
#include <cstddef>
#include <functional>
#include <string_view>

#include "quillmark/journal_tags.h"
#include "quillmark/trade.h"

namespace quillmark {

struct TagKindStore {
    std::string_view name;   // the kind's name in arguments and in builtin_tag_state
    std::string_view table;  // the table of its custom tags
};
const TagKindStore& tag_store(TagKind kind);

// Fills `size` bytes; false when the source failed.
using RandomSource = std::function<bool(unsigned char* out, std::size_t size)>;
bool system_random_bytes(unsigned char* out, std::size_t size);
// create_custom_tag with the random source given (tests hand in a failing one).
Result<JournalTag> create_custom_tag(Database& db, TagKind kind, std::string_view label, const RandomSource& random);

// Whether the trade holds the id in the kind's field (exact text).
bool trade_carries_tag(const Trade& trade, TagKind kind, std::string_view id);
// The trades that carry the id, in row order, read without reading every trade.
Result<std::vector<Trade>> select_trades_carrying_tag(Database& db, TagKind kind, std::string_view id);

}  // namespace quillmark
