// The stored preview read back from its text in one pass, straight into the record: the trade and
// fill lists row by row into their records. Only `mapping`, the trades' fields that hold any JSON
// value, and values not in the plain form the writers produce go through the general reader, one
// value at a time. Members and keys that the record does not read are checked as JSON and skipped,
// nothing of them built or kept, so reading takes time and memory in proportion to the text. Each
// failure names where reading stopped.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "fills/fill_fields.h"
#include "fills/json_scan.h"
#include "import/preview_steps.h"
#include "quillmark/import.h"
#include "quillmark/json.h"
#include "quillmark/large_memory.h"
#include "trades/fields.h"

namespace quillmark {
namespace {

constexpr std::array<std::string_view, 7> STAGED_MEMBERS{"trades", "fills", "mapping", "headers",
                                                         "broker", "broker_zone", "zone_fixed"};

// How many levels of nesting a value may open where it stands: the record, a list in it and a row
// of that list each take one level of the limit.
constexpr std::size_t MEMBER_DEPTH = MAX_JSON_DEPTH - 1;
constexpr std::size_t ROW_DEPTH = MAX_JSON_DEPTH - 2;
constexpr std::size_t ROW_VALUE_DEPTH = MAX_JSON_DEPTH - 3;

std::string duplicate_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

Result<std::string> text_from_json(const Json& value) {
    if (!value.is_string()) return fail(json_type_error(value, "a string"));
    return value.get<std::string>();
}

Result<std::vector<std::string>> texts_from_json(const Json& value) {
    if (!value.is_array()) return fail(json_type_error(value, "a sequence"));
    std::vector<std::string> texts;
    for (const auto& element : value) {
        QM_TRY_ASSIGN(text, text_from_json(element));
        texts.push_back(std::move(text));
    }
    return texts;
}

// The members after the two lists, from their values.
Status read_small_member(Staged& staged, std::size_t index, const Json& value) {
    switch (index) {
    case 2: staged.mapping = value; return {};
    case 3: {
        QM_TRY_ASSIGN(headers, texts_from_json(value));
        staged.headers = std::move(headers);
        return {};
    }
    case 4: {
        QM_TRY_ASSIGN(text, text_from_json(value));
        staged.broker = std::move(text);
        return {};
    }
    case 5: {
        QM_TRY_ASSIGN(text, text_from_json(value));
        staged.broker_zone = std::move(text);
        return {};
    }
    default:
        if (!value.is_boolean()) return fail(json_type_error(value, "a boolean"));
        staged.zone_fixed = value.get<bool>();
        return {};
    }
}

// The place of `key` in a row's table of keys. The search starts after the key found last: the
// writers put a row's keys in table order, so each is then found at the first look.
template <class Keys>
std::optional<std::size_t> find_key(const Keys& keys, std::string_view key, std::size_t& next) {
    for (std::size_t looked = 0; looked < keys.size(); ++looked) {
        const std::size_t place = (next + looked) % keys.size();
        if (keys[place].key == key) {
            next = place + 1;
            return place;
        }
    }
    return std::nullopt;
}

// The keys of its table that one row has named, by their place there, so that a key named twice is
// refused. Keys the row does not read are skipped as often as they come and nothing of them is kept.
class NamedKeys {
public:
    // False when the row named the key before.
    bool first(std::size_t place) {
        const std::uint64_t bit = std::uint64_t{1} << place;
        if (places_ & bit) return false;
        places_ |= bit;
        return true;
    }

private:
    std::uint64_t places_ = 0;
};
static_assert(ROW_INDEX_FIELD + 3 <= 64 && FILL_FIELDS.size() <= 64, "a row's keys and fields fit one 64-bit set");

// Reads the text with a scanner over it: each failure names where reading stopped, as
// " at line {} column {}" of the last character read (column 0 before the first character of a line).
class StagedReader {
public:
    explicit StagedReader(std::string_view text) : text_(text), scan_(text) {}

