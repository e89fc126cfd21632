#pragma once
// The fields of a fill's JSON object, for the readers of fill lists: their keys and kinds in written
// (and positional) order, where each one is held in the record, and its reading from a JSON value.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/error.h"
#include "quillmark/fill.h"
#include "quillmark/json.h"

namespace quillmark {

enum class FillFieldKind { Text, Boolean, Number, OptionalNumber };

struct FillField {
    std::string_view key;
    FillFieldKind kind;
};

// The seventeen fields in their written (and positional) order.
inline constexpr std::array<FillField, 17> FILL_FIELDS{{
    {"id", FillFieldKind::Text},
    {"key", FillFieldKind::Text},
    {"time", FillFieldKind::Text},
    {"symbol", FillFieldKind::Text},
    {"account", FillFieldKind::Text},
    {"buy", FillFieldKind::Boolean},
    {"qty", FillFieldKind::Number},
    {"price", FillFieldKind::Number},
    {"commission", FillFieldKind::OptionalNumber},
    {"fees", FillFieldKind::OptionalNumber},
    {"swap", FillFieldKind::OptionalNumber},
    {"profit", FillFieldKind::OptionalNumber},
    {"direction", FillFieldKind::Text},
    {"label", FillFieldKind::Text},
    {"fillQty", FillFieldKind::Number},
    {"stop", FillFieldKind::OptionalNumber},
    {"target", FillFieldKind::OptionalNumber},
}};

// Where field `i` of FILL_FIELDS is held, for a field of that kind; nullptr for any other field.
std::string* fill_text_member(Fill& fill, std::size_t i);
double* fill_number_member(Fill& fill, std::size_t i);
std::optional<double>* fill_optional_member(Fill& fill, std::size_t i);
// Sets field `i` from a JSON value, refusing a value of the wrong JSON type ("invalid type: ...").
Status assign_fill_field(Fill& fill, std::size_t i, const Json& value);

}  // namespace quillmark
