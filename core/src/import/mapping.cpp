// The column mapping of a table that no statement format reads: the proposal, its check, and the
// fields the mapping step offers.
#include <algorithm>
#include <array>
#include <cmath>

#include "import/preview_steps.h"
#include "quillmark/columns.h"
#include "quillmark/text.h"

namespace quillmark {
namespace {

// One header with such a name marks a table of whole trades, which keeps auto_map_headers from
// proposing fill mode.
constexpr std::array<std::string_view, 5> EXIT_TIME_NAMES{"exit time", "close time", "close date", "exit date",
                                                           "time close"};
// The order is a preference: an earlier name wins over a later one wherever their columns stand.
const std::vector<std::string_view> PRICE_NAMES{"Price",      "Fill Price",      "Avg Fill Price", "Avg Price",
                                                "Execution Price", "Exec Price", "Trade Price"};
const std::vector<std::string_view> FILL_ID_NAMES{"Fill ID", "Execution ID", "Exec ID", "Deal", "Deal ID", "ID"};
const std::vector<std::string_view> COMMISSION_NAMES{"Commission", "Commissions", "Comm"};
const std::vector<std::string_view> ACCOUNT_NAMES{"Account", "Account ID", "Account Name"};

// The leftmost column whose header key equals the key of the first name (in list order) that finds one.
std::optional<std::size_t> column_by_names(const std::vector<std::string>& keys, const std::vector<std::string_view>& names) {
    // Names form the outer loop, so for the headers "Avg Price", "Price" the answer is column 1,
    // because "Price" comes first in PRICE_NAMES.
    for (auto name : names) {
        std::string key = header_key(name);
        auto hit = std::find(keys.begin(), keys.end(), key);
        if (hit != keys.end()) return static_cast<std::size_t>(hit - keys.begin());
    }
    return std::nullopt;
}

Json column_or_null(std::optional<std::size_t> column) { return column ? Json(*column) : Json(nullptr); }

// The JSON library keeps signed and unsigned integers as separate types, so both are tested.
// Negative numbers and floats such as 2.0 are refused.
bool is_column_index(const Json& value) {
    if (value.is_number_unsigned()) return true;
    if (value.is_number_integer()) return value.get<std::int64_t>() >= 0;
    return false;
}

}  // namespace

// The keys are those a trade mapping uses, and the required flags agree with TRADE_REQUIRED in
// mapping_complete; change the two together.
const std::vector<ImportField> TRADE_IMPORT_FIELDS{
    {"date", "Date / Time", true}, {"symbol", "Symbol", true},       {"side", "Side", true},
    {"lots", "Lots / Qty", false}, {"entry", "Entry Price", true},   {"exit", "Exit Price", true},
    {"fees", "Fees", false},       {"netPnl", "Net P&L", false},     {"initialStop", "Stop", false},
    {"target", "Target", false},
};

// The same pairing holds here with FILL_REQUIRED and with the keys auto_map_headers writes for
// fills. Unlike in the trade list, the quantity is required.
const std::vector<ImportField> FILL_IMPORT_FIELDS{
    {"date", "Time", true},         {"symbol", "Symbol", true},  {"side", "Side (buy / sell)", true},
    {"lots", "Quantity", true},     {"price", "Price", true},    {"fillId", "Fill / order ID", false},
    {"commission", "Commission", false}, {"account", "Account", false},
};

Json import_field_list(const std::vector<ImportField>& fields) {
    Json list = Json::array();
    for (const auto& f : fields) {
        Json field = Json::object();
        field["key"] = f.key;
        field["label"] = f.label;
        field["required"] = f.required;
        list.push_back(std::move(field));
    }
    return list;
}

// Proposes a fill mapping only when nothing points to an exit and the date, symbol, side, lots and
// a price all have columns. In every other case the plain trade aliases go back, even if
// incomplete.
Json auto_map_headers(const std::vector<std::string>& headers) {
    Json aliases = column_aliases(headers);
    for (const auto& header : headers) {
        std::string_view trimmed = trim_view(header);
        for (auto name : EXIT_TIME_NAMES)
            if (eq_ignore_ascii_case(trimmed, name)) return aliases;
    }
    if (!aliases["exit"].is_null()) return aliases;
    for (const char* key : {"date", "symbol", "side", "lots"})
        if (aliases[key].is_null()) return aliases;

    std::vector<std::string> keys;
    keys.reserve(headers.size());
    for (const auto& h : headers) keys.push_back(header_key(h));

    Json price = column_or_null(column_by_names(keys, PRICE_NAMES));
    // The alias search may have taken the table's only price column for an entry price; with no
    // exit column it serves as the fill price.
    if (price.is_null()) price = aliases["entry"];
    if (price.is_null()) return aliases;

    // These five are all known to be non-null by now, so a missing optional column cannot be
    // mistaken for a used one.
    std::vector<Json> used{aliases["date"], aliases["symbol"], aliases["side"], aliases["lots"], price};
    // A column that already serves a required field is not offered again as an optional one. The
    // optional columns are not checked against each other; their name lists have no name in
    // common.
    auto optional_column = [&](const std::vector<std::string_view>& names) {
        Json column = column_or_null(column_by_names(keys, names));
        if (std::find(used.begin(), used.end(), column) != used.end()) return Json(nullptr);
        return column;
    };
    Json mapping = Json::object();
    // choose_reader takes the table as fills on exactly this value.
    mapping["mode"] = "fills";
    mapping["date"] = aliases["date"];
    mapping["symbol"] = aliases["symbol"];
    mapping["side"] = aliases["side"];
    mapping["lots"] = aliases["lots"];
    mapping["price"] = price;
    mapping["fillId"] = optional_column(FILL_ID_NAMES);
    mapping["commission"] = optional_column(COMMISSION_NAMES);
    mapping["account"] = optional_column(ACCOUNT_NAMES);
    return mapping;
}

// Checks form, not completeness: null means an unmapped field and passes, and missing required
// fields are left to mapping_complete. With 8 headers the indexes 0 to 7 pass and 8 is refused.
Status validate_mapping(const Json& mapping, std::size_t header_count) {
    if (!mapping.is_object()) return validation_error("Column mapping must be an object");
    if (dump_json(mapping).size() > MAPPING_TEXT_LIMIT) return validation_error("Column mapping is too large");
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
        const Json& v = it.value();
        if (it.key() == "mode") {
            if (!v.is_null() && v != "fills") return validation_error("Import mode must be \"fills\"");
        } else if (it.key() == "dateOrder") {
            if (!v.is_null() && v != "mdy" && v != "dmy") return validation_error("Date order must be \"mdy\" or \"dmy\"");
        } else if (it.key() == "manual" || it.key() == "format") {
        } else if (!v.is_null() && !(is_column_index(v) && v.get<std::uint64_t>() < header_count)) {
            // Unknown keys end here too, since only the keys named above are exempt from the index
            // rule. The type is tested before the value is read, because reading a string as a
            // number would throw.
            return validation_error("Column mapping index out of range");
        }
    }
    return {};
}

