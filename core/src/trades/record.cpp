/*
 * Converts trades between the Trade record, JSON values and JSON text, field by field through the
 * member pointers in TRADE_FIELDS. A field is known by its number: its position in TRADE_COLUMNS,
 * or ROW_INDEX_FIELD for the row index, which is no column. positional_fields fixes one order,
 * shared by both writers and by the array form that deserialize_trade accepts, while
 * trade_field_from_key turns keys into field numbers for the object form. Reading stops at the
 * first value of the wrong type and returns an error.
 */
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "quillmark/trade_text.h"
#include "quillmark/json_writing.h"
#include "quillmark/trade.h"
#include "trades/fields.h"

namespace quillmark {

namespace {


// The list is built apart from the trade, so one item that is not a string fails the whole read
// and leaves the caller's field as it was.
Result<std::vector<std::string>> read_text_list(const Json& value) {
    if (!value.is_array()) return fail(json_type_error(value, "a sequence"));
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const auto& item : value) {
        if (!item.is_string()) return fail(json_type_error(item, "a string"));
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

// 9223372036854775807 is the largest index taken; 9223372036854775808 is refused by the unsigned
// branch. A number held as a float is refused too, even 3.0.
Result<std::int64_t> read_row_index(const Json& value) {
    // An unsigned number counts as an integer too: it is tested first, so that one past the signed
    // range is refused instead of wrapping round to a negative index.
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(v);
        return fail(CoreError::json(fmt::format("invalid value: integer `{}`, expected i64", v)));
    }
    // Negative indices arrive here, since they are never held as unsigned.
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return fail(json_type_error(value, "i64"));
}

}  // namespace

// The views point at string literals, so they stay valid after the call. The empty text answers
// only a value that is none of the enumerators.
std::string_view outcome_text(TradeOutcome outcome) {
    switch (outcome) {
        case TradeOutcome::Win: return "win";
        case TradeOutcome::Breakeven: return "breakeven";
        case TradeOutcome::Loss: return "loss";
    }
    return "";
}

std::string_view column_kind_text(ColumnKind kind) {
    switch (kind) {
        case ColumnKind::Text: return "TEXT";
        case ColumnKind::Real: return "REAL";
        case ColumnKind::Boolean: return "BOOLEAN";
        case ColumnKind::Json: return "JSON";
    }
    return "";
}

namespace trades {

// The visit hands over the member pointer held for the column, and its type picks the branch at
// compile time. The last branch serves the optional text, so a new kind of member needs a branch
// of its own unless it can be tested and dereferenced the same way. The column must be below
// ROW_INDEX_FIELD, because the row index has no entry in TRADE_FIELDS.
Json field_json(const Trade& trade, std::size_t column) {
    return std::visit(
        [&](auto member) -> Json {
            using M = std::remove_cvref_t<decltype(trade.*member)>;
            const auto& v = trade.*member;
            if constexpr (std::is_same_v<M, std::string>) return v;
            else if constexpr (std::is_same_v<M, std::optional<double>>) return v ? finite_or_null(*v) : Json(nullptr);
            else if constexpr (std::is_same_v<M, double>) return finite_or_null(v);
            else if constexpr (std::is_same_v<M, std::optional<bool>>) return v ? Json(*v) : Json(nullptr);
            else if constexpr (std::is_same_v<M, std::vector<std::string>>) return json_string_list(v);
            else if constexpr (std::is_same_v<M, Json>) return v;
            else return v ? Json(*v) : Json(nullptr);
        },
        TRADE_FIELDS[column]);
}

// The counterpart of field_json, with the same branches. Null clears an optional member but is an
// error for a plain text, number or list. A failed check returns before the member is touched, and
// read_row_through_json in rows.cpp passes these errors on to its caller.
Status assign_field(Trade& trade, std::size_t column, const Json& value) {
    return std::visit(
        [&](auto member) -> Status {
            using M = std::remove_cvref_t<decltype(trade.*member)>;
            auto& v = trade.*member;
            if constexpr (std::is_same_v<M, std::string>) {
                if (!value.is_string()) return fail(json_type_error(value, "a string"));
                v = value.get<std::string>();
            } else if constexpr (std::is_same_v<M, std::optional<double>>) {
                if (value.is_null()) v.reset();
                else if (value.is_number()) v = value.get<double>();
                else return fail(json_type_error(value, "f64"));
            } else if constexpr (std::is_same_v<M, double>) {
                if (!value.is_number()) return fail(json_type_error(value, "f64"));
                v = value.get<double>();
            } else if constexpr (std::is_same_v<M, std::optional<bool>>) {
                if (value.is_null()) v.reset();
                else if (value.is_boolean()) v = value.get<bool>();
                else return fail(json_type_error(value, "a boolean"));
            } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
                QM_TRY_ASSIGN(list, read_text_list(value));
                v = std::move(list);
            } else if constexpr (std::is_same_v<M, Json>) {
                // A free-form member takes any JSON value, null included, so there is no type to
                // check.
                v = value;
            } else {
                if (value.is_null()) v.reset();
                else if (value.is_string()) v = value.get<std::string>();
                else return fail(json_type_error(value, "a string"));
            }
            return {};
        },
        TRADE_FIELDS[column]);
}

// Row index first, then the trade id, then the other columns in table order. With four columns and
// the id at 3, the order would be 4, 3, 0, 1, 2. Changing it changes what each position means in
// the array form of a trade.
std::span<const std::size_t> positional_fields() {
    static const auto order = [] {
        // One place for each column and one for the row index: the fill below ends exactly at the
        // last place when ROW_INDEX_FIELD equals the number of columns.
        std::array<std::size_t, ROW_INDEX_FIELD + 1> fields{};
        std::size_t n = 0;
        fields[n++] = ROW_INDEX_FIELD;
        fields[n++] = TRADE_ID_COLUMN;
        for (std::size_t c = 0; c < TRADE_COLUMNS.size(); ++c)
            if (c != TRADE_ID_COLUMN) fields[n++] = c;
        return fields;
    }();
    return order;
}

std::span<const TradeKey> trade_keys() {
    static const auto keys = [] {
        // Two places more than positional_fields has, for the aliases id and lots. The same
        // aliases are spelled out in trade_field_from_key, and the two must agree.
        std::array<TradeKey, ROW_INDEX_FIELD + 3> all{};
        std::size_t n = 0;
        for (std::size_t field : positional_fields()) all[n++] = {field_key(field), field};
        all[n++] = {"id", TRADE_ID_COLUMN};
        all[n++] = {"lots", *trade_field_from_key("qty")};
        return all;
    }();
    return keys;
}

// Gives the key a field is written under, not an alias, so a duplicate found through lots is
// reported as qty.
std::string_view field_key(std::size_t field) {
    return field == ROW_INDEX_FIELD ? std::string_view("rowIndex") : TRADE_COLUMNS[field].json_key;
}

// The row index is taken out first because assign_field would look past the columns for it.
Status assign_member(Trade& trade, std::size_t field, const Json& value) {
    if (field == ROW_INDEX_FIELD) {
        QM_TRY_ASSIGN(row, read_row_index(value));
        trade.row_index = row;
        return {};
    }
    return assign_field(trade, field, value);
}

}  // namespace trades

