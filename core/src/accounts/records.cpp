// The account row: reading the first account, writing a whole row, names, existence and creation,
// and the look-ups over every account.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "accounts/account_text.h"
#include "quillmark/control_characters.h"
#include "quillmark/accounts.h"
#include "quillmark/numbers.h"
#include "quillmark/text.h"

namespace quillmark {

namespace {

// The column order has to match ACCOUNT_FIELDS, because read_first_account pairs the two by index.
// The row with the lowest rowid counts as the first account.
constexpr const char* ACCOUNT_COLUMNS =
    "SELECT account_id,name,broker,file_timezone,date_kind,number_format,default_currency,commissions,"
    "symbol_mappings,column_mapping,created FROM accounts ORDER BY rowid LIMIT 1";

// JSON key and whether the column holds JSON text, in column order.
struct AccountField {
    const char* key;
    bool json;
};
// Eleven entries for eleven selected columns. A new column has to go in at the same position here
// and in the SELECT, and the two INSERT statements below list their values by position as well.
constexpr AccountField ACCOUNT_FIELDS[] = {
    {"id", false},           {"name", false},          {"broker", false},
    {"fileTimezone", false}, {"dateKind", false},      {"numberFormat", false},
    {"defaultCurrency", false}, {"commissions", true}, {"symbolMappings", true},
    {"columnMapping", true}, {"created", false},
};

// A stored JSON text as its value; NULL, empty or malformed text reads as null.
Json stored_json(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    auto parsed = parse_json(*text);
    return parsed ? std::move(*parsed) : Json(nullptr);
}

// Zero, negative amounts and NaN already fail the first comparison.
bool valid_balance(double balance) { return balance > 0.0 && within_amount_limit(balance); }

constexpr const char* BALANCE_SENTENCE = "Starting balance must be a positive amount below 10 trillion";
constexpr const char* NO_ACCOUNT_SENTENCE = "That account no longer exists";

// Reads "id -> text" rows, refusing a NULL id or a value that is not text; sorted by id bytes.
Result<std::map<std::string, std::string>> read_text_map(Database& db, std::string_view sql) {
    std::map<std::string, std::string> out;
    auto status = db.query(sql, {}, [&](const Row& row) -> Status {
        if (row.is_null(0)) return fail(CoreError::database("account id is NULL"));
        auto value = row.get_value(1);
        // The type is tested first because std::get throws when the variant holds something else.
        if (!std::holds_alternative<std::string>(value))
            return fail(CoreError::database("account value at index 1 is not text"));
        out.insert_or_assign(row.get_text(0), std::get<std::string>(std::move(value)));
        return {};
    });
    if (!status) return fail(status.error());
    return out;
}

}  // namespace

// Gives an empty optional when there are no accounts, which upsert_account takes as the sign to
// use its defaults.
Result<std::optional<Json>> read_first_account(Database& db) {
    std::optional<Json> account;
    QM_TRY(db.query(ACCOUNT_COLUMNS, {}, [&](const Row& row) -> Status {
        Json object = Json::object();
        for (int i = 0; i < static_cast<int>(std::size(ACCOUNT_FIELDS)); ++i) {
            const auto& field = ACCOUNT_FIELDS[i];
            object[field.key] = field.json ? stored_json(row.get_opt_text(i)) : Json(row.get_text(i));
        }
        account = std::move(object);
        return {};
    }));
    return account;
}

// COALESCE keeps an account with a NULL name in the map under an empty name; without it
// read_text_map would refuse the whole read.
Result<std::map<std::string, std::string>> read_account_names(Database& db) {
    return read_text_map(db, "SELECT account_id,COALESCE(name,'') FROM accounts");
}

// Accounts without a currency are left out of the map, and trade_currency answers USD for an id it
// does not find.
Result<std::map<std::string, std::string>> read_account_currencies(Database& db) {
    return read_text_map(db,
                         "SELECT account_id,default_currency FROM accounts WHERE COALESCE(default_currency,'')<>''");
}

// An id that is missing here has no stored zone, or no accounts row at all.
Result<std::map<std::string, std::string>> read_account_timezones(Database& db) {
    return read_text_map(db, "SELECT account_id,file_timezone FROM accounts WHERE COALESCE(file_timezone,'')<>''");
}

// A balance may come back as a real or as an integer, so both are accepted. One NULL or text
// balance fails the whole read instead of being skipped.
Result<std::map<std::string, double>> read_account_balances(Database& db) {
    std::map<std::string, double> out;
    QM_TRY(db.query("SELECT account_id,starting_balance FROM account_balances", {}, [&](const Row& row) -> Status {
        if (row.is_null(0)) return fail(CoreError::database("account id is NULL"));
        auto value = row.get_value(1);
        double balance = 0.0;
        if (auto* real = std::get_if<double>(&value)) balance = *real;
        else if (auto* whole = std::get_if<std::int64_t>(&value)) balance = static_cast<double>(*whole);
        else return fail(CoreError::database("starting balance at index 1 is not a number"));
        out.insert_or_assign(row.get_text(0), balance);
        return {};
    }));
    return out;
}

// UNION drops duplicates, so an account with both a row and trades is listed once. Trades with a
// NULL account appear as the empty id, which leaves the NULL check below to the ids of the
// accounts table.
Result<std::vector<std::string>> list_account_ids(Database& db) {
    std::vector<std::string> ids;
    QM_TRY(db.query("SELECT account_id FROM accounts UNION SELECT COALESCE(account_id,'') FROM trades ORDER BY 1", {},
                    [&](const Row& row) -> Status {
                        if (row.is_null(0)) return fail(CoreError::database("account id is NULL"));
                        ids.push_back(row.get_text(0));
                        return {};
                    }));
    return ids;
}

// Finds the lowest free number, ignoring case: with "account 1" and "ACCOUNT 3" stored the result
// is "Account 2". The loop ends because the set of taken names is finite.
Result<std::string> default_account_name(Database& db) {
    std::set<std::string> taken;
    QM_TRY(db.query("SELECT lower(COALESCE(name,'')) FROM accounts", {}, [&](const Row& row) -> Status {
        taken.insert(row.get_text(0));
        return {};
    }));
    for (long n = 1;; ++n) {
        std::string name = fmt::format("Account {}", n);
        std::string lowered = name;
        // The capital A is the only upper-case letter in the generated name, so changing it alone
        // gives the same text as lower() in the query.
        lowered[0] = 'a';
        if (!taken.contains(lowered)) return name;
    }
}

// An account also exists when only its trades mention it. A caller that goes on to update the
// accounts table must therefore expect that no row is there.
Result<bool> account_exists(Database& db, std::string_view account_id) {
    QM_TRY_ASSIGN(found, db.query_int("SELECT EXISTS(SELECT 1 FROM accounts WHERE account_id=?1) OR "
                                      "EXISTS(SELECT 1 FROM trades WHERE account_id=?1)",
                                      {account_id}));
    return found.value_or(0) != 0;
}

// The limit counts bytes, not characters. A longer id still passes when it is already stored, so
// existing accounts stay usable; a short id passes without a look-up.
Result<bool> is_acceptable_account_id(Database& db, std::string_view account_id) {
    if (account_id.size() <= MAX_ACCOUNT_ID_BYTES) return true;
    return account_exists(db, account_id);
}

Status check_account_id(Database& db, std::string_view account_id) {
    QM_TRY_ASSIGN(acceptable, is_acceptable_account_id(db, account_id));
    if (!acceptable) return validation_error("Invalid account");
    return {};
}

// Trims and upper-cases before testing, so " eur " becomes "EUR". Only the shape is checked: "ABC"
// passes although no list of real currencies was consulted.
Result<std::string> currency_code(std::string_view text) {
    std::string code = ascii_upper(trim_unicode(text));
    bool letters = code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (!letters) return validation_error("Use a three-letter currency code, for example USD or EUR");
    return code;
}

// Accepts four spellings, told apart by length: 32 bare hex digits, 36 with hyphens, 38 with
// braces around those 36, and 45 with the nine characters of "urn:uuid:" in front. Hex digits may
// be in either case.
bool is_uuid_text(std::string_view text) {
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    auto hyphenated = [&](std::string_view t) {
        if (t.size() != 36) return false;
        for (size_t i = 0; i < t.size(); ++i) {
            // These positions split the digits into groups of 8, 4, 4, 4 and 12.
            bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash ? t[i] != '-' : !hex(t[i])) return false;
        }
        return true;
    };
    if (text.size() == 32) return std::all_of(text.begin(), text.end(), hex);
    if (text.size() == 36) return hyphenated(text);
    if (text.size() == 38) return text.front() == '{' && text.back() == '}' && hyphenated(text.substr(1, 36));
    if (text.size() == 45) {
        return eq_ignore_ascii_case(text.substr(0, 9), "urn:uuid:") && hyphenated(text.substr(9));
    }
    return false;
}

