// What an import remembers outside its trades: saved mappings by header row, zones by statement
// format, and the default currency of the accounts it fills; and the account the dialog names.
#include <map>

#include "import/steps.h"
#include "quillmark/text.h"

namespace quillmark {
namespace {

// Tests only the shape, three ASCII capitals, and not whether such a currency exists: "XYZ"
// passes.
bool is_currency_code(std::string_view code) {
    if (code.size() != 3) return false;
    for (char c : code)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

std::string currency_code(std::string_view text) { return ascii_upper(trim_view(text)); }

// Tries the update first, so an existing account keeps its other columns; a new row is inserted
// only when none matched.
Status set_account_currency(Database& db, const std::string& account, const std::string& code) {
    QM_TRY_ASSIGN(changed, db.execute("UPDATE accounts SET default_currency=?2 WHERE account_id=?1", {account, code}));
    if (changed == 0)
        QM_TRY(db.execute("INSERT INTO accounts VALUES (?1,'','','local','','',?2,'{}','{}','null',?3)",
                          {account, code, utc_now_rfc3339()}));
    return {};
}

}  // namespace

// Missing, blank and "all" each mean that no single account was named.
std::optional<std::string> named_account(const std::optional<std::string>& account_id) {
    if (!account_id) return std::nullopt;
    std::string id = trim_unicode(*account_id);
    if (id.empty() || id == "all") return std::nullopt;
    return id;
}

// The key under which a mapping is saved. Case and outer spaces do not matter, but the order of
// the columns does. Writing a JSON array keeps cell borders, so the headers "a,b" and "c" differ
// from "a" and "b,c". Mappings already saved are found only as long as this form stays the same.
std::string header_signature(std::span<const std::string> headers) {
    Json cells = Json::array();
    for (const auto& header : headers) cells.push_back(to_lower_unicode(trim_unicode(header)));
    return dump_json(cells);
}

Json saved_import_mapping(const Json& settings, std::span<const std::string> headers) {
    if (auto m = settings.find("importMappings"); m != settings.end() && m->is_object())
        if (auto s = m->find(header_signature(headers)); s != m->end()) return *s;
    return nullptr;
}

// Reads the whole stored object, sets one entry and writes it back, so mappings for other headers
// survive. Stored text that does not parse fails the save, while valid JSON that is no object is
// replaced.
Status save_import_mapping(Database& db, std::span<const std::string> headers, const Json& mapping) {
    QM_TRY_ASSIGN(stored, db.query_text("SELECT value FROM settings WHERE key='importMappings'"));
    Json mappings = Json::object();
    if (stored) {
        QM_TRY_ASSIGN(parsed, parse_json(*stored));
        if (parsed.is_object()) mappings = std::move(parsed);
    }
    mappings[header_signature(headers)] = mapping;
    QM_TRY(db.execute(
        "INSERT INTO settings VALUES ('importMappings',?1) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
        {dump_json(mappings)}));
    return {};
}

std::optional<std::string> saved_import_timezone(const Json& settings, std::string_view format_id) {
    if (auto zones = settings.find("importTimezones"); zones != settings.end() && zones->is_object())
        if (auto z = zones->find(std::string(format_id)); z != zones->end() && z->is_string())
            return z->get<std::string>();
    return std::nullopt;
}

Status save_import_timezone(Database& db, std::string_view format_id, std::string_view zone_text) {
    QM_TRY_ASSIGN(stored, db.query_text("SELECT value FROM settings WHERE key='importTimezones'"));
    Json zones = Json::object();
    if (stored) {
        // Unlike in save_import_mapping, stored text that does not parse is not an error here: the
        // zones start again from an empty object.
        auto parsed = parse_json(*stored);
        if (parsed && parsed->is_object()) zones = std::move(*parsed);
    }
    zones[std::string(format_id)] = std::string(zone_text);
    QM_TRY(db.execute(
        "INSERT INTO settings VALUES ('importTimezones',?1) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
        {dump_json(zones)}));
    return {};
}

// Settles a currency for each account in the file and fills it into trades that name none, so it
// has to run before the trades are written. `stored` must hold the trades from before this import,
// as it decides whether an account is new to trading. The answer lists the accounts whose currency
// was set and those where file and account disagree.
Result<Json> resolve_account_currencies(Database& db, std::vector<Trade>& trades, std::span<const Trade> stored) {
    std::map<std::string, std::map<std::string, std::size_t>> counts;
    for (const auto& t : trades) {
        // This creates the entry even when the trade has no usable code, so the loop below also
        // settles accounts whose trades name no currency.
        auto& account = counts[t.account];
        if (std::string code = currency_code(t.currency); is_currency_code(code)) ++account[code];
    }
    Json set = Json::object(), mismatch = Json::object();
    std::map<std::string, std::string> resolved;
    for (const auto& [account, codes] : counts) {
        QM_TRY_ASSIGN(stored_code,
                      db.query_text("SELECT COALESCE(default_currency,'') FROM accounts WHERE account_id=?1", {account}));
        const std::string current = stored_code.value_or("");
        std::string file;
        std::size_t best = 0;
        for (const auto& [code, n] : codes)  // ascending codes: the first of equal counts wins
            if (n > best) {
                best = n;
                file = code;
            }
        const bool fresh = std::none_of(stored.begin(), stored.end(), [&](const Trade& s) { return s.account == account; });
        std::string currency = current;
        // This case has to come first: an empty `file` would otherwise count as different from USD
        // and be stored as the account's currency.
        if (!current.empty() && file.empty()) {
        } else if (current == "USD" && fresh && file != "USD") {
            // USD on an account without stored trades gives way to the file: a EUR file sets such
            // an account to EUR.
            QM_TRY(set_account_currency(db, account, file));
            set[account] = file;
            currency = file;
        } else if (current == "USD" && fresh) {
        } else if (!current.empty() && file != current) {
            // The account keeps its currency and the difference is only reported. An account in
            // USD that already has trades lands here too.
            Json both = Json::object();
            both["file"] = file;
            both["account"] = current;
            mismatch[account] = std::move(both);
        } else if (!current.empty()) {
        } else if (!file.empty()) {
            QM_TRY(set_account_currency(db, account, file));
            set[account] = file;
            currency = file;
        } else {
            // Neither side names a currency, so the trades get USD, but nothing is stored on the
            // account.
            currency = "USD";
        }
        resolved[account] = currency;
    }
    for (auto& t : trades)
        if (trim_unicode(t.currency).empty()) t.currency = resolved[t.account];
    Json answer = Json::object();
    answer["set"] = std::move(set);
    answer["mismatch"] = std::move(mismatch);
    return answer;
}

}  // namespace quillmark
