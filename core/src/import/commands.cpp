// The small import commands and the decoding of the commission rates they take.
#include <fmt/format.h>

#include "import/preview_steps.h"
#include "quillmark/accounts.h"
#include "quillmark/columns.h"
#include "quillmark/import.h"
#include "quillmark/settings.h"

namespace quillmark {
namespace {

// Null is a valid answer and means no default rate; anything else must be a number.
Result<std::optional<double>> decode_default_rate(const Json& value) {
    if (value.is_null()) return std::optional<double>{};
    if (!value.is_number()) return fail(json_type_error(value, "f64"));
    return std::optional<double>{value.get<double>()};
}

}  // namespace

// One value that is not a number fails the whole map. The size and sign of the rates are not
// checked here.
Result<std::map<std::string, double>> decode_rate_map(const Json& value) {
    if (!value.is_object()) return fail(json_type_error(value, "a map"));
    std::map<std::string, double> rates;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it.value().is_number()) return fail(json_type_error(it.value(), "f64"));
        rates[it.key()] = it.value().get<double>();
    }
    return rates;
}

// Takes the rates as an object or as an array in the order default, perRoot, so [0.5, {"ES": 1.2}]
// equals {"default": 0.5, "perRoot": {"ES": 1.2}}. Null means no rates were given. In an object,
// missing keys leave their part as it was and unknown keys are ignored.
Result<std::optional<CommissionRates>> decode_commission_rates(const Json& value) {
    if (value.is_null()) return std::optional<CommissionRates>{};
    CommissionRates rates;
    if (value.is_object()) {
        if (auto d = value.find("default"); d != value.end()) {
            QM_TRY_ASSIGN(rate, decode_default_rate(*d));
            rates.default_rate = rate;
        }
        // A null is refused here, unlike for "default", because decode_rate_map accepts only an
        // object.
        if (auto p = value.find("perRoot"); p != value.end()) {
            QM_TRY_ASSIGN(map, decode_rate_map(*p));
            rates.per_root = std::move(map);
        }
        return std::optional<CommissionRates>{std::move(rates)};
    }
    if (value.is_array()) {
        // Shorter arrays are accepted, and the parts they lack keep their initial values; an array
        // of more than two elements is an error.
        if (value.size() > 2) {
            return fail(CoreError::json(
                fmt::format("invalid length {}, expected struct CommissionRates with 2 elements", value.size())));
        }
        if (value.size() > 0) {
            QM_TRY_ASSIGN(rate, decode_default_rate(value[0]));
            rates.default_rate = rate;
        }
        if (value.size() > 1) {
            QM_TRY_ASSIGN(map, decode_rate_map(value[1]));
            rates.per_root = std::move(map);
        }
        return std::optional<CommissionRates>{std::move(rates)};
    }
    return fail(json_type_error(value, "struct CommissionRates"));
}

Result<Json> import_fields() {
    Json reply = Json::object();
    reply["fields"] = import_field_list(TRADE_IMPORT_FIELDS);
    reply["fillFields"] = import_field_list(FILL_IMPORT_FIELDS);
    reply["patterns"] = column_aliases_json();
    return reply;
}

// With no account in the database the reply still succeeds and holds null for the account.
Result<Json> get_import_context(Database& db) {
    QM_TRY_ASSIGN(account, read_first_account(db));
    QM_TRY_ASSIGN(settings, load_settings(db));
    Json reply = Json::object();
    reply["account"] = account ? *account : Json(nullptr);
    reply["settings"] = std::move(settings);
    return reply;
}

}  // namespace quillmark