    Result<Staged> read() {
        Staged staged;
        scan_.skip_space();
        if (scan_.at_end()) return failure("EOF while parsing a value", text_.size());
        if (scan_.at('{')) {
            QM_TRY(read_object(staged));
        } else if (scan_.at('[')) {
            QM_TRY(read_array(staged));
        } else {
            QM_TRY_ASSIGN(value, read_kind(MAX_JSON_DEPTH));
            return failure(json_type_error(value, "struct Staged").message(), value_end_);
        }
        if (!scan_.at_end()) return failure("trailing characters", scan_.position() + 1);
        return staged;
    }

private:
    // `read` is how many characters have been read: the position is that of the last of them.
    std::unexpected<CoreError> failure(std::string_view message, std::size_t read) const {
        read = std::min(read, text_.size());
        const std::size_t line_start = text_.rfind('\n', read == 0 ? std::string_view::npos : read - 1);
        const std::size_t column_from = line_start == std::string_view::npos ? 0 : line_start + 1;
        const auto line = 1 + std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(column_from), '\n');
        return fail(CoreError::json(fmt::format("{} at line {} column {}", message, line, read - column_from)));
    }

    // The text of one value from the next character on, with its own nesting limit; the scan stands
    // after it. It is not yet checked as JSON.
    Result<std::string_view> value_text(std::size_t max_depth) {
        scan_.skip_space();
        const std::size_t start = scan_.position();
        if (!scan_.skip_value(max_depth)) {
            if (scan_.position() < text_.size()) return failure("recursion limit exceeded", scan_.position() + 1);
            return failure("EOF while parsing a value", text_.size());
        }
        std::string_view slice = scan_.slice(start, scan_.position());
        while (!slice.empty() && std::string_view(" \t\n\r").contains(slice.back())) slice.remove_suffix(1);
        value_end_ = start + slice.size();
        return slice;
    }

    // Where the general reader stops in a value's text that is not JSON, as a failure; nothing for a
    // text that is. Nothing of the value is built.
    std::optional<std::unexpected<CoreError>> syntax_fault(std::string_view slice) const {
        SyntaxFault fault;
        if (Json::sax_parse(slice.begin(), slice.end(), &fault) || fault.description.empty()) return std::nullopt;
        // The library counts the end of the text as a character read.
        const auto start = static_cast<std::size_t>(slice.data() - text_.data());
        return failure(fault.description, start + std::min(fault.read, slice.size()));
    }

    // One value from the next character on, by the general reader, with its own nesting limit.
    Result<Json> read_value(std::size_t max_depth) {
        QM_TRY_ASSIGN(slice, value_text(max_depth));
        return parse_value(slice);
    }

    Result<Json> parse_value(std::string_view slice) {
        auto value = parse_json_strict(slice);
        if (value) return std::move(*value);
        // A fault of the text is placed where the reader met it; one of the value (a member named
        // twice inside it) at the value's end.
        if (auto fault = syntax_fault(slice)) return *fault;
        return failure(value.error().message(), value_end_);
    }

    // A value that is refused by its kind: a list or an object is checked but stands as an empty one,
    // since the refusal names only its kind.
    Result<Json> read_kind(std::size_t max_depth) {
        QM_TRY_ASSIGN(slice, value_text(max_depth));
        if (!slice.starts_with('{') && !slice.starts_with('[')) return parse_value(slice);
        if (auto fault = syntax_fault(slice)) return *fault;
        return slice.starts_with('{') ? Json::object() : Json::array();
    }

    // One value that nothing reads: it must still be JSON, but it is only checked, never built, so
    // that a large one costs no more memory than its text.
    Status skip_value(std::size_t max_depth) {
        QM_TRY_ASSIGN(slice, value_text(max_depth));
        if (auto fault = syntax_fault(slice)) return *fault;
        return {};
    }

    // A value in the plain form the writers produce is read by `plain` straight into its place. Any
    // other value is read whole by the general reader and handed to `assign`, whose refusal is placed
    // at the value's end.
    template <class Plain, class Assign>
    Status read_field(Plain&& plain, Assign&& assign) {
        scan_.skip_space();
        const std::size_t start = scan_.position();
        if (plain()) return {};
        scan_.rewind(start);
        QM_TRY_ASSIGN(value, read_value(ROW_VALUE_DEPTH));
        auto assigned = assign(value);
        if (!assigned) return failure(assigned.error().message(), value_end_);
        return {};
    }

