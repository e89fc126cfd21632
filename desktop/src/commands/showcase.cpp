// The experience-point, achievement and showcase commands.
#include "commands/commands.h"
#include "handler_helpers.h"
#include "quillmark/showcase.h"

namespace quillmark::desktop::commands {

// sync_xp: kinds (text list?); none or an empty list means every kind
void sync_xp(CommandRequest req) { not_available(std::move(req), opt_text_list("kinds")); }
// read_achievements: no arguments
void read_achievements(CommandRequest req) { not_available(std::move(req)); }
// mark_achievements_seen: ids (text list)
void mark_achievements_seen(CommandRequest req) { not_available(std::move(req), text_list("ids")); }
// read_showcase: no arguments
void read_showcase(CommandRequest req) { not_available(std::move(req)); }
// add_to_showcase: rowIndex (integer), kind (text), settings (JSON), note (text?)
void add_to_showcase(CommandRequest req) {
    not_available(std::move(req), integer("rowIndex"), text("kind"), json("settings"), opt_text("note"));
}
// add_day_to_showcase: date (text)
void add_day_to_showcase(CommandRequest req) { not_available(std::move(req), text("date")); }
// update_showcase_card: id (text), pinned (boolean?), note (text?), settings (JSON?)
void update_showcase_card(CommandRequest req) {
    not_available(std::move(req), text("id"), opt_boolean("pinned"), opt_text("note"), opt_json("settings"));
}
// remove_showcase_card: id (text)
void remove_showcase_card(CommandRequest req) { not_available(std::move(req), text("id")); }
// export_image: fileName (text), dataUrl (text); a PNG written to the Downloads folder. The lock is
// only checked: the image is decoded and written without holding it.
void export_image(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("fileName"), text("dataUrl"));
    if (!args) return req.fail(args.error());
    if ((*state)->poisoned()) return req.fail(DATABASE_BUSY);
    // A missing folder is the writer's own failure, reported after the image has been checked.
    auto downloads = downloads_folder(req).value_or(std::filesystem::path{});
    auto& [file_name, data_url] = *args;
    req.answer(to_reply(quillmark::export_image(downloads, file_name, data_url)));
}

}  // namespace quillmark::desktop::commands