// Names an account that so far exists only through its trades: a UUID gets the next free "Account
// n", while any other id gets an empty name.
Result<std::string> implicit_account_name(Database& db, std::string_view account_id) {
    if (!is_uuid_text(account_id)) return std::string();
    return default_account_name(db);
}

// Writes a complete row, taking each field from the patch, else from the first account, else from
// the defaults. The first account is consulted even when the patch names a different id, so a new
// account inherits whatever the patch leaves out.
Result<std::string> upsert_account(Database& db, const Json& patch) {
    QM_TRY_ASSIGN(first, read_first_account(db));
    std::string id;
    if (patch.contains("id") && patch["id"].is_string() && !patch["id"].get<std::string>().empty())
        id = patch["id"].get<std::string>();
    else if (first)
        id = (*first)["id"].get<std::string>();
    else
        id = new_uuid();
    QM_TRY_ASSIGN(default_name, default_account_name(db));

    const Json defaults = {
        {"name", default_name},
        {"broker", ""},
        {"fileTimezone", "local"},
        {"dateKind", ""},
        {"numberFormat", ""},
        {"defaultCurrency", "USD"},
        {"commissions", Json::object()},
        {"symbolMappings", Json::object()},
        {"columnMapping", nullptr},
        {"created", utc_now_rfc3339()},
    };
    // A key that is present counts as given even when its value is null, so a patch can clear a
    // field by sending null.
    auto field = [&](const char* key) -> Json {
        if (patch.contains(key)) return patch[key];
        if (first) return (*first)[key];
        return defaults[key];
    };
    // Anything but a string, such as null or a number, is stored as SQL NULL.
    auto text_or_null = [&](const char* key) -> SqlParam {
        Json value = field(key);
        if (value.is_string()) return SqlParam(value.get<std::string>());
        return SqlParam(nullptr);
    };
    // A null value is stored as the JSON text null, not as SQL NULL; stored_json reads both back
    // as null.
    auto json_text = [&](const char* key) -> SqlParam { return SqlParam(dump_json(field(key))); };

    // The update list leaves out created, so an existing account keeps its creation time whatever
    // the patch says.
    QM_TRY(db.execute(
        "INSERT INTO accounts VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11) ON CONFLICT(account_id) DO UPDATE SET "
        "name=excluded.name,broker=excluded.broker,file_timezone=excluded.file_timezone,date_kind=excluded.date_kind,"
        "number_format=excluded.number_format,default_currency=excluded.default_currency,"
        "commissions=excluded.commissions,symbol_mappings=excluded.symbol_mappings,"
        "column_mapping=excluded.column_mapping",
        {id, text_or_null("name"), text_or_null("broker"), text_or_null("fileTimezone"), text_or_null("dateKind"),
         text_or_null("numberFormat"), text_or_null("defaultCurrency"), json_text("commissions"),
         json_text("symbolMappings"), json_text("columnMapping"), text_or_null("created")}));
    return id;
}