    bool read_plain(std::string& text) { return scan_.string(text); }
    bool read_plain(std::optional<std::string>& text) {
        if (scan_.literal("null")) {
            text.reset();
            return true;
        }
        return scan_.string(text.emplace());
    }
    bool read_plain(double& number) { return scan_.number(number); }
    bool read_plain(std::optional<double>& number) {
        double value = 0;
        if (scan_.literal("null")) number.reset();
        else if (scan_.number(value)) number = value;
        else return false;
        return true;
    }
    bool read_plain(bool& flag) {
        if (scan_.literal("true")) flag = true;
        else if (scan_.literal("false")) flag = false;
        else return false;
        return true;
    }
    bool read_plain(std::optional<bool>& flag) {
        bool value = false;
        if (scan_.literal("null")) flag.reset();
        else if (read_plain(value)) flag = value;
        else return false;
        return true;
    }
    bool read_plain(std::vector<std::string>& texts) {
        texts.clear();
        if (!scan_.take('[')) return false;
        if (scan_.take(']')) return true;
        do {
            if (!scan_.string(texts.emplace_back())) return false;
        } while (scan_.take(','));
        return scan_.take(']');
    }
    // Any JSON value other than null is the general reader's.
    bool read_plain(Json& value) {
        if (!scan_.literal("null")) return false;
        value = nullptr;
        return true;
    }

    // The value of a key or member that the record does not read: it must still be JSON. A plain
    // string, number or word is stepped over as the writers' own values are.
    Status skip_unread_value(std::size_t max_depth) {
        scan_.skip_space();
        const std::size_t start = scan_.position();
        if (scan_.string(skipped_text_)) return {};
        scan_.rewind(start);
        double number = 0;
        if (scan_.literal("null") || scan_.literal("true") || scan_.literal("false") || scan_.number(number)) return {};
        return skip_value(max_depth);
    }

    // A key: the scan stands at its opening quote.
    Status read_key(std::string& key) {
        const std::size_t start = scan_.position();
        if (scan_.string(key)) return {};
        scan_.rewind(start);
        QM_TRY_ASSIGN(value, read_value(0));
        key = std::move(value.get_ref<std::string&>());
        return {};
    }

    // The separator after a member or element: true when another one follows.
    Result<bool> another(char close, std::string_view inside) {
        if (scan_.take(',')) return true;
        if (scan_.take(close)) return false;
        if (scan_.at_end()) return failure(fmt::format("EOF while parsing {}", inside), text_.size());
        return failure(fmt::format("expected `,` or `{}`", close), scan_.position() + 1);
    }

    // The members of the object at the scan: `member` takes each key, with the place its text ends,
    // and reads the value.
    template <class Member>
    Status read_members(Member&& member) {
        scan_.take('{');
        std::string key;
        bool more = !scan_.take('}');
        while (more) {
            if (scan_.at_end()) return failure("EOF while parsing an object", text_.size());
            if (!scan_.at('"')) return failure("key must be a string", scan_.position() + 1);
            QM_TRY(read_key(key));
            const std::size_t key_end = scan_.position();
            if (!scan_.take(':')) {
                if (scan_.at_end()) return failure("EOF while parsing an object", text_.size());
                return failure("expected `:`", scan_.position() + 1);
            }
            QM_TRY(member(std::string_view(key), key_end));
            QM_TRY_ASSIGN(next, another('}', "an object"));
            more = next;
        }
        return {};
    }

    // The elements of the list at the scan, each read by `element`.
    template <class Element>
    Status read_elements(Element&& element) {
        scan_.take('[');
        bool more = !scan_.take(']');
        while (more) {
            QM_TRY(element());
            QM_TRY_ASSIGN(next, another(']', "a list"));
            more = next;
        }
        return {};
    }

    // A list of rows, each read into a new record by `row`; any other value is refused by its kind.
    template <class Record, class Row>
    Status read_rows(std::vector<Record>& records, Row&& row) {
        scan_.skip_space();
        if (!scan_.at('[')) {
            QM_TRY_ASSIGN(value, read_kind(MEMBER_DEPTH));
            return failure(json_type_error(value, "a sequence").message(), value_end_);
        }
        // The list is sized once, by its own elements, instead of being moved as it doubles.
        if (const std::size_t count = element_count(); count > 0) {
            records.reserve(count);
            advise_large_buffer(records.data(), records.capacity() * sizeof(Record));
        }
        return read_elements([&] { return row(records.emplace_back()); });
    }

