/*
 * Loads the settings table into one JSON object and writes single keys back, each value being
 * stored as JSON text. The mindset field counts unless the settings hold an explicit false for it.
 */
#include "quillmark/settings.h"

namespace quillmark {

Result<Json> load_settings(Database& db) {
    Json settings = Json::object();
    // The `timeShiftUndo` row is filtered out in the query, so callers never see it among the
    // settings.
    QM_TRY(db.query("SELECT key,value FROM settings WHERE key<>?1", {"timeShiftUndo"}, [&](const Row& row) -> Status {
        QM_TRY_ASSIGN(value, parse_json(row.get_text(1)));
        settings[row.get_text(0)] = std::move(value);
        return {};
    }));
    return settings;
}

Status store_setting(Database& db, std::string_view key, const Json& value) {
    // A NUL could never be shown or matched again as the key it was meant to be.
    if (key.empty() || key.size() > 200 || key.find('\0') != std::string_view::npos)
        return validation_error("Invalid settings key");
    std::string text;
    // dump() throws on a string that is not valid UTF-8; the catch turns that into an error Status
    // before anything is written.
    try {
        text = value.dump();
    } catch (const Json::exception& e) {
        return fail(CoreError::json(e.what()));
    }
    QM_TRY(db.execute("INSERT INTO settings VALUES (?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
                      {key, std::move(text)}));
    return {};
}

bool mindset_counted(const Json& settings) {
    if (!settings.is_object()) return true;
    auto fields = settings.find("journalCardFields");
    if (fields == settings.end() || !fields->is_object()) return true;
    auto mindset = fields->find("mindset");
    return mindset == fields->end() || !(mindset->is_boolean() && !mindset->get<bool>());
}

}  // namespace quillmark