Result<std::string> create_account_record(Database& db, std::string_view name,
                                          std::optional<double> starting_balance) {
    // Length, control characters and duplicates are all tested on the collapsed name, which is
    // also the one stored.
    std::string normalised = account_text::collapse_white_space(name);
    std::size_t length = char_count(normalised);
    if (length == 0 || length > 32) return validation_error("Use an account name between 1 and 32 characters");
    if (holds_control_character(normalised)) return validation_error("Account names cannot hold control characters");
    QM_TRY_ASSIGN(names, read_account_names(db));
    for (const auto& [id, stored] : names) {
        // Names that differ only in ASCII case clash, so "Main" is refused when "MAIN" exists.
        if (eq_ignore_ascii_case(stored, normalised))
            return validation_error(fmt::format("An account called \"{}\" already exists", normalised));
    }
    if (starting_balance && !valid_balance(*starting_balance)) return validation_error(BALANCE_SENTENCE);

    std::string id = new_uuid();
    // The account row and its balance belong together; the commit is reached only once both writes
    // have succeeded.
    QM_TRY_ASSIGN(tx, Transaction::begin(db));
    // File zone, date kind, number format and default currency are absent here, so upsert_account
    // copies them from the first account, or uses its defaults when this is the first one.
    Json patch = {
        {"id", id},
        {"name", normalised},
        {"broker", ""},
        {"columnMapping", nullptr},
        {"commissions", Json::object()},
        {"symbolMappings", Json::object()},
        {"created", utc_now_rfc3339()},
    };
    QM_TRY(upsert_account(db, patch));
    if (starting_balance) {
        // No conflict clause is needed, since the id was generated just above.
        QM_TRY(db.execute("INSERT INTO account_balances VALUES (?1,?2,?3)", {id, *starting_balance, utc_now_rfc3339()}));
    }
    QM_TRY(tx.commit());
    return id;
}

