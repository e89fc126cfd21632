#pragma once
// What the statement readers use of the column vocabulary and the broker value readers.
#include <string>
#include <vector>

#include "quillmark/broker_values.h"
#include "quillmark/columns.h"
#include "quillmark/json.h"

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
