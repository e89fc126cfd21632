#pragma once
// The one vocabulary of column names for the generic import fields, and header-name comparison.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/json.h"

namespace quillmark {

struct ColumnAlias {
    std::string_view field;                   // key of the generic column mapping
    std::vector<std::string_view> names;      // accepted header names, most specific first
};

// The ten generic fields in mapping order, each with its accepted header names in priority order.
const std::vector<ColumnAlias>& column_alias_table();
// The alias table as an ordered JSON object of field -> list of names (the `patterns` of import_fields).
Json column_aliases_json();

// A header's comparison form: Unicode lower case with everything but ASCII letters and digits removed.
std::string header_key(std::string_view header);
// The header keys of one field's names, in table order.
std::vector<std::string> alias_keys(std::string_view field);
// The ten fields in order, each with the index of its column or null.
Json column_aliases(const std::vector<std::string>& headers);
// The share of `expected` names found among the headers (trimmed, ASCII case ignored).
float header_match_fraction(const std::vector<std::string>& headers, const std::vector<std::string_view>& expected);

}  // namespace quillmark