Result<std::string> save_account_currency_record(Database& db, std::string_view account_id,
                                                 std::string_view currency) {
    QM_TRY_ASSIGN(code, currency_code(currency));
    // The empty id is refused before the look-up, because trades stored with an empty account id
    // would make account_exists answer true.
    if (account_id.empty() || account_id == "all") return validation_error(NO_ACCOUNT_SENTENCE);
    QM_TRY_ASSIGN(exists, account_exists(db, account_id));
    if (!exists) return validation_error(NO_ACCOUNT_SENTENCE);
    QM_TRY_ASSIGN(changed, db.execute("UPDATE accounts SET default_currency=?2 WHERE account_id=?1", {account_id, code}));
    // The account is known to exist, so no changed row means that only its trades carry it. It
    // gets a row now, or the currency would have nowhere to be stored.
    if (changed == 0) {
        QM_TRY_ASSIGN(name, implicit_account_name(db, account_id));
        // Parameters are bound by number: the name is ?4 but fills the second column. The JSON
        // columns get the same texts upsert_account writes for empty maps and a null mapping.
        QM_TRY(db.execute("INSERT INTO accounts VALUES (?1,?4,'','local','','',?2,'{}','{}','null',?3)",
                          {account_id, code, utc_now_rfc3339(), name}));
    }
    return code;
}

Result<Json> create_account(Database& db, std::string_view name, std::optional<double> starting_balance) {
    QM_TRY_ASSIGN(id, create_account_record(db, name, starting_balance));
    return Json{{"success", true}, {"accountId", id}};
}

Result<Json> delete_account(Database& db, const std::filesystem::path& screenshots_dir,
                            std::string_view account_id) {
    if (account_id.empty() || account_id == "all") return validation_error(NO_ACCOUNT_SENTENCE);
    QM_TRY_ASSIGN(exists, account_exists(db, account_id));
    if (!exists) return validation_error(NO_ACCOUNT_SENTENCE);

    QM_TRY_ASSIGN(tx, Transaction::begin(db));
    // File names are collected before any row is deleted, because the query needs both the
    // screenshots and their trades.
    std::vector<std::string> files;
    QM_TRY(db.query("SELECT s.file_name,s.thumb_name FROM trade_screenshots s JOIN trades t ON t.row_index=s.row_index "
                    "WHERE t.account_id=?1",
                    {account_id}, [&](const Row& row) -> Status {
                        files.push_back(row.get_text(0));
                        files.push_back(row.get_text(1));
                        return {};
                    }));
    // Screenshots go before the trades, as the subquery finds them through the trades' account id.
    QM_TRY(db.execute("DELETE FROM trade_screenshots WHERE row_index IN (SELECT row_index FROM trades WHERE account_id=?1)",
                      {account_id}));
    QM_TRY_ASSIGN(deleted, db.execute("DELETE FROM trades WHERE account_id=?1", {account_id}));
    // Table names are fixed text, never input.
    static constexpr const char* OWNED_TABLES[] = {
        "DELETE FROM account_balances WHERE account_id=?1",  "DELETE FROM account_rule_versions WHERE account_id=?1",
        "DELETE FROM account_rule_settings WHERE account_id=?1", "DELETE FROM pending_fills WHERE account_id=?1",
        "DELETE FROM import_fill_ids WHERE account_id=?1",   "DELETE FROM accounts WHERE account_id=?1",
    };
    for (const char* sql : OWNED_TABLES) QM_TRY(db.execute(sql, {account_id}));
    QM_TRY(tx.commit());
    // Files are removed only after the commit, so a deletion that fails midway does not leave
    // surviving rows pointing at missing files.
    remove_stored_files(screenshots_dir, files);
    return Json{{"success", true}, {"deletedTrades", deleted}};
}

// Sets or replaces the starting balance; passing none deletes the stored one, and succeeds even if
// there was none.
Result<Json> save_account_settings(Database& db, std::string_view account_id,
                                   std::optional<double> starting_balance) {
    if (account_id.find('\0') != std::string_view::npos) return validation_error("Invalid account");
    QM_TRY(check_account_id(db, account_id));
    if (starting_balance) {
        if (!valid_balance(*starting_balance)) return validation_error(BALANCE_SENTENCE);
        QM_TRY(db.execute("INSERT INTO account_balances VALUES (?1,?2,?3) ON CONFLICT(account_id) DO UPDATE SET "
                          "starting_balance=excluded.starting_balance,updated=excluded.updated",
                          {account_id, *starting_balance, utc_now_rfc3339()}));
    } else {
        QM_TRY(db.execute("DELETE FROM account_balances WHERE account_id=?1", {account_id}));
    }
    return Json{{"success", true},
                {"accountId", std::string(account_id)},
                {"startingBalance", starting_balance ? Json(*starting_balance) : Json(nullptr)}};
}

Result<Json> save_account_currency(Database& db, std::string_view account_id, std::string_view currency) {
    QM_TRY_ASSIGN(code, save_account_currency_record(db, account_id, currency));
    // The reply carries the normalised code, so a caller that sent "eur" gets "EUR" back.
    return Json{{"success", true}, {"accountId", std::string(account_id)}, {"currency", code}};
}

}  // namespace quillmark
