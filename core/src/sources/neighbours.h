#pragma once
// What the statement readers use of the column vocabulary and the broker value readers. Until
// those modules are merged, interim_neighbours.cpp stands in for them with the same declarations.
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/json.h"

#if __has_include("quillmark/columns.h") && __has_include("quillmark/broker_values.h")
#include "quillmark/broker_values.h"
#include "quillmark/columns.h"
#define QUILLMARK_INTERIM_NEIGHBOURS 0
#else
#define QUILLMARK_INTERIM_NEIGHBOURS 1
namespace quillmark {
// The ten generic fields mapped onto a header row: field -> column index or null, in field order.
Json column_aliases(const std::vector<std::string>& headers);
// A broker date cell in the system's date(-time) form, or the trimmed cell unchanged.
std::string parse_broker_date(std::string_view cell, bool day_first);
}  // namespace quillmark
#endif

namespace quillmark {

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
