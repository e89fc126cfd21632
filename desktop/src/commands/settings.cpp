// The user settings commands.
#include "commands/commands.h"
#include "handler_helpers.h"
#include "quillmark/settings.h"

namespace quillmark::desktop::commands {

// get_user_settings: no arguments; every stored setting as one object.
void get_user_settings(CommandRequest req) {
    run_with_database(std::move(req), [](Database& db) { return load_settings(db); });
}

// save_user_setting: key (text), value (JSON, null included)
void save_user_setting(CommandRequest req) {
    run_with_database(std::move(req), [](Database& db, const std::string& key, const Json& value) -> Result<Json> {
        QM_TRY(store_setting(db, key, value));
        return Json{{"success", true}};
    }, text("key"), json("value"));
}

}  // namespace quillmark::desktop::commands
