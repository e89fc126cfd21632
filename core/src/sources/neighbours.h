#pragma once
// What the statement readers use of the column vocabulary and the broker value readers.
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/json.h"

namespace quillmark {

// The ten generic fields mapped onto a header row: field -> column index or null, in field order.
Json column_aliases(const std::vector<std::string>& headers);
// A broker date cell in the system's date(-time) form, or the trimmed cell unchanged.
std::string parse_broker_date(std::string_view cell, bool day_first);

// The number of generic fields column_aliases maps for a row.
inline std::size_t mapped_field_count(const std::vector<std::string>& headers) {
    std::size_t n = 0;
    const Json mapping = column_aliases(headers);
    for (const auto& column : mapping) {
        if (!column.is_null()) ++n;
    }
    return n;
}

}  // namespace quillmark