std::optional<std::size_t> trade_field_from_key(std::string_view key) {
    if (key == "rowIndex") return ROW_INDEX_FIELD;
    if (key == "id") return trades::TRADE_ID_COLUMN;
    // The alias is only renamed here, and the search below then finds the column of qty.
    if (key == "lots") key = "qty";
    for (std::size_t c = 0; c < TRADE_COLUMNS.size(); ++c)
        if (TRADE_COLUMNS[c].json_key == key) return c;
    return std::nullopt;
}

Json serialize_trade(const Trade& trade) {
    // The keys are distinct by construction, so members are appended without the look-up that
    // operator[] makes over every key already there.
    Json object = Json::object();
    auto& members = object.get_ref<Json::object_t&>();
    members.reserve(trades::positional_fields().size() + 6);  // room for the few members a reply adds
    members.emplace_back("rowIndex", trade.row_index);
    for (std::size_t field : trades::positional_fields())
        if (field != ROW_INDEX_FIELD)
            members.emplace_back(std::string(TRADE_COLUMNS[field].json_key), trades::field_json(trade, field));
    // Outcome and day come from the trade's own members, not from a column, so they follow the
    // stored fields and have no place in the array form.
    members.emplace_back("outcome", trade.outcome ? Json(std::string(outcome_text(*trade.outcome))) : Json(nullptr));
    members.emplace_back("day", trade.day);
    return object;
}

namespace {

// Writes as text what field_json gives as a value. A change to one needs the same change in the
// other, or the two written forms of a trade drift apart.
void append_field_text(std::string& out, const Trade& trade, std::size_t column) {
    std::visit(
        [&](auto member) {
            using M = std::remove_cvref_t<decltype(trade.*member)>;
            const auto& v = trade.*member;
            if constexpr (std::is_same_v<M, std::string>) append_json_quoted(out, v);
            else if constexpr (std::is_same_v<M, std::optional<double>> || std::is_same_v<M, double>)
                append_json_float(out, v);
            else if constexpr (std::is_same_v<M, std::optional<bool>>) out += v ? (*v ? "true" : "false") : "null";
            else if constexpr (std::is_same_v<M, std::vector<std::string>>) append_json_quoted_list(out, v);
            else if constexpr (std::is_same_v<M, Json>) append_json_value(out, v);
            else if (v) append_json_quoted(out, *v);
            else out += "null";
        },
        trades::TRADE_FIELDS[column]);
}

// The key is copied without escaping, so it must hold no quote, backslash or control character.
void append_key(std::string& out, std::string_view key) {
    out.push_back('"');
    out += key;
    out += "\":";
}

}  // namespace

