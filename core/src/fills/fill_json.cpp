// The JSON form of fills: how open positions and stored previews keep them.
#include <algorithm>
#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "fills/fill_fields.h"
#include "fills/json_scan.h"
#include "quillmark/json.h"
#include "quillmark/json_writing.h"
#include "quillmark/fills.h"

namespace quillmark {
namespace {

// Reads a fill from either of two forms: an object, matched by key, or an array, matched by
// position in FILL_FIELDS. Fields that are not given keep the defaults of Fill, and the first
// value of a wrong type ends the reading with its error.
Result<Fill> fill_from_json(const Json& element) {
    Fill fill;
    if (element.is_object()) {
        for (auto it = element.begin(); it != element.end(); ++it) {
            auto field = std::find_if(FILL_FIELDS.begin(), FILL_FIELDS.end(),
                                      [&](const FillField& f) { return f.key == it.key(); });
            if (field == FILL_FIELDS.end()) continue;  // unknown keys (`lots` too) are ignored
            QM_TRY(assign_fill_field(fill, static_cast<std::size_t>(field - FILL_FIELDS.begin()), it.value()));
        }
        return fill;
    }
    if (element.is_array()) {
        // Only a longer array is refused; a shorter one fills the leading fields.
        if (element.size() > FILL_FIELDS.size())
            return fail(CoreError::json(fmt::format("invalid length {}, expected struct Fill with 17 elements",
                                                    element.size())));
        for (std::size_t i = 0; i < element.size(); ++i) QM_TRY(assign_fill_field(fill, i, element[i]));
        return fill;
    }
    return fail(json_type_error(element, "struct Fill"));
}

// The quick reading of one fill straight from the text. False means only that this path does not
// handle the text, not that it is invalid: deserialize_fills then starts again with the full
// parser. The fill may be partly set by then.
bool scan_fill(JsonScan& scan, Fill& fill) {
    if (!scan.take('{')) return false;
    if (scan.take('}')) return true;
    // One bit for each field already read, by its index in FILL_FIELDS: "buy" at index 5 sets bit
    // value 32. The type must keep at least as many bits as there are fields.
    std::uint32_t seen = 0;
    std::string key;
    do {
        if (!scan.string(key) || !scan.take(':')) return false;
        auto field = std::find_if(FILL_FIELDS.begin(), FILL_FIELDS.end(), [&](const FillField& f) { return f.key == key; });
        // Unknown keys are left to the full parser, which can step over values of whatever shape;
        // fill_from_json then ignores them.
        if (field == FILL_FIELDS.end()) return false;
        const auto i = static_cast<std::size_t>(field - FILL_FIELDS.begin());
        if (seen & (1u << i)) return false;
        seen |= 1u << i;
        switch (field->kind) {
        case FillFieldKind::Text:
            if (!scan.string(*fill_text_member(fill, i))) return false;
            break;
        case FillFieldKind::Boolean:
            if (scan.literal("true")) fill.buy = true;
            else if (scan.literal("false")) fill.buy = false;
            else return false;
            break;
        case FillFieldKind::Number:
            if (!scan.number(*fill_number_member(fill, i))) return false;
            break;
        case FillFieldKind::OptionalNumber: {
            // Nothing needs resetting here: deserialize_fills's list gives each fill fresh, and a
            // repeated key has been turned away above.
            if (scan.literal("null")) break;
            double value = 0;
            if (!scan.number(value)) return false;
            *fill_optional_member(fill, i) = value;
            break;
        }
        }
    } while (scan.take(','));
    // A comma before the closing brace does not get this far, as the loop then looks for another
    // key and fails.
    return scan.take('}');
}

void append_text_member(std::string& out, std::string_view key, std::string_view value) {
    append_json_quoted(out, key);
    out.push_back(':');
    append_json_quoted(out, value);
}

// Takes an optional so that plain numbers and optional ones share one writer; a double converts on
// the call.
void append_number_member(std::string& out, std::string_view key, const std::optional<double>& value) {
    append_json_quoted(out, key);
    out.push_back(':');
    append_json_shortest(out, value);
}

}  // namespace

// The case numbers in this and the next two functions are positions in FILL_FIELDS, so a change of
// order there must be made here too. Callers use the result without a null check, which holds only
// while the kind in the table and the function listing the index agree. Index 5, "buy", is in none
// of them because it is set directly.
std::string* fill_text_member(Fill& f, std::size_t i) {
    switch (i) {
    case 0: return &f.id;
    case 1: return &f.key;
    case 2: return &f.time;
    case 3: return &f.symbol;
    case 4: return &f.account;
    case 12: return &f.direction;
    case 13: return &f.label;
    default: return nullptr;
    }
}

double* fill_number_member(Fill& f, std::size_t i) {
    switch (i) {
    case 6: return &f.qty;
    case 7: return &f.price;
    case 14: return &f.fill_qty;
    default: return nullptr;
    }
}

std::optional<double>* fill_optional_member(Fill& f, std::size_t i) {
    switch (i) {
    case 8: return &f.commission;
    case 9: return &f.fees;
    case 10: return &f.swap;
    case 11: return &f.profit;
    case 15: return &f.stop;
    case 16: return &f.target;
    default: return nullptr;
    }
}

// The index is not checked here: callers must pass one below the size of FILL_FIELDS. A refused
// value leaves the field as it was.
Status assign_fill_field(Fill& fill, std::size_t i, const Json& value) {
    switch (FILL_FIELDS[i].kind) {
    case FillFieldKind::Text:
        if (!value.is_string()) return fail(json_type_error(value, "a string"));
        *fill_text_member(fill, i) = value.get<std::string>();
        return {};
    case FillFieldKind::Boolean:
        if (!value.is_boolean()) return fail(json_type_error(value, "a boolean"));
        fill.buy = value.get<bool>();
        return {};
    case FillFieldKind::Number:
        // Whole JSON numbers pass as well and become doubles; null is refused here, unlike for the
        // optional numbers below.
        if (!value.is_number()) return fail(json_type_error(value, "f64"));
        *fill_number_member(fill, i) = value.get<double>();
        return {};
    case FillFieldKind::OptionalNumber:
        if (value.is_null()) {
            fill_optional_member(fill, i)->reset();
            return {};
        }
        if (!value.is_number()) return fail(json_type_error(value, "f64"));
        *fill_optional_member(fill, i) = value.get<double>();
        return {};
    }
    return {};
}

// Writes the members in the order of FILL_FIELDS, with keys spelled as there, since both readers
// look them up by exact name. A new field has to be added in the table, the member functions and
// here.
void append_fill_json(std::string& out, const Fill& f) {
    out.push_back('{');
    append_text_member(out, "id", f.id);
    out.push_back(',');
    append_text_member(out, "key", f.key);
    out.push_back(',');
    append_text_member(out, "time", f.time);
    out.push_back(',');
    append_text_member(out, "symbol", f.symbol);
    out.push_back(',');
    append_text_member(out, "account", f.account);
    out += f.buy ? ",\"buy\":true," : ",\"buy\":false,";
    append_number_member(out, "qty", f.qty);
    out.push_back(',');
    append_number_member(out, "price", f.price);
    out.push_back(',');
    append_number_member(out, "commission", f.commission);
    out.push_back(',');
    append_number_member(out, "fees", f.fees);
    out.push_back(',');
    append_number_member(out, "swap", f.swap);
    out.push_back(',');
    append_number_member(out, "profit", f.profit);
    out.push_back(',');
    append_text_member(out, "direction", f.direction);
    out.push_back(',');
    append_text_member(out, "label", f.label);
    out.push_back(',');
    append_number_member(out, "fillQty", f.fill_qty);
    // Left out when unset, and a missing key reads back as unset, so nothing is lost.
    if (f.stop) {
        out.push_back(',');
        append_number_member(out, "stop", f.stop);
    }
    if (f.target) {
        out.push_back(',');
        append_number_member(out, "target", f.target);
    }
    out.push_back('}');
}

std::string serialize_fills(std::span<const Fill> fills) {
    std::string out;
    // Room for the two brackets and a guess for each fill; a longer text simply grows the string.
    out.reserve(2 + fills.size() * 220);
    out.push_back('[');
    for (std::size_t i = 0; i < fills.size(); ++i) {
        if (i) out.push_back(',');
        append_fill_json(out, fills[i]);
    }
    out.push_back(']');
    return out;
}

// Goes through the text so that append_fill_json stays the one place that defines the written
// form. Should that text not parse, the result is a JSON null.
Json fill_to_json(const Fill& fill) {
    std::string text;
    append_fill_json(text, fill);
    auto value = parse_json(text);
    return value ? std::move(*value) : Json(nullptr);
}

Result<std::vector<Fill>> fills_from_json(const Json& value) {
    if (!value.is_array()) return fail(json_type_error(value, "a sequence"));
    std::vector<Fill> fills;
    fills.reserve(value.size());
    for (const auto& element : value) {
        // One bad element fails the whole list; the fills read before it are not returned.
        QM_TRY_ASSIGN(fill, fill_from_json(element));
        fills.push_back(std::move(fill));
    }
    return fills;
}

// Empties the list first. After a false return it may still hold fills, the last of them
// incomplete, so the caller must discard it.
bool scan_fill_list(JsonScan& scan, std::vector<Fill>& out) {
    out.clear();
    if (!scan.take('[')) return false;
    // Every fill opens an object, so the braces ahead bound the count: the list is sized once
    // instead of being copied as it doubles.
    const std::string_view rest = scan.rest();
    // A brace inside a text value is counted too, which only reserves more than needed.
    out.reserve(static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '{')));
    if (scan.take(']')) return true;
    do {
        if (!scan_fill(scan, out.emplace_back())) return false;
    } while (scan.take(','));
    return scan.take(']');
}

Result<std::vector<Fill>> deserialize_fills(std::string_view text) {
    {
        JsonScan scan(text);
        std::vector<Fill> fills;
        // Text left over after the list also rejects the quick result, so trailing content is
        // judged by the strict parser. That second reading starts from the whole text and is the
        // source of every error returned here.
        if (scan_fill_list(scan, fills) && scan.at_end()) return fills;
    }
    QM_TRY_ASSIGN(value, parse_json_strict(text));
    return fills_from_json(value);
}

void drop_fills_with_keys(std::vector<Fill>& fills, const std::unordered_set<std::string>& keys) {
    if (keys.empty()) return;
    // Fills that stay keep their order. Those with an empty key go only if the set holds the empty
    // string, so callers keep it out unless they mean that.
    std::erase_if(fills, [&](const Fill& f) { return keys.contains(f.key); });
}

}  // namespace quillmark
