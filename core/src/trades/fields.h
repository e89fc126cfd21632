#pragma once
// The members of `Trade` that TRADE_COLUMNS names, in the same order, so readers and writers can
// walk one table instead of spelling every field out again.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quillmark/trade.h"

namespace quillmark::trades {

using TextField = std::string Trade::*;
using NumberField = std::optional<double> Trade::*;
using QualityField = double Trade::*;
using BoolField = std::optional<bool> Trade::*;
using ListField = std::vector<std::string> Trade::*;
using AnyField = Json Trade::*;
using OptTextField = std::optional<std::string> Trade::*;
using FieldRef = std::variant<TextField, NumberField, QualityField, BoolField, ListField, AnyField, OptTextField>;

inline constexpr std::array<FieldRef, TRADE_COLUMNS.size()> TRADE_FIELDS{{
    &Trade::date, &Trade::symbol, &Trade::side, &Trade::qty, &Trade::entry, &Trade::exit,
    &Trade::fees, &Trade::net_pnl, &Trade::setup, &Trade::notes, &Trade::emotional_state,
    &Trade::thesis, &Trade::entry_thesis, &Trade::exit_thesis, &Trade::execution,
    &Trade::entry_quality, &Trade::exit_quality, &Trade::risk_followed, &Trade::confluences,
    &Trade::trade_id, &Trade::import_batch, &Trade::account, &Trade::entry_time, &Trade::exit_time,
    &Trade::symbol_raw, &Trade::multiplier, &Trade::currency, &Trade::gross_pnl, &Trade::commission,
    &Trade::swap, &Trade::ticket, &Trade::session, &Trade::flags, &Trade::pnl_source, &Trade::fills,
    &Trade::screenshot, &Trade::plan_followed, &Trade::mistakes, &Trade::mindset,
    &Trade::initial_stop, &Trade::target, &Trade::exit_reason, &Trade::context,
    &Trade::outcome_override, &Trade::setup_grade,
}};

// Every member has the C++ type its column's kind reads into, entry by entry.
constexpr bool field_fits_column(const FieldRef& field, ColumnKind kind) {
    switch (kind) {
        case ColumnKind::Text:
            return std::holds_alternative<TextField>(field) || std::holds_alternative<OptTextField>(field);
        case ColumnKind::Real:
            return std::holds_alternative<NumberField>(field) || std::holds_alternative<QualityField>(field);
        case ColumnKind::Boolean: return std::holds_alternative<BoolField>(field);
        case ColumnKind::Json: return std::holds_alternative<ListField>(field) || std::holds_alternative<AnyField>(field);
    }
    return false;
}
constexpr bool fields_fit_columns() {
    for (std::size_t c = 0; c < TRADE_COLUMNS.size(); ++c)
        if (!field_fits_column(TRADE_FIELDS[c], TRADE_COLUMNS[c].kind)) return false;
    return true;
}
static_assert(fields_fit_columns(), "a TRADE_FIELDS member does not fit the kind of its TRADE_COLUMNS entry");

// Column index of `tradeId`, which the JSON form writes second.
inline constexpr std::size_t TRADE_ID_COLUMN = 19;

// The fields in the order of the trade's JSON form without the derived `outcome` and `day`:
// ROW_INDEX_FIELD, the trade id's column, then every other column in table order. A trade read from a
// JSON array takes its elements in this order.
std::span<const std::size_t> positional_fields();

// A key of the trade's JSON object and the field it names.
struct TradeKey {
    std::string_view key;
    std::size_t field = 0;
};
// Every key that names a field: the written ones in the order of positional_fields, then the other
// names "id" (tradeId) and "lots" (qty).
std::span<const TradeKey> trade_keys();
// The key a field is written under ("rowIndex" for ROW_INDEX_FIELD).
std::string_view field_key(std::size_t field);
// Sets any field a JSON key names (ROW_INDEX_FIELD too) from a JSON value, refusing a value of the
// wrong JSON type as assign_field does.
Status assign_member(Trade& trade, std::size_t field, const Json& value);

// The JSON value of one stored field, as the trade's JSON object writes it.
Json field_json(const Trade& trade, std::size_t column);
// Sets one stored field from a JSON value, refusing a value of the wrong JSON type.
Status assign_field(Trade& trade, std::size_t column, const Json& value);

}  // namespace quillmark::trades