// Sets only the fills text and the flags; a null flags pointer keeps the trade's own list.
void append_trade_members(std::string& out, const Trade& trade, std::string_view fills_text,
                          const std::vector<std::string>* flags) {
    append_trade_members(out, trade, TradeMemberValues{.fills_text = fills_text, .flags = flags});
}

// Writes the members without the braces around them, so the caller adds those and may append
// members of its own. Each value set in `values` replaces the trade's field in the output only;
// the trade is not changed.
void append_trade_members(std::string& out, const Trade& trade, const TradeMemberValues& values) {
    static const std::size_t FILLS_COLUMN = *trade_field_from_key("fills");
    static const std::size_t FLAGS_COLUMN = *trade_field_from_key("flags");
    static const std::size_t DATE_COLUMN = *trade_field_from_key("date");
    static const std::size_t SIDE_COLUMN = *trade_field_from_key("side");
    static const std::size_t THESIS_COLUMN = *trade_field_from_key("thesis");
    // Written ahead of the loop because it is the one member without a comma before it.
    append_key(out, "rowIndex");
    append_json_integer(out, trade.row_index);
    for (std::size_t field : trades::positional_fields()) {
        if (field == ROW_INDEX_FIELD) continue;
        out.push_back(',');
        append_key(out, TRADE_COLUMNS[field].json_key);
        // The fills text goes out as it stands, so it must already be valid JSON. An empty text
        // means the trade's own fills are used, which matches the empty text read_trade_row leaves
        // when it has read the fills into the trade.
        if (field == FILLS_COLUMN && !values.fills_text.empty()) out += values.fills_text;
        else if (field == FLAGS_COLUMN && values.flags) append_json_quoted_list(out, *values.flags);
        else if (field == DATE_COLUMN && values.date) append_json_quoted(out, *values.date);
        else if (field == SIDE_COLUMN && values.side) append_json_quoted(out, *values.side);
        else if (field == THESIS_COLUMN && values.thesis) append_json_quoted(out, *values.thesis);
        else append_field_text(out, trade, field);
    }
    // An outcome that is given but empty writes null, while one not given falls back to the
    // trade's own.
    const std::optional<TradeOutcome>& outcome = values.outcome ? *values.outcome : trade.outcome;
    out += ",\"outcome\":";
    if (outcome) append_json_quoted(out, outcome_text(*outcome));
    else out += "null";
    out += ",\"day\":";
    append_json_quoted(out, trade.day);
}

Result<Trade> deserialize_trade(const Json& value) {
    Trade trade;
    if (value.is_array()) {
        const auto order = trades::positional_fields();
        if (value.size() > order.size())
            return fail(CoreError::json(fmt::format("invalid length {}, expected struct Trade with {} elements",
                                                    value.size(), order.size())));
        // A shorter array is accepted and the remaining fields keep their defaults: three items
        // set the row index, the trade id and the first of the other columns.
        for (std::size_t i = 0; i < value.size(); ++i) QM_TRY(trades::assign_member(trade, order[i], value[i]));
        return trade;
    }
    if (!value.is_object()) return fail(json_type_error(value, "struct Trade"));
    // Marked by field number and not by key, so an object holding both qty and lots is refused as
    // a duplicate.
    std::array<bool, ROW_INDEX_FIELD + 1> seen{};
    for (const auto& [key, member] : value.items()) {
        auto field = trade_field_from_key(key);
        // Unknown keys are passed over, so the outcome and day added by serialize_trade do not
        // stop its output from being read back.
        if (!field) continue;
        if (seen[*field]) return fail(CoreError::json(fmt::format("duplicate field `{}`", trades::field_key(*field))));
        seen[*field] = true;
        QM_TRY(trades::assign_member(trade, *field, member));
    }
    return trade;
}

Json json_string_list(const std::vector<std::string>& texts) {
    Json list = Json::array();
    for (const auto& text : texts) list.push_back(text);
    return list;
}

// insert_manual_trade fills in the account and currency on such a copy and keeps its own trade as
// built.
Trade clone_trade(const Trade& trade) { return trade; }

}  // namespace quillmark
