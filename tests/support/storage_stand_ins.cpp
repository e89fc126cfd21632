// Weak stand-ins for storage helpers that are declared but not yet built; the real definitions
// replace them at link time. Delete this file once the storage module has landed.
#include <cmath>
#include <random>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "quillmark/breakeven.h"
#include "quillmark/settings.h"
#include "quillmark/text.h"

namespace quillmark {

#define QM_WEAK __attribute__((weak))

QM_WEAK std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts code
    // points: "é" is C3 A9, only C3 is counted, and the result is 1.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// Works inward from both ends by whole code points. An ill-formed sequence gives a negative code
// point and stops the trimming, so those bytes are kept. For text that is all white space, begin
// reaches len, the second loop does not run and the result is empty.
QM_WEAK std::string trim_unicode(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t len = static_cast<int32_t>(text.size()), begin = 0, end = len;
    while (begin < len) {
        // U8_NEXT moves its index even past a character that must stay, so it gets a copy and
        // begin follows only after the test.
        int32_t i = begin;
        UChar32 c;
        U8_NEXT(s, i, len, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = i;
    }
    while (end > begin) {
        int32_t i = end;
        UChar32 c;
        U8_PREV(s, 0, i, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = i;
    }
    return std::string(text.substr(begin, end - begin));
}

QM_WEAK bool eq_ignore_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds A to Z alone; the bytes of other letters must match exactly, so "É" and "é"
        // differ.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

QM_WEAK std::string new_uuid() {
    static std::mt19937_64 gen{std::random_device{}()};
    unsigned char b[16];
    for (auto& x : b) x = static_cast<unsigned char>(gen());
    // Sets the version nibble to 4 and the two variant bits to 10, as a random UUID needs: a byte
    // of FF becomes 4F here and BF in the next line.
    b[6] = (b[6] & 0x0F) | 0x40;
    b[8] = (b[8] & 0x3F) | 0x80;
    std::string out;
    for (int i = 0; i < 16; ++i) {
        // Dashes before these bytes give the 8-4-4-4-12 grouping, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += fmt::format("{:02x}", b[i]);
    }
    return out;
}

QM_WEAK std::string utc_now_rfc3339() {
    // Whole seconds keep %S from printing a fraction. The offset can be fixed text because
    // system_clock counts in UTC.
    auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}+00:00", now);
}

QM_WEAK bool is_stored_file_name(std::string_view name) {
    // Slashes fail the character test below, and two dots in a row are refused anywhere, so
    // "a..b.png" is rejected as well.
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    for (char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) return false;
    }
    return true;
}

QM_WEAK void remove_stored_files(const std::filesystem::path& dir, const std::vector<std::string>& names) {
    for (const auto& name : names) {
        if (!is_stored_file_name(name)) continue;
        // With an error code, remove does not throw, so one file that is missing or cannot be
        // deleted does not stop the rest.
        std::error_code ec;
        std::filesystem::remove(dir / name, ec);
    }
}

QM_WEAK Result<Json> load_settings(Database& db) {
    Json out = Json::object();
    QM_TRY(db.query("SELECT key,value FROM settings WHERE key<>?1", {"timeShiftUndo"}, [&](const Row& row) -> Status {
        QM_TRY_ASSIGN(value, parse_json(row.get_text(1)));
        out[row.get_text(0)] = std::move(value);
        return {};
    }));
    return out;
}

QM_WEAK Status store_setting(Database& db, std::string_view key, const Json& value) {
    // excluded is the row that the insert would have added, so storing a key again replaces its
    // value.
    QM_TRY(db.execute("INSERT INTO settings VALUES (?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
                      {key, dump_json(value)}));
    return {};
}

QM_WEAK std::optional<std::string> breakeven_rule_problem(const BreakevenRule& rule) {
    if (!(std::isfinite(rule.amount) && rule.amount >= 0 && rule.amount <= 1e6))
        return "The breakeven amount must be zero or more";
    if (!(std::isfinite(rule.r) && rule.r >= 0 && rule.r <= 1)) return "The breakeven R must be between 0 and 1";
    return std::nullopt;
}

// A missing field keeps the value of a new BreakevenRule, so {} decodes to the built-in rule.
// Ranges are left to breakeven_rule_problem.
QM_WEAK Result<BreakevenRule> decode_breakeven_rule(const Json& value) {
    if (!value.is_object()) return fail(CoreError::json("expected struct BreakevenRule"));
    BreakevenRule rule;
    if (value.contains("mode")) {
        if (value["mode"] == "r") rule.mode = BreakevenMode::R;
        else if (value["mode"] != "dollar") return fail(CoreError::json("unknown variant"));
    }
    if (value.contains("amount")) {
        if (!value["amount"].is_number()) return fail(CoreError::json("expected f64"));
        rule.amount = value["amount"].get<double>();
    }
    if (value.contains("r")) {
        if (!value["r"].is_number()) return fail(CoreError::json("expected f64"));
        rule.r = value["r"].get<double>();
    }
    return rule;
}

QM_WEAK Json serialize_breakeven_rule(const BreakevenRule& rule) {
    return Json{{"mode", rule.mode == BreakevenMode::R ? "r" : "dollar"},
                {"amount", finite_or_null(rule.amount)},
                {"r", finite_or_null(rule.r)}};
}

QM_WEAK Json serialize_breakeven_settings(const BreakevenSettings& settings) {
    Json accounts = Json::object();
    for (const auto& [id, rule] : settings.accounts) accounts[id] = serialize_breakeven_rule(rule);
    return Json{{"default", serialize_breakeven_rule(settings.default_rule)}, {"accounts", std::move(accounts)}};
}

QM_WEAK BreakevenSettings load_breakeven_settings(const Json& settings) {
    BreakevenSettings out;
    if (!settings.is_object() || !settings.contains("breakeven")) return out;
    const Json& stored = settings["breakeven"];
    auto read = [](const Json& v) {
        auto rule = decode_breakeven_rule(v);
        // An unusable rule is replaced whole, not clamped: {"mode":"r","r":2} loses its mode too,
        // because 2 is above the limit of 1.
        return rule && !breakeven_rule_problem(*rule) ? *rule : BreakevenRule{};
    };
    if (stored.contains("default")) out.default_rule = read(stored["default"]);
    if (stored.contains("accounts") && stored["accounts"].is_object()) {
        // An account with an unusable rule still gets an entry, holding the built-in rule and not
        // the stored default.
        for (const auto& [id, rule] : stored["accounts"].items()) out.accounts[id] = read(rule);
    }
    return out;
}

}  // namespace quillmark