    // How many elements the list at the scan holds, found by stepping over them without reading
    // them; a list that breaks off counts the elements before the break. What follows the list does
    // not count.
    std::size_t element_count() const {
        JsonScan ahead = scan_;
        ahead.take('[');
        if (ahead.take(']')) return 0;
        std::size_t count = 0;
        do {
            if (!ahead.skip_value(ROW_DEPTH)) break;
            ++count;
        } while (ahead.take(','));
        return count;
    }

    // A row in object form: `member` reads the value of each key the row's table of keys holds
    // (given its place there); any other key's value is skipped. A key of the table named twice is
    // refused.
    template <class Keys, class Member>
    Status read_row_object(const Keys& keys, Member&& member) {
        NamedKeys named;
        std::size_t next = 0;
        return read_members([&](std::string_view key, std::size_t key_end) -> Status {
            const auto place = find_key(keys, key, next);
            if (!place) return skip_unread_value(ROW_VALUE_DEPTH);
            if (!named.first(*place)) return failure(duplicate_field(key), key_end);
            return member(*place, key_end);
        });
    }

    // A row in list form: `field` reads the first `fields` elements in their order. More elements are
    // refused, naming how many there are.
    template <class Field>
    Status read_row_list(std::size_t fields, std::string_view record, Field&& field) {
        std::size_t count = 0;
        QM_TRY(read_elements([&]() -> Status {
            if (count++ < fields) return field(count - 1);
            return skip_unread_value(ROW_VALUE_DEPTH);
        }));
        if (count > fields)
            return failure(fmt::format("invalid length {}, expected {} with {} elements", count, record, fields),
                           scan_.position());
        return {};
    }

    // A row that is neither an object nor a list, refused by its kind.
    Status refuse_row(std::string_view record) {
        if (scan_.at_end()) return failure("EOF while parsing a value", text_.size());
        QM_TRY_ASSIGN(value, read_kind(ROW_DEPTH));
        return failure(json_type_error(value, record).message(), value_end_);
    }

    Status read_trade_field(Trade& trade, std::size_t field) {
        const auto assign = [&](const Json& value) { return trades::assign_member(trade, field, value); };
        if (field == ROW_INDEX_FIELD) return read_field([&] { return scan_.integer(trade.row_index); }, assign);
        return std::visit([&](auto member) { return read_field([&] { return read_plain(trade.*member); }, assign); },
                          trades::TRADE_FIELDS[field]);
    }

    Status read_trade(Trade& trade) {
        if (scan_.at('{')) {
            std::uint64_t fields = 0;
            return read_row_object(trades::trade_keys(), [&](std::size_t place, std::size_t key_end) -> Status {
                // Two keys may name one field ("lots" and "qty").
                const std::size_t field = trades::trade_keys()[place].field;
                const std::uint64_t bit = std::uint64_t{1} << field;
                if (fields & bit) return failure(duplicate_field(trades::field_key(field)), key_end);
                fields |= bit;
                return read_trade_field(trade, field);
            });
        }
        if (scan_.at('[')) {
            const auto order = trades::positional_fields();
            return read_row_list(order.size(), "struct Trade",
                                 [&](std::size_t i) { return read_trade_field(trade, order[i]); });
        }
        return refuse_row("struct Trade");
    }

    Status read_fill_field(Fill& fill, std::size_t i) {
        const auto plain = [&] {
            switch (FILL_FIELDS[i].kind) {
            case FillFieldKind::Text: return read_plain(*fill_text_member(fill, i));
            case FillFieldKind::Boolean: return read_plain(fill.buy);
            case FillFieldKind::Number: return read_plain(*fill_number_member(fill, i));
            case FillFieldKind::OptionalNumber: return read_plain(*fill_optional_member(fill, i));
            }
            return false;
        };
        return read_field(plain, [&](const Json& value) { return assign_fill_field(fill, i, value); });
    }

