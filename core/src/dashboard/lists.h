#pragma once
// The per-trade lists of the dashboard reply (the trade chart series, the drawdown series, the points
// of the cost of mistakes and every per-trade list of the strategy sections) delivered apart from the
// rest of their sections, entry by entry, so that a page holding an earlier version of a list is sent
// only the entries that differ from what it holds.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/json.h"

namespace quillmark::dashboard {

// A list lifted out of the reply: where it sits (member names and array positions from the top of the
// reply) and its JSON text.
struct LiftedList {
    Json path;
    std::string text;
};

// Arrays at least this long inside a lifted section are lifted too; written text arrays always are.
inline constexpr std::size_t LIFTED_LIST_MIN = 64;

// Moves every list inside `node` (an array written as text, or an array of at least LIFTED_LIST_MIN
// entries) out into `lists`, leaving null in its place. `path` is where `node` sits.
void lift_lists(Json& node, const Json& path, std::vector<LiftedList>& lists);

// The text of each entry of a JSON array text, in order; empty for an empty or non-array text.
std::vector<std::string_view> array_entries(std::string_view text);

// A 64-bit hash of a text: entries whose fingerprints match are taken as equal. Fingerprints live only
// in this process's memory, so the standard library's hash serves.
std::uint64_t text_fingerprint(std::string_view text);

// Appends {"path", "length", "at", "entries"} for a list: with `held` (the fingerprints of the entries
// of the list the page holds), `at` gives the positions whose entries differ and `entries` those
// entries; without it `at` is null and `entries` holds every entry. Answers the entries' fingerprints.
std::vector<std::uint64_t> append_list_patch(std::string& out, const LiftedList& list,
                                             const std::vector<std::uint64_t>* held);

}  // namespace quillmark::dashboard