// Only looks for a number under each required key. The range is not tested again, so the mapping
// should have passed validate_mapping first.
bool mapping_complete(const Json& mapping, bool fill_mode) {
    static constexpr std::array<const char*, 5> TRADE_REQUIRED{"date", "symbol", "side", "entry", "exit"};
    static constexpr std::array<const char*, 5> FILL_REQUIRED{"date", "symbol", "side", "lots", "price"};
    if (!mapping.is_object()) return false;
    for (const char* key : fill_mode ? FILL_REQUIRED : TRADE_REQUIRED) {
        auto it = mapping.find(key);
        if (it == mapping.end() || !it->is_number()) return false;
    }
    return true;
}

// Either a header name or the look of the first data row decides: a date such as 2024.03.15 fills
// the ten characters examined and has two dots. In the preview the answer only sets a flag in the
// reply.
bool looks_like_metatrader(const std::vector<std::string>& headers, std::string_view csv_text) {
    for (const auto& h : headers) {
        std::string lower = to_lower_unicode(h);
        if (lower == "open time" || lower == "close time") return true;
    }
    auto first_end = csv_text.find('\n');
    if (first_end == std::string_view::npos) return false;
    std::string_view second = csv_text.substr(first_end + 1);
    // When no further line break follows, find answers npos and substr keeps the whole rest, so a
    // last line without a break works.
    second = second.substr(0, second.find('\n'));
    if (!second.empty() && second.back() == '\r') second.remove_suffix(1);
    second = second.substr(0, 10);
    return std::count(second.begin(), second.end(), '.') == 2;
}

}  // namespace quillmark