    Status read_fill(Fill& fill) {
        if (scan_.at('{'))
            return read_row_object(FILL_FIELDS, [&](std::size_t i, std::size_t) { return read_fill_field(fill, i); });
        if (scan_.at('['))
            return read_row_list(FILL_FIELDS.size(), "struct Fill", [&](std::size_t i) { return read_fill_field(fill, i); });
        return refuse_row("struct Fill");
    }

    Status read_known_member(Staged& staged, std::size_t index) {
        if (index == 0) return read_rows(staged.trades, [&](Trade& trade) { return read_trade(trade); });
        if (index == 1) return read_rows(staged.fills, [&](Fill& fill) { return read_fill(fill); });
        QM_TRY_ASSIGN(slice, value_text(MEMBER_DEPTH));
        // A mapping is a handful of columns and choices: one past the bound is refused before it is
        // built, so that it is neither held nor stored with the account.
        if (index == 2 && slice.size() > STORED_MAPPING_LIMIT)
            return failure(fmt::format("invalid length {} bytes, expected a column mapping of at most {} bytes",
                                       slice.size(), STORED_MAPPING_LIMIT),
                           value_end_);
        QM_TRY_ASSIGN(value, parse_value(slice));
        auto done = read_small_member(staged, index, value);
        if (!done) return failure(done.error().message(), value_end_);
        return {};
    }

    Status read_object(Staged& staged) {
        std::array<bool, STAGED_MEMBERS.size()> seen{};
        QM_TRY(read_members([&](std::string_view key, std::size_t key_end) -> Status {
            auto member = std::find(STAGED_MEMBERS.begin(), STAGED_MEMBERS.end(), key);
            if (member == STAGED_MEMBERS.end()) return skip_unread_value(MEMBER_DEPTH);
            const auto index = static_cast<std::size_t>(member - STAGED_MEMBERS.begin());
            if (seen[index]) return failure(duplicate_field(*member), key_end);
            seen[index] = true;
            return read_known_member(staged, index);
        }));
        for (std::size_t required : {0u, 2u, 3u})
            if (!seen[required]) return failure(fmt::format("missing field `{}`", STAGED_MEMBERS[required]), scan_.position());
        return {};
    }

    Status read_array(Staged& staged) {
        std::size_t count = 0;
        QM_TRY(read_elements([&]() -> Status {
            if (count == STAGED_MEMBERS.size()) {
                scan_.skip_space();
                return failure("trailing characters", scan_.position() + 1);
            }
            return read_known_member(staged, count++);
        }));
        // The first, third and fourth members are required; the second may be left off.
        if (count < 4)
            return failure(fmt::format("invalid length {}, expected struct Staged with 7 elements",
                                       count == 0 ? 0 : count < 3 ? 2 : 3),
                           scan_.position());
        return {};
    }

    // Where and why the general reader stops on a text that is not JSON; nothing for a text that is.
    struct SyntaxFault : nlohmann::json_sax<Json> {
        std::size_t read = 0;
        std::string description;
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(number_integer_t) override { return true; }
        bool number_unsigned(number_unsigned_t) override { return true; }
        bool number_float(number_float_t, const string_t&) override { return true; }
        bool string(string_t&) override { return true; }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override { return true; }
        bool key(string_t&) override { return true; }
        bool end_object() override { return true; }
        bool start_array(std::size_t) override { return true; }
        bool end_array() override { return true; }
        bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
            read = position;
            // The library's text without its own tag and position: "syntax error while parsing ...".
            std::string_view text = e.what();
            if (auto tag_end = text.find("] "); text.starts_with("[json.exception.") && tag_end != text.npos)
                text.remove_prefix(tag_end + 2);
            if (auto place_end = text.find(": "); text.starts_with("parse error") && place_end != text.npos)
                text.remove_prefix(place_end + 2);
            description = text;
            return false;
        }
    };

    std::string_view text_;
    JsonScan scan_;
    std::size_t value_end_ = 0;  // where the last value read by the general reader ends
    std::string skipped_text_;   // room for the text values of keys that rows do not read
};

}  // namespace

Result<Staged> load_staged(std::string_view payload) { return StagedReader(payload).read(); }

}  // namespace quillmark
