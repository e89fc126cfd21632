// The user settings commands.
#include "commands/commands.h"
#include "glue.h"
#include "quillmark/settings.h"

namespace quillmark::desktop::commands {

// get_user_settings: no arguments; every stored setting as one object.
void get_user_settings(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    with_database(req, **state, [](Database& db) { return load_settings(db); });
}

// save_user_setting: key (text), value (JSON, null included)
void save_user_setting(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("key"), json("value"));
    if (!args) return req.fail(args.error());
    auto& [key, value] = *args;
    with_database(req, **state, [&](Database& db) -> Result<Json> {
        QM_TRY(store_setting(db, key, value));
        return Json{{"success", true}};
    });
}

}  // namespace quillmark::desktop::commands
