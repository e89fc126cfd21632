/*
 * Takes long lists out of a JSON reply and writes each as a patch against what the receiver
 * already holds. `lift_lists` collects the lists as text, `array_entries` cuts such a text into
 * entries without parsing it, and `append_list_patch` compares their fingerprints with the held
 * ones by position. The fingerprints it returns describe the new list and can serve as `held` for
 * the next patch.
 */
#include "dashboard/lists.h"

#include <functional>

#include "quillmark/json_writing.h"

namespace quillmark::dashboard {

void lift_lists(Json& node, const Json& path, std::vector<LiftedList>& lists) {
    // The text has to be complete before this runs, because it overwrites the node the text came
    // from.
    auto lift = [&](std::string text) {
        lists.push_back({path, std::move(text)});
        node = nullptr;
    };
    // A binary value may carry JSON text written earlier; a leading '[' marks it as a list, and
    // other binary values stay in place.
    if (node.is_binary()) {
        const auto& bytes = node.get_binary();
        if (!bytes.empty() && bytes.front() == '[') lift(std::string(bytes.begin(), bytes.end()));
        return;
    }
    // The array leaves whole, nested lists included, so there is no descent into it. At 64 entries
    // it is lifted; at 63 its entries are searched instead.
    if (node.is_array() && node.size() >= LIFTED_LIST_MIN) {
        std::string text;
        append_json_value(text, node);
        lift(std::move(text));
        return;
    }
    if (node.is_array()) {
        for (std::size_t i = 0; i < node.size(); ++i) {
            Json inner = path;
            inner.push_back(i);
            lift_lists(node[i], inner, lists);
        }
    } else if (node.is_object()) {
        for (auto& [key, member] : node.items()) {
            Json inner = path;
            inner.push_back(key);
            lift_lists(member, inner, lists);
        }
    }
}

// Splits at commas of depth zero outside strings: [1,[2,3],"a,b"] gives 1, [2,3] and "a,b". The
// views point into `text`, which must outlive them.
std::vector<std::string_view> array_entries(std::string_view text) {
    std::vector<std::string_view> entries;
    if (text.size() < 2 || text.front() != '[') return entries;
    std::size_t depth = 0, start = 1;
    for (std::size_t i = 1; i < text.size(); ++i) {
        switch (text[i]) {
            case '"':
                // On to the string's closing quote: the next quote after an even run of backslashes.
                for (;;) {
                    i = text.find('"', i + 1);
                    if (i == std::string_view::npos) return entries;
                    // An odd run of backslashes means the quote is escaped and the string goes on.
                    // The count stops at the opening quote at the latest.
                    std::size_t backslashes = 0;
                    while (text[i - 1 - backslashes] == '\\') ++backslashes;
                    if (backslashes % 2 == 0) break;
                }
                break;
            case '[': case '{': ++depth; break;
            case ']': case '}':
                if (depth == 0) {
                    // The closing bracket of the list itself.
                    if (i > start) entries.push_back(text.substr(start, i - start));
                    return entries;
                }
                --depth;
                break;
            case ',':
                if (depth == 0) {
                    entries.push_back(text.substr(start, i - start));
                    start = i + 1;
                }
                break;
            default: break;
        }
    }
    return entries;
}

std::uint64_t text_fingerprint(std::string_view text) { return std::hash<std::string_view>{}(text); }

std::vector<std::uint64_t> append_list_patch(std::string& out, const LiftedList& list,
                                             const std::vector<std::uint64_t>* held) {
    const std::vector<std::string_view> entries = array_entries(list.text);
    std::vector<std::uint64_t> prints;
    prints.reserve(entries.size());
    for (std::string_view entry : entries) prints.push_back(text_fingerprint(entry));
    out += "{\"path\":";
    append_json_value(out, list.path);
    out += ",\"length\":";
    append_json_integer(out, std::int64_t(entries.size()));
    if (!held) {
        out += ",\"at\":null,\"entries\":";
        out += list.text;
        out.push_back('}');
        return prints;
    }
    std::string at = "[", changed = "[";
    // Entries are compared by position: held a, b, c against new a, x, c, d sends positions 1 and
    // 3. An insertion at the front shifts the rest, so shifted entries are sent again. A list that
    // only got shorter sends no entries, and `length` alone tells of the cut.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i < held->size() && (*held)[i] == prints[i]) continue;
        // Each string starts as "[", so a size above 1 means an entry is already there and a comma
        // is due.
        if (at.size() > 1) {
            at.push_back(',');
            changed.push_back(',');
        }
        append_json_integer(at, std::int64_t(i));
        changed += entries[i];
    }
    out += ",\"at\":" + at + "],\"entries\":" + changed + "]}";
    return prints;
}

}  // namespace quillmark::dashboard
