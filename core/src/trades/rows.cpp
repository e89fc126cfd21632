#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "quillmark/large_memory.h"
#include "quillmark/trade_text.h"
#include "quillmark/json_writing.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"
#include "trades/fields.h"
#include "trades/row_updates.h"

namespace quillmark {

namespace {

const std::string& column_list() {
    static const std::string list = [] {
        std::string s;
        for (const auto& column : TRADE_COLUMNS) {
            if (!s.empty()) s += ',';
            s += column.sql_column;
        }
        return s;
    }();
    return list;
}

// The stored value of trade column `column` (0 for the first of TRADE_COLUMNS). The first journals
// left any column NULL; a NULL in a column whose field cannot be absent reads as that field's empty
// value: "" for a text (a trade without an account belongs to the account ''), 0 for a quality, an
// empty list, and null for the fills.
SqlValue stored_value(const Row& row, std::size_t column) {
    SqlValue value = row.get_value(static_cast<int>(column + 1));
    if (!std::holds_alternative<std::nullptr_t>(value)) return value;
    const trades::FieldRef& field = trades::TRADE_FIELDS[column];
    if (std::holds_alternative<trades::TextField>(field)) return std::string();
    if (std::holds_alternative<trades::QualityField>(field)) return 0.0;
    if (std::holds_alternative<trades::ListField>(field)) return std::string("[]");
    if (std::holds_alternative<trades::AnyField>(field)) return std::string("null");
    return value;
}

// One column value of a row as the JSON the trade reader expects.
Result<Json> column_json(SqlValue value, ColumnKind kind) {
    if (std::holds_alternative<std::nullptr_t>(value)) return Json(nullptr);
    if (auto* i = std::get_if<std::int64_t>(&value)) {
        if (kind == ColumnKind::Boolean) return Json(*i != 0);
        return Json(*i);
    }
    if (auto* d = std::get_if<double>(&value)) return finite_or_null(*d);
    if (auto* s = std::get_if<std::string>(&value)) {
        if (kind == ColumnKind::Json) return parse_json(*s);
        return Json(std::move(*s));
    }
    return validation_error("Unexpected database value");
}

// Stored JSON text; anything unusual goes back to the caller's reader, which gives the error text.
std::optional<Json> parse_stored_json(const std::string& text) {
    auto parsed = parse_json(text);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

// Reads one column straight into its field when the stored value has the field's own type; false
// sends the row through the JSON reader, which produces the exact error.
bool read_field_directly(Trade& trade, std::size_t column, SqlValue value) {
    using namespace trades;
    auto* text = std::get_if<std::string>(&value);
    auto* integer = std::get_if<std::int64_t>(&value);
    auto* real = std::get_if<double>(&value);
    bool null = std::holds_alternative<std::nullptr_t>(value);
    const FieldRef& field = TRADE_FIELDS[column];
    if (auto* m = std::get_if<TextField>(&field)) {
        if (!text) return false;
        trade.*(*m) = std::move(*text);
    } else if (auto* m = std::get_if<NumberField>(&field)) {
        if (null) trade.*(*m) = std::nullopt;
        else if (integer) trade.*(*m) = static_cast<double>(*integer);
        else if (real) trade.*(*m) = std::isfinite(*real) ? std::optional<double>(*real) : std::nullopt;
        else return false;
    } else if (auto* m = std::get_if<QualityField>(&field)) {
        if (integer) trade.*(*m) = static_cast<double>(*integer);
        else if (real && std::isfinite(*real)) trade.*(*m) = *real;
        else return false;
    } else if (auto* m = std::get_if<BoolField>(&field)) {
        if (null) trade.*(*m) = std::nullopt;
        else if (integer) trade.*(*m) = *integer != 0;
        else return false;
    } else if (auto* m = std::get_if<OptTextField>(&field)) {
        if (null) trade.*(*m) = std::nullopt;
        else if (text) trade.*(*m) = std::move(*text);
        else return false;
    } else if (auto* m = std::get_if<ListField>(&field)) {
        if (!text) return false;
        if (*text == "[]") {
            (trade.*(*m)).clear();
            return true;
        }
        auto parsed = parse_stored_json(*text);
        return parsed && trades::assign_field(trade, column, *parsed).has_value();
    } else if (auto* m = std::get_if<AnyField>(&field)) {
        if (!text) return false;
        if (*text == "null") {
            trade.*(*m) = nullptr;
            return true;
        }
        auto parsed = parse_stored_json(*text);
        if (!parsed) return false;
        trade.*(*m) = std::move(*parsed);
    }
    return true;
}

// The row as a JSON object read back as a trade: the reference reading, used for its errors.
Status read_row_through_json(const Row& row, Trade& trade) {
    Json object = Json::object();
    for (std::size_t c = 0; c < TRADE_COLUMNS.size(); ++c) {
        QM_TRY_ASSIGN(value, column_json(stored_value(row, c), TRADE_COLUMNS[c].kind));
        object[std::string(TRADE_COLUMNS[c].json_key)] = std::move(value);
    }
    for (std::size_t c = 0; c < TRADE_COLUMNS.size(); ++c)
        QM_TRY(trades::assign_field(trade, c, object[std::string(TRADE_COLUMNS[c].json_key)]));
    return {};
}

Status execute_trade_update(Database& db, const std::string& sql, const std::vector<SqlValue>& values) {
    QM_TRY_ASSIGN(stmt, db.prepare(sql));
    if (stmt.parameter_count() != static_cast<int>(values.size()))
        return fail(CoreError::database(fmt::format("Wrong number of parameters passed to query. Got {}, needed {}",
                                                    values.size(), stmt.parameter_count())));
    for (std::size_t i = 0; i < values.size(); ++i) QM_TRY(stmt.bind(static_cast<int>(i + 1), values[i]));
    QM_TRY(stmt.run());
    return {};
}

}  // namespace

namespace {

// Reads one selected row into the next trade; with `fills_texts`, a stored fills text already in the
// written form is kept there as read (the trade's `fills` left null), and "" stands where it was read.
Status read_trade_row(const Row& row, std::vector<Trade>& trades, std::vector<std::string>* fills_texts) {
    static const std::size_t FILLS_COLUMN = *trade_field_from_key("fills");
    Trade& trade = trades.emplace_back();
    SqlValue id = row.get_value(0);
    auto* row_index = std::get_if<std::int64_t>(&id);
    if (!row_index) return fail(CoreError::database("Invalid column type at index 0, name \"row_index\""));
    trade.row_index = *row_index;
    std::string kept_fills;
    bool direct = true;
    for (std::size_t c = 0; c < TRADE_COLUMNS.size() && direct; ++c) {
        SqlValue value = stored_value(row, c);
        if (fills_texts && c == FILLS_COLUMN) {
            auto* text = std::get_if<std::string>(&value);
            if (text && is_written_json(*text)) {
                kept_fills = std::move(*text);
                continue;
            }
        }
        direct = read_field_directly(trade, c, std::move(value));
    }
    if (!direct) {
        kept_fills.clear();
        QM_TRY(read_row_through_json(row, trade));
    }
    if (fills_texts) fills_texts->push_back(std::move(kept_fills));
    return {};
}

// Every trade in row order, read as read_trade_row reads each.
Result<std::vector<Trade>> select_trade_rows(Database& db, std::vector<std::string>* fills_texts) {
    static const std::string sql = "SELECT row_index," + column_list() + " FROM trades ORDER BY row_index";
    std::vector<Trade> trades;
    // Sized up front: a trade record is large, and regrowing a list of tens of thousands is costly.
    QM_TRY_ASSIGN(count, db.query_int("SELECT COUNT(*) FROM trades"));
    trades.reserve(static_cast<std::size_t>(count.value_or(0)));
    advise_large_buffer(trades.data(), trades.capacity() * sizeof(Trade));
    if (fills_texts) fills_texts->reserve(trades.capacity());
    QM_TRY(db.query(sql, {}, [&](const Row& row) { return read_trade_row(row, trades, fills_texts); }));
    return trades;
}

// Row indices bound per statement: one statement text serves every chunk, the last one padded
// with a repeat of its last index.
constexpr std::size_t ROW_CHUNK = 256;

// The trades of the listed rows that exist, each once, in row order; with `fills_texts`, as
// select_trades_with_fills_text reads them.
Result<std::vector<Trade>> select_trade_rows(Database& db, std::span<const std::int64_t> row_indices,
                                             std::vector<std::string>* fills_texts = nullptr) {
    static const std::string sql = [] {
        std::string marks;
        for (std::size_t i = 0; i < ROW_CHUNK; ++i) marks += i ? ",?" : "?";
        return "SELECT row_index," + column_list() + " FROM trades WHERE row_index IN (" + marks +
               ") ORDER BY row_index";
    }();
    std::vector<std::int64_t> wanted(row_indices.begin(), row_indices.end());
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::vector<Trade> trades;
    trades.reserve(wanted.size());
    for (std::size_t start = 0; start < wanted.size(); start += ROW_CHUNK) {
        QM_TRY_ASSIGN(stmt, db.prepare(sql));
        for (std::size_t i = 0; i < ROW_CHUNK; ++i) {
            std::int64_t row_index = wanted[std::min(start + i, wanted.size() - 1)];
            QM_TRY(stmt.bind(static_cast<int>(i + 1), SqlValue(row_index)));
        }
        while (true) {
            QM_TRY_ASSIGN(more, stmt.step());
            if (!more) break;
            QM_TRY(read_trade_row(stmt, trades, fills_texts));
        }
    }
    return trades;
}

}  // namespace

Result<std::vector<Trade>> select_trades(Database& db) { return select_trade_rows(db, nullptr); }

Result<std::vector<Trade>> select_trades_by_row(Database& db, std::span<const std::int64_t> row_indices) {
    return select_trade_rows(db, row_indices);
}

Result<TradesWithFillsText> select_trades_with_fills_text(Database& db) {
    TradesWithFillsText read;
    QM_TRY_ASSIGN(trades, select_trade_rows(db, &read.fills_texts));
    read.trades = std::move(trades);
    return read;
}

Result<TradesWithFillsText> select_trades_with_fills_text(Database& db, std::span<const std::int64_t> row_indices) {
    TradesWithFillsText read;
    QM_TRY_ASSIGN(trades, select_trade_rows(db, row_indices, &read.fills_texts));
    read.trades = std::move(trades);
    return read;
}

namespace {

constexpr std::size_t DATE_COLUMN = 0;
static_assert(TRADE_COLUMNS[DATE_COLUMN].json_key == "date");

// The stored value of a plain text, number or flag field, taken from the member itself; nothing for
// the fields kept as JSON text, which go through their JSON value.
std::optional<SqlValue> direct_row_value(const Trade& trade, std::size_t column) {
    if (TRADE_COLUMNS[column].kind == ColumnKind::Json) return std::nullopt;
    return std::visit(
        [&](auto member) -> std::optional<SqlValue> {
            using M = std::remove_cvref_t<decltype(trade.*member)>;
            const auto& v = trade.*member;
            auto number = [](double d) { return std::isfinite(d) ? SqlValue(d) : SqlValue(nullptr); };
            if constexpr (std::is_same_v<M, std::string>) return SqlValue(v);
            else if constexpr (std::is_same_v<M, std::optional<double>>) return v ? number(*v) : SqlValue(nullptr);
            else if constexpr (std::is_same_v<M, double>) return number(v);
            else if constexpr (std::is_same_v<M, std::optional<bool>>)
                return v ? SqlValue(std::int64_t{*v ? 1 : 0}) : SqlValue(nullptr);
            else if constexpr (std::is_same_v<M, std::optional<std::string>>) return v ? SqlValue(*v) : SqlValue(nullptr);
            else return std::nullopt;
        },
        trades::TRADE_FIELDS[column]);
}

}  // namespace

namespace {

// The stored value of one column of the trade.
Result<SqlValue> trade_row_value(const Trade& trade, std::size_t c) {
    if (auto direct = direct_row_value(trade, c)) return std::move(*direct);
    if (const auto* any = std::get_if<trades::AnyField>(&trades::TRADE_FIELDS[c]);
        any && TRADE_COLUMNS[c].kind == ColumnKind::Json)
        return SqlValue(dump_json(trade.**any));  // written as held, without a copy first
    Json value = trades::field_json(trade, c);
    if (TRADE_COLUMNS[c].kind == ColumnKind::Json) return SqlValue(dump_json(value));
    if (value.is_null()) return SqlValue(nullptr);
    if (value.is_boolean()) return SqlValue(std::int64_t{value.get<bool>() ? 1 : 0});
    if (value.is_number()) return SqlValue(value.get<double>());
    if (value.is_string()) return SqlValue(value.get<std::string>());
    return validation_error("Unexpected trade field");
}

}  // namespace

Result<std::vector<SqlValue>> trade_to_row_values(const Trade& trade) {
    std::vector<SqlValue> values;
    values.reserve(TRADE_COLUMNS.size());
    for (std::size_t c = 0; c < TRADE_COLUMNS.size(); ++c) {
        QM_TRY_ASSIGN(value, trade_row_value(trade, c));
        values.push_back(std::move(value));
    }
    return values;
}

Result<TradeInserter> TradeInserter::prepare(Database& db) {
    static const std::string sql = [] {
        std::string marks;
        for (std::size_t i = 0; i < TRADE_COLUMNS.size(); ++i) marks += i ? ",?" : "?";
        return "INSERT INTO trades (" + column_list() + ") VALUES (" + marks + ")";
    }();
    QM_TRY_ASSIGN(stmt, db.prepare(sql));
    return TradeInserter(std::move(stmt));
}

Status TradeInserter::insert(const Trade& trade, std::string_view fills_text) {
    static const std::size_t FILLS_COLUMN = *trade_field_from_key("fills");
    if (stmt_.parameter_count() != static_cast<int>(TRADE_COLUMNS.size()))
        return fail(CoreError::database(fmt::format("Wrong number of parameters passed to query. Got {}, needed {}",
                                                    TRADE_COLUMNS.size(), stmt_.parameter_count())));
    // Texts are read in place from the trade; the values made here outlive the run below.
    std::array<SqlValue, TRADE_COLUMNS.size()> made;
    for (std::size_t c = 0; c < TRADE_COLUMNS.size(); ++c) {
        const int index = static_cast<int>(c + 1);
        const auto* text = std::get_if<trades::TextField>(&trades::TRADE_FIELDS[c]);
        if (c == DATE_COLUMN && !trade.entry_time.empty()) {
            QM_TRY(stmt_.bind_borrowed_text(index, trade.entry_time));
        } else if (c == trades::TRADE_ID_COLUMN && trade.trade_id.empty()) {
            made[c] = new_uuid();
            QM_TRY(stmt_.bind_borrowed(index, made[c]));
        } else if (c == FILLS_COLUMN && !fills_text.empty()) {
            QM_TRY(stmt_.bind_borrowed_text(index, fills_text));
        } else if (text) {
            QM_TRY(stmt_.bind_borrowed_text(index, trade.**text));
        } else {
            QM_TRY_ASSIGN(value, trade_row_value(trade, c));
            made[c] = std::move(value);
            QM_TRY(stmt_.bind_borrowed(index, made[c]));
        }
    }
    auto ran = stmt_.run();
    QM_TRY(stmt_.reset());
    if (!ran) return fail(std::move(ran.error()));
    return {};
}

Status insert_trade(Database& db, const Trade& trade) {
    QM_TRY_ASSIGN(inserter, TradeInserter::prepare(db));
    return inserter.insert(trade);
}

namespace {

// A number as its column stores it: one that is not finite is stored as NULL.
std::optional<std::uint64_t> stored_number_bits(std::optional<double> number) {
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return std::bit_cast<std::uint64_t>(*number);
}

// The same JSON down to the kind of each number and the bits of each float, so equal values are
// written as the same text.
bool same_json(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_number_float())
        return std::bit_cast<std::uint64_t>(a.get<double>()) == std::bit_cast<std::uint64_t>(b.get<double>());
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same_json(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
            if (x.key() != y.key() || !same_json(x.value(), y.value())) return false;
        return true;
    }
    return a == b;
}

// Whether the column would store the same value for both trades.
bool same_stored_field(const Trade& a, const Trade& b, std::size_t column) {
    return std::visit(
        [&](auto member) -> bool {
            using M = std::remove_cvref_t<decltype(a.*member)>;
            if constexpr (std::is_same_v<M, std::optional<double>>)
                return stored_number_bits(a.*member) == stored_number_bits(b.*member);
            else if constexpr (std::is_same_v<M, double>)
                return stored_number_bits(a.*member) == stored_number_bits(b.*member);
            else if constexpr (std::is_same_v<M, Json>)
                return same_json(a.*member, b.*member);
            else
                return a.*member == b.*member;
        },
        trades::TRADE_FIELDS[column]);
}

}  // namespace

Status update_changed_trade_columns(Database& db, const Trade& trade, const Trade& stored) {
    // The statement names only our own columns; one text serves every row changed alike.
    std::string sql;
    std::vector<std::size_t> columns;
    for (std::size_t c = 0; c < TRADE_COLUMNS.size(); ++c) {
        if (same_stored_field(trade, stored, c)) continue;
        sql += sql.empty() ? "UPDATE trades SET " : ",";
        sql += TRADE_COLUMNS[c].sql_column;
        sql += "=?";
        columns.push_back(c);
    }
    if (columns.empty()) return {};
    sql += " WHERE row_index=?";
    QM_TRY_ASSIGN(stmt, db.prepare(sql));
    int index = 0;
    for (std::size_t c : columns) {
        QM_TRY_ASSIGN(value, trade_row_value(trade, c));
        QM_TRY(stmt.bind(++index, value));
    }
    QM_TRY(stmt.bind(++index, SqlValue(trade.row_index)));
    QM_TRY(stmt.run());
    return {};
}

Status update_trade_row(Database& db, const Trade& trade) {
    static const std::string sql = [] {
        std::string sets;
        for (const auto& column : TRADE_COLUMNS) {
            if (!sets.empty()) sets += ',';
            sets += column.sql_column;
            sets += "=?";
        }
        return "UPDATE trades SET " + sets + " WHERE row_index=?";
    }();
    QM_TRY_ASSIGN(values, trade_to_row_values(trade));
    values.emplace_back(trade.row_index);
    return execute_trade_update(db, sql, values);
}

}  // namespace quillmark
